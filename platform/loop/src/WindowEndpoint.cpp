/*
 * Gives message windows a mailbox: a Unix datagram socket bound in a shared folder under the file
 * name of its handle, with a class name kept as a symbolic link to that file. Bind picks a handle,
 * binds the socket, sets up an epoll set and publishes the name. Send encodes a frame and sends it
 * straight away; when the target's queue is full, it keeps the frame in a per-target Peer queue
 * that epoll reports as writable. Receive first flushes those queues and then decodes the next
 * good datagram. One mutex guards the socket, the epoll set and the peers, and Close undoes Bind.
 */
#include "platform/WindowEndpoint.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <deque>
#include <system_error>
#include <utility>
#include <vector>

#include "UnixAddress.h"
#include "platform/FileOps.h"
#include "platform/MachineRoot.h"
#include "platform/SharedFiles.h"

namespace platform {

// One target whose socket queue was full: fd is a socket connected to it, owned here and closed on
// destruction, which is why copying is deleted; letters holds encoded frames in sending order.
struct WindowEndpoint::Peer {
    explicit Peer(int f) noexcept : fd(f) {}
    ~Peer() { ::close(fd); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    const int fd;  // connected to the peer: writable when the peer can take a letter
    std::deque<std::vector<std::uint8_t>> letters;
};

namespace {

// Attempts at a free handle, and datagrams looked at per Receive.
constexpr int kBindAttempts = 16;
constexpr int kReadsPerReceive = 64;
// The most endpoints a broadcast looks at.
constexpr std::size_t kMaxBroadcast = 4096;
constexpr unsigned kCounterBits = 20;

std::atomic<std::uint32_t> g_counter{0};

// The low 20 bits count from 1 to 1048575 and wrap past 0, with the process id above them; for
// example, pid 1234 and count 5 give 1234 * 1048576 + 5 = 1293942789.
WindowHandle NextHandle() noexcept {
    std::uint32_t n = 0;
    do {
        n = (g_counter.fetch_add(1) + 1) & ((1u << kCounterBits) - 1);
    } while (n == 0);
    return (static_cast<WindowHandle>(::getpid()) << kCounterBits) | n;
}

std::filesystem::path PathOf(WindowHandle handle) {
    return WindowEndpoint::Folder() / std::to_string(handle);
}

std::filesystem::path ClassPathOf(std::string_view className) {
    return WindowEndpoint::Folder() / "class" / std::string(className);
}

// A handle written as a file name; 0 when the name is none.
WindowHandle ParseHandle(std::string_view name) noexcept {
    WindowHandle h = 0;
    // Over-long names are rejected before parsing, and from_chars must then use every character,
    // so a name such as "class" or "12x" gives 0.
    if (name.empty() || name.size() > 20) return 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), h);
    if (ec != std::errc() || end != name.data() + name.size()) return 0;
    return h;
}

bool ValidClassName(std::string_view name) noexcept {
    // A leading dot is refused so that no class name can be "." or ".." or clash with the
    // dot-prefixed temporary links that Bind makes.
    if (name.empty() || name.size() > WindowEndpoint::kMaxClassNameLength || name[0] == '.')
        return false;
    for (const char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

int NewSocket() noexcept {
    return ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// A socket connected to the endpoint at path, or -1 with errno set.
int ConnectTo(const std::filesystem::path& path) {
    sockaddr_un addr{};
    socklen_t length = 0;
    if (!MakeUnixAddress(path, addr, length)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = NewSocket();
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), length) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

bool Gone(int err) noexcept {
    return err == ECONNREFUSED || err == ENOENT || err == ENOTCONN || err == ECONNRESET ||
           err == EPIPE || err == ENOTSOCK;
}

// Whether a process still reads the endpoint at path.
bool Alive(const std::filesystem::path& path) {
    const int fd = ConnectTo(path);
    // Only errors in Gone count as dead; any other failure is taken as a live reader.
    if (fd < 0) return !Gone(errno);
    ::close(fd);
    return true;
}

}  // namespace

WindowEndpoint::WindowEndpoint() = default;

WindowEndpoint::~WindowEndpoint() {
    Close();
}

std::filesystem::path WindowEndpoint::Folder() {
    return RunDir() / "windows";
}

WindowHandle WindowEndpoint::FindWindow(std::string_view className) {
    if (!ValidClassName(className)) return 0;
    std::error_code ec;
    // The link holds ../<handle>, so its last part is the handle; a link left by an ended process
    // gives 0.
    const std::filesystem::path target = std::filesystem::read_symlink(ClassPathOf(className), ec);
    if (ec) return 0;
    const WindowHandle handle = ParseHandle(target.filename().string());
    return handle != 0 && Alive(PathOf(handle)) ? handle : 0;
}

bool WindowEndpoint::Bind(std::string_view className) {
    Mutex::Guard guard(m_lock);
    if (m_fd >= 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    if (!className.empty() && !ValidClassName(className)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    if (!CreateDirectories(Folder() / "class")) return false;
    const int fd = NewSocket();
    if (fd < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    WindowHandle handle = NextHandle();
    bool bound = false;
    for (int attempt = 0; attempt < kBindAttempts && !bound; ++attempt) {
        sockaddr_un addr{};
        socklen_t length = 0;
        const std::filesystem::path path = PathOf(handle);
        if (!MakeUnixAddress(path, addr, length)) break;
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0) {
            bound = ShareNew(path, SharedKind::File);
            if (!bound) ::unlink(path.c_str());
            break;
        }
        // Any bind error other than an address in use ends the attempts; when the address is in
        // use, the file is probed below.
        if (errno != EADDRINUSE) break;
        // Left by a process that ended without closing: taken over; else another handle.
        if (!Alive(path))
            ::unlink(path.c_str());
        else
            handle = NextHandle();
    }
    if (!bound) {
        if (GetLastError() != ERROR_INVALID_NAME) SetLastErrorFromErrno();
        ::close(fd);
        return false;
    }
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = 0;
    if (epoll < 0 || ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &ev) != 0) {
        SetLastErrorFromErrno();
        if (epoll >= 0) ::close(epoll);
        ::close(fd);
        ::unlink(PathOf(handle).c_str());
        return false;
    }
    if (!className.empty()) {
        // Made beside the name, then moved over it: the name never points nowhere.
        const std::filesystem::path alias = ClassPathOf(className);
        std::filesystem::path temp = alias;
        // Example: class Main and handle 7 give the link .Main.7 pointing at ../7, which is
        // renamed over class/Main; a later Bind of the same name replaces it.
        temp.replace_filename("." + std::string(className) + "." + std::to_string(handle));
        std::error_code ec;
        std::filesystem::create_symlink(std::filesystem::path("..") / std::to_string(handle), temp,
                                        ec);
        if (!ec) std::filesystem::rename(temp, alias, ec);
        if (ec) {
            std::filesystem::remove(temp, ec);
            SetLastError(FromErrno(ec.value()));
            ::close(epoll);
            ::close(fd);
            ::unlink(PathOf(handle).c_str());
            return false;
        }
    }
    m_fd = fd;
    m_epoll = epoll;
    m_handle = handle;
    m_className = std::string(className);
    m_lost = 0;
    return true;
}

void WindowEndpoint::Close() noexcept {
    Mutex::Guard guard(m_lock);
    if (m_fd < 0) return;
    // Destroying the peers closes their sockets and drops any letters still queued.
    m_peers.clear();
    ::close(m_epoll);
    ::close(m_fd);
    m_epoll = -1;
    m_fd = -1;
    std::error_code ec;
    if (!m_className.empty()) {
        const std::filesystem::path alias = ClassPathOf(m_className);
        // The alias is removed only while it still names this handle, so another endpoint that has
        // since bound the same class keeps its link. A failed read gives an empty name, which
        // never matches.
        if (std::filesystem::read_symlink(alias, ec).filename() == std::to_string(m_handle))
            std::filesystem::remove(alias, ec);
    }
    std::filesystem::remove(PathOf(m_handle), ec);
    m_handle = 0;
    m_className.clear();
}

bool WindowEndpoint::IsBound() const {
    Mutex::Guard guard(m_lock);
    return m_fd >= 0;
}

WindowHandle WindowEndpoint::Handle() const {
    Mutex::Guard guard(m_lock);
    return m_handle;
}

int WindowEndpoint::Descriptor() const {
    Mutex::Guard guard(m_lock);
    // Returns the epoll descriptor, not the socket: it becomes readable when a datagram arrives or
    // a queued peer can take letters, and either way the caller should call Receive.
    return m_epoll;
}

bool WindowEndpoint::Receive(WindowFrame& out) {
    Mutex::Guard guard(m_lock);
    if (m_fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // Queued letters go first, so a waiting peer is served each time the caller wakes.
    FlushLocked();
    // The buffer is one byte beyond the largest frame: with MSG_TRUNC, recv gives the datagram's
    // full length, so any result above kMaxSize marks an oversized datagram, which is dropped.
    std::array<std::uint8_t, WindowFrame::kMaxSize + 1> buffer{};
    for (int i = 0; i < kReadsPerReceive; ++i) {
        const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                SetLastError(ERROR_NO_DATA);
            else
                SetLastErrorFromErrno();
            return false;
        }
        const auto size = static_cast<std::size_t>(n);
        // A datagram that fails to decode is dropped and the next one is read; after 64 reads
        // without a good frame, the call gives up with ERROR_NO_DATA even though more may be
        // waiting.
        if (size <= WindowFrame::kMaxSize && WindowFrame::Decode({buffer.data(), size}, out))
            return true;
    }
    SetLastError(ERROR_NO_DATA);
    return false;
}

bool WindowEndpoint::Send(WindowHandle target, WindowFrame frame) {
    Mutex::Guard guard(m_lock);
    if (m_fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (target == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    // The sender field is always overwritten with this endpoint's handle.
    frame.sender = m_handle;
    std::vector<std::uint8_t> bytes;
    if (!frame.Encode(bytes)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return SendLocked(target, std::move(bytes));
}

bool WindowEndpoint::SendLocked(WindowHandle target, std::vector<std::uint8_t> bytes) {
    // Once letters wait for a target, new ones join that queue so that a direct send never
    // overtakes them.
    if (const auto it = m_peers.find(target); it != m_peers.end()) {
        Peer& peer = *it->second;
        if (peer.letters.size() >= kQueueLimit) {
            ++m_lost;
            SetLastError(ERROR_BUSY);
            return false;
        }
        peer.letters.push_back(std::move(bytes));
        const bool alive = FlushPeerLocked(peer);
        // The peer is dropped when it has gone or its queue has emptied, so the next send to it
        // goes direct again.
        if (!alive || peer.letters.empty()) ErasePeerLocked(target);
        if (alive) return true;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    sockaddr_un addr{};
    socklen_t length = 0;
    const std::filesystem::path path = PathOf(target);
    if (!MakeUnixAddress(path, addr, length)) return false;
    const ssize_t n = ::sendto(m_fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&addr), length);
    if (n >= 0) return true;
    // A target with no reader, or whose socket file is gone, is reported as an invalid window.
    if (Gone(errno)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
        SetLastErrorFromErrno();
        return false;
    }
    // The peer reads no more for now: its letters wait, in order, until it can take them.
    const int fd = ConnectTo(path);
    if (fd < 0) {
        if (Gone(errno))
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        else
            SetLastErrorFromErrno();
        return false;
    }
    // If epoll_ctl fails below, peer is destroyed, which closes its socket, and the letter is not
    // kept.
    auto peer = std::make_unique<Peer>(fd);
    epoll_event ev{};
    ev.events = EPOLLOUT;
    ev.data.u64 = target;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    peer->letters.push_back(std::move(bytes));
    m_peers.emplace(target, std::move(peer));
    return true;
}

// Returns true while the peer is alive, meaning either every letter went or the peer's queue is
// full again; any other send error returns false and marks the peer as gone.
bool WindowEndpoint::FlushPeerLocked(Peer& peer) {
    while (!peer.letters.empty()) {
        const auto& letter = peer.letters.front();
        if (::send(peer.fd, letter.data(), letter.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0)
            peer.letters.pop_front();
        else if (errno != EINTR)
            return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    return true;
}

void WindowEndpoint::ErasePeerLocked(WindowHandle target) {
    const auto it = m_peers.find(target);
    if (it == m_peers.end()) return;
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, it->second->fd, nullptr);
    m_peers.erase(it);
}

void WindowEndpoint::FlushLocked() {
    for (auto it = m_peers.begin(); it != m_peers.end();) {
        Peer& peer = *it->second;
        const WindowHandle target = it->first;
        // The iterator is advanced before a possible erase, which would invalidate the current
        // one.
        ++it;
        if (!FlushPeerLocked(peer) || peer.letters.empty()) ErasePeerLocked(target);
    }
}

std::size_t WindowEndpoint::Broadcast(const WindowFrame& frame) {
    std::vector<WindowHandle> targets;
    std::error_code ec;
    // Directory errors end the listing quietly; the class folder and any other name that does not
    // parse as a handle gives 0 and is skipped, as are entries that are not sockets.
    for (std::filesystem::directory_iterator it(Folder(), ec), end; !ec && it != end;
         it.increment(ec)) {
        if (targets.size() >= kMaxBroadcast) break;
        const WindowHandle h = ParseHandle(it->path().filename().string());
        if (h != 0 && it->is_socket(ec)) targets.push_back(h);
    }
    std::size_t reached = 0;
    // The lock is not held across the loop; each Send takes it on its own, so a Close midway makes
    // the remaining sends fail.
    const WindowHandle self = Handle();
    for (const WindowHandle h : targets)
        if (h != self && Send(h, frame)) ++reached;
    return reached;
}

std::size_t WindowEndpoint::Waiting(WindowHandle target) const {
    Mutex::Guard guard(m_lock);
    const auto it = m_peers.find(target);
    return it == m_peers.end() ? 0 : it->second->letters.size();
}

std::size_t WindowEndpoint::Lost() const {
    Mutex::Guard guard(m_lock);
    return m_lost;
}

}  // namespace platform
