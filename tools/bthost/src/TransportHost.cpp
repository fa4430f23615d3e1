/*
 * Runs the host's end of the binary transport over TCP, with faults injected on request for tests.
 * Each listener has an accept thread. An accepted socket goes either to the listener's serve
 * callback on that thread, or becomes a numbered Connection with its own reader thread. The reader
 * gathers bytes, passes them to OnBytes and keeps the transport's retransmission deadline.
 * Outgoing packets pass through SendTransport, where the fault settings drop, hold back, duplicate
 * or spoil them, and then through Write under the connection's send lock. m_mutex guards the
 * connection map, fault settings, counters and collected results, and m_changed wakes WaitFor when
 * connections come or end.
 */
#include "bthost/TransportHost.h"

#include <algorithm>
#include <utility>

#include "platform/WinsockError.h"

namespace bthost {
namespace {

constexpr int kTick = 20;  // ms between looks at the retransmission deadline

}  // namespace

// One listening endpoint and its accept thread; Resume rebuilds a listener from at, address and
// serve after Halt.
struct TransportHost::Listening {
    platform::Listener listener;
    platform::SocketAddress at;  // as bound: the port the system chose
    std::string address;
    // When set, accepted sockets go to this callback instead of becoming connections.
    Serve serve;
    std::thread thread;
    std::atomic<bool> closing{false};
};

TransportHost::TransportHost() = default;
TransportHost::~TransportHost() = default;

std::uint16_t TransportHost::Listen(const platform::SocketAddress& at, std::string address,
                                    Serve serve) {
    // Held through a unique_ptr so that ref, which the accept thread captures, stays valid as
    // m_listeners grows.
    auto l = std::make_unique<Listening>();
    // Returns 0 when listening fails, so 0 is never a valid result.
    if (!l->listener.Listen(at)) return 0;
    l->at = l->listener.Address();
    l->address = std::move(address);
    l->serve = std::move(serve);
    Listening& ref = *l;
    m_listeners.push_back(std::move(l));
    // Started only after the entry is stored, so the loop runs on an object the host owns.
    ref.thread = std::thread([this, &ref] { AcceptLoop(ref); });
    // The port actually bound, which differs from at.port when at.port is 0.
    return ref.listener.Port();
}

// The flag stops the loop, and the shutdown wakes a blocked Accept before the join. The listener
// is closed only once its thread has ended.
void TransportHost::CloseListener(Listening& l) {
    l.closing = true;
    (void)l.listener.Raw().Shutdown(platform::ShutdownHow::Both);
    if (l.thread.joinable()) l.thread.join();
    l.listener.Close();
}

void TransportHost::Stop() {
    // The exchange lets only the first call do the work; later calls return at once.
    if (m_stopping.exchange(true)) return;
    for (auto& l : m_listeners) CloseListener(*l);
    // Reader threads take m_mutex themselves, so they are joined over a copy of the map, with the
    // lock released.
    std::map<int, ConnectionPtr> all;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        all = m_connections;
    }
    for (auto& [n, c] : all) {
        {
            // A reader that resets its connection closes the socket under this lock.
            std::lock_guard<std::mutex> sending(c->sendLock);
            (void)c->socket.Shutdown(platform::ShutdownHow::Both);
        }
        if (c->reader.joinable()) c->reader.join();
    }
}

// Unlike Stop, this leaves m_stopping clear and keeps the closed listeners in m_halted, so Resume
// can listen again on the same ports.
void TransportHost::Halt() {
    for (auto& l : m_listeners) {
        CloseListener(*l);
        m_halted.push_back(std::move(l));
    }
    m_listeners.clear();
    std::map<int, ConnectionPtr> all;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        all = m_connections;
    }
    for (auto& [n, c] : all) {
        (void)Shut(*c);
        if (c->reader.joinable()) c->reader.join();
    }
    m_changed.notify_all();
}

bool TransportHost::Resume() {
    auto halted = std::move(m_halted);
    m_halted.clear();
    bool all = true;
    for (auto& l : halted)
        all = Listen(l->at, l->address, std::move(l->serve)) == l->at.port && all;
    return all;
}

void TransportHost::AcceptLoop(Listening& l) {
    while (!m_stopping && !l.closing) {
        platform::Socket client;
        // The 100 ms timeout lets the loop see closing or m_stopping even when no client arrives.
        if (!l.listener.Accept(client, kTick * 5)) continue;
        if (l.serve) {
            // The callback runs on the accept thread, so no further client is accepted until it
            // returns.
            l.serve(client);
            continue;
        }
        auto c = std::make_shared<Connection>();
        (void)client.SetNoDelay(true);
        c->socket = std::move(client);
        c->address = l.address;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Numbers are handed out under m_mutex and never reused.
            c->number = m_nextConnection++;
            m_connections[c->number] = c;
        }
        m_changed.notify_all();
        // The reader starts after the connection is in the map, so Find works for it from its
        // first byte.
        c->reader = std::thread([this, c] { ReadLoop(c); });
    }
}

