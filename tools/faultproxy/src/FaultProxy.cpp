/*
 * Relays each TCP connection accepted on a loopback port to a target on loopback and applies the
 * current Mode, cut or reset request to it. The accept thread makes a Link for each client and
 * starts a thread for it. That thread connects to the target and polls both sockets, passing bytes
 * each way either straight on or through a queue of due times. Requests reach the link threads
 * only through atomics, which they check on every pass, at most kPollMs apart. Each link thread
 * sets finished as its last step, and the accept thread joins and drops finished links as new ones
 * arrive.
 */
#include "faultproxy/FaultProxy.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <system_error>
#include <vector>

#include "platform/WinsockError.h"

namespace faultproxy {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollMs = 50;  // how often a blocked wait looks at requests
constexpr int kConnectTimeoutMs = 5000;
constexpr int kSendTimeoutMs = 5000;

// Bytes read from one side, handed on to the other once due.
struct Pending {
    Clock::time_point due;
    std::vector<std::uint8_t> bytes;
};

// A zero linger makes the close send a reset instead of an orderly end.
void Reset(platform::Socket& s) {
    if (!s.IsOpen()) return;
    static_cast<void>(s.SetLinger(true, 0));  // the close sends a reset
    s.Close();
}

}  // namespace

struct FaultProxy::Link {
    platform::Socket client;
    platform::Socket server;
    std::atomic<bool> reset{false};
    std::atomic<bool> finished{false};
    std::thread thread;
};

FaultProxy::FaultProxy(std::string targetAddress, std::uint16_t targetPort)
    : m_targetAddress(std::move(targetAddress)), m_targetPort(targetPort) {}

FaultProxy::~FaultProxy() {
    Stop();
}

bool FaultProxy::IsLoopback(std::string_view address) {
    const auto ip = platform::InetAddr(address);
    // Only the top byte is compared, so any form the parser reads, such as 127.1, counts. A name
    // that does not parse is rejected.
    return ip && (*ip >> 24) == 127;
}

// Checks the target before listening, so a refused target leaves Port() at 0. Binding port 0 lets
// the system pick a free port.
bool FaultProxy::Start() {
    if (!IsLoopback(m_targetAddress)) return false;
    const auto ip = platform::InetAddr("127.0.0.1");
    if (!ip || !m_listener.Listen(platform::SocketAddress{*ip, 0})) return false;
    m_port = m_listener.Port();
    try {
        m_acceptThread = std::thread([this] { AcceptLoop(); });
    } catch (const std::system_error&) {
        m_listener.Close();
        return false;
    }
    return true;
}

void FaultProxy::Stop() {
    m_stopping = true;
    // The accept thread is joined first, so no link is added while the links are taken. A second
    // call, such as the destructor's, finds nothing left to join.
    if (m_acceptThread.joinable()) m_acceptThread.join();
    m_listener.Close();
    std::list<std::shared_ptr<Link>> links;
    {
        std::lock_guard lock(m_mutex);
        links.swap(m_links);
    }
    for (const auto& link : links)
        if (link->thread.joinable()) link->thread.join();
}

void FaultProxy::SetMode(Mode mode, int latencyMs) {
    // The latency is stored before the mode, so a thread that sees Latency also sees the new
    // value. Negative values become 0.
    m_latencyMs = std::max(0, latencyMs);
    m_mode = mode;
}

void FaultProxy::ResetAll() {
    std::lock_guard lock(m_mutex);
    // Only flags the links: each link thread does the reset itself on its next pass.
    for (const auto& link : m_links) link->reset = true;
}

void FaultProxy::CutNextFromTarget() {
    m_cutArmed = true;
}

void FaultProxy::SetRefuse(bool refuse) {
    m_refuse = refuse;
}

std::size_t FaultProxy::Open() const {
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(std::count_if(
        m_links.begin(), m_links.end(), [](const auto& link) { return !link->finished.load(); }));
}

// A link sets finished as its last step, so these joins return almost at once.
void FaultProxy::ReapFinished() {
    for (auto it = m_links.begin(); it != m_links.end();) {
        if ((*it)->finished.load()) {
            if ((*it)->thread.joinable()) (*it)->thread.join();
            it = m_links.erase(it);
        } else {
            ++it;
        }
    }
}

