// The terminal front end through the driver object against the host simulator: registration
// with the desktop payload, host data before and after the client's first send, a PAID switch
// to a second host, host errors as client messages, the host's keep-alive request and the idle
// time-out on a fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "HostDriverFixture.h"
#include "hostdriver/HostCode.h"
#include "hostdriver/HostErrors.h"
#include "hostdriver/HostSession.h"
#include "hostdriver/IdleTimer.h"
#include "hostdriver/TerminalMFE.h"
#include "platform/DialMap.h"
#include "support/FakeClockScope.h"
#include "support/HostTerminates.h"

namespace quildrv {
namespace {

using support::FromHex;
using support::ToHex;

// Tests here build drivers through the base fixture and talk to its host simulator `host`.
class TerminalTest : public BuiltInFrontEndFixture {
protected:
    // emplace keeps any value the caller already gave, so NOLDAP and HOSTINFO are only defaults;
    // HOSTINFO points at the file in the test's root directory.
    Driver& NewTerminal(std::map<std::string, std::string> settings = {}) {
        settings.emplace("NOLDAP", "1");
        settings.emplace("HOSTINFO", (root / "HOSTINFO.TXT").string());
        return NewDriver(settings);
    }

    // Null when the driver's front end is not a CTerminalMFE.
    static CTerminalMFE* Terminal(Driver& d) {
        return dynamic_cast<CTerminalMFE*>(d.driver->FrontEnd());
    }

