// CHostSession: one session of one terminal address on one host connection. It builds the
// session header and options of begin, data, keep-alive and terminate records, sends them
// through the shared host socket, takes the host's records (OnHostData, on the socket's receive
// thread), follows the session state (0 begin, 1 maintain, 2 terminate), keeps the options data
// (routing 3, debugging counter 7, end-to-end timing 8) and hands complete host messages to its
// front end through one of two end-of-message strategies.
//
// The session header, the state and the options data are read and written only under the
// header lock; the accumulation buffer belongs to the receive thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hostdriver/EOMStrategy.h"
#include "hostdriver/KeepAliveTimer.h"
#include "hostdriver/SocketSessions.h"
#include "platform/Event.h"
#include "platform/TimeTypes.h"
#include "quil/SessionHeader.h"
#include "session/DriverAbi.h"
#include "toolkit/Mutex.h"

namespace quildrv {

class CMFECallback;
class CHostSocket;

class CHostSession final : public CSocketSession, private CKeepAliveOwner, private CMessageTarget {
public:
    // The session states are the header kinds of the wire.
    static constexpr std::uint16_t kBegin = quil::kSessionBegin;
    static constexpr std::uint16_t kMaintain = quil::kSessionMaintain;
    static constexpr std::uint16_t kTerminate = quil::kSessionTerminate;
    static constexpr int kTerminateWaitMs = 10000;

    explicit CHostSession(CMFECallback* frontEnd);
    ~CHostSession();
    CHostSession(const CHostSession&) = delete;
    CHostSession& operator=(const CHostSession&) = delete;

    [[nodiscard]] bool Init();
    int BeginSession(const char* host, std::uint32_t port);
    // Sends the TERMINATE; with `wait`, waits for the host's answer (kTerminateWaitMs at most).
    // While the program ends, and on a thread that gives the end up (platform/GiveUp.h), the
    // host socket awaits that answer instead, as long, and the session's end is done at once,
    // with its TERMINATE on its way.
    int EndSession(bool wait);
    int SendKeepAlive();
    int SendToHost(const std::uint8_t* data, std::uint32_t length);
    // One received record, session header first.
    void OnHostData(const std::uint8_t* record, std::uint32_t length) override;
    const char* ReadSetting(const char* section, const char* key, char* buffer,
                            unsigned int size) override;
    bool SetSessionOptions(int option, int value);
    const char* GetSessionData();
    QUILOptionsState* GetElementState(int element, QUILOptionsState* state);
    bool SetElementState(int element, const void* data);

    std::int32_t RegistryIndex() const noexcept { return m_registryIndex.load(); }
    void SetRegistryIndex(std::int32_t index) noexcept { m_registryIndex = index; }
    std::uint16_t SequenceId() const noexcept override { return m_sequenceId.load(); }
    CMFECallback* FrontEnd() const noexcept { return m_frontEnd; }
    std::uint32_t Port() const noexcept { return m_port.load(); }
    int DefaultFlag() const noexcept { return m_defaultFlag.load(); }
    std::uint16_t SessionState();
    // The protocol state (0 begin, 1 maintain, 2 terminate) as a front end sets it.
    void SetSessionState(std::uint16_t state);
    std::array<std::uint8_t, 3> RidBytes() { return Rid(); }
    std::array<std::uint8_t, 4> LidBytes();
    // Lists the keep-alive timer (once) and restarts its count.
    void StartKeepAlive() { EnsureKeepAliveTimer(); }
    // Closes the session's host connection; the next send opens it again.
    void ResetSocket();
    // The host closed the session's connection: once begun, the front end hears of it as of
    // a message that could not be received, so that its client connects again; with its begin
    // written and not yet answered, its front end's pending connect fails
    // (COMM_CONNECTION_RESET). A begin still queued is left to go out on the next connection.
    void OnConnectionLost();
    // 0xFF: host errors reach the client as they are, even with replacement on.
    std::uint8_t ReplacementMark() const noexcept { return m_replacementMark.load(); }
    void SetReplacementMark(std::uint8_t mark) noexcept { m_replacementMark = mark; }
    // Set when a terminate failed on a host that is known to be down.
    int RetryWord() const noexcept { return m_retryWord.load(); }
    void SetRetryWord(int word) noexcept { m_retryWord = word; }
    const char* LNIATA() const noexcept { return m_ridText; }
    CHostSocket* Socket() const;
    // The index of that socket in the socket registry (0xFFFFFFFF before the first begin).
    std::uint32_t SocketIndex() const noexcept { return m_socketIndex.load(); }
    // The host system's name in traces: the host socket's host, or "NO HOST SYSTEM".
    std::string HostSystem() const;

