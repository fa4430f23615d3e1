// The Printer control's end: its wait for the disconnect it asks for.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ControlFixture.h"
#include "hostcontrol/ControlIds.h"
#include "platform/ProgramEnd.h"
#include "support/FakeClockScope.h"
#include "support/ProgramEndScope.h"

namespace hostcontrol_test {
namespace {

namespace id = hostcontrol::printer;
using hostcontrol::CPrinterCtrl;
using hostcontrol::kPrinterDestroyWaitMs;
using platform::Variant;

using PrinterTest = ControlTest<CPrinterCtrl>;

// A control that goes while connected disconnects and waits, running the loop, for the
// disconnect to be handled, also when the provider reports it from a thread of its own; a host
// that never answers is waited for 120 s of the clock.
TEST_F(PrinterTest, DestroyWaitsForTheDisconnect) {
    const std::size_t live = support::Loopback()->Live();
    constexpr platform::UINT kAnswerMs = 500;
    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "host answers" : "host silent");
        support::FakeClockScope clock;
        support::LoopbackConnection* host = NewConnected(id::ConnectToHost);
        host->FromOwnThread(true);
        // The host answers only the disconnect it was asked for.
        Later answer(loop, kAnswerMs, [&] {
            if (answered && host->Disconnects() == 1) host->Drop(0);
        });
        EXPECT_EQ(DestroyTime(clock), answered ? kAnswerMs : kPrinterDestroyWaitMs);
        EXPECT_EQ(support::Loopback()->Live(), live);
    }
}

// A control that goes while its connect is pending (the host never answers it, or answers
// and never names a resource) gives the connect up at once and frees its connection: a host
// that never answers does not hold the control's end for the destroy wait.
TEST_F(PrinterTest, DestroyGivesUpAPendingConnect) {
    const std::size_t live = support::Loopback()->Live();
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "connected, no resource" : "connect unanswered");
        control = std::make_unique<CPrinterCtrl>();
        ASSERT_TRUE(CallBool(id::ConnectToHost, Text(kApp), Text(kSession), Variant::Bool(false)));
        if (connected) Host()->CompleteConnect(0);
        ASSERT_EQ(control->Device().m_bConnectPending, 1);
        support::FakeClockScope clock;
        EXPECT_LT(DestroyTime(clock), hostcontrol::kPrinterDestroyWaitMs);
        EXPECT_EQ(support::Loopback()->Live(), live);
    }
}

// A control that goes while its loop quits (the program's window has ended its loop, which
// no Run has taken yet) waits for nothing: a pump asked again would return at once, round
// and round until the wait's time was up.
TEST_F(PrinterTest, DestroyOnAQuittingLoopDoesNotWait) {
    const std::size_t live = support::Loopback()->Live();
    control = std::make_unique<CPrinterCtrl>();
    ASSERT_TRUE(CallBool(id::ConnectToHost, Text(kApp), Text(kSession), Variant::Bool(false)));
    support::LoopbackConnection* host = Host();
    host->CompleteConnect(0);
    host->AssignResource("0A1B2C");
    ASSERT_TRUE(CallBool(id::DisconnectFromHost));  // the host never answers
    loop.Quit(0);
    support::FakeClockScope clock;
    EXPECT_LT(DestroyTime(clock), hostcontrol::kPrinterDestroyWaitMs);
    EXPECT_EQ(loop.Run(), 0);  // takes the Quit
    EXPECT_EQ(support::Loopback()->Live(), live);
}

