/*
 * Gives a socket asynchronous event callbacks on an EventLoop. Open assigns a fresh id, registers
 * this object as the socket's observer, and records the wanted FD_ events in SocketEventState.
 * UpdateWatch turns the state's interest into a one-shot loop watch. Each report runs OnReady: the
 * state folds the poll events into a record, the watch is re-armed, and Dispatch calls the
 * handlers. Close notices posted through PostClose come back on the loop's message target as
 * kSocketNotify and reach OnNotice.
 */
#include "platform/AsyncSocket.h"

#include <poll.h>

#include <atomic>

#include "SocketEventState.h"
#include "platform/WinsockError.h"

namespace platform {

namespace {

// The socket notification message, carrying the socket's identity and an error code.
constexpr UINT kSocketNotify = 0x0373;

// Starts at 1 so that an m_id of 0 always means no open socket.
std::atomic<std::uint64_t> g_nextSocketId{1};

// POLLRDHUP also counts as Readable, so that a peer's end wakes a reader. For example,
// POLLIN|POLLOUT gives Readable|Writable.
unsigned LoopEventsOf(short interest) {
    unsigned events = 0;
    if (interest & (POLLIN | POLLRDHUP)) events |= EventLoop::Readable;
    if (interest & POLLRDHUP) events |= EventLoop::PeerEnd;
    if (interest & POLLOUT) events |= EventLoop::Writable;
    return events;
}

// Maps loop reports back for SocketEventState::Process; PeerEnd has no poll bit here.
short PollEventsOf(unsigned loopEvents) {
    short events = 0;
    if (loopEvents & EventLoop::Readable) events |= POLLIN;
    if (loopEvents & EventLoop::Writable) events |= POLLOUT;
    if (loopEvents & EventLoop::Error) events |= POLLERR;
    if (loopEvents & EventLoop::HangUp) events |= POLLHUP;
    return events;
}

}  // namespace

class AsyncSocket::NoticeTarget final : public IMessageTarget {
public:
    explicit NoticeTarget(AsyncSocket& owner) : m_owner(owner) {}
    // wParam carries the socket id, and lParam carries the error given to PostClose.
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == kSocketNotify) m_owner.OnNotice(wParam, static_cast<int>(lParam));
        return 0;
    }

private:
    AsyncSocket& m_owner;
};

AsyncSocket::AsyncSocket(EventLoop* loop)
    : m_loop(loop),
      m_state(std::make_unique<SocketEventState>()),
      m_target(std::make_unique<NoticeTarget>(*this)) {
    if (m_loop != nullptr) m_window = m_loop->AddTarget(*m_target);
}

// Clearing the flag first stops a Dispatch still on the stack before its next handler.
AsyncSocket::~AsyncSocket() {
    *m_alive = false;
    Close();
    if (m_loop != nullptr && m_window != 0) m_loop->RemoveTarget(m_window);
}

// These handlers do nothing here.
void AsyncSocket::OnAccept(int) {}
void AsyncSocket::OnConnect(int) {}
void AsyncSocket::OnReceive(int) {}
void AsyncSocket::OnSend(int) {}
void AsyncSocket::OnClose(int) {}

// The socket error is saved across Close so that the caller sees the cause, not whatever Close
// leaves behind.
bool AsyncSocket::Open(long events) {
    if (m_loop == nullptr) {
        m_socket.Close();
        WSASetLastError(WSANOTINITIALISED);
        return false;
    }
    if (!m_socket.SetNonBlocking(true)) {
        const int error = WSAGetLastError();
        m_socket.Close();
        WSASetLastError(error);
        return false;
    }
    m_id = g_nextSocketId.fetch_add(1);
    m_socket.SetObserver(this);
    // Bits outside FD_ALL_EVENTS are dropped.
    m_state->Select(m_socket.Fd(), events & FD_ALL_EVENTS);
    UpdateWatch();
    return true;
}

bool AsyncSocket::Create(std::uint16_t localPort, long events, std::string_view localAddress) {
    Close();
    SocketAddress local = SocketAddress::Any(localPort);
    // An address text that InetAddr rejects, a host name included, fails with WSAEINVAL before any
    // socket is made.
    if (!localAddress.empty()) {
        const auto ip = InetAddr(localAddress);
        if (!ip) {
            WSASetLastError(WSAEINVAL);
            return false;
        }
        local.ip = *ip;
    }
    if (!m_socket.Create()) return false;
    // A fixed local port is taken again at once when a connection on it has just ended.
    if ((localPort != 0 && !m_socket.SetReuseAddress(true)) || !m_socket.Bind(local)) {
        const int error = WSAGetLastError();
        m_socket.Close();
        WSASetLastError(error);
        return false;
    }
    return Open(events);
}

void AsyncSocket::Attach(Socket&& socket, long events) {
    Close();
    // A failure is not reported here; callers such as Accept check IsOpen afterwards.
    m_socket = std::move(socket);
    (void)Open(events);
}

bool AsyncSocket::AsyncSelect(long events) {
    if (!m_socket.IsOpen()) {
        WSASetLastError(WSAENOTSOCK);
        return false;
    }
    m_state->Select(m_socket.Fd(), events & FD_ALL_EVENTS);
    UpdateWatch();
    return true;
}

bool AsyncSocket::Connect(std::string_view host, std::uint16_t port) {
    SocketAddress remote;
    if (ResolveAddress(host, port, remote) != 0) return false;
    return Connect(remote);
}

