// One QUIL session with one host over QUILSP's own sockets (the socket back end of the
// provider session): its TCP connection, the identity the host assigned, keep-alive and its
// timers. Everything runs on the thread that made the session: socket
// notifications and timers come through that thread's event loop. Results are provider error
// codes kept as the last error; nothing is thrown.
//
// States: 0 not connected, 1 connecting, 2 idle, 4 a send waits for the socket, 5 a read
// failed, 6 disconnecting.
//
// The session's identifier survives a reconnection in the route value "Session Identifier":
// a number holding the 4 identifier bytes in wire order (the first byte most significant).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "quil/QUILBuffer.h"
#include "quil/RecordReader.h"
#include "quil/SessionHeader.h"
#include "quilprov/Log.h"
#include "quilprov/PoolKey.h"
#include "quilprov/ProviderSession.h"
#include "quilprov/SessionOwner.h"
#include "quilsp/Connection.h"

namespace quilsp {

using namespace quilprov;

inline constexpr const char* kSessionIdValue = "Session Identifier";

class CSession final : public CProviderSession {
public:
    CSession(ISessionOwner* owner, const CPoolKey& key, bool pooled);
    ~CSession() override;
    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;

    // Taken up again by a new owner (the session pool does this for a non-default session).
    void Reinitialise(ISessionOwner* owner, bool pooled);
    void SetKey(const CPoolKey& key) { m_key = key; }

    // Configuration from the provider object.
    void SetRoute(std::string route) { m_route = std::move(route); }
    void SetLog(Log log) { m_log = std::move(log); }
    void SetRouteName(const std::string& route, Log log) override;
    void SetTerminalAddress(const std::string& lniata, int poolingKind) override;
    std::string TerminalAddress() const override { return m_lniata; }

    // Ends the session. With `reportEnd` the owner hears of the end (OnDisconnect) also when
    // there was no connection left to end (lost, refused or still being made).
    [[nodiscard]] int Disconnect(bool reportEnd = false) override;

    [[nodiscard]] int SendMsg(std::span<const std::uint8_t> data) override;
    [[nodiscard]] int SendMsg(std::span<const std::uint8_t> data, bool keepAlive);
    [[nodiscard]] int ReceiveMsg(std::vector<std::uint8_t>& message) override;

    bool KeepAliveEnabled() const noexcept { return m_kaEnabled; }
    // The host closed the session's connection and nothing connected again since.
    bool ClosedByHost() const noexcept { return m_closedByHost; }

    // Socket notifications (from the connection).
    void OnConnect(int socketError);
    void OnSend(int socketError);
    void OnReceive(int socketError);
    void OnSocketClose(const std::string& key, int socketError);
    void ReportStartupFailure();
    // Bytes read from the connection: cut into records and processed.
    void FeedReceived(std::span<const std::uint8_t> bytes);

    // Timers (from the hidden window).
    void StartTimer(unsigned id) override;
    void StopTimer(unsigned id) override;
    void OnKeepAliveIdle() override;
    void OnKeepAliveOverdue() override;
    void ReportConnectFailure() override;
    void ReportSessionLost() override;
    void OnDisconnectDone() override;
    // A session the host closed meanwhile connects again, and its connect reports.
    void ReportConnected() override;

private:
    // Engine.
    int DoConnect() override;
    bool CreateConnection(int& socketError);
    void ReleaseConnection();
    void SendInitString();
    bool TerminateSession();
    int ReconnectSocket();
    void EnableKeepAlive();
    // Starts the keep-alive's idle wait when keep-alive is on and the wait is not running.
    void KeepAliveGoesOn();
    void SetProtocolError(int socketError);
    // The host's close of a session that carries the route: the connection lost.
    void ReportHostClosed();
    // The session's owner has the route on another session (a change-change left this one).
    bool LeftBehind() const;
    // Traffic.
    int Send(std::span<const std::uint8_t> data, bool keepAlive, bool translate);
    void PrepareQUILBuffer(std::span<const std::uint8_t> data, bool keepAlive, bool translate);
    void AddOption(std::uint8_t type);
    void PrepareSessionHeader(std::uint8_t messageType);
    bool SendBufferToHost();
    void ProcessRecord(std::span<const std::uint8_t> record);
    bool ValidateSessionHeader(const quil::CSessionHeader& received);
    bool ProcessRecdMsg();
    void HandleHostSessionError(bool beginPending);
    void BrokenStream(const char* what);
    void CacheSessionID();
    bool GetSessionIDCache();
    void ClearSessionIDCache();
    void FinishDisconnect(bool report);

    std::string m_route;
    CConnectionPool m_connections;
    CConnection* m_connection = nullptr;
    std::string m_connectionKey;

    quil::CQUILBuffer m_inBuffer;  // the packet just received
    quil::RecordReader m_reader;

    std::string m_lniata;
    int m_poolingKind = kPoolingFixed;
    std::string m_sessionIdText;

    bool m_closedByHost = false;
    bool m_disconnectedByHost = false;
    bool m_established = false;
    bool m_initialPending = false;
    bool m_answeringPrint = false;
    bool m_kaEnabled = false;
    bool m_kaIdleRunning = false;
    bool m_kaResponseRunning = false;
    bool m_reconnectPending = false;  // a packet waits for a reconnection to complete
    bool m_pendingKeepAlive = false;  // that packet is a keep-alive
    bool m_closeReconnect = false;    // that reconnection follows the host's close

    std::uint32_t m_kaIdleSeconds = 90;
    std::uint32_t m_kaResponseSeconds = 20;

    std::uint64_t m_streamGeneration = 0;  // counts the connections released
    std::size_t m_sendLeft = 0;
    std::size_t m_sent = 0;

    // Cleared by the destructor: a report whose callee deleted the session stops there.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace quilsp