void FaultProxy::AcceptLoop() {
    while (!m_stopping.load()) {
        auto link = std::make_shared<Link>();
        if (!m_listener.Accept(link->client, kPollMs)) continue;
        ++m_accepted;
        if (m_refuse.load()) {
            // Counted before the reset, so a client that has seen the reset also sees it in
            // Broken().
            ++m_broken;  // counted before the client can see it
            Reset(link->client);
            continue;
        }
        std::lock_guard lock(m_mutex);
        ReapFinished();
        try {
            link->thread = std::thread([this, link] { Serve(link); });
            m_links.push_back(std::move(link));
        } catch (const std::system_error&) {
            Reset(link->client);  // no thread for it: the client sees a reset
        }
    }
}

void FaultProxy::Serve(const std::shared_ptr<Link>& link) {
    platform::Socket& client = link->client;
    platform::Socket& server = link->server;
    if (!server.Create() || !server.Connect(m_targetAddress, m_targetPort, kConnectTimeoutMs)) {
        Reset(client);
        link->finished = true;
        return;
    }
    static_cast<void>(client.SetNoDelay(true));
    static_cast<void>(server.SetNoDelay(true));

    // [0]: client to server, [1]: server to client.
    platform::Socket* from[2] = {&client, &server};
    platform::Socket* to[2] = {&server, &client};
    std::deque<Pending> pending[2];
    std::array<std::uint8_t, 16384> buffer{};
    bool broken = false;  // reset on request
    bool ended = false;   // a side closed or failed

    auto send = [&](int way, std::span<const std::uint8_t> bytes) {
        if (m_mode.load() != Mode::Slices) return to[way]->SendAll(bytes, kSendTimeoutMs);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (!to[way]->SendAll(bytes.subspan(i, 1), kSendTimeoutMs)) return false;
        return true;
    };

    while (!m_stopping.load() && !ended) {
        if (link->reset.load()) {
            broken = true;
            break;
        }
        // Hands on what is due, in order.
        const Clock::time_point now = Clock::now();
        // The timeout is cut to the earliest due time plus 1 ms and kept at least 1: an entry due
        // in 7 ms gives 8.
        int timeout = kPollMs;
        for (int way = 0; way < 2 && !ended; ++way) {
            while (!pending[way].empty() && pending[way].front().due <= now) {
                if (!send(way, pending[way].front().bytes)) ended = true;
                pending[way].pop_front();
            }
            if (!pending[way].empty()) {
                const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                    pending[way].front().due - now);
                timeout = std::clamp(static_cast<int>(wait.count()) + 1, 1, timeout);
            }
        }
        if (ended) break;
        // Neither socket is read, so the kernel buffers fill up and the senders block.
        if (m_mode.load() == Mode::Stall) {
            static_cast<void>(::poll(nullptr, 0, timeout));
            continue;
        }
        pollfd fds[2] = {{client.Fd(), POLLIN, 0}, {server.Fd(), POLLIN, 0}};
        if (::poll(fds, 2, timeout) < 0) break;
        for (int way = 0; way < 2 && !ended && !broken; ++way) {
            // A hangup or error also leads to a read, which then returns 0 or less and ends the
            // link.
            if ((fds[way].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const int got = from[way]->Receive(buffer);
            if (got <= 0) {
                ended = true;
                break;
            }
            const std::span<const std::uint8_t> bytes(buffer.data(), static_cast<std::size_t>(got));
            const Mode mode = m_mode.load();
            if (mode == Mode::BlackHole) continue;
            // The exchange gives the cut to only one read from a target, on whichever connection
            // gets there first.
            if (way == 1 && m_cutArmed.exchange(false)) {
                static_cast<void>(send(way, bytes.first(bytes.size() / 2)));
                broken = true;
            } else if (mode == Mode::Latency || !pending[way].empty()) {
                const int latency = mode == Mode::Latency ? m_latencyMs.load() : 0;
                pending[way].push_back({Clock::now() + std::chrono::milliseconds(latency),
                                        std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
            } else if (!send(way, bytes)) {
                ended = true;
            }
        }
        if (broken) break;
    }
    if (broken) {
        ++m_broken;
        Reset(client);
        Reset(server);
    } else {
        // One side ended: the other sees it end too, with what was still due handed on.
        for (int way = 0; way < 2; ++way)
            for (const Pending& p : pending[way])
                if (!to[way]->SendAll(p.bytes, kSendTimeoutMs)) break;
        client.Close();
        server.Close();
    }
    // Set last, so ReapFinished and Open treat the link as done only after both sockets are
    // closed.
    link->finished = true;
}

}  // namespace faultproxy