// As the program ends, the wait for a host that never answers the disconnect lasts no longer
// than the end's deadline, whether the end began before the wait or during it; the
// disconnect is asked all the same, and the connection goes. Outside the end the wait keeps
// its 120 s.
TEST_F(PrinterTest, DestroyAsTheProgramEndsWaitsNoLongerThanTheEnd) {
    const std::size_t live = support::Loopback()->Live();
    constexpr platform::DWORD kEndMs = 3000;
    constexpr int kNoEnd = -1;
    struct Row {
        const char* name;
        int endBeginsAtMs;  // of the wait; 0: before it
        std::uint64_t waitedMs;
    };
    const Row rows[] = {
        {"no end", kNoEnd, kPrinterDestroyWaitMs},
        {"end begun before the wait", 0, kEndMs},
        {"end begun during the wait", 1000, 1000 + kEndMs},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        support::FakeClockScope clock;
        support::ProgramEndScope end;
        support::LoopbackConnection* host = NewConnected(id::ConnectToHost);
        if (r.endBeginsAtMs == 0) platform::BeginProgramEnd(kEndMs);
        std::unique_ptr<Later> begin;
        if (r.endBeginsAtMs > 0) {
            begin = std::make_unique<Later>(loop, static_cast<platform::UINT>(r.endBeginsAtMs),
                                            [&] { platform::BeginProgramEnd(kEndMs); });
        }
        int disconnects = 0;
        Later look(loop, 1, [&] { disconnects = host->Disconnects(); });
        EXPECT_EQ(DestroyTime(clock), r.waitedMs);
        EXPECT_EQ(disconnects, 1);
        EXPECT_EQ(support::Loopback()->Live(), live);
    }
}

// A disconnect that nothing can report any more is not waited for, as the program ends or
// not: the provider refused it (its line was down), at the control's end or when the
// container asked before, and reports nothing more; or the device has no current connection
// (its connect failed, and the container's read of the queue left the state 2). One that can
// come is waited for until the host answers it.
TEST_F(PrinterTest, DestroyWaitsOnlyForADisconnectThatCanCome) {
    const std::size_t live = support::Loopback()->Live();
    constexpr platform::UINT kAnswerMs = 500;
    const auto connected = [this] { return NewConnected(id::ConnectToHost); };
    struct Row {
        const char* name;
        std::function<support::LoopbackConnection*()> make;  // the control; its host
        bool answers;  // the host answers the disconnect after kAnswerMs
        std::uint64_t waitedMs;
    };
    const Row rows[] = {
        {"host answers", connected, true, kAnswerMs},
        {"refused at the end",
         [&] {
             support::LoopbackConnection* host = connected();
             host->SetStatus(BRX_NOT_CONNECTED);
             return host;
         },
         false, 0},
        {"refused when the container asked",
         [&] {
             support::LoopbackConnection* host = connected();
             host->SetStatus(BRX_NOT_CONNECTED);
             EXPECT_TRUE(CallBool(id::DisconnectFromHost));
             EXPECT_EQ(CallShort(id::LastError), BRX_NO_CONNECT);
             return host;
         },
         false, 0},
        {"no current connection",
         [&] {
             control = std::make_unique<CPrinterCtrl>();
             EXPECT_TRUE(
                 CallBool(id::ConnectToHost, Text(kApp), Text(kSession), Variant::Bool(false)));
             Host()->CompleteConnect(BRX_REFUSED);
             EXPECT_EQ(CallText(id::ReceiveString), "");
             EXPECT_EQ(control->Device().m_nState, hostcontrol::DEV_IDLE);
             return Host();
         },
         false, 0},
    };
    for (bool ending : {false, true}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (ending ? ", program ending" : ""));
            support::FakeClockScope clock;
            support::ProgramEndScope end;
            support::LoopbackConnection* host = r.make();
            if (ending) platform::BeginProgramEnd(platform::kProgramEndWaitMs);
            // The host answers only the disconnect it was asked for.
            Later answer(loop, kAnswerMs, [&] {
                if (r.answers && host->Disconnects() == 1) host->Drop(0);
            });
            EXPECT_EQ(DestroyTime(clock), r.waitedMs);
            EXPECT_EQ(support::Loopback()->Live(), live);
        }
    }
}

}  // namespace
}  // namespace hostcontrol_test
