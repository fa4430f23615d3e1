#include "RelayClient.h"

#include <algorithm>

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

RelayClient::Outcome RelayClient::Queue(std::span<const std::uint8_t> packet) {
    const std::uint64_t now = platform::CurrentClock().NowMs();
    platform::Mutex::Guard lock(m_lock);
    if (m_closed) return Outcome::Kept;
    if (!m_marks.empty()) {
        if (Stalled(now)) return Outcome::Stalled;
        Keep(packet, now);
        return Outcome::Waiting;
    }
    const long sent = SendSome(m_socket, packet);
    if (sent < 0) return Outcome::Failed;
    if (static_cast<std::size_t>(sent) == packet.size()) return Outcome::Kept;
    // The socket is full: the loop sends the rest once it has room, unless it waits too long.
    Keep(packet.subspan(static_cast<std::size_t>(sent)), now);
    using platform::EventLoop;
    if (!m_loop.SetWatchEvents(Fd(), EventLoop::Readable | EventLoop::Writable))
        return Outcome::Failed;
    return Outcome::Waiting;
}

RelayClient::Outcome RelayClient::Flush() {
    const std::uint64_t now = platform::CurrentClock().NowMs();
    platform::Mutex::Guard lock(m_lock);
    if (m_closed || m_marks.empty()) return Outcome::Kept;
    // Room that comes after the time is up does not save it (nor does a late look by the relay).
    if (Stalled(now)) return Outcome::Stalled;
    if (!SendWaiting()) return Outcome::Failed;
    if (m_marks.empty() && !m_loop.SetWatchEvents(Fd(), platform::EventLoop::Readable))
        return Outcome::Failed;
    return Outcome::Kept;
}

std::optional<std::uint64_t> RelayClient::WaitingSince() {
    platform::Mutex::Guard lock(m_lock);
    if (m_marks.empty()) return std::nullopt;
    return m_marks.front().since;
}

bool RelayClient::Close(bool reset) {
    platform::Mutex::Guard lock(m_lock);
    if (m_closed) return false;
    m_closed = true;
    m_pieces.clear();
    m_sent = 0;
    m_marks.clear();
    if (reset) (void)m_socket.SetLinger(true, 0);
    return true;
}

bool RelayClient::Closed() {
    platform::Mutex::Guard lock(m_lock);
    return m_closed;
}

void RelayClient::Keep(std::span<const std::uint8_t> bytes, std::uint64_t now) {
    m_kept += bytes.size();
    while (!bytes.empty()) {
        if (m_pieces.empty() || m_pieces.back().size() == kPiece) {
            m_pieces.emplace_back();
            m_pieces.back().reserve(kPiece);
        }
        std::vector<std::uint8_t>& piece = m_pieces.back();
        const std::size_t n = std::min(kPiece - piece.size(), bytes.size());
        piece.insert(piece.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        bytes = bytes.subspan(n);
    }
    if (!m_marks.empty() && m_marks.back().since == now)
        m_marks.back().end = m_kept;
    else
        m_marks.push_back({m_kept, now});
}

bool RelayClient::SendWaiting() {
    while (!m_pieces.empty()) {
        const std::vector<std::uint8_t>& piece = m_pieces.front();
        const long sent = SendSome(m_socket, std::span(piece).subspan(m_sent));
        if (sent < 0) return false;
        m_sent += static_cast<std::size_t>(sent);
        m_taken += static_cast<std::uint64_t>(sent);
        if (m_sent < piece.size()) break;  // full again
        m_pieces.pop_front();
        m_sent = 0;
    }
    while (!m_marks.empty() && m_marks.front().end <= m_taken) m_marks.pop_front();
    return true;
}

bool RelayClient::Stalled(std::uint64_t now) const {
    // A byte queued after `now` was read (on another thread) has not waited at all.
    return !m_marks.empty() && now >= m_marks.front().since + kStallMs;
}

}  // namespace statusrelay
