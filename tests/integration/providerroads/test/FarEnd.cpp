#include "FarEnd.h"

#include <optional>
#include <random>
#include <set>
#include <utility>

#include "arlohost/ArloHost.h"
#include "brxapicfg/BRXConfig.h"
#include "quil/RoutePort.h"
#include "quilhost/QuilHost.h"
#include "support/EndpointMap.h"
#include "support/Loopback.h"
#include "zelgate/ZelGate.h"

namespace providerroads {

namespace {

constexpr char kLniata[] = "1A2B01";

bool Provider(const std::string& provider, const std::string& module) {
    BRXConfig cfg;
    return cfg.SetValue(BRXConfig::kProvidersKey, provider, "DLL Name", module) == 0;
}

bool Value(const std::string& route, const char* name, const std::string& value) {
    BRXConfig cfg;
    return cfg.SetValue(BRXConfig::kRoutesKey, route, name, value) == 0;
}

bool Value(const std::string& route, const char* name, unsigned long value) {
    BRXConfig cfg;
    return cfg.SetValue(BRXConfig::kRoutesKey, route, name, value) == 0;
}

// The QUIL host behind a QUILSP route, or behind the host protocol driver of a QUIL2SP
// route: for veka on a thread of the test the driver's endpoint map leads its ports to the
// host; a veka of its own dials the printer's port of the route's address, where the host
// then listens.
class QuilEnd final : public FarEnd {
public:
    QuilEnd(bool overDriver, Veka veka)
        : m_overDriver(overDriver),
          m_veka(veka),
          m_own(std::make_unique<quilhost::QuilHost>()),
          m_host(*m_own) {}
    // The host of `of` as the device with the terminal address sees it.
    QuilEnd(const QuilEnd& of, std::string terminal)
        : m_overDriver(of.m_overDriver),
          m_veka(of.m_veka),
          m_address(of.m_address),
          m_route(of.m_route),
          m_host(of.m_host),
          m_terminal(std::move(terminal)) {}

