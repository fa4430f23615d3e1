#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "HostTrevoFixture.h"
#include "LogEntries.h"
#include "RecordingControl.h"
#include "core/HostCtrl.h"
#include "core/HostTrevo.h"
#include "platform/Registry.h"
#include "platform/Time.h"
#include "support/FakeClockScope.h"
#include "support/StoreSeed.h"
#include "support/TempRoot.h"

namespace {

using core::CHostTrevo;
using hosttest::Hex;
using hosttest::Msg;
using namespace platform;

const std::string kRoute = std::string(CHostTrevo::kRoutesKey) + "\\Device 01";

// A host link whose connection fields a test may set.
class Link : public CHostTrevo {
public:
    explicit Link(const std::string& host = "HOST", const std::string& device = "Device 01")
        : CHostTrevo(device, host, false, false, "", false, false) {}
    using CHostTrevo::m_csState;
    using CHostTrevo::m_judge;
    using CHostTrevo::m_nConnectionRetries;
    using CHostTrevo::m_strCurrentHost;
    using CHostTrevo::m_strLastGoodHost;
    using CHostTrevo::m_strPrimaryHost;
    using CHostTrevo::Settings;
};

class HostConnectionTest : public support::TempRootTest {
protected:
    std::unique_ptr<Link> Make(const std::string& host = "HOST",
                               const std::string& device = "Device 01") {
        auto link = std::make_unique<Link>(host, device);
        link->SetHostControl(&control);
        return link;
    }
    std::vector<std::string> SentHex() {
        std::vector<std::string> out;
        for (const auto& s : control.Sent()) out.push_back(Hex(s));
        return out;
    }
    // EBCDIC of an ASCII text, by the link's own translation.
    static std::string Ebcdic(CHostTrevo& link, std::string text) {
        link.MsgTranslateAsciiToEbcdic(text);
        return text;
    }