    // Connects, answers the registration as session `session` of the host, and sends the
    // client's first message.
    void ConnectAndSend(Driver& d, int session = 1) {
        ASSERT_EQ(d.driver->ConnectToHost(), COMM_WAITING);
        ASSERT_TRUE(d.harness.WaitForCallNamed("OnConnect", COMM_NO_ERROR));
        // The host's first data on the session is taken as the registration's answer, which the
        // driver logs; only after that does the client send.
        ASSERT_TRUE(host.SendData(session, FromHex("E1 4E")));
        ASSERT_TRUE(d.harness.WaitForLogLine("payload response received"));
        const auto message = FromHex("C1 C2 4E");
        ASSERT_EQ(d.driver->SendToHost(message.data(), 3), COMM_NO_ERROR);
        // Waits until the host has recorded this exact payload, so later steps run on a session
        // that has already carried client data.
        ASSERT_TRUE(host.WaitFor(
            [&](const std::vector<quilhost::HostEvent>& events) {
                for (const auto& e : events)
                    if (e.kind == quilhost::EventKind::Received && e.record.payload == message)
                        return true;
                return false;
            },
            5000));
    }
};

TEST_F(TerminalTest, RegistersWithTheDesktopPayloadAndDeliversOnlyAfterTheClientSent) {
    auto& d = NewTerminal();
    ASSERT_EQ(d.driver->ConnectToHost(), COMM_WAITING);
    ASSERT_TRUE(host.WaitForReceived(1, 5000));
    // The first record the host receives is the host code of "WS01,BRXAPI.OCX".
    EXPECT_EQ(Received()[0].payload, *ToHostCode("WS01,BRXAPI.OCX"));
    ASSERT_TRUE(d.harness.WaitForCallNamed("OnConnect", COMM_NO_ERROR));
    // ACTIVEHOST names the simulator's address.
    EXPECT_EQ(d.harness.SessionValue("ACTIVEHOST"), "127.0.0.1");

    // The first answer is the registration's; the next comes before the client sent anything.
    ASSERT_TRUE(host.SendData(1, FromHex("E1 4E")));
    ASSERT_TRUE(d.harness.WaitForLogLine("payload response received for LNIATA (1A2B01)"));
    ASSERT_TRUE(host.SendData(1, FromHex("E2 4E")));
    // Host data that arrives before the client's first send is logged and dropped, not queued.
    ASSERT_TRUE(d.harness.WaitForLogLine("returning! message not sent!"));

    const auto message = FromHex("C1 C2 4E");
    ASSERT_EQ(d.driver->SendToHost(message.data(), 3), COMM_NO_ERROR);
    ASSERT_TRUE(host.SendData(1, FromHex("C8 C5 D3 D3 D6 4E")));
    // Delivered messages start with the LNIATA as three bytes ("1A2B01" becomes 1A 2B 01),
    // followed by the host's bytes.
    EXPECT_EQ(NextMessage(d), "1A 2B 01 C8 C5 D3 D3 D6 4E");
    unsigned char* data = nullptr;
    unsigned int length = 0;
    // The data dropped earlier was never queued, so after one message nothing remains.
    EXPECT_EQ(d.driver->RecvFromHost(&data, &length), COMM_NO_RECV_DATA);
    EXPECT_EQ(std::string(d.driver->GetHostAddr()), "1A2B01");
}

TEST_F(TerminalTest, WithoutAnActiveSessionTheQueriesAnswerNothing) {
    // A terminal that was never given a driver, so it has no session.
    CTerminalMFE terminal;
    QUILOptionsState state{};
    EXPECT_FALSE(terminal.IsHostAvailable());
    EXPECT_FALSE(terminal.IsConnected());
    EXPECT_EQ(terminal.GetLNIATA(), nullptr);
    EXPECT_EQ(terminal.GetElementState(0, &state), nullptr);
    EXPECT_FALSE(terminal.SetElementState(0, nullptr));
    // Even without a session it reports the protocol and the default port 30031.
    EXPECT_STREQ(terminal.GetSessionData(), "PROTOCOL=QUIL");
    EXPECT_EQ(terminal.GetPort(), 30031);
    // No entry and a null session give state 0.
    EXPECT_EQ(terminal.GetHostSessionState("h", nullptr), 0);
}

TEST_F(TerminalTest, AnotherHostsStateIsReadFromItsOtherHostsEntry) {
    auto& d = NewTerminal();
    CTerminalMFE terminal;
    // Attaching the test driver lets the terminal read session values from that driver's harness.
    ASSERT_EQ(terminal.SetHostDrvInterface(d.driver.get()), 0);
    CHostSession session(&terminal);
    ASSERT_EQ(session.DefaultFlag(), 0);
    // Only STATE=1 gives 1, and a missing STATE gives 0. The name must match the whole entry name,
    // so HOST10 is not HOST1, and the match ignores case, so host1 counts. In the fourth row the
    // HOST1 entry with STATE=7 decides, not the HOST10 entry.
    const std::pair<const char*, int> cases[] = {
        {"HOST1/STATE=1/LID=0000ABCD/RID=1A2B01;", 1},
        {"HOST1/STATE=0/LID=0000ABCD/RID=1A2B01;", 0},
        {"HOST1/STATE=7/LID=0000ABCD/RID=1A2B01;", 0},
        {"HOST10/STATE=1/LID=00000001/RID=000001;HOST1/STATE=7/LID=0000ABCD/RID=1A2B01;", 0},
        {"HOST10/STATE=1/LID=00000001/RID=000001;", 0},
        {"HOST1;", 0},
        {"OTHER/STATE=0/LID=00000001/RID=000001;host1/STATE=1/LID=00000002/RID=000002;", 1},
    };
    for (const auto& [list, state] : cases) {
        d.harness.SetSessionValue("OTHERHOSTS", list);
        EXPECT_EQ(terminal.GetHostSessionState("HOST1", &session), state) << list;
    }
}

TEST_F(TerminalTest, APaidMessageOpensASessionToTheHostItNames) {
    quilhost::QuilHost second;
    // Port 0 lets the simulator take a free port, which Port() reads back.
    ASSERT_TRUE(second.Start("127.0.0.2", 0));
    const std::string map =
        platform::DialMap() + "127.0.0.2:30031=127.0.0.2:" + std::to_string(second.Port()) + ";";
    platform::SetDialMap(map);
    root.WriteFile("HOSTINFO.TXT", "XY;127.0.0.2;C2;\r\nX;\r\n");

    auto& d = NewTerminal();
    ConnectAndSend(d);
    const auto paid = FromHex("7C 7C E7 E8 4E");
    // The PAID message reaches the second host byte for byte; the driver then holds two sessions,
    // with the second one active.
    ASSERT_EQ(d.driver->SendToHost(paid.data(), static_cast<unsigned>(paid.size())), COMM_NO_ERROR);
    ASSERT_TRUE(second.WaitForReceived(1, 5000));
    std::vector<quilhost::HostRecord> got;
    for (const auto& e : second.Events())
        if (e.kind == quilhost::EventKind::Received) got.push_back(e.record);
    EXPECT_EQ(ToHex(got[0].payload), "7C 7C E7 E8 4E");
    EXPECT_EQ(d.harness.SessionValue("ACTIVEHOST"), "127.0.0.2");
    EXPECT_EQ(Terminal(d)->SessionCount(), 2u);

    // The second host's answers reach the client; its state is kept in OTHERHOSTS.
    ASSERT_TRUE(second.WaitForSession(1, 5000));
    ASSERT_TRUE(second.SendData(1, FromHex("E3 4E")));
    EXPECT_EQ(NextMessage(d), "1A 2B 01 E3 4E");
    const auto others = d.harness.SessionValue("OTHERHOSTS");
    ASSERT_TRUE(others.has_value());
    // rfind at position 0 is a starts-with check: OTHERHOSTS must begin with the second host's
    // entry in state 1.
    EXPECT_EQ(others->rfind("127.0.0.2/STATE=1/LID=", 0), 0u) << *others;
    EXPECT_EQ(Terminal(d)->GetHostState("127.0.0.2"), 1);
    // The drivers are destroyed while the second simulator still runs; it stops only afterwards.
    drivers.clear();
    second.Stop();
}

TEST_F(TerminalTest, HostErrorsReachTheClientAsErrorOrReplacementMessages) {
    // One driver per port, its rows in order; an error that resets the connection comes last.
    struct Case {
        int port;
        const char* text;
        std::vector<std::uint8_t> expected;  // after the address bytes
        int option5;                         // -1: left as it is
        const char* state;                   // STATE stored for the session afterwards
        bool idsCleared;                     // RID and LID stored empty
    };
    // The host code of a text; the dereference assumes the text can be encoded.
    const auto code = [](const char* text) { return *ToHostCode(text); };
    const auto replaced = [&](const char* text, std::span<const std::uint8_t> with) {
        return ReplacementMessage(with, code(text));
    };
    const auto staging = code("S07- STAGING");
    // Keeps bytes 0 and 1 of the encoded "S07- STAGING" and everything from byte 5 on, dropping
    // bytes 2 to 4; that is what the client gets for this text.
    std::vector<std::uint8_t> stagingCut(staging.begin(), staging.begin() + 2);
    stagingCut.insert(stagingCut.end(), staging.begin() + 5, staging.end());
    // On 30031 an unknown text passes through, S06 RA8S and C06 share one replacement, C01 and C02
    // each have their own, and S07 texts arrive as error messages. Option 5 at 1 makes the unknown
    // text a replacement; at 0, S02 arrives as an error message. On the pooled ports S02 becomes
    // the sign-in replacement, and on 30030 it also clears RID and LID.
    const std::vector<Case> cases = {
        {30031, "JKLMN", FromHex("D1 D2 5B D3 D4 5B D5"), -1, "1", false},
        {30031, "S06 RA8S", replaced("S06 RA8S", kRa8sText), -1, "1", false},
        {30031, "C06 X", replaced("C06 X", kRa8sText), -1, "1", false},
        {30031, "C01 X", replaced("C01 X", kCentralSiteOutageText), -1, "1", false},
        {30031, "C02 X", replaced("C02 X", kSystemUnavailableText), -1, "1", false},
        {30031, "S07 X", ErrorMessage(code("S07 X")), -1, "1", false},
        {30031, "S07- STAGING", ErrorMessage(stagingCut), -1, "1", false},
        {30031, "JKLMN", replaced("JKLMN", kHostSessionErrorText), 1, "1", false},
        {30031, "S02- UNABLE", ErrorMessage(code("S02- UNABLE")), 0, "0", false},
        {30032, "S02- UNABLE", replaced("S02- UNABLE", kSignInText), -1, "0", false},
        {30030, "S02- UNABLE", replaced("S02- UNABLE", kSignInText), -1, "0", true},
    };
    // Every row with each of the session-error types: they give the same results.
    std::vector<std::pair<std::uint8_t, Case>> rows;
    // 3 types × 11 cases gives 33 rows, types outermost, so each type starts again at port 30031.
    for (const std::uint8_t type : {4, 5, 255})
        for (const Case& c : cases) rows.emplace_back(type, c);
    Driver* d = nullptr;
    int port = 0;
    int session = 0;
    int sent = 0;
    std::string address;
    for (const auto& [type, c] : rows) {
        SCOPED_TRACE("type " + std::to_string(type));
        // A port change starts a new driver and host session. The sequence 30031, 30032, 30030
        // repeats for each type, so sessions run from 1 to 9 and addresses from 1A2B01 to 1A2B09.
        if (c.port != port) {
            port = c.port;
            ++session;
            address = "1A2B0" + std::to_string(session);
            // The pooled ports begin with the pool the route names.
            std::map<std::string, std::string> settings = {{"PORT", std::to_string(port)},
                                                           {"LNIATA", address}};
            // insert with a list keeps keys already present; each pooled route gets the pool
            // settings it needs.
            if (port == 30032) settings.insert({{"POOLTYPE", "AGENCY"}, {"BASEPCC", "B2C"}});
            if (port == 30030) settings.insert({{"POOLTYPE", "HOST9"}, {"POOLNAME", "POOL9"}});
            d = &NewTerminal(settings);
            ConnectAndSend(*d, session);
            // From here on `address` is the spaced hex prefix each delivered message must start
            // with, such as "1A 2B 03 " for session 3.
            address = "1A 2B 0" + std::to_string(session) + " ";
        }
        if (c.option5 >= 0) {
            // The option also gives the sessions a new routing id: the client's next message
            // carries it to the host.
            ASSERT_TRUE(d->driver->SetDriverOption(5, c.option5));
            const auto message = FromHex("C1 4E");
            ASSERT_EQ(d->driver->SendToHost(message.data(), 2), COMM_NO_ERROR);
            ASSERT_TRUE(host.WaitFor(
                [&, want = ++sent](const std::vector<quilhost::HostEvent>& events) {
                    int n = 0;
                    for (const auto& e : events)
                        if (e.kind == quilhost::EventKind::Received && e.record.payload == message)
                            ++n;
                    return n >= want;
                },
                5000));
        }
        // Sends the row's text as a session error of this type on the driver's session.
        ASSERT_TRUE(host.SendSessionError(session, "", c.text, type, 1)) << c.text;
        EXPECT_EQ(NextMessage(*d), address + ToHex(c.expected)) << c.port << " " << c.text;
        // STATE, RID and LID are read from the driver's stored session values after the error.
        EXPECT_EQ(d->harness.SessionValue("STATE"), c.state) << c.port << " " << c.text;
        EXPECT_EQ(!d->harness.SessionValue("RID").has_value(), c.idsCleared) << c.port;
        EXPECT_EQ(!d->harness.SessionValue("LID").has_value(), c.idsCleared) << c.port;
    }
}

// A begin the host refuses, with any of the session-error types, opens nothing: the state is
// stored as "0", no address or lock id is kept, and the connect result is the refusal's.
TEST_F(TerminalTest, ABeginRefusedWithAnySessionErrorTypeOpensNothing) {
    int session = 0;
    for (const std::uint8_t type : {4, 5, 255}) {
        SCOPED_TRACE("type " + std::to_string(type));
        auto& d = NewTerminal(
            {{"DEFAULTCONXVERIFY", "TRUE"}, {"LNIATA", "1A2B0" + std::to_string(++session)}});
        // The simulator refuses the next begin with this text and type.
        host.RefuseNextBegin("7QS02", "", type);
        ASSERT_EQ(d.driver->ConnectToHost(), COMM_WAITING);
        // The refusal reaches the client asynchronously, so the test waits for OnConnect.
        ASSERT_TRUE(d.harness.WaitForCall([](const std::vector<support::DriverCall>& calls) {
            return std::any_of(calls.begin(), calls.end(),
                               [](const auto& c) { return c.name == "OnConnect"; });
        }));
        std::vector<int> connects;
        for (const auto& call : d.harness.Calls())
            if (call.name == "OnConnect") connects.push_back(call.code);
        // Exactly one OnConnect, carrying the refusal's code 1035.
        EXPECT_EQ(connects, std::vector<int>{1035});
        EXPECT_EQ(d.harness.SessionValue("STATE"), std::optional<std::string>("0"));
        EXPECT_FALSE(d.harness.SessionValue("RID").has_value());
        EXPECT_FALSE(d.harness.SessionValue("LID").has_value());
    }
}

// What the session hears of the first connect: on the default port 30031 without
// DEFAULTCONXVERIFY the connection is taken as made, anywhere else it is verified.
TEST_F(TerminalTest, DefaultConnectionVerification) {
    struct Row {
        bool verify;
        int port;
        bool listening;
        std::vector<std::string> heard;  // OnHostAvailable and OnConnect, with their values
    };
    const std::vector<std::string> up = {"OnHostAvailable 1", "OnConnect 0"};
    const std::vector<std::string> unreachable = {"OnHostAvailable 0", "OnConnect 1045"};
    // With a host listening, every row reports the host up. With nothing listening, only the
    // unverified connect on 30031 still reports success; every other row hears OnHostAvailable 0
    // and OnConnect 1045.
    const Row rows[] = {
        {true, 30031, true, up},           {true, 30030, true, up},
        {false, 30031, true, up},          {false, 30030, true, up},
        {true, 30031, false, unreachable}, {true, 30030, false, unreachable},
        {false, 30031, false, up},         {false, 30030, false, unreachable},
    };
    // A port with nothing listening, used by the rows where no host answers.
    const std::uint16_t closed = ClosedPort();
    int session = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.verify ? "TRUE" : "absent") + " port " +
                     std::to_string(row.port) +
                     (row.listening ? " listening" : " nothing listening"));
        // Host connections are kept for the driver's life: each row starts it afresh.
        drivers.clear();
        DriverShutdown();
        // Maps the ports the driver dials either to the simulator or to the closed port.
        MapPortsTo(row.listening ? host.Port() : closed);
        ASSERT_EQ(DriverStartup(), 1);
        std::map<std::string, std::string> settings = {
            {"PORT", std::to_string(row.port)}, {"LNIATA", "1A2B0" + std::to_string(++session)}};
        if (row.verify) settings.emplace("DEFAULTCONXVERIFY", "TRUE");
        // A connect on 30030 needs pool settings, as in the host-errors test.
        if (row.port == 30030) settings.insert({{"POOLTYPE", "HOST9"}, {"POOLNAME", "POOL9"}});
        auto& d = NewTerminal(settings);
        ASSERT_EQ(d.driver->ConnectToHost(), COMM_WAITING);
        ASSERT_TRUE(d.harness.WaitForCall([](const std::vector<support::DriverCall>& calls) {
            return std::any_of(calls.begin(), calls.end(),
                               [](const auto& c) { return c.name == "OnConnect"; });
        }));
        // Only these two callbacks are compared, in the order they were made.
        std::vector<std::string> heard;
        for (const auto& call : d.harness.Calls())
            if (call.name == "OnHostAvailable" || call.name == "OnConnect")
                heard.push_back(call.name + " " + std::to_string(call.code));
        EXPECT_EQ(heard, row.heard);
    }
}

