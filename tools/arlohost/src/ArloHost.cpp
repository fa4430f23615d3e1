/*
 * Plays both far ends of an ARLO route on loopback on top of the shared transport host. The load
 * balancer's listener serves each client in its accepting thread with one framed request and one
 * reply. The front end's connections are read by the base class's reader threads, which hand the
 * bytes to OnBytes; OnBytes cuts out whole packets and passes each to OnPacket. OnPacket records
 * and sorts a packet under m_mutex, gathers its answers, and sends them only after the lock is
 * released. The setters and the readers of what arrived share state with those threads through
 * m_mutex and m_changed.
 */
#include "arlohost/ArloHost.h"

#include <chrono>
#include <utility>

#include "platform/Socket.h"
#include "platform/SocketAddress.h"

namespace arlohost {
namespace {

// The longest a held front end leaves its connections unread, so that a test that never lets
// go cannot stall the host's stop.
constexpr auto kLongestHold = std::chrono::seconds(10);

// A front-end frame is 0x02, the body length big-endian in two bytes, 0x00, then the body, so a
// body of {0x01} becomes 02 00 01 00 01.
std::vector<std::uint8_t> Frame(std::vector<std::uint8_t> body) {
    std::vector<std::uint8_t> f{0x02, static_cast<std::uint8_t>(body.size() >> 8),
                                static_cast<std::uint8_t>(body.size()), 0x00};
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

}  // namespace

// Kind 0x02 with data {0xC1} gives 02 00 00 00 C1 on a first packet and 02 C1 otherwise.
std::vector<std::uint8_t> DataBody(std::uint8_t kind, std::span<const std::uint8_t> data,
                                   bool first) {
    std::vector<std::uint8_t> b{kind};
    if (first) b.insert(b.end(), {0x00, 0x00, 0x00});
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

ArloHost::ArloHost() = default;

// Stop runs here so the reader threads are joined while OnBytes and Wrap still belong to this
// object, not after the derived part is gone.
ArloHost::~ArloHost() {
    Stop();
}

// Ports 0 let the system choose, and Listen returns 0 on failure. The load balancer's listener
// serves each client itself, while the front end's keeps its connections; the front end is not
// started if the load balancer fails.
bool ArloHost::Start() {
    m_lbPort = Listen(platform::SocketAddress::Loopback(0), "127.0.0.1",
                      [this](platform::Socket& client) { ServeLoadBalancer(client.Fd()); });
    if (m_lbPort == 0) return false;
    m_fePort = Listen(platform::SocketAddress::Loopback(0), "127.0.0.1");
    return m_fePort != 0;
}

bool ArloHost::StartLoadBalancer(const std::string& address, std::uint16_t port) {
    const auto ip = platform::InetAddr(address);
    // Only addresses whose top byte is 127 are taken, so a fallback load balancer stays on
    // loopback; an address that does not parse fails too.
    if (!ip || (*ip >> 24) != 127) return false;
    return Listen(platform::SocketAddress{*ip, port}, address,
                  [this](platform::Socket& client) { ServeLoadBalancer(client.Fd()); }) != 0;
}

// One request, one reply, then the load balancer closes.
void ArloHost::ServeLoadBalancer(int fd) {
    std::uint8_t header[3];
    int got = 0;
    // The 3-byte header may arrive in pieces; a read returning 0 or less ends the exchange with no
    // reply and nothing recorded.
    while (got < 3) {
        const int n = platform::FdRead(fd, std::span<std::uint8_t>(header + got, 3 - got), 5000);
        if (n <= 0) return;
        got += n;
    }
    std::vector<std::uint8_t> text((std::size_t{header[1]} << 8) | header[2]);
    std::size_t have = 0;
    while (have < text.size()) {
        const int n = platform::FdRead(fd, std::span<std::uint8_t>(text).subspan(have), 5000);
        if (n <= 0) return;
        have += static_cast<std::size_t>(n);
    }
    LoadBalancerSettings lb;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::uint8_t> frame(header, header + 3);
        frame.insert(frame.end(), text.begin(), text.end());
        m_requests.push_back(std::move(frame));
        // A first byte other than 0x02 is reported, yet the request is still recorded and
        // answered; the settings are copied so the reply is built outside the lock.
        if (header[0] != 0x02) m_problems.push_back("load-balancer request without 0x02");
        lb = m_lb;
    }
    m_changed.notify_all();
    const std::string request(text.begin(), text.end());
    std::string reply;
    if (lb.mode == LoadBalancerSettings::Grant) {
        std::string lniata = lb.lniata;
        // Without a set address, the six characters after "VIA_LNIATA " (11 characters) are
        // granted, so "... VIA_LNIATA 1A2B03 ..." grants 1A2B03; a request without that field gets
        // 1A2B01.
        const std::size_t at = request.find("VIA_LNIATA ");
        if (lniata.empty())
            lniata = at != std::string::npos ? request.substr(at + 11, 6) : "1A2B01";
        // The grant names this host's front-end port even when a fallback load balancer answers,
        // and carries the four token bytes unchanged.
        reply = "R-TOKEN=" + std::string(lb.token.begin(), lb.token.end()) +
                " IP_PORT=" + std::to_string(m_fePort) + " LNIATA=" + lniata +
                " DNS_NAME=127.0.0.1";
    } else if (lb.mode == LoadBalancerSettings::Refuse) {
        reply = lb.refusal;
    }
    // In Close mode the reply stays empty and nothing is written. The reply's header is three
    // bytes, without the fourth byte that front-end frames carry.
    if (!reply.empty()) {
        std::vector<std::uint8_t> out{0x02, static_cast<std::uint8_t>(reply.size() >> 8),
                                      static_cast<std::uint8_t>(reply.size())};
        out.insert(out.end(), reply.begin(), reply.end());
        (void)platform::FdWriteAll(fd, out, 5000);
    }
}

bool ArloHost::OnBytes(const ConnectionPtr& c, std::vector<std::uint8_t>& pending) {
    {
        // The reader waits here before it reads again.
        std::unique_lock<std::mutex> lock(m_mutex);
        (void)m_changed.wait_for(lock, kLongestHold, [this] { return !m_holdReading; });
    }
    // Whole packets.
    while (pending.size() >= 4) {
        // Bytes 1 and 2 give the body length after a 4-byte header, so 02 00 05 05 followed by
        // five bytes takes nine. A partial packet stays in pending for the next call, and true is
        // always returned.
        const std::size_t length = (std::size_t{pending[1]} << 8) | pending[2];
        if (pending.size() < 4 + length) break;
        std::vector<std::uint8_t> wire(pending.begin(),
                                       pending.begin() + static_cast<std::ptrdiff_t>(4 + length));
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(4 + length));
        OnPacket(c, std::move(wire));
    }
    return true;
}

void ArloHost::OnPacket(const ConnectionPtr& c, std::vector<std::uint8_t> wire) {
    const std::span<const std::uint8_t> body = std::span<const std::uint8_t>(wire).subspan(4);
    bool answerConfig = false;
    bool close = false;
    std::vector<Packet> answers;
    std::vector<std::uint8_t> echoText;
    std::vector<Packet> echoBinary;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Every packet is recorded before it is checked, so Packets() shows malformed ones too.
        m_packets.push_back({c->number, wire});
        if (wire[0] != 0x02 || wire[3] != 0x05) m_problems.push_back("packet header");
        const std::uint8_t kind = body.empty() ? 0 : body[0];
        // An empty body counts as kind 0 and is only recorded. In a data packet, 0xFF or 0xFD at
        // body byte 8 marks a binary transport packet, which goes to the transport whether echo is
        // on or not; other data is echoed as text from byte 8 on, only with echo on.
        if (kind == 0x01) {
            answerConfig = m_answerConfiguration;
        } else if (kind == 0x05) {
            close = m_closeOnDisconnect;
        } else if (kind == 0x02 && m_echo && body.size() > 8 && body[8] != 0xFF &&
                   body[8] != 0xFD) {
            echoText.assign(body.begin() + 8, body.end());
        } else if (kind == 0x02 && body.size() > 8 && (body[8] == 0xFF || body[8] == 0xFD)) {
            answers = Receive(*c, body.subspan(8), m_echo ? &echoBinary : nullptr);
        }
    }
    // Nothing is sent until m_mutex is released, since it must never be held while a send lock is
    // taken. The close comes last, so the answers gathered before it are written first.
    m_changed.notify_all();
    if (answerConfig) (void)Write(*c, Frame({0x01}));
    if (!answers.empty()) SendTransport(c, std::move(answers));
    if (!echoText.empty()) (void)Write(*c, Frame(DataBody(0x02, echoText)));
    for (const auto& m : echoBinary) (void)SendBinary(c->number, m, 4, {0x50, 0x51});
    if (close) (void)Shut(*c);
}

