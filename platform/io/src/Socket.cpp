/*
 * Wraps a TCP/IPv4 socket descriptor behind a Winsock-style interface: a failing call records a
 * Winsock error code through WSASetLastError and returns false or -1, with errno translated by
 * SetWinsockErrorFromErrno. Time-outs go through WaitFor, which polls against an IoDeadline, so
 * looping helpers such as SendAll and ReceiveAll spend one deadline over all their rounds. Calls
 * that change what the socket can report next (listen, connect, accept, receive, a blocked send,
 * close) pass a SocketActivity to the attached observer, which keeps its event arming in step with
 * the socket. FdRead and FdWriteAll give the same waiting and error model to plain descriptors.
 */
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Deadline.h"
#include "platform/WinsockError.h"

namespace platform {

namespace {

// Records code as the last error and hands it back, so callers can write "return Fail(code),
// false" or "-1" in one statement.
int Fail(int code) {
    WSASetLastError(code);
    return code;
}

// Translates errno into the last error and returns false, so a bool method can end with "return
// FailFromErrno();" or chain it after "||".
bool FailFromErrno() {
    SetWinsockErrorFromErrno();
    return false;
}

// Waits until fd is ready for events. 1 ready (also on error or hang-up, which the next call
// reports), 0 time-out, -1 failure; the last error is set for the last two.
int WaitFor(int fd, short events, const IoDeadline& deadline) {
    pollfd entry{fd, events, 0};
    const int rc = PollUntil(&entry, 1, deadline);
    if (rc > 0) {
        // POLLNVAL means fd is not an open descriptor; it is reported as WSAENOTSOCK rather than
        // as readiness.
        if (entry.revents & POLLNVAL) {
            Fail(WSAENOTSOCK);
            return -1;
        }
        return 1;
    }
    if (rc == 0) {
        Fail(WSAETIMEDOUT);
        return 0;
    }
    SetWinsockErrorFromErrno();
    return -1;
}

sockaddr_in ToSockaddr(const SocketAddress& address) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(address.port);
    in.sin_addr.s_addr = htonl(address.ip);
    return in;
}

SocketAddress FromSockaddr(const sockaddr_in& in) {
    return SocketAddress{ntohl(in.sin_addr.s_addr), ntohs(in.sin_port)};
}

bool IsNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

bool SetFlag(int fd, bool on) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return wanted == flags || ::fcntl(fd, F_SETFL, wanted) == 0;
}

}  // namespace

Socket::~Socket() {
    Close();
}

// The moved-from object is left with fd -1, so its destructor's Close does nothing and the
// descriptor is closed only once.
Socket::Socket(Socket&& other) noexcept : m_fd(other.m_fd), m_sendShut(other.m_sendShut) {
    // A selection for network events belongs to the socket object it was made on.
    other.Notify(SocketActivity::Closing);
    other.m_observer.store(nullptr);
    other.m_fd = -1;
    other.m_sendShut = false;
}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        // This object's own descriptor is closed first, notifying its observer, before other's
        // descriptor is taken over.
        Close();
        other.Notify(SocketActivity::Closing);
        other.m_observer.store(nullptr);
        m_fd = other.m_fd;
        m_sendShut = other.m_sendShut;
        other.m_fd = -1;
        other.m_sendShut = false;
    }
    return *this;
}

// The pointer is loaded once, and that same value is both tested and called.
void Socket::Notify(SocketActivity activity) const {
    if (SocketObserver* observer = m_observer.load()) observer->OnSocketActivity(activity);
}

bool Socket::Create() {
    // Any earlier descriptor is closed first so re-creating does not leak it; SOCK_CLOEXEC keeps
    // the new one out of programs started by exec.
    Close();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return FailFromErrno();
    m_fd = fd;
    m_sendShut = false;
    return true;
}

bool Socket::Bind(const SocketAddress& local) {
    // Every method here that needs a descriptor fails with WSAENOTSOCK before any system call when
    // there is none.
    if (m_fd < 0) return Fail(WSAENOTSOCK), false;
    const sockaddr_in in = ToSockaddr(local);
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&in), sizeof in) != 0) {
        return FailFromErrno();
    }
    return true;
}

bool Socket::Listen(int backlog) {
    if (m_fd < 0) return Fail(WSAENOTSOCK), false;
    if (::listen(m_fd, backlog) != 0) return FailFromErrno();
    // Notified only after listen succeeds, which moves an attached event state to its Listening
    // phase with accept armed.
    Notify(SocketActivity::Listening);
    return true;
}