void TransportHost::ReadLoop(const ConnectionPtr& c) {
    std::vector<std::uint8_t> pending;
    std::uint8_t buffer[4096];
    while (!m_stopping && !c->closed) {
        // The kTick timeout means the retransmission check below runs at least every 20 ms, even
        // on a silent socket.
        const int n = c->socket.Receive(buffer, kTick);
        // Zero means the peer closed; any error other than a timeout also ends the reader.
        if (n == 0) break;
        if (n < 0) {
            if (platform::WSAGetLastError() != platform::WSAETIMEDOUT) break;
        } else {
            pending.insert(pending.end(), buffer, buffer + n);
        }
        // Runs after a timeout too, with nothing new in pending.
        if (!OnBytes(c, pending)) break;
        // The transport's time-out.
        std::vector<Packet> again;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (c->transport.Sending() && Clock::now() >= c->resendAt) {
                // If OnTimeout returns false, the host records a problem but still sets a new
                // deadline.
                if (!c->transport.OnTimeout(again)) m_problems.push_back("binary send given up");
                c->resendAt = Clock::now() + std::chrono::milliseconds(m_faults.retransmitMs);
            }
        }
        // Sent after m_mutex is released, because SendTransport locks it again for every packet.
        if (!again.empty()) SendTransport(c, std::move(again));
    }
    {
        // Whoever shuts, resets or writes the socket holds the send lock; writers test
        // `closed` before they touch it.
        std::lock_guard<std::mutex> sending(c->sendLock);
        c->closed = true;
        if (c->reset) {
            // A reset is a close with no lingering; the reader was the socket's only other
            // user.
            (void)c->socket.SetLinger(true, 0);
            c->socket.Close();
        } else {
            // Shut, not closed: it is closed with the connection, once no thread uses it.
            (void)c->socket.Shutdown(platform::ShutdownHow::Both);
        }
    }
    // Wakes WaitFor callers that watch for a connection to close.
    m_changed.notify_all();
}

std::vector<Packet> TransportHost::Receive(Connection& c, std::span<const std::uint8_t> packet,
                                           std::vector<Packet>* echo) {
    // The first byte picks the kind; packet must not be empty. Only segments count toward dropIn,
    // whose numbers are 1-based across all connections: with dropIn {2}, the second segment
    // received is dropped before the transport sees it.
    const bool segment = packet[0] == 0xFF;
    if (segment && m_faults.dropIn.count(++m_segmentsIn)) return {};
    std::vector<Packet> answers = c.transport.OnPacket(packet);
    for (auto& m : c.transport.TakeDelivered()) {
        if (echo) echo->push_back(m);
        m_delivered.push_back(std::move(m));
    }
    // The deadline restarts on each packet received while a send is still in flight.
    if (c.transport.Sending())
        c.resendAt = Clock::now() + std::chrono::milliseconds(m_faults.retransmitMs);
    return answers;
}

void TransportHost::SendTransport(const ConnectionPtr& c, std::vector<Packet> packets) {
    for (Packet& p : packets) {
        std::vector<std::vector<std::uint8_t>> frames;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Segments and acknowledgements count separately, so each fault set names the nth of
            // its own kind.
            if (p[0] == 0xFE) {
                const int n = ++m_segmentsOut;
                if (m_faults.dropOut.count(n)) continue;
                // Only one packet is held at a time. While one is held, a packet marked for
                // reordering goes out as usual.
                if (m_faults.reorderOut.count(n) && c->held.empty()) {
                    c->held = p;
                    continue;
                }
                frames.push_back(Wrap(*c, p));
                // The duplicate is a second copy of the same wrapped frame.
                if (m_faults.duplicateOut.count(n)) frames.push_back(frames.back());
            } else {
                const int n = ++m_acksOut;
                if (m_faults.dropAck.count(n)) continue;
                if (m_faults.spoilAck.count(n)) {
                    // The kind of spoiling turns on n mod 3: for n = 4 the remainder is 1, so a
                    // zero byte is appended; for n = 6 the last byte is removed; for n = 5 byte 6
                    // is zeroed.
                    if (n % 3 == 0)
                        p.pop_back();
                    else if (n % 3 == 1)
                        p.push_back(0);
                    else
                        p[6] = 0;
                }
                frames.push_back(Wrap(*c, p));
            }
            // The held segment goes out after the frames of the next packet that is sent, which
            // puts it behind that packet. A dropped packet does not release it.
            if (!c->held.empty() && !frames.empty()) {
                frames.push_back(Wrap(*c, c->held));
                c->held.clear();
            }
        }
        // Frames are written without m_mutex. The first failed write abandons the rest of the
        // batch.
        for (const auto& f : frames)
            if (!Write(*c, f)) return;
    }
}

