#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ControlFixture.h"
#include "hostcontrol/ControlIds.h"
#include "platform/ProgramEnd.h"
#include "support/FakeClockScope.h"
#include "support/ProgramEndScope.h"

namespace hostcontrol_test {
namespace {

namespace id = hostcontrol::terminal;
namespace ev = hostcontrol::terminal_event;
using hostcontrol::CTerminalCtrl;
using platform::Variant;

class TerminalTest : public ControlTest<CTerminalCtrl> {
protected:
    // Connected to HOST A (the home end system).
    void ConnectHome() {
        support::Loopback()->SetConnectResult(0);
        ASSERT_TRUE(CallBool(id::ConnectToHost, Text(kApp), Text(""), Variant::Bool(false)));
        hostA = Host();
        hostA->CompleteConnect(0);
        hostA->AssignResource("0A1B2C");
        ASSERT_EQ(CallShort(id::Status), 2);
    }
    // Changed to HOST B by a change-of-system message, B's connect completing.
    void ChangeToB() {
        ASSERT_TRUE(CallBool(id::SendString, Text(std::string("\x01\x01HOST B"))));
        EXPECT_EQ(CallShort(id::LastError), 25);
        hostB = Host();
        ASSERT_NE(hostB, hostA);
        EXPECT_EQ(hostB->Route(), "Route B");
        hostB->CompleteConnect(0);
        hostB->AssignResource("0D0E0F");
    }

