/*
 * Wraps a non-blocking TCP socket and delivers its events to a callback object. Read, write,
 * connect and close events are selected onto an event object, and a worker thread hands them to
 * the callback under m_callbackLock. InitSocket creates the descriptor, sets its receive buffer,
 * selects the events and starts that thread. Connect closes any open socket, initialises a fresh
 * one, maps and resolves the endpoint, and issues a connect that may finish later through
 * FD_CONNECT. Close stops the thread before it deselects and closes the descriptor. Trace lines go
 * to a per-host file only once a non-zero threshold is set, and each is labelled with a host:port
 * prefix.
 */
#include "hostdriver/TcpAsyncSocket.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "hostdriver/EndpointMap.h"
#include "platform/SocketAddress.h"
#include "platform/WinsockError.h"

namespace quildrv {

namespace {

// Trace priorities: WriteSocketTrace drops any priority above the threshold. So kDebug (800) is
// written only when the threshold is at least 800, while kAlert (200) is written whenever any
// threshold is set.
constexpr int kAlert = 200;
constexpr int kError = 400;
constexpr int kNotice = 600;
constexpr int kInfo = 700;
constexpr int kDebug = 800;

constexpr long kSelectedEvents =
    platform::FD_READ | platform::FD_WRITE | platform::FD_CONNECT | platform::FD_CLOSE;

}  // namespace

// Does nothing and always reports success.
bool InitWinsock() {
    return true;
}

// Does nothing and always returns 0.
int WSACleanup() {
    return 0;
}

CTcpAsyncSocket::CTcpAsyncSocket() {
    ResetTracePrefix();
}

CTcpAsyncSocket::~CTcpAsyncSocket() {
    // Tracing happens before CloseTraceFile, because once m_traceFile is reset every later trace
    // is dropped.
    WriteSocketTrace(kDebug, "CTcpAsyncSocket::~CTcpAsyncSocket", "called!");
    Close();
    // Called after Close as well, because Close stops the thread only when the socket is open.
    StopNetworkThread();
    WriteSocketTrace(kInfo, "CTcpAsyncSocket::~CTcpAsyncSocket", "completed!");
    CloseTraceFile();
}

void CTcpAsyncSocket::StopNetworkThread() {
    // m_continue is cleared before the signal, so the woken thread sees false and returns instead
    // of enumerating events; the join then waits for that return.
    m_continue = false;
    m_events.Signal();
    m_networkThread.Stop();
}

bool CTcpAsyncSocket::InitSocket() {
    WriteSocketTrace(kDebug, "CTcpAsyncSocket::InitSocket", "called!");
    // Any earlier thread is stopped before a new descriptor is made, so no old thread keeps
    // waiting on the old socket's events.
    StopNetworkThread();
    if (!m_socket.Create()) {
        m_errorCode = kErrSocket;
        m_lastTcpError = platform::WSAGetLastError();
        WriteSocketTrace(kDebug, "CTcpAsyncSocket::InitSocket",
                         "socket() failed with TCP error %d. returning false.",
                         m_lastTcpError.load());
        return false;
    }
    // Marked open right after Create, so a later failure still lets Close release the descriptor.
    m_socketOpen = true;
    // A size of 0 from GetRCVBUFSize leaves the system's buffer size as it is.
    SetRecvBuffer(GetRCVBUFSize());
    if (!m_events.Select(m_socket, kSelectedEvents)) {
        m_errorCode = kErrSocket;
        m_lastTcpError = platform::WSAGetLastError();
        WriteSocketTrace(kDebug, "CTcpAsyncSocket::InitSocket",
                         "WSAEventSelect() failed with TCP error %d. returning false.",
                         m_lastTcpError.load());
        return false;
    }
    // Clears any event left set, for example by the Signal in StopNetworkThread, so the new thread
    // does not wake at once.
    m_events.Reset();
    m_continue = true;
    // m_continue must be true before the thread runs, since its loop returns on false; afterwards
    // it records whether the start worked.
    m_continue = m_networkThread.Start(&CTcpAsyncSocket::NetWorkThreadProc, this);
    if (m_continue)
        WriteSocketTrace(kInfo, "CTcpAsyncSocket::InitSocket",
                         "NetWorkThreadProc started successfully. returning true.");
    else
        WriteSocketTrace(kAlert, "CTcpAsyncSocket::InitSocket",
                         "NetWorkThreadProc start failed. returning false.");
    return m_continue;
}

bool CTcpAsyncSocket::Bind(int /*ignored*/) {
    // The argument is not used; binding here only means initialising the socket and its thread.
    if (InitSocket()) {
        WriteSocketTrace(kInfo, "CTcpAsyncSocket::Bind", "returning TRUE!");
        return true;
    }
    WriteSocketTrace(kError, "CTcpAsyncSocket::Bind", "InitSocket failed. returning FALSE!");
    return false;
}

bool CTcpAsyncSocket::Connect(const char* host, std::uint32_t port) {
    const char* method = "CTcpAsyncSocket::Connect";
    WriteSocketTrace(kDebug, method, "called! lpszHostAddress=\"%s\" nHostPort=%d",
                     host != nullptr ? host : "", static_cast<int>(port));
    // Closing first means each Connect starts on a fresh descriptor and a fresh network thread.
    if (m_socketOpen) Close();
    (void)Bind(0);

    const Endpoint target =
        MapEndpoint(host != nullptr ? host : "", static_cast<std::uint16_t>(port));
    platform::SocketAddress address;
    const int resolved = platform::ResolveAddress(target.host, target.port, address);
    if (resolved != 0) {
        m_errorCode = kErrConnect;
        m_lastTcpError = resolved;
        // The socket just created by Bind is released again when resolution fails.
        Close();
        WriteSocketTrace(kError, method, "gethostbyname failed with TCP error %d. returning FALSE!",
                         resolved);
        return false;
    }
    // Set before the connect, so Close shuts down both directions only on sockets that have tried
    // to connect.
    m_connectIssued = true;
    if (!m_socket.Connect(address)) {
        const int error = platform::WSAGetLastError();
        // A would-block or in-progress result means the connect continues; its outcome arrives
        // later as FD_CONNECT on the network thread, and Connect still returns true.
        if (error != platform::WSAEWOULDBLOCK && error != platform::WSAEINPROGRESS) {
            m_errorCode = kErrConnect;
            m_lastTcpError = error;
            WriteSocketTrace(kError, method, "connect failed with TCP error %d. returning FALSE!",
                             error);
            return false;
        }
    } else {
        // On an immediate connect, OnConnect(0) runs on the calling thread rather than the network
        // thread.
        UTKTools::CGuard guard(m_callbackLock);
        if (m_callback != nullptr) m_callback->OnConnect(0);
    }
    WriteSocketTrace(kInfo, method, "returning TRUE!");
    return true;
}

int CTcpAsyncSocket::Send(const std::uint8_t* buffer, std::size_t length) {
    // Returns the bytes sent, 0 when the socket is closed or the send would block, and -1 on any
    // other error, which also records kErrSend.
    if (!m_socketOpen) return 0;
    const int n = m_socket.Send(std::span<const std::uint8_t>(buffer, length));
    if (n < 0) {
        const int error = platform::WSAGetLastError();
        if (error == platform::WSAEWOULDBLOCK) return 0;
        m_errorCode = kErrSend;
        m_lastTcpError = error;
        WriteSocketTrace(kError, "CTcpAsyncSocket::Send", "WSASEND() failed with error %d %s!",
                         error, platform::WinsockErrorText(error).c_str());
        return -1;
    }
    WriteSocketTrace(kDebug, "CTcpAsyncSocket::Send", "returning %d bytes sent!", n);
    return n;
}

bool CTcpAsyncSocket::SendRest(const std::uint8_t* buffer, std::size_t length, int timeoutMs) {
    if (!m_socketOpen) return false;
    if (m_socket.SendAll(std::span<const std::uint8_t>(buffer, length), timeoutMs)) return true;
    m_errorCode = kErrSend;
    m_lastTcpError = platform::WSAGetLastError();
    return false;
}

// Returns 0 both when no data is ready and when the peer has closed; only the second case also
// calls OnClose.
int CTcpAsyncSocket::Receive(std::uint8_t* buffer, std::size_t capacity) {
    const char* method = "CTcpAsyncSocket::Receive";
    if (!m_socketOpen) return 0;
    const int n = m_socket.Receive(std::span<std::uint8_t>(buffer, capacity));
    if (n < 0) {
        const int error = platform::WSAGetLastError();
        if (error == platform::WSAEWOULDBLOCK) return 0;
        m_errorCode = kErrReceive;
        m_lastTcpError = error;
        {
            UTKTools::CGuard guard(m_callbackLock);
            // A receive error reaches the callback as OnClose with that error code.
            if (m_callback != nullptr) m_callback->OnClose(error);
        }
        WriteSocketTrace(kError, method,
                         "WSARECV() failed with TCP error %d! returning SOCKET_ERROR", error);
        return -1;
    }
    if (n == 0) {
        // The peer has closed: the owner closes; this thread lets the descriptor go.
        m_continue = false;
        UTKTools::CGuard guard(m_callbackLock);
        // Passes the error that DispatchEvent stored last, normally the FD_READ error that led to
        // this Receive.
        if (m_callback != nullptr) m_callback->OnClose(m_lastTcpError.load());
    }
    WriteSocketTrace(kInfo, method, "returning %d bytes received", n);
    return n;
}

void CTcpAsyncSocket::Close() {
    if (m_socketOpen) {
        // The thread is stopped first so no callback runs while the descriptor is torn down; the
        // flags are then reset, so a second Close only traces.
        StopNetworkThread();
        (void)m_events.Select(m_socket, 0);
        if (m_connectIssued) (void)m_socket.Shutdown(platform::ShutdownHow::Both);
        m_socket.Close();
        m_connectIssued = false;
        m_socketOpen = false;
    }
    WriteSocketTrace(kInfo, "CTcpAsyncSocket::Close", "returning!");
}

void CTcpAsyncSocket::RestartNetworkThread() {
    // Restarts only while m_continue holds; CWorkerThread::Start reports success without a second
    // thread if this function and object are still running.
    if (!m_continue) return;
    if (!m_networkThread.Start(&CTcpAsyncSocket::NetWorkThreadProc, this))
        WriteSocketTrace(kNotice, "CTcpAsyncSocket::RestartNetworkThread",
                         "NetWorkThreadProc failed to start!");
}

void CTcpAsyncSocket::SetRecvBuffer(int size) {
    const char* method = "CTcpAsyncSocket::SetRecvBuffer";
    // 0 means keep the current size. For other sizes, the value is read before and after setting
    // it, so the log shows what the system actually granted.
    if (size == 0) {
        WriteSocketTrace(kInfo, method,
                         "A RecvBufferSize of 0 indicates that current SO_RCVBUF should not be "
                         "changed");
        return;
    }
    int before = 0;
    if (!m_socket.GetReceiveBufferSize(before))
        WriteSocketTrace(kError, method, "getsockopt for original SO_RCVBUF failed!");
    if (!m_socket.SetReceiveBufferSize(size)) {
        WriteSocketTrace(kError, method, "Unable to set SO_RCVBUF size to %d", size);
    } else {
        int after = 0;
        if (!m_socket.GetReceiveBufferSize(after))
            WriteSocketTrace(kError, method, "getsockopt for new SO_RCVBUF failed!");
        else
            WriteSocketTrace(kNotice, method,
                             "SO_RCVBUF size was %d, requested was %d, changed to %d", before, size,
                             after);
    }
    WriteSocketTrace(kInfo, method, "returning");
}

unsigned CTcpAsyncSocket::NetWorkThreadProc(void* argument) {
    // Static entry point for CWorkerThread; it forwards to the member loop of the object passed
    // in.
    return static_cast<CTcpAsyncSocket*>(argument)->RunNetworkThread();
}

// Calls one event operation when its bit is set; false when the callback object has gone.
bool CTcpAsyncSocket::DispatchEvent(const platform::NetworkEventRecord& record, long bit,
                                    const char* name) {
    // An event that is not reported counts as handled, so the chain in RunNetworkThread goes on to
    // the next bit.
    if (!record.Has(bit)) return true;
    const int error = record.ErrorOf(bit);
    // Stored before the handler runs, so a handler such as Receive can read this event's error.
    m_lastTcpError = error;
    // The lock is held for the whole handler, so m_callback cannot change during a call as long as
    // it is only changed under this same lock.
    UTKTools::CGuard guard(m_callbackLock);
    if (m_callback == nullptr) {
        WriteSocketTrace(kError, "NetWorkThreadProc", "terminating. %s callback class destructing",
                         name);
        return false;
    }
    switch (bit) {
        case platform::FD_ACCEPT:
            m_callback->OnAccept(error);
            break;
        case platform::FD_CONNECT:
            m_callback->OnConnect(error);
            break;
        case platform::FD_READ:
            m_callback->OnReceive(error);
            break;
        case platform::FD_WRITE:
            m_callback->OnSend(error);
            break;
        // The only other bit passed in is FD_CLOSE.
        default:
            m_callback->OnClose(error);
            break;
    }
    return true;
}

unsigned CTcpAsyncSocket::RunNetworkThread() {
    const char* method = "NetWorkThreadProc";
    WriteSocketTrace(kDebug, method, "started!");
    for (;;) {
        // Set on every turn, including each timeout, so it is refreshed at least every
        // kNetworkWaitMs while the thread runs.
        m_alive = 1;
        const auto waited = m_events.Wait(kNetworkWaitMs);
        // A failed wait is reported to the callback as OnClose(-1), and the thread ends.
        if (waited == platform::NetworkEvents::WaitResult::Failed) {
            {
                UTKTools::CGuard guard(m_callbackLock);
                if (m_callback != nullptr) m_callback->OnClose(-1);
            }
            WriteSocketTrace(kError, method, "terminating. WSA_WAIT_FAILED");
            return 0;
        }
        // Checked after every wake, including the one signalled by StopNetworkThread, and before
        // any event is read.
        if (!m_continue) {
            WriteSocketTrace(kInfo, method, "terminating. m_bContinue == false");
            return 0;
        }
        if (waited == platform::NetworkEvents::WaitResult::Timeout) continue;
        platform::NetworkEventRecord record;
        if (!m_events.Enumerate(record)) {
            m_lastTcpError = platform::WSAGetLastError();
            {
                UTKTools::CGuard guard(m_callbackLock);
                if (m_callback != nullptr) m_callback->OnClose(-1);
            }
            WriteSocketTrace(kError, method, "terminating. SOCKET_ERROR");
            return 0;
        }
        // Events are handled in a fixed order: accept, connect, read, write, close. So a record
        // with both FD_READ and FD_CLOSE runs OnReceive before OnClose. The first false ends the
        // thread.
        if (!DispatchEvent(record, platform::FD_ACCEPT, "OnAccept") ||
            !DispatchEvent(record, platform::FD_CONNECT, "OnConnect") ||
            !DispatchEvent(record, platform::FD_READ, "OnReceive") ||
            !DispatchEvent(record, platform::FD_WRITE, "OnSend") ||
            !DispatchEvent(record, platform::FD_CLOSE, "OnClose"))
            return 0;
    }
}

void CTcpAsyncSocket::ResetTracePrefix() {
    UTKTools::CGuard guard(m_traceLock);
    // Placeholder label used until SetTracePrefix knows the host and port.
    m_tracePrefix = "[?????????????:?????]";
}

void CTcpAsyncSocket::SetTracePrefix() {
    const char* host = GetHostAddress();
    const std::uint32_t port = GetPort();
    char text[300];
    char portText[16];
    if (port == 0)
        std::snprintf(portText, sizeof portText, "?????");
    else
        std::snprintf(portText, sizeof portText, "%lu", static_cast<unsigned long>(port));
    std::snprintf(text, sizeof text, "[%s:%s]", host != nullptr && *host ? host : "?????????????",
                  portText);
    UTKTools::CGuard guard(m_traceLock);
    m_tracePrefix = text;
}

// Uses the prefix plus the method when both fit, otherwise the method alone; if neither fits, the
// buffer is left untouched.
void CTcpAsyncSocket::MakeTraceLabel(char* buffer, std::size_t capacity, const char* method) {
    UTKTools::CGuard guard(m_traceLock);
    const std::size_t length = std::strlen(method);
    if (m_tracePrefix.size() + length < capacity)
        std::snprintf(buffer, capacity, "%s%s", m_tracePrefix.c_str(), method);
    else if (length < capacity)
        std::snprintf(buffer, capacity, "%s", method);
}

// A file is opened only when the threshold goes from 0 to non-zero; setting it back to 0 leaves
// any file open.
void CTcpAsyncSocket::UpdateTraceThreshold() {
    const int current = m_traceThreshold.load();
    const int wanted = GetTraceThreshold(current);
    if (wanted == current) return;
    if (current == 0) OpenTraceFile();
    m_traceThreshold = wanted;
}

void CTcpAsyncSocket::OpenTraceFile() {
    const char* host = GetHostAddress();
    // Without a host there is no file name, so no file is opened and traces stay dropped.
    if (host == nullptr || *host == '\0') return;
    UTKTools::CGuard guard(m_traceLock);
    if (m_traceFile) return;
    std::string name(host);
    for (char& c : name)
        if (c == '.') c = '_';
    char file[300];
    std::snprintf(file, sizeof file, "%s_%lu.txt", name.c_str(),
                  static_cast<unsigned long>(GetPort()));
    auto medium = std::make_unique<CFileLogMedia>(file, kTraceFileLimit, 0);
    if (!medium->IsOpen()) return;
    // The logger is given the medium before m_traceFile takes ownership, and CloseTraceFile
    // removes it from the logger before freeing it.
    m_traceLogger.AddLogMedia(*medium);
    m_traceFile = std::move(medium);
}

void CTcpAsyncSocket::CloseTraceFile() {
    UTKTools::CGuard guard(m_traceLock);
    // Media are removed from the logger before the file is freed, so the logger holds no medium
    // that has already been destroyed.
    m_traceLogger.RemoveAllLogMedia();
    m_traceFile.reset();
}

void CTcpAsyncSocket::WriteSocketTrace(int priority, const char* method, const char* format, ...) {
    const int threshold = m_traceThreshold.load();
    // A cheap atomic check drops the line before any label is built.
    if (threshold == 0 || priority > threshold) return;
    char label[256] = {};
    // The label is built before this method takes m_traceLock, because MakeTraceLabel takes that
    // lock itself.
    MakeTraceLabel(label, sizeof label, method);
    va_list args;
    va_start(args, format);
    UTKTools::CGuard guard(m_traceLock);
    // Even above the threshold, nothing is written until a file is open.
    if (m_traceFile)
        m_traceLogger.LogVA(static_cast<UTKLogger::CPriority::EPRIORITY>(priority), label, format,
                            args);
    va_end(args);
}

}  // namespace quildrv