    bool Start(const std::string& route) override {
        if (!m_own) return false;
        if (!(m_overDriver && m_veka == Veka::Process ? StartOnPrinterPort() : m_host.Start()))
            return false;
        if (m_overDriver && m_veka == Veka::OnAThread) m_map.emplace(m_host.Port());
        return AddRoute(route, kLniata);
    }
    bool AddRoute(const std::string& route, const std::string& lniata) override {
        const bool common = Value(route, "Device", "PRINTER") &&
                            Value(route, "Remote IP Address", m_address) &&
                            Value(route, "LNIATA", lniata);
        if (m_overDriver)
            return common && Provider("QUIL2", "QUIL2SP.DLL") &&
                   Value(route, "Service Provider", "QUIL2");
        return common && TakeQuilRoute(route);
    }
    bool TakeQuilRoute(const std::string& route) override {
        m_route = route;
        return Provider("QUIL", "QUILSP.DLL") && Value(route, "Service Provider", "QUIL") &&
               Value(route, "Remote Port", m_host.Port()) && Value(route, "URL Queue", ".");
    }
    void Stop() override {
        if (m_own) m_host.Stop();
    }
    int Connection() const override {
        const auto session = ActiveSession();
        return session && !m_host.WaitForClosed(session->connection, 0) ? session->connection : 0;
    }
    bool Send(int connection, std::span<const std::uint8_t> message) override {
        const auto session = ActiveSession();
        return session && session->connection == connection &&
               m_host.SendData(session->number, message);
    }
    bool SendMalformed(int connection) override {
        // A whole record's length behind a wrong sync byte.
        std::vector<std::uint8_t> record{0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14};
        record.resize(0x14);
        return m_host.SendRaw(connection, record);
    }
    bool Close(int connection, bool reset) override {
        return m_host.CloseConnection(connection, reset);
    }
    void Halt() override {
        if (m_own) m_host.Stop();
    }
    bool Restart() override { return m_own && m_host.Start(m_address, m_host.Port()); }
    bool KeepAlive(int connection) override {
        // On a QUIL2 route the host protocol driver answers the host's keep-alive itself.
        const auto session = ActiveSession();
        return !m_overDriver && session && session->connection == connection &&
               m_host.SendKeepAlive(session->number);
    }
    std::unique_ptr<FarEnd> SecondHost() override {
        // The host protocol driver's endpoint map leads to one host only.
        if (m_overDriver || m_route.empty() || !m_own) return nullptr;
        auto second = std::make_unique<QuilEnd>(false, m_veka);
        second->m_address = "127.0.0.2";
        if (!second->m_host.Start(second->m_address, m_host.Port()) ||
            !Value(m_route, "URL Queue", "127.0.0.2/"))
            return nullptr;
        return second;
    }
    // No answer to the session's begin, nor to anything for it, its terminate included.
    bool HoldSessionStarts() override {
        m_host.HoldBegins(true);
        return true;
    }
    bool AnswerSessionStart(int connection) override {
        return m_host.AnswerHeldBegins(connection) > 0;
    }
    bool HoldFirstDeviceStarts() override {
        m_host.HoldBegins(true, kLniata);
        return true;
    }
    // The begin stays unanswered: the device gave it up.
    bool AnswerSessionEnd(int connection) override {
        return m_host.AnswerHeldTerminates(connection) > 0;
    }
    bool AnswerLaterSessionStarts() override {
        m_host.HoldBegins(false);
        return true;
    }
    bool StopAnswering() override {
        m_host.SetSilent(true);
        return true;
    }
    std::vector<int> SessionStarts() const override {
        // A begin that a device makes again for its terminal on the same connection is the
        // same start, until the device ends that session.
        std::set<std::pair<int, std::string>> seen;
        std::vector<int> out;
        for (const auto& e : m_host.Events()) {
            if (e.kind != quilhost::EventKind::Received || !Mine(e.record)) continue;
            const std::pair<int, std::string> terminal{e.connection, e.record.TerminalText()};
            if (e.record.kind == 2)
                seen.erase(terminal);
            else if (e.record.kind == 0 && (e.record.type == 0 || e.record.type == 3) &&
                     seen.insert(terminal).second)
                out.push_back(e.connection);
        }
        return out;
    }
    bool IsClosed(int connection) const override { return m_host.WaitForClosed(connection, 0); }
    bool SessionEndCame(int connection) const override {
        for (const auto& e : m_host.Events())
            if (e.kind == quilhost::EventKind::Received && e.connection == connection &&
                e.record.kind == 2 && e.problems.empty() && Mine(e.record))
                return true;
        return false;
    }
    std::vector<std::vector<std::uint8_t>> FromDevice() const override {
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& e : m_host.Events())
            if (e.kind == quilhost::EventKind::Received && e.record.type == 0 &&
                !e.record.payload.empty() && Mine(e.record))
                out.push_back(e.record.payload);
        return out;
    }
    std::vector<std::string> Trace() const override { return m_host.Trace(); }
    std::unique_ptr<FarEnd> OfDevice(const std::string& lniata) override {
        return std::make_unique<QuilEnd>(*this, lniata);
    }

private:
    // Whether the record is of the device this far end is (every one's, for the host's own).
    bool Mine(const quilhost::HostRecord& record) const {
        return m_terminal.empty() || record.TerminalText() == m_terminal;
    }
    // Also on a QUIL2 route: the driver's endpoint map leads its port to the host's.
    std::vector<platform::SocketAddress> ConnectAddresses() const override {
        const auto ip = platform::InetAddr(m_address);
        return {platform::SocketAddress{ip.value_or(0x7F000001u), m_host.Port()}};
    }
    // The driver's printer port on a loopback address no other test takes: the first of a
    // few drawn at random where it is free.
    bool StartOnPrinterPort() {
        std::mt19937 draw{std::random_device{}()};
        std::uniform_int_distribution<int> part(1, 254);
        for (int tries = 0; tries < 64; ++tries) {
            m_address = "127." + std::to_string(part(draw)) + "." + std::to_string(part(draw)) +
                        "." + std::to_string(part(draw));
            if (m_address != "127.0.0.1" && m_address != "127.0.0.2" &&
                m_host.Start(m_address, quil::kPrinterPort))
                return true;
        }
        return false;
    }
    // The newest session still active on a connection that is still open (a held begin
    // answered as its connection closed begins one on a connection gone).
    std::optional<quilhost::HostSessionInfo> ActiveSession() const {
        std::optional<quilhost::HostSessionInfo> last;
        for (const auto& s : m_host.Sessions())
            if (s.active && !m_host.WaitForClosed(s.connection, 0) &&
                (m_terminal.empty() || s.terminal == m_terminal))
                last = s;
        return last;
    }

