// One QUIL2SP session (the Session-library back end of the provider session): the QUILSP
// session's operations, states, options, error codes and message collection, over the
// Session library instead of sockets of its own. Its adapter
// (QUIL2Session) connects, sends and receives through the library, whose host protocol
// driver does the QUIL records, keep-alive and segmenting; the adapter's worker thread
// reports the library's events back through OnConnect, OnReceive, OnResource and
// OnDisconnect. Results are provider error codes kept as the last error; nothing is thrown.
//
// States as in QUILSP: 0 not connected, 1 connecting, 2 idle, 6 disconnecting.
//
// Threads: the provider's caller thread and the adapter's worker both work on the session
// holding the module's provider lock (quil2sp/ProviderLock.h). The library's threads read
// the configuration, the state and the RID through the adapter under the session's own
// lock, a leaf: provider lock, then session lock; nothing is called out under it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/CriticalSection.h"
#include "platform/ThreadSafety.h"
#include "quil2sp/AdapterOwner.h"
#include "quil2sp/QUIL2Session.h"
#include "quilprov/Log.h"
#include "quilprov/PoolKey.h"
#include "quilprov/ProviderSession.h"
#include "quilprov/SessionOwner.h"
#include "session/QUILSessionConfig.h"
#include "session/QUILSessionState.h"

namespace quil2sp {

using namespace quilprov;

class CSession final : public CProviderSession, public QUIL2SessionNS::IAdapterOwner {
public:
    CSession(ISessionOwner* owner, const CPoolKey& key, bool pooled);
    ~CSession() override;
    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;

    // Taken up again by a provider object (the session pool does this).
    void Initialize(ISessionOwner* owner, bool pooled);
    // Some provider object connected it and has not let it go.
    bool InUse() const noexcept { return m_active; }

    // Configuration from the provider object. SetRouteName also hands the log to the
    // adapter and starts its worker.
    void SetRouteName(const std::string& route, Log log) override;
    void SetTerminalAddress(const std::string& lniata, int poolingKind) override;
    std::string TerminalAddress() const override;

    // Its ends are reported as the library reports them, one whose library disconnect failed
    // with 1030 (the session is gone all the same): `reportEnd` changes nothing here.
    [[nodiscard]] int Disconnect(bool reportEnd = false) override;

    [[nodiscard]] int SendMsg(std::span<const std::uint8_t> data) override;
    // The next message from the library, collected as in QUILSP; 1011 when there is none.
    [[nodiscard]] int ReceiveMsg(std::vector<std::uint8_t>& message) override;
    // ReceiveMsg's reading of one library response (any bytes): its first three bytes are
    // not host text, the rest is collected into the message handed out.
    [[nodiscard]] int TakeResponse(std::span<const std::uint8_t> response,
                                   std::vector<std::uint8_t>& message);
    // The library hands over payloads only: every message is of the data kind (the last
    // received type stays 0).
    QUIL2SessionNS::QUIL2Session& Adapter() noexcept { return m_adapter; }
    // The timer window (0 when the thread that made the session has no loop).
    platform::HWND WindowHandle() const noexcept { return m_window.Handle(); }

    // Reports of the library (the adapter's worker, holding the provider lock).
    void OnConnect(int result);
    void OnReceive(int result);
    void OnResource();
    void OnDisconnect(int result);

    // Timers (from the hidden window; nothing here starts one).
    void StartTimer(unsigned id) override;
    void StopTimer(unsigned id) override;
    void OnKeepAliveIdle() override;
    void OnKeepAliveOverdue() override;
    void ReportConnectFailure() override;
    void ReportSessionLost() override;
    void OnDisconnectDone() override;

    // ---- the adapter's owner ----
    void ProcessReceive(int value, const std::atomic<bool>& stop) override;
    void CompleteConnect(int brxError, const std::atomic<bool>& stop) override;
    void FireResource(const std::atomic<bool>& stop) override;
    void FireDisconnect(int error, const std::atomic<bool>& stop) override;
    std::string Rid() const override { return TerminalAddress(); }
    void SetRid(const std::string& rid) override;
    std::string RouteName() const override;
    std::string ConfigLniata() const override;
    std::string ConfigValue(const char* key) const override;
    void SetConfigValue(const char* key, const char* value) override;
    void RemoveConfigValues() override;
    std::string StateValue(const char* key) const override;

private:
    int DoConnect() override;
    // Hands the configuration and the state to the library's connect.
    void ConnectAdapter();
    void FillConfiguration() TREVO_EXCLUDES(m_sessionLock);
    void FillConfigurationLocked() TREVO_REQUIRES(m_sessionLock);
    void SetProtocolError(int code, const char* text);
    void SendInitString();
    void PrepareQUILBuffer(std::span<const std::uint8_t> data);
    void PrepareSessionHeader();
    bool SendBufferToHost();
    void Cleanup();

    // The session lock guards the configuration, the state object and the RID.
    mutable platform::CriticalSection m_sessionLock;
    std::string m_route TREVO_GUARDED_BY(m_sessionLock);
    mutable SessionNS::CQUILSessionConfig m_config TREVO_GUARDED_BY(m_sessionLock){""};
    mutable SessionNS::CQUILSessionState m_sessionState TREVO_GUARDED_BY(m_sessionLock);
    std::string m_lniata TREVO_GUARDED_BY(m_sessionLock);
    int m_poolingKind = kPoolingFixed;
    bool m_closedByHost = false;

    // Last member: it ends its worker before anything the worker uses goes.
    QUIL2SessionNS::QUIL2Session m_adapter{this};
};

}  // namespace quil2sp
