// The session engine: connect, disconnect, terminate, reconnect, keep-alive and timers. The
// traffic (packets out and in) is in SessionTraffic.cpp; the options and the collection of
// messages are the provider session's (quilprov/ProviderSession.h).
#include "quilsp/Session.h"
#include "quilprov/Errors.h"

#include <algorithm>
#include <utility>

#include "platform/WinsockError.h"
#include "quil/SocketErrorText.h"
#include "quilprov/RouteConfig.h"

namespace quilsp {

CSession::CSession(ISessionOwner* owner, const CPoolKey& key, bool pooled)
    : CProviderSession(owner, key, pooled) {}

CSession::~CSession() {
    QLOG(m_log, kTrace, "~CSession()");
    m_kaEnabled = false;
    (void)Disconnect();
    QLOG(m_log, kTrace, "Cleanup()");
    *m_alive = false;
    ReleaseConnection();
}

void CSession::Reinitialise(ISessionOwner* owner, bool pooled) {
    m_owner = owner;
    m_pooled = pooled;
}

void CSession::SetRouteName(const std::string& route, Log log) {
    SetRoute(route);
    SetLog(std::move(log));
}

void CSession::SetTerminalAddress(const std::string& lniata, int poolingKind) {
    m_lniata = lniata;
    m_poolingKind = poolingKind;
}

void CSession::SetProtocolError(int socketError) {
    m_protocolError = socketError;
    m_protocolErrorText =
        quil::SocketErrorText(socketError, platform::WinsockErrorText(socketError));
}

void CSession::ReportStartupFailure() {
    QLOG(m_log, kError, "%s", kSocketStartupFailed);
}

bool CSession::CreateConnection(int& socketError) {
    socketError = 0;
    m_connectionKey = CPoolKey(m_lniata, Host()).Key();
    m_connection = m_connections.GetConnection(this, m_connectionKey);
    if (m_connection == nullptr) {
        QLOG(m_log, kError, "Could not get a connection resource. Memory Failure");
        m_lastError = kErrRefused;
        return false;
    }
    if (!m_connection->Create()) {
        socketError = platform::WSAGetLastError();
        QLOG(m_log, kError, "Cannot Create Socket, Error # %d  ", socketError);
        SetProtocolError(socketError);
        ReleaseConnection();
        m_lastError = kErrSocket;
        return false;
    }
    return true;
}

void CSession::ReleaseConnection() {
    if (m_connection == nullptr) return;
    m_connection->Forget();
    m_connection = nullptr;
    (void)m_connections.RemoveConnection(m_connectionKey);
    m_reader.Reset();
    m_sendLeft = 0;
    m_sent = 0;
    ++m_streamGeneration;
}

int CSession::DoConnect() {
    int socketError = 0;
    if (!CreateConnection(socketError)) return m_lastError;
    QLOG(m_log, kTrace, "Socket creation successful. Port number to Connect : %u", m_port);
    socketError = m_connection->ConnectToHost();
    if (socketError == 0 || socketError == platform::WSAEWOULDBLOCK) {
        QLOG(m_log, kTrace, "Connection in progress");
        m_lastError = kErrWaiting;
        m_state = kStateConnecting;
        StartTimer(kTimerConnect);
        return m_lastError;
    }
    SetProtocolError(socketError);
    if (socketError == platform::WSAEINVAL) {
        QLOG(m_log, kError, "Invalid host name");
        m_lastError = kErrNotResolved;
    } else {
        QLOG(m_log, kError, "Connect failed, error code : %d, error msg : %s,", socketError,
             m_protocolErrorText.c_str());
        m_lastError = kErrNoHost;
    }
    ReleaseConnection();
    return m_lastError;
}

void CSession::OnConnect(int socketError) {
    if (m_closedByHost) {
        m_closedByHost = false;
        return;
    }
    QLOG(m_log, kTrace, "OnConnect(): %d ", socketError);
    const auto alive = m_alive;
    if (m_state == kStateConnecting && socketError == 0) {
        m_lastError = 0;
        m_state = kStateIdle;
        QLOG(m_log, kTrace, "OnConnect():Established socket connection with %s ", Host().c_str());
        StopTimer(kTimerConnect);
        if (m_reconnectPending) {
            // The packet that found the connection closed goes out now.
            m_reconnectPending = false;
            m_closeReconnect = false;
            if (SendBufferToHost()) {
                if (m_owner != nullptr) m_owner->OnSend(0);
            } else if (m_sendLeft == 0) {
                m_buffer.Reset();
                m_lastError = kErrNoConnect;
                if (m_owner != nullptr) m_owner->OnSend(kErrNoConnect);
            }
            return;
        }
        const bool beginsNow = m_deviceType != kDevicePrinter && m_poolingKind != kPoolingFixed;
        SendInitString();
        if (!*alive) return;
        // Without a begin there is no answer to report the connection: report it now.
        if (!beginsNow && m_owner != nullptr) {
            m_owner->OnConnect(0);
            if (*alive && m_owner != nullptr) m_owner->OnResource(m_lniata, 1);
        }
        return;
    }
    if (m_state == kStateConnecting) {
        m_lastError = socketError == platform::WSAETIMEDOUT ? kErrTimeout : kErrRefused;
        SetProtocolError(socketError);
        m_state = kStateNotConnected;
        QLOG(m_log, kError, "OnConnect():Connection refused to %s. Error #: %d, Reason :%s",
             Host().c_str(), socketError, m_protocolErrorText.c_str());
        StopTimer(kTimerConnect);
        ReleaseConnection();
        if (m_reconnectPending) {
            m_reconnectPending = false;
            m_buffer.Reset();
            m_lastError = kErrNoConnect;
            const bool afterClose = std::exchange(m_closeReconnect, false);
            // The keep-alive that connects again after the host's close is nobody's send: its
            // failure is the connection lost. An entry that took its place hears of its own.
            if (!(afterClose && m_pendingKeepAlive) && m_owner != nullptr)
                m_owner->OnSend(kErrNoConnect);
            if (afterClose && *alive) ReportHostClosed();
            return;
        }
        StartTimer(kTimerBeginErrorPooled);
        return;
    }
    if (m_owner != nullptr) m_owner->OnConnect(m_lastError);
}

void CSession::SendInitString() {
    if (m_deviceType == kDevicePrinter || m_poolingKind == kPoolingFixed) {
        m_established = true;
        return;
    }
    m_initialPending = true;
    QLOG(m_log, kTrace, "SendInitString():Sending Session Init String");
    if (Send({}, false, m_translate) == 0)
        QLOG(m_log, kTrace,
             "SendInitString():The initial background data has been sent successfully ");
    else
        QLOG(m_log, kError, "SendInitString():Error sending the initial session establish data  ");
}

void CSession::OnSocketClose(const std::string& /*key*/, int socketError) {
    QLOG(m_log, kTrace, "Socket Connection Closed from remote host");
    m_closedByHost = true;
    // A connected session would hear of the close only when it sends next, and a device that
    // only answers may never send.
    const bool connected = m_state == kStateIdle || m_state == kStateSending;
    if (!connected || m_owner == nullptr) return;
    if (socketError != 0) SetProtocolError(socketError);
    if (m_initialPending) {
        // The begin's answer cannot come on the closed connection: the connect fails now, and
        // the owner connects again in its own time.
        QLOG(m_log, kError, "OnSocketClose(): Closed before the begin was answered");
        m_initialPending = false;
        m_closedByHost = false;
        m_lastError = kErrConnectionLost;
        ReleaseConnection();
        m_state = kStateNotConnected;
        m_owner->OnConnect(m_lastError);
        return;
    }
    if (LeftBehind()) {
        // A session the route has left is nobody's concern: it connects again only once the
        // route is back on it, when it next sends.
        QLOG(m_log, kTrace, "OnSocketClose(): Not the route's session. No need to connect again");
        return;
    }
    if (m_kaEnabled) {
        // The host keeps the session alive: its keep-alive connects again now, as after a
        // broken stream, and the session goes on, its keep-alive still noticing a host that
        // falls silent. A host that cannot be reached is the connection lost.
        QLOG(m_log, kTrace, "OnSocketClose(): Connecting again with a keep-alive");
        const auto alive = m_alive;
        if (Send({}, true, m_translate) == kErrWaiting) {
            m_closeReconnect = true;
            return;
        }
        if (!*alive) return;
    }
    // Otherwise the owner learns at once that the connection is lost, and connects again in
    // its own time; a send before that still connects again by itself.
    ReportHostClosed();
}

void CSession::ReportHostClosed() {
    m_lastError = kErrConnectionLost;
    QLOG(m_log, kError, "OnSocketClose(): Connection lost. Let the provider know.");
    if (m_owner != nullptr) m_owner->OnHostClosed(m_lastError, this);
}

bool CSession::LeftBehind() const {
    return m_owner != nullptr && !m_owner->Carries(this);
}

void CSession::ReportConnected() {
    if (!m_closedByHost || m_state != kStateIdle) {
        CProviderSession::ReportConnected();
        return;
    }
    QLOG(m_log, kTrace, "ReportConnected(): Closed by the host. Connecting again");
    m_state = kStateNotConnected;
    ReleaseConnection();
    m_closedByHost = false;
    m_disconnectedByHost = false;
    const int rc = DoConnect();
    if (rc != kErrWaiting && m_owner != nullptr) m_owner->OnConnect(rc);
}

int CSession::ReconnectSocket() {
    m_closeReconnect = false;
    m_state = kStateNotConnected;
    ReleaseConnection();
    m_disconnectedByHost = false;
    m_closedByHost = false;
    int socketError = 0;
    if (!CreateConnection(socketError)) {
        QLOG(m_log, kError, "ReconnectSocket:Cannot Recreate Socket, Error # %d  ", socketError);
        m_lastError = kErrNoConnect;
        return m_lastError;
    }
    QLOG(m_log, kTrace, "ReconnectSocket:Socket Recreation successful. Port number to Connect : %u",
         m_port);
    socketError = m_connection->ConnectToHost();
    if (socketError == 0 || socketError == platform::WSAEWOULDBLOCK) {
        // The packet waits for the connect's outcome; it goes out on OnConnect.
        m_state = kStateConnecting;
        m_reconnectPending = true;
        StartTimer(kTimerConnect);
        m_lastError = kErrWaiting;
        return m_lastError;
    }
    SetProtocolError(socketError);
    QLOG(m_log, kError, "ReconnectSocket():Cannot Reestablish Socket Connection, Error # %d  ",
         socketError);
    ReleaseConnection();
    m_lastError = kErrNoConnect;
    return m_lastError;
}

int CSession::Disconnect(bool reportEnd) {
    QLOG(m_log, kTrace,
         m_pooled ? "Disconnect() : Disconnecting default session ..."
                  : "Disconnect() : Disconnecting session ...");
    if (m_kaIdleRunning) StopTimer(kTimerKeepAliveIdle);
    if (m_kaResponseRunning) StopTimer(kTimerKeepAliveResponse);
    if (m_state == kStateIdle) {
        if (!m_closedByHost) {
            QLOG(m_log, kTrace,
                 "Disconnect() : Not a host initiated disconnect : Send Terminate Packet");
            if (TerminateSession()) m_lastError = 0;
        }
        m_state = kStateDisconnecting;
    } else if (m_state != kStateDisconnecting) {
        QLOG(m_log, kTrace, "Disconnect() : The processing (SP)state %d", m_state);
        m_lastError = 0;
    }
    QLOG(m_log, kTrace, "Disconnect(): Connection object's disconnect called");
    if (m_closedByHost) {
        QLOG(m_log, kTrace, "PassiveCleanup()");
        m_disconnectedByHost = false;
        m_closedByHost = false;
    }
    // A terminate still on its way finishes on OnSend; otherwise the disconnect is done.
    if (m_state != kStateDisconnecting || m_sendLeft == 0)
        FinishDisconnect(reportEnd || m_state == kStateDisconnecting);
    return m_lastError;
}

void CSession::FinishDisconnect(bool report) {
    m_state = kStateNotConnected;
    m_reconnectPending = false;
    m_closeReconnect = false;
    ReleaseConnection();
    m_buffer.Reset();
    if (report && m_hasWindow)
        (void)platform::PostMessage(m_window.Handle(), kMsgDisconnected, 0, 0);
}

void CSession::OnDisconnectDone() {
    if (m_owner != nullptr) m_owner->OnDisconnect(0, this);
}

bool CSession::TerminateSession() {
    if (!m_established) return false;
    QLOG(m_log, kTrace, "TerminateSession()");
    m_buffer.Reset();
    m_stream.SetByte2(0);
    m_stream.SetLength(static_cast<std::uint32_t>(m_optionBytes + quil::kRecordHeaderSize));
    if (!m_buffer.SetStreamHeader(m_stream)) return false;
    PrepareSessionHeader(quil::kMsgData);
    m_header.SetKind(quil::kSessionTerminate);
    if (!m_buffer.SetSessionHeader(m_header)) return false;
    m_buffer.SetOptions(std::span<const std::uint8_t>(m_options.data(), m_optionBytes));
    const bool sent = SendBufferToHost();
    if (m_sendLeft == 0) m_buffer.Reset();
    ClearSessionIDCache();
    m_established = false;
    return sent;
}

void CSession::EnableKeepAlive() {
    // Times the route lacks are written into it; one stored in another type is the person's
    // and stays, the default standing in for it.
    const RouteConfig route(m_route, m_log);
    m_kaIdleSeconds = route.NumberOrDefault("KA Idle Timeout", 90);
    m_kaResponseSeconds = route.NumberOrDefault("KA Response Timeout", 20);
    m_kaEnabled = true;
    if (m_pooled) {
        QLOG(m_log, kTrace, "EnableKA() : Value : %d", 1);
        route.SetNumber("KA Enable", 1);
    }
}

void CSession::StartTimer(unsigned id) {
    QLOG(m_log, kTrace, "StartTimer() : for host %s ", Host().c_str());
    std::uint64_t ms = 1;
    switch (id) {
        case kTimerConnect:
            QLOG(m_log, kTrace, "StartTimer() : for Connect");
            ms = 40000;
            break;
        case kTimerKeepAliveIdle:
            QLOG(m_log, kTrace, "StartTimer() : for KA Idle Time");
            ms = std::uint64_t{m_kaIdleSeconds} * 1000;
            m_kaIdleRunning = true;
            break;
        case kTimerKeepAliveResponse:
            QLOG(m_log, kTrace, "StartTimer() : for KA Response");
            ms = std::uint64_t{m_kaResponseSeconds} * 1000;
            m_kaResponseRunning = true;
            break;
        case kTimerBeginErrorPooled:
            QLOG(m_log, kTrace, "StartTimer() : OnReceive Error On Begin in pooled TA ");
            break;
        case kTimerBeginError:
            QLOG(m_log, kTrace, "StartTimer() : OnReceive Error On Begin ");
            break;
        case kTimerMaintainError:
            QLOG(m_log, kTrace, "StartTimer() : OnReceive Error On Maintain");
            break;
        default:
            QLOG(m_log, kTrace, "StartTimer() : NULL");
            return;
    }
    if (m_hasWindow)
        (void)platform::SetTimer(
            m_window.Handle(), id,
            static_cast<platform::UINT>(std::min<std::uint64_t>(ms, 0x7FFFFFFF)));
}

void CSession::StopTimer(unsigned id) {
    if (m_hasWindow) (void)platform::KillTimer(m_window.Handle(), id);
    QLOG(m_log, kTrace, "CSession::StopTimer() called for host %s ", Host().c_str());
    switch (id) {
        case kTimerConnect:
            QLOG(m_log, kTrace, "StopTimer() : Received OnConnect");
            break;
        case kTimerKeepAliveIdle:
            QLOG(m_log, kTrace, "StopTimer() : Received Data from Host");
            m_kaIdleRunning = false;
            break;
        case kTimerKeepAliveResponse:
            QLOG(m_log, kTrace, "StopTimer() : Received KA Response");
            m_kaResponseRunning = false;
            break;
        case kTimerBeginErrorPooled:
            QLOG(m_log, kTrace, "StopTimer() : OnReceive Error On Begin in pooled TA ");
            break;
        case kTimerBeginError:
            QLOG(m_log, kTrace, "StopTimer() : OnReceive Error On Begin ");
            break;
        case kTimerMaintainError:
            QLOG(m_log, kTrace, "StopTimer() : OnReceive Error On Maintain");
            break;
        default:
            QLOG(m_log, kTrace, "StopTimer() : Called. Why? with no valid ID");
            break;
    }
}

void CSession::OnKeepAliveIdle() {
    StopTimer(kTimerKeepAliveIdle);
    const auto alive = m_alive;
    (void)Send({}, true, m_translate);
    // The next keep-alive is due an idle time from now whatever became of this one: received
    // data restarts the wait, and a connection that could not be made again is tried again
    // then rather than never.
    if (*alive && m_kaEnabled && !m_kaIdleRunning) StartTimer(kTimerKeepAliveIdle);
}

void CSession::OnKeepAliveOverdue() {
    QLOG(m_log, kError, "KeepAlive response not received.");
    StopTimer(kTimerKeepAliveResponse);
    if (!m_active) return;
    QLOG(m_log, kError, "Active Session. Let the app know.");
    m_lastError = kErrConnectionLost;
    if (m_owner != nullptr) m_owner->OnReceive(kErrConnectionLost, this);
}

void CSession::ReportConnectFailure() {
    if (m_owner != nullptr) m_owner->OnConnect(m_lastError);
}

void CSession::ReportSessionLost() {
    m_lastError = kErrSession;
    if (m_owner != nullptr) m_owner->OnDisconnect(kErrSession, this);
}

}  // namespace quilsp