// Transport packets go in data packets.
std::vector<std::uint8_t> ArloHost::Wrap(const Connection&, const Packet& packet) const {
    // Runs with m_mutex held; each transport packet travels as the body of a first data packet,
    // kind 0x02 with three zero bytes before it.
    return Frame(DataBody(0x02, packet));
}

bool ArloHost::SendBody(int connection, std::vector<std::uint8_t> body) {
    const auto c = Find(connection);
    return c && Write(*c, Frame(std::move(body)));
}

void ArloHost::SetLoadBalancer(LoadBalancerSettings settings) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lb = std::move(settings);
}

void ArloHost::SetEcho(bool echo) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_echo = echo;
}

// The notify wakes readers waiting in OnBytes at once instead of at the 10 s limit.
void ArloHost::HoldReading(bool hold) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holdReading = hold;
    }
    m_changed.notify_all();
}

void ArloHost::SetAnswerConfiguration(bool answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answerConfiguration = answer;
}

void ArloHost::SetCloseOnDisconnect(bool close) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closeOnDisconnect = close;
}

void ArloHost::SetFaults(Faults faults) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults = std::move(faults);
}

std::vector<std::vector<std::uint8_t>> ArloHost::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<FrontEndPacket> ArloHost::Packets() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_packets;
}

std::vector<FrontEndPacket> ArloHost::PacketsAfter(std::size_t count) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (count >= m_packets.size()) return {};
    return {m_packets.begin() + static_cast<std::ptrdiff_t>(count), m_packets.end()};
}

int ArloHost::Acknowledged() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    int acknowledged = 0;
    // Each sum runs over every connection in m_connections, under m_mutex like the transports
    // themselves.
    for (const auto& [n, c] : m_connections) acknowledged += c->transport.Acknowledged();
    return acknowledged;
}

int ArloHost::Terminations() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    int terminations = 0;
    for (const auto& [n, c] : m_connections) terminations += c->transport.Terminations();
    return terminations;
}

}  // namespace arlohost