bool AsyncSocket::Connect(const SocketAddress& remote) {
    if (m_socket.Connect(remote)) {
        // Done at once (it happens on loopback): report it as any other connect, through
        // OnConnect and then OnSend.
        m_state->OnActivity(SocketActivity::ConnectStarted);
        UpdateWatch();
        WSASetLastError(WSAEWOULDBLOCK);
    }
    // The result is always false. The caller learns the outcome only through OnConnect.
    return false;
}

bool AsyncSocket::Listen(int backlog) {
    return m_socket.Listen(backlog);
}

bool AsyncSocket::Accept(AsyncSocket& connected, SocketAddress* peer) {
    Socket client;
    if (!m_socket.Accept(client, -1, peer)) return false;
    // The accepted socket inherits the events the listener selected.
    connected.Attach(std::move(client), m_state->Selected());
    return connected.IsOpen();
}

int AsyncSocket::Send(std::span<const std::uint8_t> data) {
    return m_socket.Send(data);
}

int AsyncSocket::Receive(std::span<std::uint8_t> buffer) {
    return m_socket.Receive(buffer);
}

bool AsyncSocket::ShutDown(ShutdownHow how) {
    return m_socket.Shutdown(how);
}

void AsyncSocket::Close() {
    m_socket.Close();  // the observer hook ends the watch before the descriptor goes
    m_socket.SetObserver(nullptr);
    // A cleared id makes Dispatch and OnNotice ignore anything still queued for the closed socket.
    m_id = 0;
}

void AsyncSocket::OnSocketActivity(SocketActivity activity) {
    m_state->OnActivity(activity);
    if (activity == SocketActivity::Closing) {
        EndWatch();  // the descriptor goes (or is handed on) next
        return;
    }
    UpdateWatch();
}

void AsyncSocket::EndWatch() {
    // EndWatch may be called repeatedly. m_loop is set whenever a watch exists, because only Open
    // leads to AddWatch.
    if (m_watchedFd < 0) return;
    m_loop->RemoveWatch(m_watchedFd);
    m_watchedFd = -1;
    m_watchedEvents = 0;
    m_armed = false;
}

void AsyncSocket::UpdateWatch() {
    const int fd = m_socket.Fd();
    // A new or closed descriptor drops the old watch, so that it never outlives the descriptor it
    // names.
    if (m_watchedFd != fd) EndWatch();
    if (fd < 0) return;
    const unsigned wanted = LoopEventsOf(m_state->Interest());
    if (wanted == 0) {
        // Paused, error and hang-up too, until asked again: nothing comes of the descriptor
        // meanwhile, and no watch is ended and made anew around each receive.
        if (m_armed) static_cast<void>(m_loop->SetWatchEvents(fd, EventLoop::Once));
        m_armed = false;
        return;
    }
    // If AddWatch fails, m_watchedFd stays -1 and the next update tries again.
    if (m_watchedFd < 0) {
        if (m_loop->AddWatch(fd, wanted | EventLoop::Once,
                             [this](unsigned events) { OnReady(events); })) {
            m_watchedFd = fd;
            m_watchedEvents = wanted;
            m_armed = true;
        }
    } else if ((!m_armed || wanted != m_watchedEvents) &&
               m_loop->SetWatchEvents(fd, wanted | EventLoop::Once)) {
        m_watchedEvents = wanted;
        m_armed = true;
    }
}

void AsyncSocket::OnReady(unsigned loopEvents) {
    m_armed = false;  // a report pauses the watch
    if (!m_socket.IsOpen()) return;
    NetworkEventRecord record;
    // Asked with the peer's end, a readable report without a hang-up means bytes to read.
    const bool endAsked = (m_watchedEvents & EventLoop::PeerEnd) != 0;
    m_state->Process(m_socket.Fd(), PollEventsOf(loopEvents), record, endAsked);
    // The watch is re-armed before the handlers run, so that they see it already in place and may
    // change it.
    UpdateWatch();
    Dispatch(record);
}

void AsyncSocket::Dispatch(const NetworkEventRecord& record) {
    struct Step {
        long bit;
        void (AsyncSocket::*handler)(int);
    };
    static constexpr Step kOrder[] = {
        {FD_ACCEPT, &AsyncSocket::OnAccept}, {FD_CONNECT, &AsyncSocket::OnConnect},
        {FD_READ, &AsyncSocket::OnReceive},  {FD_WRITE, &AsyncSocket::OnSend},
        {FD_CLOSE, &AsyncSocket::OnClose},
    };
    // The copy keeps the flag readable even if a handler destroys this object.
    const std::shared_ptr<bool> alive = m_alive;
    const std::uint64_t id = m_id;
    for (const Step& step : kOrder) {
        if (!record.Has(step.bit)) continue;
        // A handler may have closed the socket, made it anew, or destroyed this object.
        if (!*alive || m_id != id || id == 0) return;
        (this->*step.handler)(record.ErrorOf(step.bit));
    }
}

void AsyncSocket::OnNotice(std::uint64_t socketId, int error) {
    // A notice for an earlier or closed socket does not match m_id and is dropped.
    if (socketId == 0 || socketId != m_id) return;
    NetworkEventRecord record;
    record.Add(FD_CLOSE, error);
    Dispatch(record);
}

bool AsyncSocket::PostClose(const CloseNotice& notice, int error) {
    return PostMessage(notice.window, kSocketNotify, static_cast<WPARAM>(notice.socketId),
                       static_cast<LPARAM>(error));
}

}  // namespace platform