    const bool m_overDriver;
    const Veka m_veka;
    std::string m_address = "127.0.0.1";        // where the host listens
    std::string m_route;                        // of a QUILSP road
    std::unique_ptr<quilhost::QuilHost> m_own;  // none where this is a device's view of a host
    quilhost::QuilHost& m_host;
    std::string m_terminal;  // the device's terminal address; empty: every device's
    std::optional<support::EndpointMap> m_map;
};

// The load balancer and front end of an ARLO route.
class ArloEnd final : public FarEnd {
public:
    bool Start(const std::string& route) override {
        return m_host.Start() && Provider("ARLO", "ARLO.DLL") &&
               Value(route, "Service Provider", "ARLO") &&
               Value(route, "Load Balancer Name", "127.0.0.1") &&
               Value(route, "Load Balancer Fallback Name", "127.0.0.2") &&
               Value(route, "Load Balancer IP Port", m_host.LoadBalancerPort()) &&
               Value(route, "Use Class Name", 0) && Value(route, "LNIATA", kLniata) &&
               Value(route, "Enable Idle Timeout", 0);
    }
    void Stop() override { m_host.Stop(); }
    int Connection() const override {
        // The newest front-end connection that took the configuration packet.
        const int n = m_host.Connections();
        if (n == 0 || m_host.IsClosed(n)) return 0;
        for (const auto& p : m_host.Packets())
            if (p.connection == n && p.wire.size() > 4 && p.wire[4] == 0x01) return n;
        return 0;
    }
    bool Send(int connection, std::span<const std::uint8_t> message) override {
        return m_host.SendBody(connection, arlohost::DataBody(2, message));
    }
    bool SendMalformed(int connection) override {
        // A data packet too short for the four bytes a message's first packet hides.
        return m_host.SendBody(connection, {0x02, 0x00});
    }
    bool Close(int connection, bool reset) override {
        return m_host.CloseConnection(connection, reset);
    }
    void Halt() override { m_host.Halt(); }
    bool Restart() override { return m_host.Resume(); }
    bool KeepAlive(int) override { return false; }
    bool HoldSessionStarts() override {
        m_host.SetAnswerConfiguration(false);
        return true;
    }
    // The front end's answer to the configuration packet.
    bool AnswerSessionStart(int connection) override { return m_host.SendBody(connection, {0x01}); }
    bool AnswerLaterSessionStarts() override {
        m_host.SetAnswerConfiguration(true);
        return true;
    }
    bool StopAnswering() override {
        m_host.SetAnswerConfiguration(false);
        m_host.SetCloseOnDisconnect(false);
        return true;
    }
    std::vector<int> SessionStarts() const override {
        std::vector<int> out;
        for (const auto& p : m_host.Packets())
            if (p.wire.size() > 4 && p.wire[4] == 0x01) out.push_back(p.connection);
        return out;
    }
    bool IsClosed(int connection) const override { return m_host.IsClosed(connection); }
    bool SessionEndCame(int connection) const override {
        // Its header, the kind and the token the load balancer granted.
        const arlohost::LoadBalancerSettings granted;
        std::vector<std::uint8_t> whole{0x02, 0x00, 0x05, 0x05, 0x05};
        whole.insert(whole.end(), granted.token.begin(), granted.token.end());
        for (const auto& p : m_host.Packets())
            if (p.connection == connection && p.wire == whole) return true;
        return false;
    }
    std::vector<std::vector<std::uint8_t>> FromDevice() const override {
        // Data packets: header, kind, token and terminal address before the data.
        constexpr std::size_t kData = 12;
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& p : m_host.Packets())
            if (p.wire.size() > kData && p.wire[4] == 0x02)
                out.emplace_back(p.wire.begin() + kData, p.wire.end());
        return out;
    }
    std::vector<std::string> Trace() const override { return m_host.Problems(); }

private:
    // The load balancer, then its fallback.
    std::vector<platform::SocketAddress> ConnectAddresses() const override {
        const std::uint16_t port = m_host.LoadBalancerPort();
        return {platform::SocketAddress::Loopback(port),
                platform::SocketAddress{0x7F000002u, port}};
    }

