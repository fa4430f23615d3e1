/*
 * Tests the two waits of Mutex::Guard: Wait with a condition, on a std::condition_variable, and
 * WaitOnClock, which waits until a deadline read from CurrentClock. A FakeClockScope makes that
 * clock move only when the test advances it. The TREVO_ annotations let thread-safety analysis
 * check that value and looks are touched only while mutex is held.
 */
#include "platform/Mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <thread>

#include "platform/Clock.h"
#include "platform/ThreadSafety.h"
#include "support/FakeClockScope.h"

using namespace platform;
using support::Eventually;
using support::FakeClockScope;

namespace {

// A value under a lock, and a condition variable that says it changed.
struct Shared {
    Mutex mutex;
    std::condition_variable changed;
    std::condition_variable_any changedAny;
    int value TREVO_GUARDED_BY(mutex) = 0;
    int looks TREVO_GUARDED_BY(mutex) = 0;  // how often a waiter looked at value

    // The lock is let go before notifying, so a woken waiter can take the mutex at once. Both
    // condition variables are notified because the tests wait on one or the other.
    void Set(int v) TREVO_EXCLUDES(mutex) {
        {
            Mutex::Guard guard(mutex);
            value = v;
        }
        changed.notify_all();
        changedAny.notify_all();
    }
    // Reads the count under the lock, so a polling thread sees the waiter's latest look.
    int Looks() TREVO_EXCLUDES(mutex) {
        Mutex::Guard guard(mutex);
        return looks;
    }
};

constexpr std::uint64_t kNsPerMs = IClock::kNsPerMs;

}  // namespace

TEST(MutexGuard, WaitReturnsOnlyOnceItsConditionHoldsAndWithTheLockHeld) {
    Shared shared;
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        Mutex::Guard guard(shared.mutex);
        // The condition counts each time it is evaluated. TREVO_REQUIRES tells the analysis that
        // the lock is held while it runs.
        guard.Wait(shared.changed, [&]() TREVO_REQUIRES(shared.mutex) {
            ++shared.looks;
            return shared.value == 2;
        });
        shared.value = 3;  // still under the lock: the analysis and the race checker agree
        returned = true;
    });
    // Waiting for the first look makes sure the waiter is inside Wait before Set(1).
    ASSERT_TRUE(Eventually([&] { return shared.Looks() >= 1; }));
    const int looks = shared.Looks();
    shared.Set(1);
    // Set(1) must make the waiter look again without letting it return, since the condition wants
    // 2.
    ASSERT_TRUE(Eventually([&] { return shared.Looks() > looks; }))
        << "the notification made the waiter look again";
    EXPECT_FALSE(returned) << "a condition that does not hold yet keeps it waiting";
    shared.Set(2);
    ASSERT_TRUE(Eventually([&] { return returned.load(); }));
    waiter.join();
    Mutex::Guard guard(shared.mutex);
    EXPECT_EQ(shared.value, 3);
}

TEST(MutexGuard, WaitOnClockEndsAtItsDeadlineOnTheCurrentClockOrWhenNotified) {
    struct Case {
        const char* name;
        bool notify;    // set the value instead of moving the clock to the deadline
        bool timedOut;  // what the waiter sees
    };
    for (const Case& c : {Case{"clock reaches the deadline", false, true},
                          Case{"notified before the deadline", true, false}}) {
        SCOPED_TRACE(c.name);
        FakeClockScope clock;
        Shared shared;
        std::atomic<int> outcome{-1};  // 1: timed out, 0: saw the value
        std::thread waiter([&] {
            Mutex::Guard guard(shared.mutex);
            // The deadline lies 1000 ms ahead on the fake clock.
            const std::uint64_t deadline = CurrentClock().NowNs() + 1000 * kNsPerMs;
            bool timedOut = false;
            while (shared.value == 0) {
                if (!guard.WaitOnClock(shared.changedAny, deadline)) {
                    timedOut = true;
                    break;
                }
            }
            outcome = timedOut ? 1 : 0;
        });
        // Each WaitForTimedWaiters(1) makes sure the waiter is blocked in WaitOnClock before the
        // clock moves. After Advance(999) it must still be waiting.
        ASSERT_TRUE(clock.WaitForTimedWaiters(1));
        clock.Advance(999);
        ASSERT_TRUE(clock.WaitForTimedWaiters(1));
        EXPECT_EQ(outcome, -1) << "a millisecond short of its deadline it still waits";
        if (c.notify) {
            shared.Set(1);  // takes the lock: the wait let it go
        } else {
            // The last millisecond lands exactly on the deadline, which counts as timed out.
            clock.Advance(1);
        }
        ASSERT_TRUE(Eventually([&] { return outcome != -1; }));
        waiter.join();
        EXPECT_EQ(outcome, c.timedOut ? 1 : 0);
    }
}

TEST(MutexGuard, WaitOnClockPastItsDeadlineReturnsFalseWithoutWaiting) {
    FakeClockScope clock(5000);
    Shared shared;
    Mutex::Guard guard(shared.mutex);
    const std::uint64_t now = CurrentClock().NowNs();
    // A deadline at or before now returns false at once, so nothing needs to notify or advance the
    // clock.
    EXPECT_FALSE(guard.WaitOnClock(shared.changedAny, now));
    EXPECT_FALSE(guard.WaitOnClock(shared.changedAny, now - kNsPerMs));
    // Writing looks with no new lock shows that the guard still holds the lock after WaitOnClock
    // returns false.
    shared.looks = 1;  // the guard still holds the lock
}
