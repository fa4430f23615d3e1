// The program's end with host sessions whose host answers their TERMINATEs late or never. The
// end disconnects every session one after the other and then unloads the driver, as the main
// program does: each TERMINATE goes out at once, the answers are awaited together at the
// driver's end within the end's time, and the host then sees its connections close. The clock
// moves by itself whenever every thread waits, so the time the end takes is read off it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <future>
#include <thread>
#include <vector>

#include "HostDriverFixture.h"
#include "hostdriver/HostSession.h"
#include "platform/ProgramEnd.h"
#include "platform/Time.h"
#include "support/FakeClockScope.h"
#include "support/HostTerminates.h"
#include "support/ProgramEndScope.h"

namespace quildrv {
namespace {

using support::TerminatesIn;

constexpr platform::DWORD kEndTimeMs = 3000;

class ProgramEndTest : public HostDriverFixture {
protected:
    // Sessions begun by the host, each with its own address, on two connections (the terminal
    // and the printer port).
    void BeginSessions(int count) {
        for (int i = 0; i < count; ++i) {
            char lniata[16];
            std::snprintf(lniata, sizeof lniata, "1A2B%02X", static_cast<unsigned>(i + 1) & 0xFF);
            Driver& d = NewDriver({{"LNIATA", lniata}, {"PORT", i % 2 == 0 ? "30031" : "30051"}});
            ASSERT_EQ(d.driver->ConnectToHost(), COMM_NO_ERROR);
            Begin(d);
        }
    }

    // Begins the end, disconnects and destroys every driver object and unloads the driver;
    // the time that took.
    std::uint64_t EndAll() {
        const std::uint64_t start = clock.Clock().NowMs();
        platform::BeginProgramEnd(kEndTimeMs);
        for (Driver& d : drivers) EXPECT_EQ(d.driver->DisconnectFromHost(), COMM_NO_ERROR);
        drivers.clear();
        DriverShutdown();
        return clock.Clock().NowMs() - start;
    }

    std::vector<int> Connections() const {
        std::vector<int> connections;
        for (const auto& e : host.Events())
            if (e.kind == quilhost::EventKind::Accepted) connections.push_back(e.connection);
        return connections;
    }

    // Every session's TERMINATE reached the host, and each of its two connections closed.
    void ExpectTerminatesThenClosed(std::size_t sessions) {
        EXPECT_TRUE(host.WaitFor(
            [&](const std::vector<quilhost::HostEvent>& events) {
                return TerminatesIn(events) == sessions;
            },
            10000));
        const std::vector<int> connections = Connections();
        EXPECT_EQ(connections.size(), 2u);
        for (const int c : connections) EXPECT_TRUE(host.WaitForClosed(c, 10000)) << c;
    }

    support::FakeClockScope clock;
    support::AutoAdvance pace{clock};  // on before the driver's threads first wait
    support::ProgramEndScope end;
};

class SilentHostTest : public ProgramEndTest, public testing::WithParamInterface<int> {};

TEST_P(SilentHostTest, TheEndWaitsForTheAnswersOnceUntilItsDeadline) {
    const int sessions = GetParam();
    BeginSessions(sessions);
    host.SetSilent(true);
    // Once for all sessions, the end's whole time: not ten seconds for each.
    EXPECT_EQ(EndAll(), kEndTimeMs);
    ExpectTerminatesThenClosed(static_cast<std::size_t>(sessions));
}

INSTANTIATE_TEST_SUITE_P(Sessions, SilentHostTest, testing::Values(4, 16));

TEST_F(ProgramEndTest, AHostThatAnswersLateEndsEverySessionWithinOneDelay) {
    constexpr int kSessions = 4;
    constexpr platform::DWORD kDelayMs = 500;
    BeginSessions(kSessions);
    host.SetSilent(true);
    // The host answers every TERMINATE a delay after the last of them came. The driver reads
    // its connections on real time, which the clock does not follow: the host holds the clock
    // until its connections have closed, so that only the answers can end the driver's wait.
    std::promise<void> counted;
    std::thread answering([&] {
        support::AutoAdvance::CountThisThread();
        counted.set_value();
        (void)host.WaitFor(
            [](const std::vector<quilhost::HostEvent>& events) {
                return TerminatesIn(events) == kSessions;
            },
            10000);
        platform::Sleep(kDelayMs);
        for (int s = 1; s <= kSessions; ++s) EXPECT_TRUE(host.TerminateSession(s)) << s;
        for (const int c : Connections()) (void)host.WaitForClosed(c, 10000);
    });
    counted.get_future().wait();  // before the end's wait can move the clock
    const std::uint64_t took = EndAll();
    answering.join();
    EXPECT_GE(took, kDelayMs);
    EXPECT_LT(took, 2 * kDelayMs);  // neither a delay for each session nor the end's deadline
    ExpectTerminatesThenClosed(kSessions);
}

// A disconnect that is no part of the end (a device connected again) waits for its
// TERMINATE's answer; an end that begins meanwhile ends that wait by the end's deadline, not
// the wait's own ten seconds.
TEST_F(ProgramEndTest, AnEndBegunDuringATerminatesWaitEndsItByTheEndsDeadline) {
    constexpr platform::DWORD kBeforeEndMs = 1000;
    BeginSessions(1);
    host.SetSilent(true);
    std::promise<void> counted;
    std::atomic<std::uint64_t> endBegunAt{0};
    std::thread ender([&] {
        support::AutoAdvance::CountThisThread();
        counted.set_value();
        // Counted and running, it holds the clock until the TERMINATE came; the clock then
        // moves only once the disconnect waits.
        EXPECT_TRUE(host.WaitFor(
            [](const std::vector<quilhost::HostEvent>& events) {
                return TerminatesIn(events) == 1;
            },
            10000));
        platform::Sleep(kBeforeEndMs);
        endBegunAt = clock.Clock().NowMs();
        platform::BeginProgramEnd(kEndTimeMs);
    });
    counted.get_future().wait();
    const std::uint64_t start = clock.Clock().NowMs();
    static_cast<void>(drivers.front().driver->DisconnectFromHost());
    const std::uint64_t returnedAt = clock.Clock().NowMs();
    ender.join();
    EXPECT_LT(returnedAt - start, platform::DWORD{CHostSession::kTerminateWaitMs});
    EXPECT_EQ(returnedAt, endBegunAt.load() + kEndTimeMs);
}

}  // namespace
}  // namespace quildrv