    arlohost::ArloHost m_host;
};

// The gateway of a ZEL route.
class ZelEnd final : public FarEnd {
public:
    bool Start(const std::string& route) override {
        return m_gate.Start() && Provider("ZEL", "ZELSP.DLL") &&
               Value(route, "Service Provider", "ZEL") &&
               Value(route, "Server IP Address", "127.0.0.1") &&
               Value(route, "ZEL Port", m_gate.Port()) && Value(route, "Lniata", kLniata) &&
               Value(route, "Alias", "ABCDEFGH");
    }
    void Stop() override { m_gate.Stop(); }
    int Connection() const override {
        // The newest connection whose registration came.
        const int n = m_gate.Connections();
        if (n == 0 || m_gate.IsClosed(n)) return 0;
        for (const auto& f : m_gate.Frames(0x0001))
            if (f.connection == n) return n;
        return 0;
    }
    bool Send(int connection, std::span<const std::uint8_t> message) override {
        return m_gate.SendData(connection, message);
    }
    bool SendMalformed(int connection) override {
        // A frame header whose sync is wrong.
        const std::uint8_t bad[] = {0xA5, 0x5A, 0xA5, 0x5B, 0x1A, 0x00, 0x00, 0x00};
        return m_gate.SendRaw(connection, bad);
    }
    bool Close(int connection, bool reset) override {
        return m_gate.CloseConnection(connection, reset);
    }
    void Halt() override { m_gate.Halt(); }
    bool Restart() override { return m_gate.Resume(); }
    bool KeepAlive(int) override { return false; }
    // Silent to registrations: none is answered.
    bool HoldSessionStarts() override {
        zelgate::GatewaySettings settings;
        settings.answerRegistration = false;
        m_gate.SetSettings(settings);
        return true;
    }
    bool AnswerSessionStart(int connection) override {
        return m_gate.AnswerRegistration(connection);
    }
    bool AnswerLaterSessionStarts() override {
        m_gate.SetSettings({});
        return true;
    }
    std::vector<int> SessionStarts() const override {
        std::vector<int> out;
        for (const auto& f : m_gate.Frames(0x0001)) out.push_back(f.connection);
        return out;
    }
    bool IsClosed(int connection) const override { return m_gate.IsClosed(connection); }
    std::vector<std::vector<std::uint8_t>> FromDevice() const override {
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& f : m_gate.Frames(0)) out.push_back(f.data);
        return out;
    }
    std::vector<std::string> Trace() const override { return m_gate.Problems(); }

private:
    std::vector<platform::SocketAddress> ConnectAddresses() const override {
        return {platform::SocketAddress::Loopback(m_gate.Port())};
    }

    zelgate::ZelGate m_gate;
};

}  // namespace

FarEnd::FarEnd() = default;
FarEnd::~FarEnd() = default;

bool FarEnd::Deafen() {
    Halt();
    bool all = true;
    for (const auto& at : ConnectAddresses()) {
        m_deaf.push_back(std::make_unique<support::DeafListener>(at));
        all = m_deaf.back()->IsOpen() && all;
    }
    return all;
}

std::unique_ptr<FarEnd> FarEnd::SecondHost() {
    return nullptr;
}

std::unique_ptr<FarEnd> FarEnd::OfDevice(const std::string&) {
    return nullptr;
}

const char* NameOf(Kind kind) {
    switch (kind) {
        case Kind::Quil:
            return "Quil";
        case Kind::Quil2:
            return "Quil2";
        case Kind::Arlo:
            return "Arlo";
        case Kind::Zel:
            return "Zel";
    }
    return "?";
}

std::unique_ptr<FarEnd> MakeFarEnd(Kind kind, Veka veka) {
    switch (kind) {
        case Kind::Quil:
            return std::make_unique<QuilEnd>(false, veka);
        case Kind::Quil2:
            return std::make_unique<QuilEnd>(true, veka);
        case Kind::Arlo:
            return std::make_unique<ArloEnd>();
        case Kind::Zel:
            return std::make_unique<ZelEnd>();
    }
    return nullptr;
}

}  // namespace providerroads