TEST_F(TerminalTest, TheHostsKeepAliveRequestAndAPrintUrlTurnKeepAliveOn) {
    auto& d = NewTerminal();
    ConnectAndSend(d);
    // After ConnectAndSend the session starts with an idle timer.
    ASSERT_TRUE(Terminal(d)->HasIdleTimer());
    ASSERT_TRUE(host.SendData(1, FromHex("F9 6C 4E")));
    // The keep-alive request reaches the client unchanged. It replaces the idle timer with
    // keep-alive, and the active session gets a keep-alive timer.
    EXPECT_EQ(NextMessage(d), "1A 2B 01 F9 6C 4E");
    EXPECT_FALSE(Terminal(d)->HasIdleTimer());
    EXPECT_TRUE(Terminal(d)->GetKeepAlive());
    EXPECT_NE(Terminal(d)->ActiveSession()->KeepAliveTimer(), nullptr);

    // A second terminal with its own LNIATA, on host session 2.
    auto& url = NewTerminal({{"LNIATA", "1A2B02"}});
    ConnectAndSend(url, 2);
    ASSERT_TRUE(host.WaitForSession(2, 5000));
    const std::string address = "127.0.0.9/PRT";
    ASSERT_TRUE(
        host.SendPrintAddress(2, std::vector<std::uint8_t>(address.begin(), address.end())));
    // A print address reaches the client as the same bytes as the keep-alive request, and it also
    // ends the idle timer.
    EXPECT_EQ(NextMessage(url), "1A 2B 02 F9 6C 4E");
    EXPECT_FALSE(Terminal(url)->HasIdleTimer());
}