bool Socket::Accept(Socket& client, int timeoutMs, SocketAddress* peer) {
    if (m_fd < 0) return Fail(WSAENOTSOCK), false;
    const IoDeadline deadline = IoDeadline::FromTimeout(timeoutMs);
    // A negative timeout skips the wait, so accept blocks on a blocking socket or returns at once
    // on a non-blocking one.
    if (timeoutMs >= 0 && WaitFor(m_fd, POLLIN, deadline) <= 0) return false;
    sockaddr_in in{};
    socklen_t length = sizeof in;
    int fd;
    do {
        fd = ::accept4(m_fd, reinterpret_cast<sockaddr*>(&in), &length, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    // errno is saved because the observer runs before the result is checked and could change it.
    const int err = errno;
    // Reported whether or not accept succeeded, so the accept event is re-armed after every
    // attempt.
    Notify(SocketActivity::Accepted);
    if (fd < 0) {
        errno = err;
        return FailFromErrno();
    }
    // Moving into client closes whatever descriptor client held before.
    client = Socket(fd);
    if (peer != nullptr) *peer = FromSockaddr(in);
    return true;
}

bool Socket::Connect(const SocketAddress& remote, int timeoutMs) {
    if (m_fd < 0) return Fail(WSAENOTSOCK), false;
    // A blocking socket is switched to non-blocking for the attempt so the wait below can enforce
    // timeoutMs; its blocking mode is restored after the attempt.
    const bool nonBlocking = IsNonBlocking(m_fd);
    if (!nonBlocking && !SetFlag(m_fd, true)) return FailFromErrno();
    const sockaddr_in in = ToSockaddr(remote);
    int rc;
    do {
        rc = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&in), sizeof in);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        if (!nonBlocking) (void)SetFlag(m_fd, false);
        Notify(SocketActivity::Connected);
        return true;
    }
    if (errno != EINPROGRESS) {
        // errno is saved across SetFlag, whose fcntl call could overwrite it.
        const int err = errno;
        if (!nonBlocking) (void)SetFlag(m_fd, false);
        errno = err;
        return FailFromErrno();
    }
    // A caller that chose non-blocking mode gets WSAEWOULDBLOCK at once; completion is then seen
    // through the observer's Connecting phase rather than here.
    if (nonBlocking) {
        Notify(SocketActivity::ConnectStarted);
        return Fail(WSAEWOULDBLOCK), false;
    }
    // Writable means the handshake finished, successfully or not, and SO_ERROR then tells which.
    // On a time-out or failed wait the blocking mode is still restored before returning false with
    // WaitFor's error.
    const int ready = WaitFor(m_fd, POLLOUT, IoDeadline::FromTimeout(timeoutMs));
    (void)SetFlag(m_fd, false);
    if (ready <= 0) return false;
    const int pending = TakePendingError();
    if (pending != 0) return Fail(pending), false;
    Notify(SocketActivity::Connected);
    return true;
}

bool Socket::Connect(std::string_view host, std::uint16_t port, int timeoutMs) {
    SocketAddress remote;
    // A dotted literal is used without a lookup; a failed name lookup leaves its own code as the
    // last error.
    if (ResolveAddress(host, port, remote) != 0) return false;
    return Connect(remote, timeoutMs);
}

int Socket::Send(std::span<const std::uint8_t> data) {
    if (m_fd < 0) return Fail(WSAENOTSOCK), -1;
    if (m_sendShut) return Fail(WSAESHUTDOWN), -1;
    ssize_t sent;
    do {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE. A
        // short count is returned as is; SendAll loops for the rest.
        sent = ::send(m_fd, data.data(), data.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent >= 0) return static_cast<int>(sent);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // Tells the observer to re-arm its write event, so writability is reported again once
        // buffer space frees.
        Notify(SocketActivity::SendBlocked);
        return Fail(WSAEWOULDBLOCK), -1;
    }
    SetWinsockErrorFromErrno();
    return -1;
}

bool Socket::SendAll(std::span<const std::uint8_t> data, int timeoutMs) {
    // One deadline covers all rounds, so timeoutMs bounds the whole transfer. Example: for 10
    // bytes, Send returns 4, then would-block; after POLLOUT the remaining 6 go from subspan(4).
    const IoDeadline deadline = IoDeadline::FromTimeout(timeoutMs);
    std::size_t done = 0;
    while (done < data.size()) {
        const int sent = Send(data.subspan(done));
        if (sent > 0) {
            done += static_cast<std::size_t>(sent);
            continue;
        }
        // A zero from Send is not treated as an error and falls through to the wait like
        // would-block.
        if (sent < 0 && WSAGetLastError() != WSAEWOULDBLOCK) return false;
        if (WaitFor(m_fd, POLLOUT, deadline) <= 0) return false;
    }
    return true;
}

