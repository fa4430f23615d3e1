#include "RelayClient.h"

#include "platform/Clock.h"
#include "platform/WinsockError.h"

namespace statusrelay {

namespace {

// Sends bytes until they are all gone or the socket is full: how many went, or -1 when the
// socket failed.
long SendSome(platform::Socket& socket, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const int sent = socket.Send(bytes.subspan(done));
        if (sent > 0) {
            done += static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && platform::WSAGetLastError() == platform::WSAEWOULDBLOCK) break;
        return -1;
    }
    return static_cast<long>(done);
}

}  // namespace

RelayClient::RelayClient(platform::Socket socket, const platform::SocketAddress& peer,
                         platform::EventLoop& loop)
    : m_socket(std::move(socket)), m_peer(peer), m_loop(loop) {}

RelayClient::Outcome RelayClient::Queue(const PacketBytes& packet) {
    const std::uint64_t now = platform::CurrentClock().NowMs();
    platform::Mutex::Guard lock(m_lock);
    if (m_closed) return Outcome::Kept;
    if (!m_waiting.empty()) {
        if (Stalled(now)) return Outcome::Stalled;
        m_waiting.push_back({packet, 0, now});
        return Outcome::Waiting;
    }
    const long sent = SendSome(m_socket, *packet);
    if (sent < 0) return Outcome::Failed;
    if (static_cast<std::size_t>(sent) == packet->size()) return Outcome::Kept;
    // The socket is full: the loop sends the rest once it has room, unless it waits too long.
    m_waiting.push_back({packet, static_cast<std::size_t>(sent), now});
    using platform::EventLoop;
    if (!m_loop.SetWatchEvents(Fd(), EventLoop::Readable | EventLoop::Writable))
        return Outcome::Failed;
    return Outcome::Waiting;
}

RelayClient::Outcome RelayClient::Flush() {
    const std::uint64_t now = platform::CurrentClock().NowMs();
    platform::Mutex::Guard lock(m_lock);
    if (m_closed || m_waiting.empty()) return Outcome::Kept;
    // Room that comes after the time is up does not save it (nor does a late timer).
    if (Stalled(now)) return Outcome::Stalled;
    if (!SendWaiting()) return Outcome::Failed;
    if (m_waiting.empty() && !m_loop.SetWatchEvents(Fd(), platform::EventLoop::Readable))
        return Outcome::Failed;
    return Outcome::Kept;
}

std::optional<std::uint64_t> RelayClient::WaitingSince() {
    platform::Mutex::Guard lock(m_lock);
    if (m_waiting.empty()) return std::nullopt;
    return m_waiting.front().since;
}

bool RelayClient::Close(bool reset) {
    platform::Mutex::Guard lock(m_lock);
    if (m_closed) return false;
    m_closed = true;
    m_waiting.clear();
    if (reset) (void)m_socket.SetLinger(true, 0);
    return true;
}

bool RelayClient::Closed() {
    platform::Mutex::Guard lock(m_lock);
    return m_closed;
}

bool RelayClient::SendWaiting() {
    while (!m_waiting.empty()) {
        Waiting& front = m_waiting.front();
        const std::span<const std::uint8_t> rest = std::span(*front.bytes).subspan(front.sent);
        const long sent = SendSome(m_socket, rest);
        if (sent < 0) return false;
        front.sent += static_cast<std::size_t>(sent);
        if (front.sent < front.bytes->size()) return true;  // full again
        m_waiting.pop_front();
    }
    return true;
}

bool RelayClient::Stalled(std::uint64_t now) const {
    return !m_waiting.empty() && now - m_waiting.front().since >= kStallMs;
}

}  // namespace statusrelay