    support::LoopbackConnection* hostA = nullptr;
    support::LoopbackConnection* hostB = nullptr;
};

const std::string kOk = "\x1F\x1EOK.";

// A change-of-system message changes the end system and sends nothing (a printer sends
// the same bytes as they are, DeviceTest); the outcome comes as a message when the new connect
// completes, and only that connect; a change back to a connected end system reports at once; the
// session's translation and accumulation are on.
TEST_F(TerminalTest, ChangeOfSystem) {
    ConnectHome();
    TakeEvents();
    ChangeToB();
    EXPECT_TRUE(hostA->Sent().empty());
    EXPECT_TRUE(hostB->Sent().empty());
    EXPECT_EQ(TakeEvents(), (std::vector<platform::DISPID>{ev::OnReceive, ev::OnResource}));
    EXPECT_EQ(CallText(id::ReceiveString), kOk + "HOST B");
    EXPECT_EQ(CallText(id::Resource), "0D0E0F");
    // The change is over: a later connect of the new connection is an ordinary one.
    hostB->CompleteConnect(0);
    hostB->AssignResource("0D0E0F");
    EXPECT_EQ(TakeEvents(), (std::vector<platform::DISPID>{ev::OnConnect, ev::OnResource}));
    EXPECT_EQ(CallText(id::ReceiveString), "");
    ASSERT_TRUE(CallBool(id::SendString, Text("TO B")));
    EXPECT_EQ(hostB->Sent(), std::vector<std::string>{"TO B"});
    const auto options = hostB->Options();
    ASSERT_GE(options.size(), 3u);
    EXPECT_EQ(options[options.size() - 2].text, "TRUE");
    EXPECT_EQ(options.back().text, "TRUE");

    ASSERT_TRUE(CallBool(id::ChangeSystem, Text("HOST A")));
    EXPECT_EQ(TakeEvents(), std::vector<platform::DISPID>{ev::OnReceive});
    EXPECT_EQ(CallText(id::ReceiveString), kOk + "HOST A");
    EXPECT_EQ(CallText(id::Resource), "0A1B2C");
    ASSERT_TRUE(CallBool(id::SendString, Text("TO A")));
    EXPECT_EQ(hostA->Sent(), std::vector<std::string>{"TO A"});

    // An end system of no session is refused; one whose connect fails says so.
    EXPECT_FALSE(CallBool(id::ChangeSystem, Text("HOST Z")));
    EXPECT_EQ(CallShort(id::LastError), 6);
    support::WriteLoopbackSession(kApp, kSession, "HOST C", "Route C");
    support::WriteLoopbackSession(kApp, kSession, "HOST A", "Route A");
    ASSERT_TRUE(CallBool(id::ChangeSystem, Text("HOST C")));
    Host()->CompleteConnect(1013);
    EXPECT_EQ(CallText(id::ReceiveString),
              "\x1F\x1E"
              "FAILED TO CONNECT TO HOST C");
    EXPECT_EQ(CallShort(id::Status), 2);
}

// A VUVE message has its own queue and event; loop-back messages and the head's first two
// bytes.
TEST_F(TerminalTest, VuveAndLoopBackMessages) {
    EXPECT_FALSE(CallBool(id::LoopBackMessage, Text("L")));
    EXPECT_EQ(CallShort(id::LastError), 22);
    ConnectHome();
    TakeEvents();
    hostA->Deliver("VU", 1028);
    EXPECT_EQ(TakeEvents(), std::vector<platform::DISPID>{ev::OnVUVEReceive});
    EXPECT_EQ(CallText(id::ReceiveString), "");
    EXPECT_EQ(CallShort(id::LastError), 17);
    EXPECT_EQ(CallText(id::ReceiveVUVEString), "VU");

    ASSERT_TRUE(CallBool(id::LoopBackMessage, Text("\x1F\x1Eloop")));
    EXPECT_EQ(TakeEvents(), std::vector<platform::DISPID>{ev::OnReceive});
    char c1 = 0;
    char c2 = 0;
    EXPECT_EQ(control->Device().GetC1C2Type(&c1, &c2), 1);
    EXPECT_EQ(c1, '\x1F');
    EXPECT_EQ(c2, '\x1E');
    EXPECT_EQ(CallShort(id::LastError), 25);
    EXPECT_EQ(CallText(id::Data), "\x1F\x1Eloop");
    EXPECT_EQ(control->Device().GetC1C2Type(&c1, &c2), 17);
}

// With two end systems connected: a connect that fails at once leaves the state at 2, and
// losing the current one makes the other current.
TEST_F(TerminalTest, TwoEndSystems) {
    ConnectHome();
    ChangeToB();
    support::Loopback()->SetConnectResult(1013);
    EXPECT_FALSE(CallBool(id::ConnectToHost, Text(kApp), Text(""), Variant::Bool(false)));
    EXPECT_EQ(CallShort(id::LastError), 1013);
    EXPECT_EQ(control->Device().m_nState, 2);

    TakeEvents();
    hostB->Drop(1003);
    EXPECT_EQ(TakeEvents(), std::vector<platform::DISPID>{ev::OnDisconnect});
    EXPECT_EQ(CallShort(id::Status), 2);
    EXPECT_EQ(CallText(id::Resource), "0A1B2C");
    ASSERT_TRUE(CallBool(id::SendString, Text("X")));
    EXPECT_EQ(hostA->Sent(), std::vector<std::string>{"X"});

    ASSERT_TRUE(CallBool(id::DisconnectEndSystem, Text("home")));
    hostA->Drop(0);
    EXPECT_EQ(CallShort(id::Status), 0);
    EXPECT_FALSE(CallBool(id::DisconnectEndSystem, Text("HOST A")));
    EXPECT_EQ(CallShort(id::LastError), 14);
}

// The end of the session waits for the disconnect it asks for, and at most 60 s.
TEST_F(TerminalTest, EndOfSessionWaitsForTheDisconnect) {
    EXPECT_TRUE(control->QueryEndSession());
    ConnectHome();
    support::FakeClockScope clock;
    hostA->FromOwnThread(true);
    std::thread host([&] {
        if (support::Eventually([&] { return hostA->Disconnects() == 1; })) hostA->Drop(0);
    });
    EXPECT_FALSE(control->QueryEndSession());
    host.join();
    EXPECT_EQ(CallShort(id::Status), 0);
    EXPECT_LT(clock.Clock().NowMs(), hostcontrol::kTerminalDestroyWaitMs);
}

// A terminal that goes during a change of end system gives the new connect up, whether the
// host has accepted it or not, and disconnects the connection still current: the wait ends
// once the host has answered that disconnect.
TEST_F(TerminalTest, DestroyGivesUpAPendingChangeOfSystem) {
    const std::size_t live = support::Loopback()->Live();
    constexpr platform::UINT kAnswerMs = 500;
    for (bool accepted : {false, true}) {
        SCOPED_TRACE(accepted ? "new connect accepted, no resource" : "new connect unanswered");
        support::FakeClockScope clock;
        control = std::make_unique<CTerminalCtrl>();
        ConnectHome();
        ASSERT_TRUE(CallBool(id::ChangeSystem, Text("HOST B")));
        if (accepted) Host()->CompleteConnect(0);
        ASSERT_EQ(control->Device().m_bConnectPending, 1);
        Later answer(loop, kAnswerMs, [&] {
            if (hostA->Disconnects() == 1) hostA->Drop(0);
        });
        EXPECT_EQ(DestroyTime(clock), kAnswerMs);
        EXPECT_EQ(support::Loopback()->Live(), live);
    }
}

// A provider's refusal of a disconnect is its connection's own: a later disconnect of another
// end system, which its provider takes, does not make the refused one a disconnect to wait for.
TEST_F(TerminalTest, ARefusedDisconnectStaysTheRefusingConnections) {
    support::FakeClockScope clock;
    ConnectHome();
    ChangeToB();
    hostB->SetStatus(BRX_NOT_CONNECTED);
    EXPECT_TRUE(CallBool(id::DisconnectFromHost));
    EXPECT_EQ(CallShort(id::LastError), BRX_NO_CONNECT);
    EXPECT_TRUE(CallBool(id::DisconnectEndSystem, Text("HOST A")));
    EXPECT_EQ(hostA->Disconnects(), 1);
    {
        support::AutoAdvance pace(clock);
        EXPECT_FALSE(control->QueryEndSession());
    }
    EXPECT_EQ(clock.Clock().NowMs(), 0u);
    // Both lines go, so that nothing is waited for as the control goes.
    hostA->Drop(0);
    hostB->Drop(0);
    EXPECT_EQ(CallShort(id::Status), hostcontrol::DEV_NOT_CONNECTED);
}

// As the program ends, the end of the session waits for a host that never answers no longer
// than the end's deadline; a disconnect the provider refused is not waited for at all.
TEST_F(TerminalTest, EndOfSessionWaitsOnlyForWhatCanCome) {
    struct Row {
        const char* name;
        bool ending;
        bool refused;
        std::uint64_t waitedMs;
    };
    const Row rows[] = {{"host silent, program ending", true, false, platform::kProgramEndWaitMs},
                        {"disconnect refused", false, true, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        support::FakeClockScope clock;
        support::ProgramEndScope end;
        control = std::make_unique<CTerminalCtrl>();
        ConnectHome();
        if (r.refused) hostA->SetStatus(BRX_NOT_CONNECTED);
        if (r.ending) platform::BeginProgramEnd();
        {
            support::AutoAdvance pace(clock);
            EXPECT_FALSE(control->QueryEndSession());
        }
        EXPECT_EQ(clock.Clock().NowMs(), r.waitedMs);
        hostA->Drop(0);  // nothing is waited for as the control goes
        control.reset();
    }
}

// A disconnect that gives up a pending change of end system forgets the change: the next
// connect is reported to the container as a connect, not as the old change's outcome.
TEST_F(TerminalTest, AGivenUpChangeOfSystemIsForgotten) {
    ConnectHome();
    ASSERT_TRUE(CallBool(id::ChangeSystem, Text("HOST B")));
    ASSERT_EQ(control->Device().m_bConnectPending, 1);
    EXPECT_TRUE(CallBool(id::DisconnectFromHost));
    hostA->Drop(0);
    EXPECT_EQ(CallShort(id::Status), hostcontrol::DEV_NOT_CONNECTED);
    TakeEvents();

    ASSERT_TRUE(CallBool(id::ConnectToHost, Text(kApp), Text(""), Variant::Bool(false)));
    Host()->CompleteConnect(0);
    Host()->AssignResource("0A1B2C");
    EXPECT_EQ(TakeEvents(), (std::vector<platform::DISPID>{ev::OnConnect, ev::OnResource}));
    EXPECT_EQ(CallText(id::ReceiveString), "");
    EXPECT_EQ(CallText(id::Resource), "0A1B2C");
    EXPECT_EQ(CallShort(id::Status), 2);
}

// A container that disconnects from its OnConnect event (the connect still pending: no
// resource yet) gives the connect up; the connection whose callback is under way is freed
// after the delivery, on the loop's next turn, also when the container's handler ran a modal
// wait, which handled the loop's messages while the delivery was still under way.
TEST_F(TerminalTest, ADisconnectFromTheConnectEventFreesTheConnectionAfterTheDelivery) {
    const std::size_t live = support::Loopback()->Live();
    for (bool modalWait : {false, true}) {
        SCOPED_TRACE(modalWait ? "modal wait in the handler" : "no modal wait");
        auto sink = std::make_shared<DisconnectOnConnect>(*control, ev::OnConnect,
                                                          id::DisconnectFromHost, modalWait);
        platform::DWORD sinkCookie = 0;
        ASSERT_EQ(control->EventSource()->Advise(sink, &sinkCookie), platform::S_OK);
        ASSERT_TRUE(CallBool(id::ConnectToHost, Text(kApp), Text(""), Variant::Bool(false)));
        Host()->CompleteConnect(0);
        EXPECT_TRUE(sink->Disconnected());
        EXPECT_EQ(control->Device().m_bConnectPending, 0);
        EXPECT_EQ(CallShort(id::Status), hostcontrol::DEV_NOT_CONNECTED);
        EXPECT_EQ(support::Loopback()->Live(), live + 1);
        EXPECT_TRUE(loop.PumpUntil([&] { return control->Device().RetiredAll(); }, 5000));
        EXPECT_EQ(support::Loopback()->Live(), live);
        static_cast<void>(control->EventSource()->Unadvise(sinkCookie));
    }
}

}  // namespace
}  // namespace hostcontrol_test