int Socket::Receive(std::span<std::uint8_t> buffer, int timeoutMs) {
    if (m_fd < 0) return Fail(WSAENOTSOCK), -1;
    // A negative timeoutMs skips the wait, and recv then behaves as the socket's blocking mode
    // dictates.
    if (timeoutMs >= 0 && WaitFor(m_fd, POLLIN, IoDeadline::FromTimeout(timeoutMs)) <= 0) return -1;
    ssize_t got;
    do {
        got = ::recv(m_fd, buffer.data(), buffer.size(), 0);
    } while (got < 0 && errno == EINTR);
    // errno is kept before Notify; the Received notification re-arms the read event after every
    // attempt, even a failed one. A result of 0 means the peer closed its side, or that buffer was
    // empty.
    const int err = errno;
    Notify(SocketActivity::Received);
    if (got >= 0) return static_cast<int>(got);
    return Fail(err == EAGAIN || err == EWOULDBLOCK ? WSAEWOULDBLOCK : WinsockErrorFromErrno(err)),
           -1;
}

int Socket::ReceiveAll(std::span<std::uint8_t> buffer, int timeoutMs) {
    const IoDeadline deadline = IoDeadline::FromTimeout(timeoutMs);
    std::size_t done = 0;
    while (done < buffer.size()) {
        // Each round takes its timeout from the shared deadline through PollTimeout, and a
        // would-block result waits again on that same deadline.
        const int got = Receive(buffer.subspan(done), deadline.PollTimeout());
        // The peer closed: the count read so far is returned, possibly fewer than buffer.size().
        if (got == 0) break;
        if (got < 0) {
            if (WSAGetLastError() != WSAEWOULDBLOCK) return -1;
            if (WaitFor(m_fd, POLLIN, deadline) <= 0) return -1;
            continue;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<int>(done);
}

bool Socket::Shutdown(ShutdownHow how) {
    if (m_fd < 0) return Fail(WSAENOTSOCK), false;
    const int mode = how == ShutdownHow::Receive ? SHUT_RD
                     : how == ShutdownHow::Send  ? SHUT_WR
                                                 : SHUT_RDWR;
    if (::shutdown(m_fd, mode) != 0) return FailFromErrno();
    // Send and Both shut the sending side, after which Send fails with WSAESHUTDOWN without a
    // system call; Receive leaves the flag alone.
    if (how != ShutdownHow::Receive) m_sendShut = true;
    return true;
}

bool Socket::SetNonBlocking(bool on) {
    if (m_fd < 0) return Fail(WSAENOTSOCK), false;
    // SetFlag leaves errno set when fcntl fails, and FailFromErrno turns it into the last error
    // and false.
    return SetFlag(m_fd, on) || FailFromErrno();
}

bool Socket::SetIntOption(int level, int name, int value) {
    if (m_fd < 0) return Fail(WSAENOTSOCK), false;
    if (::setsockopt(m_fd, level, name, &value, sizeof value) != 0) return FailFromErrno();
    return true;
}

bool Socket::GetIntOption(int level, int name, int& value) const {
    if (m_fd < 0) return Fail(WSAENOTSOCK), false;
    socklen_t length = sizeof value;
    if (::getsockopt(m_fd, level, name, &value, &length) != 0) return FailFromErrno();
    return true;
}

bool Socket::SetNoDelay(bool on) {
    return SetIntOption(IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}

bool Socket::SetKeepAlive(bool on) {
    return SetIntOption(SOL_SOCKET, SO_KEEPALIVE, on ? 1 : 0);
}

bool Socket::SetLinger(bool on, int seconds) {
    if (m_fd < 0) return Fail(WSAENOTSOCK), false;
    // A negative time is refused with WSAEINVAL before setsockopt is called.
    if (seconds < 0) return Fail(WSAEINVAL), false;
    linger value{on ? 1 : 0, seconds};
    if (::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &value, sizeof value) != 0) {
        return FailFromErrno();
    }
    return true;
}

bool Socket::SetReuseAddress(bool on) {
    return SetIntOption(SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0);
}

bool Socket::SetReceiveBufferSize(int bytes) {
    return SetIntOption(SOL_SOCKET, SO_RCVBUF, bytes);
}

bool Socket::GetReceiveBufferSize(int& bytes) const {
    return GetIntOption(SOL_SOCKET, SO_RCVBUF, bytes);
}

bool Socket::SetSendBufferSize(int bytes) {
    return SetIntOption(SOL_SOCKET, SO_SNDBUF, bytes);
}

bool Socket::GetSendBufferSize(int& bytes) const {
    return GetIntOption(SOL_SOCKET, SO_SNDBUF, bytes);
}

bool Socket::LocalAddress(SocketAddress& out) const {
    if (m_fd < 0) return Fail(WSAENOTSOCK), false;
    sockaddr_in in{};
    socklen_t length = sizeof in;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&in), &length) != 0) {
        return FailFromErrno();
    }
    out = FromSockaddr(in);
    return true;
}

