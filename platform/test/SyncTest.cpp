/*
 * Tests Event, Semaphore, the single and multiple waits and CriticalSection from the platform's
 * sync code. Blocking waits run on AsyncWait threads. Most tests use a FakeClockScope: they wait
 * until the expected number of threads sit in timed waits, act, and then advance fake time so
 * time-outs happen at a chosen moment. Eventually polls until the expected results appear. The
 * ping-pong and semaphore race tests use real threads and real time instead, and CriticalSection
 * is tested with TryLock from other threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Sync.h"
#include "support/FakeClockScope.h"

using namespace platform;
using support::Eventually;
using support::FakeClockScope;

namespace {

// The result an AsyncWait holds until its wait returns; Finished treats any other value as a
// returned result.
constexpr DWORD kPending = 0xDEADBEEF;

// A wait running on a thread of its own; its result once it has returned.
class AsyncWait {
public:
    // The thread starts in the constructor. result_ is declared before thread_, so it is set to
    // kPending before the thread can write it. The destructor joins, so anything the wait captures
    // by reference must outlive the AsyncWait, which is why tests declare their waits after their
    // objects.
    explicit AsyncWait(std::function<DWORD()> wait)
        : thread_([this, wait = std::move(wait)] { result_ = wait(); }) {}
    ~AsyncWait() { thread_.join(); }
    DWORD Result() const { return result_; }
    bool Finished() const { return result_ != kPending; }

private:
    std::atomic<DWORD> result_{kPending};
    std::thread thread_;
};

// Unfinished waits still hold kPending, so they never count toward a real result.
std::size_t CountFinishedWith(const std::vector<std::unique_ptr<AsyncWait>>& waits, DWORD result) {
    std::size_t n = 0;
    for (const auto& w : waits) n += w->Result() == result ? 1 : 0;
    return n;
}

}  // namespace

TEST(Event, AutoResetKeepsAnEarlySignalForExactlyOneWait) {
    Event event;
    event.Set();
    EXPECT_TRUE(event.IsSet());
    // A zero time-out wait takes the auto-reset signal, so the event is clear afterward and the
    // next wait times out.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(event.IsSet());
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

    // Created already set, so the first wait takes that signal at once.
    Event initiallySet(EventReset::Auto, true);
    EXPECT_EQ(WaitForSingleObject(initiallySet, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(initiallySet, 0), WAIT_TIMEOUT);
}

TEST(Event, AutoResetSignalReleasesOneOfTwoBlockedWaiters) {
    FakeClockScope clock;
    Event event;
    std::vector<std::unique_ptr<AsyncWait>> waits;
    for (int i = 0; i < 2; ++i) {
        waits.push_back(
            std::make_unique<AsyncWait>([&] { return WaitForSingleObject(event, 1000); }));
    }
    // Both threads must be blocked before Set, or one could return before the other even starts
    // waiting.
    ASSERT_TRUE(clock.WaitForTimedWaiters(2));
    event.Set();
    ASSERT_TRUE(Eventually([&] { return CountFinishedWith(waits, WAIT_OBJECT_0) == 1; }));
    EXPECT_FALSE(event.IsSet()) << "the released waiter took the signal";
    // The full 1000 ms lets the remaining waiter time out.
    clock.Advance(1000);
    ASSERT_TRUE(Eventually([&] { return waits[0]->Finished() && waits[1]->Finished(); }));
    EXPECT_EQ(CountFinishedWith(waits, WAIT_OBJECT_0), 1u);
    EXPECT_EQ(CountFinishedWith(waits, WAIT_TIMEOUT), 1u);
}

TEST(Event, ManualResetReleasesEveryWaiterAndStaysSet) {
    FakeClockScope clock;
    Event event(EventReset::Manual);
    std::vector<std::unique_ptr<AsyncWait>> waits;
    for (int i = 0; i < 3; ++i) {
        waits.push_back(
            std::make_unique<AsyncWait>([&] { return WaitForSingleObject(event, 5000); }));
    }
    ASSERT_TRUE(clock.WaitForTimedWaiters(3));
    event.Set();
    // One Set releases all three, and the event stays set until Reset, as the next wait shows.
    ASSERT_TRUE(Eventually([&] { return CountFinishedWith(waits, WAIT_OBJECT_0) == 3; }));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    event.Reset();
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

// Two threads hand a turn back and forth: every hand-over must wake its sleeper (a lost
// wake-up shows as a wait running out), again and again on the same stack addresses.
TEST(Event, TwoThreadsHandingATurnBackAndForthLoseNoWakeUp) {
    constexpr int kTurns = 20000;
    constexpr DWORD kLongMs = 10000;
    Event ping(EventReset::Auto);
    Event pong(EventReset::Auto);
    std::atomic<int> otherTurns{0};
    std::thread other([&] {
        for (int i = 0; i < kTurns; ++i) {
            // On a time-out each side stops instead of hanging, so the join still returns and the
            // counts fall short of kTurns.
            if (WaitForSingleObject(ping, kLongMs) != WAIT_OBJECT_0) return;
            otherTurns.fetch_add(1);
            pong.Set();
        }
    });
    int turns = 0;
    for (; turns < kTurns; ++turns) {
        ping.Set();
        if (WaitForSingleObject(pong, kLongMs) != WAIT_OBJECT_0) break;
    }
    other.join();
    EXPECT_EQ(turns, kTurns);
    EXPECT_EQ(otherTurns.load(), kTurns);
}

TEST(Wait, AnyGivesTheLowestSignalledIndexAndTakesOnlyThatObject) {
    Event a, b, c;
    Semaphore s(0, 5);
    b.Set();
    c.Set();
    // The count is now 2. Each call takes only the lowest signalled object, giving b, then c, then
    // the semaphore twice, then a time-out.
    ASSERT_TRUE(s.Release(2));
    EXPECT_EQ(WaitForMultipleObjects({&a, &b, &c, &s}, false, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects({&a, &b, &c, &s}, false, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects({&a, &b, &c, &s}, false, 0), WAIT_OBJECT_0 + 3);
    EXPECT_EQ(WaitForMultipleObjects({&a, &b, &c, &s}, false, 0), WAIT_OBJECT_0 + 3);
    EXPECT_EQ(WaitForMultipleObjects({&a, &b, &c, &s}, false, 0), WAIT_TIMEOUT);
}

TEST(Wait, AllTakesEveryObjectTogetherOrNone) {
    FakeClockScope clock;
    Event a, b;
    Semaphore s(1, 1);
    a.Set();
    // Not all signalled: nothing may be taken, not even a or the semaphore.
    EXPECT_EQ(WaitForMultipleObjects({&a, &b, &s}, true, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(a.IsSet());

    // This waits for all three while a is set, b is clear and s holds count 1.
    AsyncWait all([&] { return WaitForMultipleObjects({&a, &b, &s}, true, 5000); });
    ASSERT_TRUE(clock.WaitForTimedWaiters(1));
    // One ms short of the time-out, a must still be set.
    clock.Advance(4999);
    EXPECT_TRUE(a.IsSet()) << "a blocked wait for all took part of its objects";
    // Setting b completes the set, and the wait takes a, b and the semaphore's count together.
    b.Set();
    ASSERT_TRUE(Eventually([&] { return all.Finished(); }));
    EXPECT_EQ(all.Result(), WAIT_OBJECT_0);
    EXPECT_FALSE(a.IsSet());
    EXPECT_FALSE(b.IsSet());
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
}

TEST(Wait, AllTimesOutWithoutConsumingWhatWasSignalled) {
    FakeClockScope clock;
    Event a, b;
    a.Set();
    AsyncWait all([&] { return WaitForMultipleObjects({&a, &b}, true, 5000); });
    ASSERT_TRUE(clock.WaitForTimedWaiters(1));
    // A wait for any on a is served at once while the wait for all cannot be.
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    // a is set again, and when the wait for all times out it must leave a set.
    a.Set();
    clock.Advance(5000);
    ASSERT_TRUE(Eventually([&] { return all.Finished(); }));
    EXPECT_EQ(all.Result(), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
}

TEST(Wait, BlockedWaitForAnyIsReleasedByTheObjectSetLater) {
    FakeClockScope clock;
    Event a, b;
    AsyncWait any([&] { return WaitForMultipleObjects({&a, &b}, false, 10000); });
    ASSERT_TRUE(clock.WaitForTimedWaiters(1));
    b.Set();
    ASSERT_TRUE(Eventually([&] { return any.Finished(); }));
    EXPECT_EQ(any.Result(), WAIT_OBJECT_0 + 1);
    EXPECT_FALSE(b.IsSet());
}

TEST(Wait, RefusesBadObjectLists) {
    Event a, b;
    // One entry more than MAXIMUM_WAIT_OBJECTS allows.
    std::vector<Waitable*> tooMany(MAXIMUM_WAIT_OBJECTS + 1, &a);
    struct Case {
        const char* what;
        std::vector<Waitable*> objects;
        bool all;
    } cases[] = {
        {"no object", {}, false},
        {"a null entry", {&a, nullptr}, false},
        {"one object twice in a wait for all", {&a, &b, &a}, true},
        {"more than the maximum", tooMany, false},
    };
    for (const Case& c : cases) {
        // Cleared first, so ERROR_INVALID_PARAMETER can only come from this call.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(WaitForMultipleObjects(c.objects, c.all, 0), WAIT_FAILED) << c.what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.what;
    }
    a.Set();
    EXPECT_EQ(WaitForMultipleObjects({&b, &a, &a}, false, 0), WAIT_OBJECT_0 + 1)
        << "the same object twice is fine in a wait for any";
}

TEST(Semaphore, ReleaseNeverPassesTheMaximum) {
    Semaphore s(1, 3);
    long previous = -1;
    // previous gets the count from before the release: 1, which leaves the count at 2.
    ASSERT_TRUE(s.Release(1, &previous));
    EXPECT_EQ(previous, 1);
    SetLastError(ERROR_SUCCESS);
    // The refused release leaves the count at 2, as the next successful release reports.
    EXPECT_FALSE(s.Release(2, &previous)) << "2 + 2 passes the maximum of 3";
    EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
    // A release of zero is refused with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(s.Release(0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ASSERT_TRUE(s.Release(1, &previous));
    EXPECT_EQ(previous, 2);
    // The count is now 3, so three waits succeed and the fourth times out.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0) << i;
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
}

TEST(Semaphore, ReleaseOfNWakesNBlockedWaiters) {
    FakeClockScope clock;
    Semaphore s(0, 10);
    std::vector<std::unique_ptr<AsyncWait>> waits;
    for (int i = 0; i < 3; ++i) {
        waits.push_back(std::make_unique<AsyncWait>([&] { return WaitForSingleObject(s, 1000); }));
    }
    ASSERT_TRUE(clock.WaitForTimedWaiters(3));
    // Three waiters and two counts: two return with the object, and the third times out after the
    // advance, leaving the count at 0.
    ASSERT_TRUE(s.Release(2));
    ASSERT_TRUE(Eventually([&] { return CountFinishedWith(waits, WAIT_OBJECT_0) == 2; }));
    clock.Advance(1000);
    ASSERT_TRUE(Eventually([&] { return CountFinishedWith(waits, WAIT_TIMEOUT) == 1; }));
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
}

// Waiters whose short time-outs keep running out just as a release satisfies them: every count
// released is taken exactly once, and a waiter whose wait was satisfied as it timed out takes
// its count; its waker, still to wake it after the lock, touches nothing it left behind (which
// the sanitizers watch). The releases come in small bursts, each followed by a yield that lets
// the waiters run dry and block: a yield after every release would pace the run by the
// scheduler's slices on a busy machine. The waiters give up only once no count has been taken
// for 20 s.
TEST(Semaphore, EveryCountIsTakenOnceWhileTimeOutsRaceTheReleases) {
    constexpr int kWaiters = 6;
    constexpr long kCounts = 20000;
    constexpr long kBurst = 4;
    using Clock = std::chrono::steady_clock;
    // A maximum of kCounts means no release can be refused, even if no waiter takes anything.
    Semaphore s(0, kCounts);
    std::atomic<long> taken{0};
    std::atomic<long> timedOut{0};
    // Kept as a tick count so it can sit in an atomic that every waiter updates and stalled reads.
    std::atomic<Clock::rep> lastTake{Clock::now().time_since_epoch().count()};
    const auto stalled = [&] {
        const Clock::time_point last{Clock::duration{lastTake.load()}};
        return Clock::now() - last > std::chrono::seconds(20);
    };
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            // Each waiter stops once all counts are taken or none has been taken for 20 s.
            while (taken.load() < kCounts && !stalled()) {
                // A 1 ms real time-out makes time-outs often meet releases.
                const DWORD result = WaitForSingleObject(s, 1);
                if (result == WAIT_OBJECT_0) {
                    taken.fetch_add(1);
                    lastTake = Clock::now().time_since_epoch().count();
                } else if (result == WAIT_TIMEOUT) {
                    timedOut.fetch_add(1);
                } else {
                    ADD_FAILURE() << "wait result " << result;
                }
            }
        });
    }
    for (long released = 1; released <= kCounts; ++released) {
        ASSERT_TRUE(s.Release(1));
        // This yields after every fourth release: 4, 8, 12 and so on.
        if (released % kBurst == 0) std::this_thread::yield();
    }
    for (auto& waiter : waiters) waiter.join();
    // Exactly kCounts taken and none left over shows each count was taken once.
    EXPECT_EQ(taken.load(), kCounts);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    // Recorded for information only; the number of time-outs is not checked.
    RecordProperty("timed_out", static_cast<int>(timedOut.load()));
}

// This test takes the lock by hand, again and from other threads, on purpose.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wthread-safety-analysis"
#endif
TEST(CriticalSection, OwnerMayEnterAgainAndOthersWaitUntilItLeavesAsOften) {
    CriticalSection cs;
    // The owner enters three times: by Lock, by the Guard and by TryLock. Unlock and the Guard's
    // exit undo two of them, so one hold remains.
    cs.Lock();
    {
        CriticalSection::Guard again(cs);
        EXPECT_TRUE(cs.TryLock());
        cs.Unlock();
    }
    bool otherGot = true;
    // With one hold left, another thread's TryLock fails.
    std::thread([&] { otherGot = cs.TryLock(); }).join();
    EXPECT_FALSE(otherGot);
    // The last Unlock frees the lock, and the other thread then takes it and releases it.
    cs.Unlock();
    std::thread([&] {
        otherGot = cs.TryLock();
        if (otherGot) cs.Unlock();
    }).join();
    EXPECT_TRUE(otherGot);
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