bool TransportHost::Write(Connection& c, std::span<const std::uint8_t> frame) {
    std::size_t split = 0;
    int delay = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        split = m_faults.splitAt;
        delay = m_faults.delayMs;
    }
    // The delay runs before the send lock is taken, so it does not block other users of that lock.
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    std::lock_guard<std::mutex> lock(c.sendLock);
    return Send(c, frame, split);
}

// Takes no send lock, so by the rule in ReadLoop the caller must already hold c.sendLock.
bool TransportHost::WriteHeld(Connection& c, std::span<const std::uint8_t> frame) {
    std::size_t split = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        split = m_faults.splitAt;
    }
    return Send(c, frame, split);
}

bool TransportHost::Send(Connection& c, std::span<const std::uint8_t> frame, std::size_t split) {
    if (c.closed) return false;
    // With split 3 and an 11-byte frame, 3 bytes and then 8 go out in separate sends. A split of
    // 0, or one at or beyond the frame's size, sends it whole.
    if (split > 0 && split < frame.size())
        return c.socket.SendAll(frame.first(split), 5000) &&
               c.socket.SendAll(frame.subspan(split), 5000);
    return c.socket.SendAll(frame, 5000);
}

bool TransportHost::Shut(Connection& c) {
    std::lock_guard<std::mutex> sending(c.sendLock);
    // Set under the send lock, so any writer that comes later sees closed and leaves the socket
    // alone.
    c.closed = true;
    return c.socket.IsOpen() && c.socket.Shutdown(platform::ShutdownHow::Both);
}

TransportHost::ConnectionPtr TransportHost::Find(int connection) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_connections.find(connection);
    return it == m_connections.end() ? nullptr : it->second;
}

bool TransportHost::SendRaw(int connection, std::span<const std::uint8_t> bytes) {
    const auto c = Find(connection);
    return c && Write(*c, bytes);
}

bool TransportHost::SendBinary(int connection, std::span<const std::uint8_t> message,
                               std::uint8_t window, std::array<std::uint8_t, 2> pac) {
    const auto c = Find(connection);
    if (!c) return false;
    std::vector<Packet> out;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!c->transport.Send(message, window, pac, out)) return false;
        c->resendAt = Clock::now() + std::chrono::milliseconds(m_faults.retransmitMs);
    }
    SendTransport(c, std::move(out));
    return true;
}

bool TransportHost::CloseConnection(int connection, bool reset) {
    const auto c = Find(connection);
    // Refuses a connection already closed, whether by a close, a reset or its reader ending.
    if (!c || c->closed) return false;
    if (!reset) return Shut(*c);
    // Its reader resets it as it ends, within a tick.
    c->reset = true;
    c->closed = true;
    return true;
}

// The transport is read under m_mutex, but Find takes that lock first, so the two are locked one
// after the other.
bool TransportHost::IsSending(int connection) const {
    const auto c = Find(connection);
    std::lock_guard<std::mutex> lock(m_mutex);
    return c && c->transport.Sending();
}

std::vector<std::vector<std::uint8_t>> TransportHost::Delivered() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_delivered;
}

int TransportHost::Connections() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_connections.size());
}

bool TransportHost::IsClosed(int connection) const {
    const auto c = Find(connection);
    return c && c->closed;
}

std::vector<std::string> TransportHost::Problems() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> all = m_problems;
    for (const auto& [n, c] : m_connections)
        for (const auto& p : c->transport.Problems()) all.push_back(p);
    return all;
}

// done() runs without m_mutex held, so it may call Connections, IsClosed and the other locking
// getters. The wait is cut to a tick so conditions that change without a notification are still
// checked every 20 ms.
bool TransportHost::WaitFor(const std::function<bool()>& done, int timeoutMs) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() >= deadline) return false;  // done() asked once more just before
        std::unique_lock<std::mutex> lock(m_mutex);
        (void)m_changed.wait_until(
            lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(kTick)));
    }
    return true;
}

}  // namespace bthost