    bool IsActive() const noexcept { return m_active.load(); }
    void SetActive(bool on) noexcept { m_active = on; }
    bool C20Outstanding() const noexcept { return m_c20Outstanding.load(); }
    void SetC20Outstanding(bool on) noexcept { m_c20Outstanding = on; }
    // The session's keep-alive timer while it is listed, else null.
    CKeepAliveTimer* KeepAliveTimer() { return m_keepAlive.Listed() ? &m_keepAlive : nullptr; }

    void Log(EPRIORITY priority, const char* context, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

private:
    // Builds the whole wire record of a message (keep-alive: type 3, no data) and queues it on
    // the host socket; with `socketAwaitsAnswerMs` (not 0) the socket awaits the host's answer
    // to it for that long.
    int BuildAndSend(const std::uint8_t* data, std::uint32_t length, bool keepAlive,
                     const char* context, platform::DWORD socketAwaitsAnswerMs = 0);
    int AddPoolOption(const char* context);
    void AddOption(std::uint8_t type, std::uint8_t length) TREVO_REQUIRES(m_headerLock);
    void RemoveOption(std::uint8_t type) TREVO_REQUIRES(m_headerLock);
    void RereadOptionFlags() TREVO_REQUIRES(m_headerLock);
    void UpdateOptionWords() TREVO_REQUIRES(m_headerLock);
    void NewSequenceId();
    void HandleOptionsOnReceipt(const char* context);
    void StoreRidLid(const quil::CSessionHeader& header);
    void TellLniata();
    void EnsureKeepAliveTimer();
    int CannedError(const std::uint8_t* data, std::size_t length);
    // The keep-alive thread's calls.
    void LogKeepAliveUnanswered(std::uint32_t start, std::uint32_t now) override;
    void SendKeepAliveProbe() override;
    bool MayStopKeepAlive() override;
    // Hands a delivered message (RID + bytes) to the front end.
    void Deliver(std::vector<std::uint8_t> message) override;
    // The end-of-message strategy's calls.
    std::array<std::uint8_t, 3> MessageRid() override { return Rid(); }
    std::vector<std::uint8_t>& Accumulation() override { return m_accumulation; }
    void AskNextPart() override;
    void RejectSegment(int lastByte) override;
    void Context(char* buffer, const char* method);
    std::array<std::uint8_t, 3> Rid();
    void LogWire(const char* text, const std::uint8_t* data, std::size_t length, bool received);

    CMFECallback* m_frontEnd = nullptr;
    std::atomic<std::int32_t> m_registryIndex{-1};
    std::atomic<std::uint16_t> m_sequenceId{0};
    std::atomic<int> m_defaultFlag{0};
    platform::Event m_endOfSession{platform::EventReset::Auto};
    char m_ridText[7] TREVO_GUARDED_BY(m_headerLock) = "000000";
    std::atomic<std::uint32_t> m_port{0};
    std::atomic<std::uint32_t> m_socketIndex{0xFFFFFFFFu};
    // Made with the session and listed once keep-alive is wanted, so that the threads that
    // reset and send never see it appear or go.
    CKeepAliveTimer m_keepAlive{this};
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_c20Outstanding{false};
    std::atomic<std::uint8_t> m_replacementMark{0};
    std::atomic<int> m_retryWord{0};
    std::string m_sessionInfo;
    std::vector<std::uint8_t> m_accumulation;  // receive thread only

    UTKTools::CRecursiveMutex m_headerLock;
    quil::CSessionHeader m_header TREVO_GUARDED_BY(m_headerLock);
    std::uint16_t m_state TREVO_GUARDED_BY(m_headerLock) = kBegin;
    std::array<std::uint8_t, 64> m_options TREVO_GUARDED_BY(m_headerLock){};
    std::size_t m_optionsLength TREVO_GUARDED_BY(m_headerLock) = 0;  // a multiple of 4
    bool m_option8 TREVO_GUARDED_BY(m_headerLock) = false;
    bool m_option7 TREVO_GUARDED_BY(m_headerLock) = false;
    const CEOMStrategy* m_strategy = nullptr;
};

}  // namespace quildrv
