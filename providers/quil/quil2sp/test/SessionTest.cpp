// The QUIL2SP session on its own: what it reads from a library response, and the
// configuration it hands to the library before a connect.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Profile.h"
#include "quil2sp/Session.h"
#include "quilprov/Errors.h"
#include "support/EndpointMap.h"
#include "support/Hex.h"
#include "support/Loopback.h"
#include "support/TempRoot.h"

namespace {

using namespace quil2sp;
using support::FromHex;
using support::ToHex;

class QuietOwner final : public ISessionOwner {
public:
    std::vector<int> receives;
    std::vector<std::string> events;  // connects and resources
    void OnConnect(int e) override { events.push_back("connect " + std::to_string(e)); }
    void OnReceive(int e, CProviderSession*) override { receives.push_back(e); }
    void OnSend(int) override {}
    void OnDisconnect(int, CProviderSession*) override {}
    void OnHostClosed(int, CProviderSession*) override {}
    void OnResource(const std::string& r, int n) override {
        events.push_back("resource " + r + " " + std::to_string(n));
    }
    bool SegmentOverride() const override { return true; }
};

// The response's first three bytes are not host text; the rest is collected as the QUILSP
// session collects a segment (translated unless asked not to, or for a printer's 0xF1).
TEST(Quil2Session, ReadsTheHostTextOfALibraryResponse) {
    struct Case {
        const char* device;
        bool translate;
        std::string response;
        int rc;
        std::string message;
    };
    const Case cases[] = {
        {"TERMINAL", true, "00 00 00 C8 C5 D3 D3 D6 4E", 0, "48 45 4C 4C 4F 15"},
        {"TERMINAL", true, "01 02 03", 1011, ""},
        {"TERMINAL", true, "", 1011, ""},
        {"TERMINAL", false, "00 00 00 C1 C2 00 C3", 0, "C1 C2 00 C3"},
        {"TERMINAL", false, "00 00 00 00 0D C2", 0, "1F 1E C2"},
        {"PRINTER", false, "00 00 00 F1 C1 4E", 0, "31 41 15"},
        {"PRINTER", false, "00 00 00 C1 C2 4E", 0, "C1 C2 4E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device + (" " + c.response));
        QuietOwner owner;
        CSession session(&owner, CPoolKey("1A2B01", "127.0.0.1"), true);
        ASSERT_EQ(session.SetServiceProviderOption(3, c.device), 0);
        ASSERT_EQ(session.SetOption(2, c.translate ? "TRUE" : "FALSE"), 0);
        std::vector<std::uint8_t> message;
        EXPECT_EQ(session.TakeResponse(FromHex(c.response), message), c.rc);
        EXPECT_EQ(ToHex(message), c.message);
        if (c.rc != 0) {
            EXPECT_EQ(session.LastError(), c.rc);
        }
    }
}

// A short response leaves its 1011 as the last error, but the next message is still
// announced to the provider as one waiting to be taken.
TEST(Quil2Session, AShortResponseDoesNotHoldUpTheNextMessage) {
    QuietOwner owner;
    CSession session(&owner, CPoolKey("1A2B01", "127.0.0.1"), true);
    std::vector<std::uint8_t> message;
    ASSERT_EQ(session.TakeResponse(FromHex("01 02 03"), message), 1011);
    session.OnReceive(0);
    EXPECT_EQ(owner.receives, std::vector<int>{0});
}

// A connect report that comes when the session is not connecting settles the state all the
// same: success makes the session idle, an error leaves it not connected (also when it was
// idle). Only an idle session without an error lets its RID through to the provider.
TEST(Quil2Session, ALateConnectReportSettlesTheState) {
    struct Case {
        std::vector<int> reports;
        int state;
        int lastError;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {{0}, kStateIdle, 0, {"connect 0", "resource 1A2B01 1"}},
        {{1007}, kStateNotConnected, 1007, {"connect 1007"}},
        {{0, 1012}, kStateNotConnected, 1012, {"connect 0", "connect 1012"}},
        {{1012, 0}, kStateIdle, 0, {"connect 1012", "connect 0", "resource 1A2B01 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.reports));
        QuietOwner owner;
        CSession session(&owner, CPoolKey("1A2B01", "127.0.0.1"), true);
        session.SetTerminalAddress("1A2B01", kPoolingFixed);
        for (int result : c.reports) session.OnConnect(result);
        session.OnResource();
        EXPECT_EQ(session.State(), c.state);
        EXPECT_EQ(session.LastError(), c.lastError);
        EXPECT_EQ(owner.events, c.events);
    }
}

// Connect and SendMsg answer from the session's state before anything reaches the library:
// a send without a connection is refused with 1006, kept as the last error, and a connect of
// an idle session succeeds at once and leaves it idle.
TEST(Quil2Session, ConnectAndSendAnswerFromTheState) {
    QuietOwner owner;
    CSession session(&owner, CPoolKey("1A2B01", "127.0.0.1"), true);
    const std::uint8_t entry[] = {0x41, 0x42};
    EXPECT_EQ(session.SendMsg(entry), 1006);
    EXPECT_EQ(session.LastError(), 1006);
    EXPECT_EQ(session.State(), kStateNotConnected);
    session.OnConnect(0);
    ASSERT_EQ(session.State(), kStateIdle);
    EXPECT_EQ(session.Connect("END1"), 0);
    EXPECT_EQ(session.State(), kStateIdle);
    EXPECT_EQ(session.LastError(), 0);
}

// Taking the route's values out leaves only what the session itself sets before a connect.
TEST(Quil2Session, RemovedConfigurationKeepsOnlyTheSessionsOwnValues) {
    support::TempRoot root;
    QuietOwner owner;
    CSession session(&owner, CPoolKey("1A2B01", "127.0.0.1"), true);
    session.SetTerminalAddress("1A2B01", kPoolingFixed);
    session.SetPort(1);
    for (const char* key : {"DEBUG", "LOGFILE", "KEEPALIVE"}) session.SetConfigValue(key, "1");
    ASSERT_EQ(session.ConfigValue("LOGFILE"), "1");
    session.RemoveConfigValues();
    for (const char* key : {"DEBUG", "LOGFILE", "KEEPALIVE"})
        EXPECT_EQ(session.ConfigValue(key), "") << key;
    EXPECT_EQ(session.ConfigValue("DEFAULTHOST"), "127.0.0.1");
    EXPECT_EQ(session.ConfigValue("PORT"), "1");
    EXPECT_EQ(session.ConfigValue("LNIATA"), "1A2B01");
}

// Before each connect the session fills the library's configuration from its route: a
// pooled address brings its pool name and type, a fixed one neither.
TEST(Quil2Session, FillsTheLibrarysConfigurationBeforeAConnect) {
    support::TempRoot root;
    struct Case {
        const char* lniata;
        int pooling;
        const char* device;
        const char* poolType;
        const char* basePcc;
    };
    for (const Case& c : {Case{"1A2B01", kPoolingFixed, "TERMINAL", "", ""},
                          Case{"000000", kPoolingHost, "TERMINAL", "HOST9", ""},
                          Case{"000000", kPoolingCode, "TERMINAL", "AGENCY", "PROF01"},
                          Case{"1A2B01", kPoolingFixed, "PRINTER", "", ""}}) {
        SCOPED_TRACE(std::string(c.lniata) + " " + c.device);
        QuietOwner owner;
        CSession session(&owner, CPoolKey(c.lniata, "127.0.0.1"), true);
        session.SetTerminalAddress(c.lniata, c.pooling);
        session.SetPort(1);
        session.SetPoolName("PROF01");
        ASSERT_EQ(session.SetServiceProviderOption(3, c.device), 0);
        (void)session.Connect("END1");
        EXPECT_EQ(session.ConfigValue("DEFAULTHOST"), "127.0.0.1");
        EXPECT_EQ(session.ConfigValue("PORT"), "1");
        EXPECT_EQ(session.ConfigValue("LNIATA"), c.lniata);
        EXPECT_EQ(session.ConfigValue("DEVTYPE"), c.device);
        EXPECT_EQ(session.ConfigValue("SEGMENTOVERRIDE"), "1");
        EXPECT_EQ(session.ConfigValue("POOLTYPE"), c.poolType);
        EXPECT_EQ(session.ConfigValue("POOLNAME"),
                  c.lniata == std::string("000000") ? "PROF01" : "");
        EXPECT_EQ(session.ConfigValue("BASEPCC"), c.basePcc);
    }
}

// A session of the terminal address 1A2B01 to `host` (its route's host) at `port`.
std::unique_ptr<CSession> FixedSession(QuietOwner& owner, const char* host, std::uint16_t port) {
    auto session = std::make_unique<CSession>(&owner, CPoolKey("1A2B01", host), true);
    session->SetTerminalAddress("1A2B01", kPoolingFixed);
    session->SetPort(port);
    return session;
}

// A value of the section 1A2B01 of the default session file ("" when missing).
std::string SectionValue(const support::TempRoot& root, const char* key) {
    char value[64] = {};
    (void)platform::GetPrivateProfileString("1A2B01", key, "", value, sizeof value,
                                            (root / "windows/session.txt").c_str());
    return value;
}

// Sessions of one terminal address share its section of the session file. A session's
// connection uses it from its connect to its end: meanwhile a connect of another session to
// another host leaves it alone. Once the connection has ended, whichever way (its connect
// refused at once or reported failed, the session disconnected, or gone), the next such
// connect clears it. (The sessions have no worker, so a connect the library takes stays
// connecting until the test ends it; a connect to port 0 is refused at once.)
TEST(Quil2Session, ItsConnectionUsesTheSectionFromTheConnectToTheEnd) {
    support::TempRoot root;
    // The driver's terminal port leads to a host that never answers the connect.
    const platform::SocketAddress at = support::LoopbackListener().Address();
    const support::DeafListener host(at);
    const support::EndpointMap map(at.port);
    const std::string kept = "[1A2B01]\nHOSTBASE=127.0.0.1\nACTIVEHOST=127.0.0.1\nLID=0A0B\n";
    using End = void (*)(std::unique_ptr<CSession>&);
    struct Case {
        const char* name;
        End end;  // none: the connect is refused at once
    };
    const Case cases[] = {
        {"connect failed", [](std::unique_ptr<CSession>& s) { s->OnConnect(kErrRefused); }},
        {"disconnected", [](std::unique_ptr<CSession>& s) { (void)s->Disconnect(); }},
        {"gone", [](std::unique_ptr<CSession>& s) { s.reset(); }},
        {"refused at once", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuietOwner owner;
        root.WriteFile("windows/session.txt", kept);
        auto first = FixedSession(owner, "127.0.0.1", c.end != nullptr ? 30031 : 0);
        (void)first->Connect("END1");
        if (c.end != nullptr) {
            ASSERT_EQ(first->State(), kStateConnecting) << first->ProtocolErrorText();
            (void)FixedSession(owner, "127.0.0.2", 0)->Connect("END1");
            EXPECT_EQ(SectionValue(root, "HOSTBASE"), "127.0.0.1");
            EXPECT_EQ(SectionValue(root, "LID"), "0A0B");
            c.end(first);
            root.WriteFile("windows/session.txt", kept);
        }
        ASSERT_EQ(first == nullptr ? kStateNotConnected : first->State(), kStateNotConnected);
        (void)FixedSession(owner, "127.0.0.2", 0)->Connect("END1");
        EXPECT_EQ(SectionValue(root, "HOSTBASE"), "127.0.0.2");
        EXPECT_EQ(SectionValue(root, "LID"), "");
    }
}

}  // namespace
