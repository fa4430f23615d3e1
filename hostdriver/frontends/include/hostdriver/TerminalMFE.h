// CTerminalMFE: the front end of a terminal connection. A terminal reaches a default host and
// any other host the client switches to by naming a PAID ("@@" messages), resolved through the
// host information table (from the directory or HOSTINFO.TXT). It registers the client with
// each new host session, keeps the other hosts' states in OTHERHOSTS, queues host messages for
// the client (host errors as client messages) and ends idle sessions.
//
// Its parts: the host list and its look-up (CHostLookup over the host table), the idle timer
// (CIdleWatch), the session table (CTerminalSessions) and the registration (CRegistrationPayload).
//
// Locks: the session table's (recursive), then the queue lock; the host table, the idle watch
// and the registration keep their own. The active session changes under the session table's.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hostdriver/FrontEnd.h"
#include "hostdriver/HostInfoTable.h"
#include "hostdriver/HostLookup.h"
#include "hostdriver/IdleTimer.h"
#include "hostdriver/IdleWatch.h"
#include "hostdriver/RegistrationPayload.h"
#include "hostdriver/TerminalSessions.h"
#include "platform/Mutex.h"
#include "platform/ThreadSafety.h"

namespace quildrv {

class CHostSessionList;

class CTerminalMFE : public CMFEBase, public CIdleOwner, private CHostLookupSite {
public:
    static constexpr std::uint32_t kDefaultIdleMs = 7200000;

    CTerminalMFE();
    ~CTerminalMFE() override;

    // CMFEInt
    const char* GetSessionData() override;
    bool IsHostAvailable() override;
    bool IsConnected() override;
    int BeginSession() override;
    int EndSession() override;
    int SendToHost(const unsigned char* data, unsigned int length) override;
    int RecvFromHost(unsigned char** data, unsigned int* length) override;
    const char* GetLNIATA() override;
    bool SetDrvOptions(int option, int value) override;
    bool Init() override;
    int AddBufferToChain(const unsigned char* data, unsigned int length) override;
    int BackGroundConnect(unsigned char* host) override;
    QUILOptionsState* GetElementState(int element, QUILOptionsState* state) override;
    bool SetElementState(int element, void* data) override;

    // CMFECallback
    void OnHostData(unsigned char* data, unsigned int length, CHostSession* session) override;
    void OnConnect(int code, bool flag) override;
    void OnURLAddress(const unsigned char* data, unsigned int length) override;
    void OnStoreSessionChanges(const char* key, const char* data, unsigned int length,
                               CHostSession* session) override;
    bool OnGetCfgInfo(const char* section, const char* key, char* buffer,
                      unsigned int* length) override;
    bool OnStoreCfgInfo(const char* section, const char* key, const char* value,
                        unsigned int length) override;
    void SetHostState(int state, const char* host) override;
    int GetHostState(const char* host) override;
    int GetPort() override;
    int GetHostSessionState(const char* host, CHostSession* session) override;
    std::uint32_t GetLID(const char* host) override;
    const char* GetConfiguredLNIATA() override;
    bool GetKeepAlive() override;
    unsigned char* GetRID(const char* host) override;
    bool OnHandleError(CHostSession* session, const unsigned char* data,
                       unsigned int length) override;

    // CIdleOwner
    std::uint32_t IdleLimitMs() override { return m_idle.LimitMs(); }
    void OnIdle() override { IdleTimeoutExpired(); }

    // The front end's own.
    void IdleTimeoutExpired();
    bool GetListOfPaidsFromLDAP(const std::string& path) {
        return m_hostLookup.LoadFromDirectory(path);
    }
    std::optional<std::string> GetDomainName(const char* paid) {
        return m_hostLookup.Resolve(paid);
    }
    CHostInfoTable& HostInfo() { return m_hostInfo; }
    // IDLETIMEOUT in milliseconds: minutes x 60,000; 0, absent or not a number: 2 hours.
    static std::uint32_t IdleLimitFromText(const std::string& text);
    bool HasIdleTimer() { return m_idle.Has(); }
    CHostSession* ActiveSession() const { return m_sessions.Active(); }
    std::size_t SessionCount() { return m_sessions.Count(); }

private:
    bool InitAllHosts();
    void BuildRegistrationPayload();
    void SendPayload(CHostSession* session);
    CHostSession* GetSessionObject(const char* host);
    // The host's state as the session data tell it, recorded (and given to the session).
    int RecordSessionState(CHostSession* session, const std::string& host, bool intoSession);
    const char* ConfiguredLniata() TREVO_EXCLUDES(m_lniataLock);
    void NotifyRegistered(CHostSession* session);
    void StartIdleTimer() { m_idle.Start(); }
    void StopIdleTimer() { m_idle.Stop(); }
    void TouchIdleTimer() { m_idle.Touch(); }
    void ForceKeepAlive();
    bool Enqueue(std::vector<std::uint8_t> message) TREVO_EXCLUDES(m_queueLock);
    void QueueMessage(std::span<const std::uint8_t> data);
    void QueueErrorMessage(std::span<const std::uint8_t> data);
    void QueueReplacementMessage(std::span<const std::uint8_t> text,
                                 std::span<const std::uint8_t> replaced);
    std::vector<std::uint8_t> AddressBytes();
    void RemoveOtherHost(const std::string& host);
    void AddHostToOtherHostList(CHostSession* session);
    std::string HostOf(CHostSession* session);
    bool IsDefaultHost(const std::string& host);

    // CHostLookupSite
    std::string LookupSetting(const char* section, const char* key, unsigned int size) override;
    std::string LookupRouteOrGlobal(const char* key, unsigned int size) override;
    void LookupTrace(EPRIORITY priority, const char* method, const char* text) override;

    CHostInfoTable m_hostInfo;
    CHostLookup m_hostLookup{*this, m_hostInfo};
    CHostSessionList* m_registry = nullptr;

    platform::Mutex m_queueLock;
    std::deque<std::vector<std::uint8_t>> m_queue TREVO_GUARDED_BY(m_queueLock);

    CTerminalSessions m_sessions;
    std::atomic<int> m_lastError{0};

    CIdleWatch m_idle{this, kDefaultIdleMs};

    std::atomic<bool> m_forcedKeepAlive{false};
    std::atomic<bool> m_connectPending{false};
    std::atomic<bool> m_devSet{false};
    std::atomic<bool> m_replaceErrors{false};
    std::atomic<bool> m_conxVerify{false};
    std::atomic<bool> m_clientHasSent{false};
    CRegistrationPayload m_registration;
    platform::Mutex m_lniataLock;
    std::string m_lniata TREVO_GUARDED_BY(m_lniataLock);  // stays put once read
    std::optional<std::uint32_t> m_generatedLid TREVO_GUARDED_BY(m_lniataLock);
    std::atomic<int> m_port{0};  // PORT once read nonzero
};

}  // namespace quildrv
