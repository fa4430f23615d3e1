// CHostSocket: the one TCP connection to one host address and port, shared by every host
// session to it. Sessions queue whole wire records with SendMsg; the send thread connects on
// demand and writes them in order; the network thread cuts the received byte stream into
// records; the receive thread hands each record to the session its routing option names. A
// record that cannot reach the host comes back to its session as a "host unreachable" session
// error. With socket insurance on, a quiet connection is probed with the socket keep-alive
// record and closed when even that gets no answer. The socket also awaits the answers to the
// terminates its sessions hand over as the program ends or as their end is given up
// (hostdriver/AwaitedAnswers.h), each until its deadline; the receive thread forgets those
// whose deadline has passed, with the line the session would have logged. Once the last
// awaited answer is in or forgotten, the connection closes when no registered session uses the
// socket any more (the next record opens it again); a record queued meanwhile goes out at once
// all the same, awaited answers or not.
//
// Threads: the network thread (OnReceive, OnConnect, OnClose), the send thread (connect, write,
// close), the receive thread (delivery, insurance, awaited answers' deadlines), and the
// sessions' threads in SendMsg. Only the send thread opens and closes the connection; the
// others ask it to (RequestClose, AskToCloseIfUnused).
//
// Lock order: the base's callback lock, then the state lock, then a queue lock; the session
// registry's entry lock is taken by the receive thread with no lock of this object held, and
// a session may hold its entry lock over the send queue's (SendMsg, Queued); the send thread
// asks the registries whether a session uses the socket (AnyOn: the socket registry's lock,
// then the session registry's array lock, one after the other) with no lock of this object
// held; the awaited answers' lock is taken under none.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "hostdriver/AwaitedAnswers.h"
#include "hostdriver/TcpAsyncSocket.h"
#include "platform/Event.h"
#include "quil/RecordReader.h"
#include "toolkit/Mutex.h"
#include "toolkit/Semaphore.h"

namespace quildrv {

class CSocketSessions;

// The host-unreachable text (host code), the body of the replies to records that could not be
// sent.
inline constexpr std::uint8_t kHostUnreachable[21] = {0xF7, 0xD8, 0x5B, 0xC8, 0xD6, 0xE2, 0xE3,
                                                      0x40, 0xE4, 0xD5, 0xD9, 0xC5, 0xC1, 0xC3,
                                                      0xC8, 0xC1, 0xC2, 0xD3, 0xC5, 0x5B, 0x4E};

// The routing option of a record that starts at its session header: sequence id and session
// index; false when the record carries none (or the walk leaves the record).
[[nodiscard]] bool GetIndexFromOpt3Data(std::uint16_t& sequenceId, std::uint32_t& index,
                                        const std::uint8_t* record, std::size_t length);
// Sets the timing field of the first end-to-end option (type 8) of a record that starts at its
// session header: option offset 6 (queue-out delta) before sending, 20 (receive-in delta) after
// receiving, as the clock minus the option's out time, both taken as 16-bit values. Returns the
// option's out time and whether one was found.
bool StampEndToEnd(std::uint8_t* record, std::size_t length, std::size_t fieldOffset,
                   std::uint32_t now, std::uint32_t* outTime = nullptr);

// How the host socket cuts the received stream: a header-only record is passed over, and the
// option words of a record are left to its session to judge.
inline constexpr quil::RecordReader::Rules kHostStreamRules{.skipHeaderOnly = true,
                                                            .checkOptionWords = false};
// A whole received record (stream header first) as it is queued for its session: without the
// stream header, with its end-to-end receive time stamped.
std::vector<std::uint8_t> ReceivedRecordBody(std::span<const std::uint8_t> record,
                                             std::uint32_t now);

class CHostSocket : public CTcpAsyncSocket {
public:
    static constexpr int kConnectWaitMs = 15000;
    static constexpr int kReceiveWaitMs = 2000;
    static constexpr int kSendRestWaitMs = 10000;
    static constexpr std::uint16_t kInsuranceUnread = 0xFFFF;

    CHostSocket();
    ~CHostSocket() override;

    [[nodiscard]] bool Init(const char* host, std::uint32_t port);
    void Terminate();
    // Queues a whole wire record (stream header first). With `awaitAnswerMs` (not 0) the
    // socket awaits the host's answer to it (a record of the same kind and routing) in its
    // sender's stead, for that long from now on the current clock.
    int SendMsg(std::vector<std::uint8_t> record, platform::DWORD awaitAnswerMs = 0);
    // True while a record with this routing and session kind waits in the send queue (it goes
    // out on the next connection).
    bool Queued(const CAwaitedAnswers::Key& key);
    // Waits up to timeoutMs for the answers the socket awaits; true when none is left. Those
    // to records written on a connection that closes never come and are given up.
    [[nodiscard]] bool WaitForAnswers(platform::DWORD timeoutMs);
    // How many answers the socket awaits (their records written or still queued); takes no
    // lock.
    std::size_t AwaitedAnswers() const noexcept { return m_awaited.Pending(); }
    int OpenSocket();
    int CloseSocket();
    bool IsConnected();
    void SetConnected(bool connected);
    bool IsHostAvailable() const { return true; }
    static bool IsDottedAddress(const char* text);

