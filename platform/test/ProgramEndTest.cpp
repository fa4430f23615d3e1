#include <gtest/gtest.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/ProgramEnd.h"
#include "platform/Time.h"
#include "platform/Wait.h"
#include "support/FakeClockScope.h"
#include "support/ProgramEndScope.h"

using namespace platform;

namespace {

// The timed waits that the end caps, each of 10 s unless the end cuts it short.
struct TimedWait {
    const char* name;
    std::function<void(Event& never, Event& other)> wait;
};
const TimedWait kTimedWaits[] = {
    {"one object",
     [](Event& never, Event&) { EXPECT_EQ(WaitForSingleObject(never, 10000), WAIT_TIMEOUT); }},
    {"all of two objects",
     [](Event& never, Event& other) {
         EXPECT_EQ(WaitForMultipleObjects({&never, &other}, true, 10000), WAIT_TIMEOUT);
     }},
    {"a sleep", [](Event&, Event&) { Sleep(10000); }},
};

// True while the thread sleeps in the kernel's futex wait with a time (the layer's timed waits
// on the real clock), which it enters only after it has looked whether the program is ending.
bool AsleepInTimedWait(pid_t thread) {
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    std::string address;
    std::string operation;
    if (!(file >> number >> address >> operation) || number != SYS_futex) return false;
    return (std::stoul(operation, nullptr, 16) & FUTEX_CMD_MASK) == FUTEX_WAIT_BITSET;
}

}  // namespace

TEST(ProgramEnd, WaitsKeepTheirLimitsUntilTheEndBeginsThenShareItsDeadline) {
    support::FakeClockScope clock;
    support::ProgramEndScope end;
    EXPECT_FALSE(ProgramEnding());
    EXPECT_EQ(ProgramEndBounded(120000), 120000u);
    EXPECT_EQ(ProgramEndBounded(INFINITE), INFINITE);

    BeginProgramEnd(3000);
    EXPECT_TRUE(ProgramEnding());
    EXPECT_EQ(ProgramEndBounded(120000), 3000u);
    EXPECT_EQ(ProgramEndBounded(INFINITE), 3000u);
    EXPECT_EQ(ProgramEndBounded(500), 500u);
    clock.Advance(1000);
    // A second beginning neither restarts nor moves the deadline.
    BeginProgramEnd(3000);
    BeginProgramEnd(100);
    EXPECT_EQ(ProgramEndBounded(120000), 2000u);
    clock.Advance(1999);
    EXPECT_EQ(ProgramEndBounded(10000), 1u);
    clock.Advance(1);
    EXPECT_EQ(ProgramEndBounded(10000), 0u);
    clock.Advance(60000);
    EXPECT_EQ(ProgramEndBounded(10000), 0u);
    EXPECT_EQ(ProgramEndBounded(0), 0u);
}

// A wait with a time-out that is running when the end begins ends by the end's deadline, not
// later and not earlier, whatever kind of wait it is; a wait begun after the end keeps its own
// limit, and a wait without a time-out is never cut short.
TEST(ProgramEnd, RunningWaitsEndByTheDeadlineOfAnEndBegunDuringThem) {
    for (const TimedWait& c : kTimedWaits) {
        SCOPED_TRACE(c.name);
        support::FakeClockScope clock(1000);
        support::ProgramEndScope end;
        Event never(EventReset::Manual);
        Event other(EventReset::Manual);
        Event released(EventReset::Manual);
        std::atomic<std::uint64_t> endedAt{0};
        std::atomic<DWORD> untimed{WAIT_FAILED};
        std::thread capped([&] {
            c.wait(never, other);
            endedAt = clock.Clock().NowMs();
        });
        std::thread forever([&] { untimed = WaitForSingleObject(released, INFINITE); });
        EXPECT_TRUE(clock.WaitForTimedWaiters(1));

        std::uint64_t seen = FakeClock::TimedWaitsBegun();
        BeginProgramEnd(2000);  // its deadline: 3000
        // Woken by the end, the wait looks at its deadline and waits on: 2999 ends nothing.
        EXPECT_TRUE(clock.WaitForNewTimedWait(seen));
        clock.Advance(1999);
        EXPECT_TRUE(clock.WaitForNewTimedWait(seen));
        EXPECT_EQ(endedAt.load(), 0u);
        clock.Advance(1);
        const bool ended = support::Eventually([&] { return endedAt.load() != 0; });
        if (!ended) clock.Advance(10000);  // to its own deadline, so that it can be joined
        capped.join();
        EXPECT_TRUE(ended) << "the wait did not end by the end's deadline";
        EXPECT_EQ(endedAt.load(), 3000u);

        // Past the end's deadline, a wait begun now still takes its own time.
        std::atomic<std::uint64_t> ownEndedAt{0};
        std::thread after([&] {
            EXPECT_EQ(WaitForSingleObject(never, 2500), WAIT_TIMEOUT);
            ownEndedAt = clock.Clock().NowMs();
        });
        EXPECT_TRUE(clock.WaitForTimedWaiters(1)) << "a wait begun after the end was cut short";
        clock.Advance(2500);
        after.join();
        EXPECT_EQ(ownEndedAt.load(), 5500u);
        released.Set();
        forever.join();
        EXPECT_EQ(untimed.load(), WAIT_OBJECT_0);
    }
}

// The same on the real clock, where the waits sleep without the clock's watch: one asleep when
// the end begins wakes and ends near the end's deadline, long before its own.
TEST(ProgramEnd, OnTheRealClockRunningWaitsEndNearTheEndsDeadline) {
    using Steady = std::chrono::steady_clock;
    for (const TimedWait& c : kTimedWaits) {
        SCOPED_TRACE(c.name);
        support::ProgramEndScope end;
        Event never(EventReset::Manual);
        Event other(EventReset::Manual);
        std::atomic<pid_t> waiter{0};
        Steady::time_point endedAt;  // read after the join
        std::thread capped([&] {
            waiter = static_cast<pid_t>(::gettid());
            c.wait(never, other);
            endedAt = Steady::now();
        });
        EXPECT_TRUE(support::Eventually([&] { return AsleepInTimedWait(waiter.load()); }));

        const Steady::time_point begun = Steady::now();
        BeginProgramEnd(200);
        capped.join();
        const auto took = endedAt - begun;
        EXPECT_GE(took, std::chrono::milliseconds(195)) << "ended before the end's deadline";
        EXPECT_LT(took, std::chrono::seconds(5)) << "did not end by the end's deadline";
    }
}
