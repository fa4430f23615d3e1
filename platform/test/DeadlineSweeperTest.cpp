// The deadline sweeper: what a pass calls, that callbacks run with no lock of the sweeper held,
// that taking a registration off waits for its running callback (but not from inside it), and
// the thread's passes on a fake clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <vector>

#include "platform/DeadlineSweeper.h"
#include "platform/Event.h"
#include "support/FakeClockScope.h"

namespace {

using namespace platform;
using namespace std::chrono_literals;

// Which passes (given by their ticks) call a registration armed at `due` (with `period`), and
// with which tick; `then` runs on the registration after the first pass, before the others.
TEST(DeadlineSweeper, APassCallsWhatIsArmedAndDueOnceOrEveryPeriod) {
    struct Case {
        const char* name;
        DWORD due;
        DWORD period;
        std::vector<DWORD> passes;
        std::vector<DWORD> calls;
        void (*then)(DeadlineSweeper&, DeadlineSweeper::Id);
    };
    const auto none = [](DeadlineSweeper&, DeadlineSweeper::Id) {};
    const Case cases[] = {
        {"once, at its deadline and not before", 1000, 0, {999, 1000, 1001, 5000}, {1000}, none},
        {"a late pass still calls it", 1000, 0, {2500, 3000}, {2500}, none},
        {"every period, none caught up",
         1000,
         1000,
         {1000, 2000, 2999, 5500, 6000},
         {1000, 2000, 5500},
         none},
        {"across the wrap of the tick", 0xFFFFFF00u, 0, {0xFFFFFEFFu, 0x10, 0x20}, {0x10}, none},
        {"disarmed",
         1000,
         1000,
         {1000, 2000, 3000},
         {1000},
         [](DeadlineSweeper& s, DeadlineSweeper::Id id) { s.Disarm(id); }},
        {"postponed while armed",
         1000,
         1000,
         {1000, 2000, 4000},
         {1000, 4000},
         [](DeadlineSweeper& s, DeadlineSweeper::Id id) { EXPECT_TRUE(s.Postpone(id, 4000)); }},
        {"a disarmed one is not postponed into life",
         1000,
         0,
         {1000, 4000},
         {1000},
         [](DeadlineSweeper& s, DeadlineSweeper::Id id) { EXPECT_FALSE(s.Postpone(id, 4000)); }},
        {"armed again",
         1000,
         0,
         {1000, 1500, 3000},
         {1000, 3000},
         [](DeadlineSweeper& s, DeadlineSweeper::Id id) { s.Arm(id, 3000); }},
        {"removed",
         1000,
         1000,
         {1000, 2000},
         {1000},
         [](DeadlineSweeper& s, DeadlineSweeper::Id id) { s.Remove(id); }},
    };
    for (const Case& c : cases) {
        DeadlineSweeper sweeper("sweep", 1000);
        std::vector<DWORD> calls;
        const auto id = sweeper.Add([&](DWORD now) { calls.push_back(now); });
        const auto idle = sweeper.Add([&](DWORD) { ADD_FAILURE() << "never armed"; });
        (void)idle;
        sweeper.Arm(id, c.due, c.period);
        EXPECT_TRUE(sweeper.Armed(id)) << c.name;
        for (std::size_t i = 0; i < c.passes.size(); ++i) {
            sweeper.Pass(c.passes[i]);
            if (i == 0) c.then(sweeper, id);
        }
        EXPECT_EQ(calls, c.calls) << c.name;
    }
}

// A callback that asks another thread to use the sweeper: with the table lock held by the pass,
// that thread would wait until the callback returned, and the callback sees it time out. Then
// the callback registers and arms another deadline itself, which the same pass does not call
// (it was not due when the pass began) but the next does.
TEST(DeadlineSweeper, CallbacksRunWithoutTheTableLock) {
    DeadlineSweeper sweeper("sweep", 1000);
    std::atomic<int> later{0};
    bool otherThreadGotIn = false;
    std::future<bool> other;  // outlives the pass: a thread stuck on the lock ends after it
    DeadlineSweeper::Id added = 0;
    const auto probe = sweeper.Add([](DWORD) {});
    const auto id = sweeper.Add([&](DWORD now) {
        other = std::async(std::launch::async, [&] { return sweeper.Armed(probe); });
        otherThreadGotIn = other.wait_for(10s) == std::future_status::ready;
        if (!otherThreadGotIn) return;  // the same call here would never return
        added = sweeper.Add([&](DWORD) { ++later; });
        sweeper.Arm(added, now);
    });
    sweeper.Arm(id, 100);
    sweeper.Pass(100);
    EXPECT_TRUE(otherThreadGotIn);
    ASSERT_NE(added, 0u);
    EXPECT_EQ(later, 0);
    sweeper.Pass(100);
    EXPECT_EQ(later, 1);
}

// Remove from another thread returns only once the running callback has; from inside the
// callback itself it returns at once, and the registration is never called again.
TEST(DeadlineSweeper, RemoveWaitsForARunningCallbackExceptItsOwn) {
    DeadlineSweeper sweeper("sweep", 1000);
    Event entered, release;
    std::atomic<bool> returned{false};
    const auto blocking = sweeper.Add([&](DWORD) {
        entered.Set();
        (void)WaitForSingleObject(release, INFINITE);
        returned = true;
    });
    int selfCalls = 0;
    DeadlineSweeper::Id self = 0;
    self = sweeper.Add([&](DWORD) {
        ++selfCalls;
        sweeper.Remove(self);
    });
    sweeper.Arm(blocking, 10);
    sweeper.Arm(self, 10, 10);

    auto pass = std::async(std::launch::async, [&] { sweeper.Pass(10); });
    ASSERT_EQ(WaitForSingleObject(entered, INFINITE), WAIT_OBJECT_0);
    auto remover = std::async(std::launch::async, [&] {
        sweeper.Remove(blocking);
        return returned.load();
    });
    EXPECT_EQ(remover.wait_for(100ms), std::future_status::timeout) << "did not wait";
    release.Set();
    EXPECT_TRUE(remover.get()) << "returned before the callback had";
    pass.get();

    EXPECT_EQ(selfCalls, 1);
    sweeper.Pass(20);
    sweeper.Pass(30);
    EXPECT_EQ(selfCalls, 1);
    EXPECT_FALSE(sweeper.Armed(self));
}

// The thread passes every passMs of the current clock; Stop joins it, and it starts again.
TEST(DeadlineSweeper, TheThreadPassesOnTheClockAndStopsAndStartsAgain) {
    support::FakeClockScope clock;
    DeadlineSweeper sweeper("sweep", 1000);
    std::atomic<int> calls{0};
    std::atomic<DWORD> calledAt{0};
    const auto id = sweeper.Add([&](DWORD now) {
        calledAt = now;
        ++calls;
    });
    sweeper.Arm(id, 2500);
    // The clock moves a pass on only once the thread has begun its next wait.
    auto begun = FakeClock::TimedWaitsBegun();
    ASSERT_TRUE(sweeper.Start());
    EXPECT_TRUE(sweeper.Start()) << "already running";
    EXPECT_TRUE(sweeper.Running());
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_TRUE(clock.WaitForNewTimedWait(begun));
        EXPECT_EQ(calls, 0);
        clock.Advance(1000);
    }
    ASSERT_TRUE(support::Eventually([&] { return calls == 1; }));
    EXPECT_EQ(calledAt, 3000u);

    sweeper.Stop();
    EXPECT_FALSE(sweeper.Running());
    sweeper.Arm(id, 3500);
    clock.Advance(1000);
    EXPECT_EQ(calls, 1) << "no pass while stopped";

    begun = FakeClock::TimedWaitsBegun();
    ASSERT_TRUE(sweeper.Start());
    ASSERT_TRUE(clock.WaitForNewTimedWait(begun));
    clock.Advance(1000);
    ASSERT_TRUE(support::Eventually([&] { return calls == 2; }));
    EXPECT_EQ(calledAt, 5000u);
}

}  // namespace