    const char* GetHostAddress() override { return m_host.c_str(); }
    std::uint32_t GetPort() override { return m_port; }
    int GetTraceThreshold(int current) override;
    int GetRCVBUFSize() override;

    void OnReceive(int error) override;
    void OnConnect(int error) override;
    void OnClose(int error) override;

    // Hands one received record (session header first) to the session its routing option names.
    void PassMFEObjectHisData(const std::uint8_t* record, std::size_t length);
    // Turns a record that could not be sent into a session error for its session.
    void HandleNoHostSituation(const std::vector<std::uint8_t>& wireRecord);
    void SendSocketKeepAlive();
    void ReadSocketInsurance();
    // One insurance look at a receive wait that timed out (the receive thread's own step).
    void InsuranceCheck();
    void RequestClose();
    // Has the send thread close the connection now; the next record opens it again.
    void AskToClose();
    // The close request the socket registry keeps for the socket, cleared as it is read.
    std::uint8_t TakeCloseFlag() noexcept { return m_closeFlag.exchange(0); }

    std::uint16_t InsuranceMode() const noexcept { return m_insuranceMode.load(); }
    std::uint16_t InsuranceInterval() const noexcept { return m_insuranceInterval.load(); }

private:
    static unsigned SendThreadProc(void* argument);
    static unsigned RecvThreadProc(void* argument);
    unsigned RunSendThread();
    unsigned RunRecvThread();
    // A setting read through the session at registry index 0; false when a link is missing,
    // and, with `wait` false, when that session's entry is held (a delivery to it is under
    // way).
    bool ReadSetting(const char* section, const char* key, char* buffer, unsigned int size,
                     const char** missing = nullptr, bool wait = true);
    void QueueReceived(std::vector<std::uint8_t> record);
    // The receive thread's look at the awaited answers: forgets those past their deadline.
    void ExpireAwaited();
    // How long the receive thread waits for a record: kReceiveWaitMs, or less up to the
    // next awaited answer's deadline.
    platform::DWORD ReceiveWaitMs();
    // Has the send thread close the connection if nothing is awaited and no session uses it.
    void AskToCloseIfUnused();
    // The send thread's part of it.
    void CloseIfUnused();
    bool TakeRegistryCloseRequest();
    void Trace(int priority, const char* method, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    UTKTools::CRecursiveMutex m_connectionLock;
    bool m_connected TREVO_GUARDED_BY(m_connectionLock) = false;
    UTKTools::CRecursiveMutex m_stateLock TREVO_ACQUIRED_AFTER(m_callbackLock);
    bool m_quit TREVO_GUARDED_BY(m_stateLock) = false;
    std::atomic<std::uint16_t> m_insuranceMode{kInsuranceUnread};
    std::atomic<std::uint32_t> m_recordsReceived{0};
    std::atomic<std::uint16_t> m_insuranceInterval{30};
    std::uint16_t m_quietPeriods = 0;  // receive thread only
    bool m_keepAliveSent = false;      // receive thread only
    std::uint32_t m_port = 0;
    std::string m_host;
    UTKTools::CSemaphore m_recvQueueSem;
    UTKTools::CSemaphore m_sendQueueSem;
    platform::Event m_connectCondition{platform::EventReset::Auto};
    UTKTools::CCriticalSection m_sendQueueLock TREVO_ACQUIRED_AFTER(m_stateLock){5000};
    UTKTools::CCriticalSection m_recvQueueLock TREVO_ACQUIRED_AFTER(m_stateLock){5000};
    std::deque<std::vector<std::uint8_t>> m_sendQueue TREVO_GUARDED_BY(m_sendQueueLock);
    std::deque<std::vector<std::uint8_t>> m_recvQueue TREVO_GUARDED_BY(m_recvQueueLock);
    CSocketSessions* m_sessions = nullptr;
    CWorkerThread m_sendThread;
    CWorkerThread m_recvThread;
    std::atomic<int> m_sendAlive{0};
    std::atomic<int> m_recvAlive{0};
    // The reader of the received stream and its read buffer: network thread only, reset by the
    // send thread before it connects (the network thread is not running then).
    quil::RecordReader m_reader;
    std::vector<std::uint8_t> m_readBuffer;
    UTKTools::CRecursiveMutex m_closeLock;
    bool m_closeRequested TREVO_GUARDED_BY(m_closeLock) = false;
    // The close asked for ends a broken stream.
    bool m_streamBroken TREVO_GUARDED_BY(m_closeLock) = false;
    // The close asked for follows the host's close (or reset) of the connection.
    bool m_lostByHost TREVO_GUARDED_BY(m_closeLock) = false;
    // A close asked for only if nothing is awaited and no session uses the socket.
    bool m_closeIfUnused TREVO_GUARDED_BY(m_closeLock) = false;
    bool m_terminated TREVO_GUARDED_BY(m_stateLock) = false;
    std::atomic<std::uint8_t> m_closeFlag{0};
    CAwaitedAnswers m_awaited;
};

}  // namespace quildrv