bool Socket::PeerAddress(SocketAddress& out) const {
    if (m_fd < 0) return Fail(WSAENOTSOCK), false;
    sockaddr_in in{};
    socklen_t length = sizeof in;
    if (::getpeername(m_fd, reinterpret_cast<sockaddr*>(&in), &length) != 0) {
        return FailFromErrno();
    }
    out = FromSockaddr(in);
    return true;
}

bool Socket::Available(int& bytes) const {
    if (m_fd < 0) return Fail(WSAENOTSOCK), false;
    // FIONREAD stores the number of bytes that can be read now without blocking.
    if (::ioctl(m_fd, FIONREAD, &bytes) != 0) return FailFromErrno();
    return true;
}

// A socket without a descriptor counts as closed.
bool Socket::PeerClosed() const {
    if (m_fd < 0) return true;
    std::uint8_t byte = 0;
    // Peeks one byte without consuming it or blocking: 0 means orderly close, a byte, would-block
    // or interruption means still open, and any other error counts as closed.
    const ssize_t got = ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got >= 0) return got == 0;
    return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

int Socket::TakePendingError() {
    int err = 0;
    // Reading SO_ERROR also clears it on the socket; if the read itself fails, its error is
    // returned instead.
    if (!GetIntOption(SOL_SOCKET, SO_ERROR, err)) return WSAGetLastError();
    return WinsockErrorFromErrno(err);
}

void Socket::Close() noexcept {
    if (m_fd < 0) return;
    // The observer is told while the descriptor number is still held, before close lets the system
    // reuse it.
    Notify(SocketActivity::Closing);
    ::close(m_fd);
    m_fd = -1;
    m_sendShut = false;
}

// Hands over the descriptor without closing it; the caller then owns it and this object forgets
// it.
int Socket::Release() noexcept {
    if (m_fd >= 0) Notify(SocketActivity::Closing);
    const int fd = m_fd;
    m_fd = -1;
    m_sendShut = false;
    return fd;
}

bool Listener::Listen(const SocketAddress& local, int backlog) {
    Close();
    if (!m_socket.Create()) return false;
    // SO_REUSEADDR lets the address be bound again while old connections on it linger in
    // TIME_WAIT. LocalAddress records the address actually bound, so a port of 0 yields the port
    // the system chose.
    if (!m_socket.SetReuseAddress(true) || !m_socket.Bind(local) || !m_socket.Listen(backlog) ||
        !m_socket.LocalAddress(m_address)) {
        // The error is saved because Close runs the observer before the error is set again.
        const int err = WSAGetLastError();
        m_socket.Close();
        WSASetLastError(err);
        return false;
    }
    return true;
}

int FdRead(int fd, std::span<std::uint8_t> buffer, int timeoutMs) {
    if (fd < 0) return Fail(WSAENOTSOCK), -1;
    const IoDeadline deadline = IoDeadline::FromTimeout(timeoutMs);
    for (;;) {
        // The wait precedes every read, including retries after EINTR or would-block, so all
        // attempts share one deadline; read rather than recv lets pipes and terminals be used.
        if (WaitFor(fd, POLLIN, deadline) <= 0) return -1;
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got >= 0) return static_cast<int>(got);
        // The controlling side of a pseudo-terminal reads EIO once the other side has closed.
        if (errno == EIO) return 0;
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            SetWinsockErrorFromErrno();
            return -1;
        }
    }
}

bool FdWriteAll(int fd, std::span<const std::uint8_t> data, int timeoutMs) {
    if (fd < 0) return Fail(WSAENOTSOCK), false;
    const IoDeadline deadline = IoDeadline::FromTimeout(timeoutMs);
    std::size_t done = 0;
    while (done < data.size()) {
        // Waiting before each write bounds the whole transfer by the one deadline.
        if (WaitFor(fd, POLLOUT, deadline) <= 0) return false;
        // A socket whose peer has gone must fail the write, not raise SIGPIPE.
        ssize_t wrote = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        // Descriptors that are not sockets, such as pipes or files, fall back to write.
        if (wrote < 0 && errno == ENOTSOCK) {
            wrote = ::write(fd, data.data() + done, data.size() - done);
        }
        if (wrote > 0) {
            done += static_cast<std::size_t>(wrote);
        } else if (wrote < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return FailFromErrno();
        }
    }
    return true;
}

}  // namespace platform