    hosttest::RecordingControl control;
};

// What the link takes from its route, by service provider. Every case's route also holds
// the values the provider does not read.
TEST_F(HostConnectionTest, RouteSettingsByProvider) {
    struct Case {
        const char* provider;
        const char* lniataName;  // the value that holds its terminal address
        const char* address;
        std::string lniata, hostAddress;
        std::uint32_t port;
        std::string primary;
        const char* lastError;
    };
    const Case cases[] = {
        {"ZEL", "Lniata", "zel.example", "LNZEL1", "zel.example", 2001, "", ""},
        {"ARLO", "LNIATA", "lb.example", "LNZEL1", "lb.example", 2002, "", ""},
        {"MUX", "Lniata", "x", "LNZEL1", "", 0, "", ""},
        {"NEB", "Object Name", "x", "OBJ001", "", 0, "", ""},
        {"QUIL", "Lniata", "10.1.2.3", "", "10.1.2.3", 0, "10.1.2.3", ""},
        {"QUIL2", "LNIATA", "host1.site.net", "LNZEL1", "host1.site.net", 2004, "host1", ""},
        {"QUIL2", "LNIATA", ".lead.net", "LNZEL1", ".lead.net", 2004, "", ""},
        {"QUIL2", "LNIATA", "plainname", "LNZEL1", "plainname", 2004, "", ""},
        {"QUIL2", "LNIATA", "255.255.255.255", "LNZEL1", "255.255.255.255", 2004, "255", ""},
        {"TAVRIX", "LNIATA", "x", "", "", 0, "", ""},
        {"OTHER", "LNIATA", "x", "", "", 0, "", "Unknown Service Provider OTHER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.provider) + " " + c.address);
        support::TempRoot caseRoot;
        support::PutString(kRoute, "Service Provider", c.provider);
        support::PutString(kRoute, "Lniata", "lnzel1");  // the same value as "LNIATA"
        support::PutString(kRoute, "Object Name", "obj001");
        for (const char* name : {"Server IP Address", "Load Balancer Name", "Remote IP Address"}) {
            support::PutString(kRoute, name, c.address);
        }
        support::PutDword(kRoute, "ZEL Port", 2001);
        support::PutDword(kRoute, "Load Balancer IP Port", 2002);
        support::PutDword(kRoute, "Remote Port", 2004);
        Link link;
        EXPECT_EQ(link.GetServiceProvider(), c.provider);
        EXPECT_EQ(link.GetLNIATA(), c.lniata);
        EXPECT_EQ(link.GetHostAddress(), c.hostAddress);
        EXPECT_EQ(link.GetHostPort(), c.port);
        EXPECT_EQ(link.GetPrimaryHost(), c.primary);
        EXPECT_EQ(link.GetCurrentHost(), c.primary);
        EXPECT_EQ(link.Settings().m_bControlFrames, std::string(c.provider) == "QUIL");
        EXPECT_NE(link.GetLastError().find(c.lastError), std::string::npos) << link.GetLastError();
    }
    // Without a route the link keeps its defaults.
    support::TempRoot empty;
    Link link;
    EXPECT_EQ(link.GetServiceProvider(), "");
    EXPECT_EQ(link.GetLNIATA(), "");
    EXPECT_EQ(link.GetLastError(), "");
}

// Which title the program runs under picks the host character table; the texts compare
// without regard to case.
TEST_F(HostConnectionTest, TitleRule) {
    struct Case {
        const char* nameType;  // null: no ini file
        const char* host;
        bool expected;
    };
    const Case cases[] = {
        {"Trevo Veka", "Trevo Quorvix", true}, {"Trevo Veka", "TREVO QUORVIX", true},
        {"Trevo Veka", "Other", false},        {"TREVO VEKA", "Trevo Quorvix", false},
        {"Trevo Print", "Trevo Print", false}, {nullptr, "Trevo Printing Module", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.nameType ? c.nameType : "(none)") + " / " + c.host);
        support::TempRoot caseRoot;
        if (c.nameType) {
            caseRoot.WriteFile("windows/VEKACFG.ini",
                               std::string("[NAMETYPE]\nVEKANAME=") + c.nameType + "\n");
        }
        EXPECT_EQ(Link(c.host).IsPlatformTitle(), c.expected);
    }
}

// The connect requests, what the control is asked and what is left pending. A connect the
// control refuses at once goes on as a failed one: RECONNECTING, with its error.
TEST_F(HostConnectionTest, ConnectRequests) {
    enum Call { Connect, UnlessPending, Retry };
    struct Case {
        const char* name;
        Call call;
        core::eConnectionState before;
        bool bPending, bConnectOk, bLockOk;
        bool expected;
        std::vector<std::string> calls;
        bool bPendingAfter;
        core::eConnectionState after;
        const char* lastError;
    };
    const std::string kConnect = "ConnectToHost TREVO VEKA,S1,0";
    const Case cases[] = {
        {"connect",
         Connect,
         core::CONNECTION_DISCONNECTED,
         false,
         true,
         true,
         true,
         {"DisconnectFromHost", kConnect, "Lock"},
         true,
         core::CONNECTION_CONNECTING,
         ""},
        {"connect while connected: the control keeps its connection, no error",
         Connect,
         core::CONNECTION_CONNECTED,
         false,
         false,
         true,
         true,
         {kConnect},
         false,
         core::CONNECTION_CONNECTED,
         ""},
        {"connect while connected, taken by the control",
         Connect,
         core::CONNECTION_CONNECTED,
         false,
         true,
         true,
         true,
         {kConnect, "Lock"},
         true,
         core::CONNECTION_CONNECTED,
         ""},
        {"connect, refused",
         Connect,
         core::CONNECTION_DISCONNECTED,
         false,
         false,
         true,
         false,
         {"DisconnectFromHost", kConnect},
         false,
         core::CONNECTION_RECONNECTING,
         "(17) Already open"},
        {"connect with a failed lock",
         Connect,
         core::CONNECTION_DISCONNECTED,
         false,
         true,
         false,
         false,
         {"DisconnectFromHost", kConnect, "Lock", "DisconnectFromHost"},
         false,
         core::CONNECTION_RECONNECTING,
         "(17) Already open"},
        {"unless pending, while pending",
         UnlessPending,
         core::CONNECTION_CONNECTING,
         true,
         true,
         true,
         true,
         {},
         true,
         core::CONNECTION_CONNECTING,
         ""},
        {"unless pending",
         UnlessPending,
         core::CONNECTION_DISCONNECTED,
         false,
         true,
         true,
         true,
         {kConnect, "Lock"},
         true,
         core::CONNECTION_CONNECTING,
         ""},
        {"unless pending, refused",
         UnlessPending,
         core::CONNECTION_DISCONNECTED,
         false,
         false,
         true,
         false,
         {kConnect},
         false,
         core::CONNECTION_RECONNECTING,
         "(17) Already open"},
        {"unless pending with a failed lock",
         UnlessPending,
         core::CONNECTION_DISCONNECTED,
         false,
         true,
         false,
         false,
         {kConnect, "Lock", "DisconnectFromHost"},
         false,
         core::CONNECTION_RECONNECTING,
         "(17) Already open"},
        {"retry keeps reconnecting",
         Retry,
         core::CONNECTION_RECONNECTING,
         false,
         true,
         true,
         true,
         {kConnect, "Lock"},
         true,
         core::CONNECTION_RECONNECTING,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control.Reset();
        control.connectResult = c.bConnectOk;
        control.lockResult = c.bLockOk;
        control.code = 17;
        control.message = "Already open";
        auto link = Make();
        link->SetConnectionState(c.before);
        if (c.bPending) {
            ASSERT_TRUE(link->HostConnectUnlessPending("S1"));
        }
        control.Clear();
        const bool result = c.call == Connect         ? link->HostConnect("S1")
                            : c.call == UnlessPending ? link->HostConnectUnlessPending("S1")
                                                      : link->HostConnectRetry("S1");
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(control.Calls(), c.calls);
        EXPECT_EQ(link->IsConnectPending(), c.bPendingAfter);
        EXPECT_EQ(link->GetConnectionState(), c.after);
        EXPECT_EQ(link->GetLastError(), c.lastError);
    }
}

// The link holds the route as taken: control frames on for QUIL alone, the address (an IP
// address here) as the primary and current host.
void ExpectRoute(Link& link, const std::string& provider, const std::string& address,
                 std::uint32_t port, const std::string& lniata) {
    SCOPED_TRACE(provider);
    EXPECT_EQ(link.Settings().m_bControlFrames, provider == "QUIL");
    EXPECT_EQ(link.GetServiceProvider(), provider);
    EXPECT_EQ(link.GetHostAddress(), address);
    EXPECT_EQ(link.GetHostPort(), port);
    EXPECT_EQ(link.GetPrimaryHost(), address);
    EXPECT_EQ(link.GetCurrentHost(), address);
    EXPECT_EQ(link.GetLNIATA(), lniata);
}

// A route changed in the store is taken whole at the next connect, as the provider takes it
// then: control frames follow the new provider (the start status after a resource only on a
// QUIL route), the primary and current host and the terminal address follow the new route,
// and the change is logged once. The connect the control refuses while the link is connected
// keeps the route with the connection; an unchanged route keeps the host a change of host
// moved to.
TEST_F(HostConnectionTest, ARouteChangedInTheStoreIsTakenAtTheNextConnect) {
    support::FakeClockScope clock;
    const auto changes = [] {
        std::size_t n = 0;
        for (const auto& entry : ReadLogEntries())
            n += entry.text.find(core::CHostTrevo::RouteChangedEntry("Device 01")) !=
                 std::string::npos;
        return n;
    };
    const auto startStatusAfterResource = [&](Link& link) {
        link.OnConnect(1);
        control.Clear();
        link.OnResource(1);
        const std::string start = Hex(Ebcdic(link, "C?20\x15"));
        const auto sent = SentHex();
        return std::find(sent.begin(), sent.end(), start) != sent.end();
    };
    support::PutString(kRoute, "Service Provider", "QUIL2");
    support::PutString(kRoute, "Remote IP Address", "host1.site.net");
    support::PutDword(kRoute, "Remote Port", 30099);
    support::PutString(kRoute, "LNIATA", "1a2b01");
    control.connectResult = false;  // the driver refuses the QUIL2 route at once
    auto link = Make();
    EXPECT_FALSE(link->HostConnectUnlessPending("S1"));
    EXPECT_EQ(link->GetConnectionState(), core::CONNECTION_RECONNECTING);
    EXPECT_FALSE(link->Settings().m_bControlFrames);
    EXPECT_EQ(changes(), 0u);

    // QUIL2 to QUIL, the link refused: the retry takes the new route.
    support::PutString(kRoute, "Service Provider", "QUIL");
    support::PutString(kRoute, "Remote IP Address", "127.0.0.1");
    control.connectResult = true;
    ASSERT_TRUE(link->HostConnectRetry("S1"));
    ExpectRoute(*link, "QUIL", "127.0.0.1", 0, "");
    EXPECT_EQ(changes(), 1u);
    EXPECT_TRUE(startStatusAfterResource(*link));

    // A change of host, then a lost connection: the unchanged route keeps the host moved to.
    // (Its last good host is another than the primary, so the change does not wait first.)
    support::PutString(kRoute, "URL Queue", "H1/");
    {
        CriticalSection::Guard lock(link->m_csState);
        link->m_strLastGoodHost = "H0";
        link->m_judge.m_bControlSignalPending = true;
    }
    link->IssueChangeChange();
    ASSERT_EQ(link->GetCurrentHost(), "H1");
    link->OnDisconnect(0);
    ASSERT_TRUE(link->HostConnectRetry("S1"));
    EXPECT_EQ(link->GetCurrentHost(), "H1");
    EXPECT_EQ(changes(), 1u);

    // Changed while connected: the Reconnect command's connect, which the control refuses as
    // it keeps its connection, keeps the route too; the connect after the loss takes it.
    link->OnConnect(1);
    support::PutString(kRoute, "Service Provider", "QUIL2");
    support::PutString(kRoute, "Remote IP Address", "10.1.2.3");
    control.connectResult = false;
    EXPECT_TRUE(link->HostConnect("S1"));
    EXPECT_TRUE(link->Settings().m_bControlFrames);
    EXPECT_EQ(changes(), 1u);
    control.connectResult = true;
    link->OnDisconnect(0);
    ASSERT_TRUE(link->HostConnect("S1"));
    ExpectRoute(*link, "QUIL2", "10.1.2.3", 30099, "1A2B01");
    EXPECT_EQ(changes(), 2u);
    EXPECT_FALSE(startStatusAfterResource(*link));
}

// "Route changed" is logged once for each change a person makes, with the values the
// provider takes, and never for what the provider writes into the route itself at its
// connect (a host name in upper case, its own port where the route names none): such a route
// keeps the link's current and last good host.
TEST_F(HostConnectionTest, RouteChangedIsLoggedOnceForEachChangeAPersonMakes) {
    support::FakeClockScope clock;
    struct Value {
        const char* name;
        std::variant<const char*, std::uint32_t> value;
    };
    using Values = std::vector<Value>;
    const auto text = [](const char* t) { return std::variant<const char*, std::uint32_t>(t); };
    const auto number = [](std::uint32_t n) { return std::variant<const char*, std::uint32_t>(n); };
    struct Case {
        const char* what;
        Values route;            // before the first connect
        Values change;           // after it: the provider's own writes, or a person's change
        const char* logged;      // the line's values (none: no line)
        const char* failedRead;  // a value of another type, logged as such
    };
    const Case cases[] = {
        {"QUIL, the provider writes the host name back in upper case",
         {{"Service Provider", text("QUIL")},
          {"Remote IP Address", text("quil-host.trevo.local")},
          {"LNIATA", text("1A2B01")}},
         {{"Remote IP Address", text("QUIL-HOST.TREVO.LOCAL")}, {"Remote Port", number(30031)}},
         nullptr,
         nullptr},
        {"QUIL2 without a port, a printer: the provider writes its port in",
         {{"Service Provider", text("QUIL2")},
          {"Remote IP Address", text("localhost")},
          {"LNIATA", text("1A2B01")},
          {"Device", text("PRINTER")}},
         {{"Remote IP Address", text("LOCALHOST")}, {"Remote Port", number(30051)}},
         nullptr,
         nullptr},
        {"QUIL2 pooled, without a port",
         {{"Service Provider", text("QUIL2")},
          {"Remote IP Address", text("10.1.2.3")},
          {"LNIATA", text("000000")},
          {"DynamicTA Option", number(0)}},
         {{"Remote Port", number(30032)}},
         nullptr,
         nullptr},
        {"ZEL, the host name's case changed",
         {{"Service Provider", text("ZEL")},
          {"Server IP Address", text("zel.example")},
          {"Lniata", text("1A2B01")},
          {"ZEL Port", number(2001)}},
         {{"Server IP Address", text("ZEL.example")}},
         nullptr,
         nullptr},
        {"QUIL, the terminal address changed",
         {{"Service Provider", text("QUIL")},
          {"Remote IP Address", text("127.0.0.1")},
          {"LNIATA", text("1A2B01")},
          {"Remote Port", number(30099)}},
         {{"LNIATA", text("1A2B02")}},
         "ServiceProvider='QUIL', RemoteHostAddress=127.0.0.1, Port=30099, LNIATA=1A2B02 (was "
         "ServiceProvider='QUIL', RemoteHostAddress=127.0.0.1, Port=30099, LNIATA=1A2B01)",
         nullptr},
        {"QUIL, the port changed",
         {{"Service Provider", text("QUIL")},
          {"Remote IP Address", text("127.0.0.1")},
          {"LNIATA", text("1A2B01")},
          {"Remote Port", number(30099)}},
         {{"Remote Port", number(30100)}},
         "ServiceProvider='QUIL', RemoteHostAddress=127.0.0.1, Port=30100, LNIATA=1A2B01 (was",
         nullptr},
        {"QUIL2, the port made a text: the provider's own port",
         {{"Service Provider", text("QUIL2")},
          {"Remote IP Address", text("127.0.0.1")},
          {"LNIATA", text("1A2B01")},
          {"Remote Port", number(30099)}},
         {{"Remote Port", text("30051")}},
         "ServiceProvider='QUIL2', RemoteHostAddress=127.0.0.1, Port=30031, LNIATA=1A2B01 (was "
         "ServiceProvider='QUIL2', RemoteHostAddress=127.0.0.1, Port=30099, LNIATA=1A2B01)",
         "'Remote Port', Error: "},
        {"the provider made a number",
         {{"Service Provider", text("QUIL")}, {"Remote IP Address", text("127.0.0.1")}},
         {{"Service Provider", number(1)}},
         "ServiceProvider='', RemoteHostAddress=, Port=0, LNIATA= (was "
         "ServiceProvider='QUIL', RemoteHostAddress=127.0.0.1, Port=30031, LNIATA=)",
         "'Service Provider', Error: "},
    };
    int n = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string device = "Device " + std::to_string(++n);
        const std::string key = std::string(CHostTrevo::kRoutesKey) + "\\" + device;
        const auto lines = [&](const std::string& what, const std::string& also = "") {
            std::vector<std::string> found;
            for (const auto& entry : ReadLogEntries())
                if (entry.text.find(what) != std::string::npos &&
                    entry.text.find(also) != std::string::npos)
                    found.push_back(entry.text);
            return found;
        };
        const auto put = [&](const Values& values) {
            for (const Value& v : values) {
                if (const auto* t = std::get_if<const char*>(&v.value))
                    support::PutString(key, v.name, *t);
                else
                    support::PutDword(key, v.name, std::get<std::uint32_t>(v.value));
            }
        };
        put(c.route);
        auto link = Make("HOST", device);
        ASSERT_TRUE(link->HostConnectUnlessPending("S1"));
        link->OnConnect(1);
        {
            CriticalSection::Guard lock(link->m_csState);
            link->m_strCurrentHost = "H1";  // where a change of host moved it
            link->m_strLastGoodHost = "H1";
        }
        put(c.change);
        link->OnDisconnect(0);
        ASSERT_TRUE(link->HostConnectRetry("S1"));
        const auto changed = lines(core::CHostTrevo::RouteChangedEntry(device));
        if (!c.logged) {
            EXPECT_TRUE(changed.empty()) << changed.front();
            EXPECT_EQ(link->GetCurrentHost(), "H1");
            CriticalSection::Guard lock(link->m_csState);
            EXPECT_EQ(link->m_strLastGoodHost, "H1");
        } else {
            ASSERT_EQ(changed.size(), 1u);
            EXPECT_NE(changed[0].find(c.logged), std::string::npos) << changed[0];
        }
        // Read as the other type's bytes, the value would have been taken.
        if (c.failedRead) {
            EXPECT_EQ(lines(c.failedRead, "(13)").size(), 1u);
        }
    }
}

// The control's events move the connection and host states.
TEST_F(HostConnectionTest, EventsMoveTheConnection) {
    support::FakeClockScope clock;
    auto link = Make();
    ASSERT_TRUE(link->HostConnectUnlessPending("S1"));
    link->OnConnect(1);
    EXPECT_EQ(link->GetConnectionState(), core::CONNECTION_CONNECTED);
    EXPECT_FALSE(link->IsConnectPending());
    EXPECT_EQ(link->GetConnectionRetries(), 0);

    control.resource = "ab12cd";
    control.Clear();
    link->OnResource(1);
    EXPECT_EQ(link->GetLNIATA(), "AB12CD");
    EXPECT_EQ(control.Calls(), std::vector<std::string>{"TranslateMessages 0"});

    link->OnSystemAvailable(0);
    EXPECT_EQ(link->GetHostState(), core::HOST_OFFLINE);
    link->OnSystemAvailable(1);
    EXPECT_EQ(link->GetHostState(), core::HOST_AVAIL);

    link->OnDisconnect(1);  // asked for: no reconnect
    EXPECT_EQ(link->GetConnectionState(), core::CONNECTION_DISCONNECTED);

    control.code = 5;
    control.message = "Line dropped";
    const std::int64_t now = CurrentTime();
    link->OnDisconnect(0);  // lost: reconnect after a delay below 20 s
    EXPECT_EQ(link->GetConnectionState(), core::CONNECTION_RECONNECTING);
    EXPECT_EQ(link->GetLastError(), "(5) Line dropped");
    EXPECT_GE(link->GetReconnectAfter(), now);
    EXPECT_LT(link->GetReconnectAfter(), now + 20);

    ASSERT_TRUE(link->HostConnectRetry("S1"));
    link->OnConnect(0);
    EXPECT_EQ(link->GetConnectionState(), core::CONNECTION_RECONNECTING);
    EXPECT_FALSE(link->IsConnectPending());
    EXPECT_EQ(link->GetConnectionRetries(), 1);
}

// The reconnect delay is drawn below min((retries + 4) x 5, 90) seconds.
TEST_F(HostConnectionTest, ReconnectDelayBound) {
    support::FakeClockScope clock;
    const struct {
        int retries;
        int bound;
    } cases[] = {{0, 20}, {1, 25}, {13, 85}, {14, 90}, {40, 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.retries);
        auto link = Make();
        {
            CriticalSection::Guard lock(link->m_csState);
            link->m_nConnectionRetries = c.retries;
        }
        std::int64_t longest = 0;
        for (int i = 0; i < 400; ++i) {
            link->HostStartReconnect();
            const std::int64_t delay = link->GetReconnectAfter() - CurrentTime();
            ASSERT_GE(delay, 0);
            ASSERT_LT(delay, c.bound);
            longest = std::max(longest, delay);
        }
        EXPECT_GE(longest, c.bound - 5);
        EXPECT_EQ(link->GetConnectionState(), core::CONNECTION_RECONNECTING);
    }
}

// A message taken as an array of bytes keeps every byte; taken as a string it is what the
// control gives; either way the control is asked for untranslated messages first.
TEST_F(HostConnectionTest, ReceivingTakesEveryByte) {
    for (const char* prevent : {"0", "1"}) {
        SCOPED_TRACE(prevent);
        support::TempRoot caseRoot;
        caseRoot.WriteFile("windows/TREVO.INI",
                           std::string("[Client]\nPrevent Unicode Conversion=") + prevent + "\n");
        control.Reset();
        auto link = Make();
        control.Queue(std::string("\xC1\x00\xC2\x4E", 4));
        std::string text;
        ASSERT_TRUE(link->OnReceive(text));
        EXPECT_EQ(text, std::string("\xC1\x00\xC2\x4E", 4));
        EXPECT_EQ(control.Calls(), std::vector<std::string>{"TranslateMessages 0"});
        control.byteArrays = false;
        control.Queue("\xC1\xC2\x4E");
        ASSERT_TRUE(link->OnReceive(text));
        EXPECT_EQ(text, std::string(prevent) == "1" ? "" : "\xC1\xC2\x4E");
    }
}

// A message the control refuses is not sent: the link says so with the control's error.
TEST_F(HostConnectionTest, RefusedSendIsAFailure) {
    auto link = Make();
    link->SetConnectionState(core::CONNECTION_CONNECTED);
    EXPECT_TRUE(
        link->MsgSendToHost("C\x01"
                            "20\x15",
                            true));
    control.sendResult = false;
    control.code = 9;
    control.message = "Sending";
    EXPECT_FALSE(
        link->MsgSendToHost("C\x01"
                            "20\x15",
                            true));
    EXPECT_EQ(link->GetLastError(), "(9) Sending");
    link->SetConnectionState(core::CONNECTION_DISCONNECTED);
    EXPECT_FALSE(link->MsgSendToHost("x", true));
    EXPECT_EQ(link->GetLastError(), "Unable to send to host.");
}

// The route's host list: "A/" plus B gives "A/B/", an empty list is stored as ".", a name
// already in the list is not added again.
TEST_F(HostConnectionTest, HostListOfTheRoute) {
    support::PutString(kRoute, "Service Provider", "QUIL");
    auto link = Make();
    std::string list;
    link->AccessUrlQueue(list, true);
    EXPECT_EQ(support::GetText(kRoute, "URL Queue"), ".");
    list = "x";
    link->AccessUrlQueue(list, false);
    EXPECT_EQ(list, "");
    for (const char* host : {"A", "B", "A", "B", "AB"}) link->AppendToHostListInRegistry(host);
    EXPECT_EQ(support::GetText(kRoute, "URL Queue"), "A/B/AB/");
}

// Address control frames feed the host list.
TEST_F(HostConnectionTest, HostsFromControlFrames) {
    struct Case {
        std::string text;  // after the three frame bytes
        const char* list;
    };
    const Case cases[] = {
        {"HOSTA.DOMAIN.NET", "HOSTA/"},
        {"PRNT01234567890HOSTB.SITE.COM", "HOSTB/"},
        {"PRNT01234567890HOSTC", "HOSTC/"},
        {"PRNT01234567890.COM", "."},
        {"PRNT0123", "."},
        {"PRNT", "."},
        {".LEADING.NET", "."},
        {"", "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        support::TempRoot caseRoot;
        support::PutString(kRoute, "Service Provider", "QUIL");
        support::PutString(kRoute, "URL Queue", ".");
        auto link = Make();
        link->AddHostsFromControlFrame("\xFF\xFF\x04" + Ebcdic(*link, c.text));
        EXPECT_EQ(support::GetText(kRoute, "URL Queue"), c.list);
    }
    auto link = Make();
    link->AddHostsFromControlFrame("\xFF\xFF");
}

// A change-change moves to the next host of the list; a failed connect on a host other than
// the primary after more than three retries does it and puts the failed host at the end.
TEST_F(HostConnectionTest, ChangeChangeFallsBackThroughTheList) {
    support::PutString(kRoute, "Service Provider", "QUIL");
    support::PutString(kRoute, "Remote IP Address", "10.0.0.1");
    support::PutString(kRoute, "URL Queue", "H1/H2/");
    auto link = Make();
    ASSERT_EQ(link->GetPrimaryHost(), "10.0.0.1");
    ASSERT_TRUE(link->Settings().m_bControlFrames);

    link->IssueChangeChange();
    EXPECT_EQ(link->GetCurrentHost(), "H1");
    EXPECT_EQ(support::GetText(kRoute, "URL Queue"), "H2/");
    EXPECT_EQ(SentHex(), std::vector<std::string>{"7C 7C C8 F1"});
    link->IssueChangeChange();  // no control signal pending: nothing
    EXPECT_EQ(control.Sent().size(), 1u);

    control.Clear();
    {
        CriticalSection::Guard lock(link->m_csState);
        link->m_nConnectionRetries = 4;
    }
    link->OnConnect(0);
    EXPECT_EQ(link->GetCurrentHost(), "H2");
    EXPECT_EQ(link->GetConnectionRetries(), 0);
    EXPECT_EQ(support::GetText(kRoute, "URL Queue"), "H1/");
    EXPECT_EQ(SentHex(), std::vector<std::string>{"7C 7C C8 F2"});

    // The list holds H1 again; with the primary as the last good host the link first tells
    // the host it holds, then changes.
    control.Clear();
    {
        CriticalSection::Guard lock(link->m_csState);
        link->m_strLastGoodHost = "10.0.0.1";
        link->m_judge.m_bControlSignalPending = true;
    }
    {
        support::FakeClockScope clock;
        std::thread change([&] { link->IssueChangeChange(); });
        ASSERT_TRUE(clock.WaitForTimedWaiters(1));
        clock.Advance(1500);
        change.join();
    }
    EXPECT_EQ(SentHex(), (std::vector<std::string>{Hex(Ebcdic(*link, "C?25\x15")), "7C 7C C8 F1"}));
    // Nothing left and the primary is the last good host: no next host, the signal stays.
    control.Clear();
    {
        CriticalSection::Guard lock(link->m_csState);
        link->m_judge.m_bControlSignalPending = true;
    }
    link->IssueChangeChange();
    EXPECT_TRUE(control.Sent().empty());
    CriticalSection::Guard lock(link->m_csState);
    EXPECT_TRUE(link->m_judge.m_bControlSignalPending);
}

TEST(HostCtrlTest, ValidHostAddresses) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {{"10.1.2.3", true},          {"0.0.0.0", true}, {"255.255.255.255", false},
                 {"host.example.com", false}, {"", false},       {nullptr, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(core::CHostCtrl::IsValidHostAddress(c.text), c.valid)
            << (c.text ? c.text : "(null)");
    }
}

}  // namespace