TEST_F(TerminalTest, IdleSessionsAreEndedAfterTheirTimeOut) {
    support::FakeClockScope clock;
    // With the idle thread stopped, idle passes run only through RunIdlePass, so each pass happens
    // at a chosen fake-clock time.
    StopIdleThread();
    auto& d = NewTerminal({{"IDLETIMEOUT", "3"}});
    ConnectAndSend(d);
    // Two records: the registration and the client's message from ConnectAndSend.
    ASSERT_TRUE(host.WaitForReceived(2, 5000));
    // Counts the records of kind 2 the host has received.
    const auto terminates = [&] {
        int n = 0;
        for (const auto& r : Received())
            if (r.kind == 2) ++n;
        return n;
    };
    // With IDLETIMEOUT 3, a pass 179999 clock units in ends nothing. One more unit, 180000 in all,
    // ends the session, so the limit falls exactly at 180000.
    clock.Advance(179999);
    RunIdlePass();
    EXPECT_EQ(terminates(), 0);
    EXPECT_TRUE(Terminal(d)->HasIdleTimer());
    clock.Advance(1);
    RunIdlePass();
    // The host gets the terminate asynchronously, so the test waits for it before checking that
    // the idle timer is gone.
    ASSERT_TRUE(support::HostGotTerminate(host, 5000));
    EXPECT_FALSE(Terminal(d)->HasIdleTimer());
}

}  // namespace
}  // namespace quildrv
