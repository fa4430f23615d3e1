// A fake clock that advances by itself: it jumps only when every thread it counts waits, and
// then to the earliest deadline among their waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/EventLoop.h"
#include "platform/Pty.h"
#include "platform/Time.h"
#include "support/FakeClockScope.h"

namespace {

using namespace platform;
using support::AutoAdvance;
using support::Eventually;
using support::FakeClockScope;

constexpr std::uint64_t kNotYet = UINT64_MAX;

// A worker that runs (counted from its start) while two others sleep holds the clock; once it
// sleeps too, the clock moves deadline by deadline, the earliest first, to each exactly, and
// a thread that ends leaves the count.
TEST(AutoAdvance, JumpsOnlyWhenEveryCountedThreadWaitsEarliestDeadlineFirst) {
    FakeClockScope clock;
    AutoAdvance pace(clock);
    std::atomic<std::uint64_t> seenWhileWorking{kNotYet};
    std::atomic<std::uint64_t> workerWoke{kNotYet};
    std::atomic<std::uint64_t> sleeperWoke{kNotYet};
    std::atomic<bool> counted{false};
    std::thread worker([&] {
        AutoAdvance::CountThisThread();
        counted = true;
        // The sleeper and the test thread both block on the clock: only this thread runs.
        if (!Eventually([] { return FakeClock::TimedWaiters() >= 2; })) return;
        seenWhileWorking = GetTickCount64();
        Sleep(20);
        workerWoke = GetTickCount64();
    });
    ASSERT_TRUE(Eventually([&] { return counted.load(); }));
    std::thread sleeper([&] {
        Sleep(1000);
        sleeperWoke = GetTickCount64();
    });
    Sleep(5000);
    EXPECT_EQ(GetTickCount64(), 5000u);
    worker.join();
    sleeper.join();
    EXPECT_EQ(seenWhileWorking, 0u);
    EXPECT_EQ(workerWoke, 20u);
    EXPECT_EQ(sleeperWoke, 1000u);
}

// A wait on one of the layer's objects without a time-out counts as waiting, and the thread
// that is woken by a Set runs before the clock moves on: here it sets the event the test waits
// for before its own Sleep lets the clock reach the test's deadline.
TEST(AutoAdvance, AThreadWokenByASetRunsBeforeTheClockMovesOn) {
    FakeClockScope clock;
    AutoAdvance pace(clock);
    Event go;
    Event answered;
    std::atomic<std::uint64_t> answeredAt{kNotYet};
    std::atomic<bool> counted{false};
    std::thread helper([&] {
        AutoAdvance::CountThisThread();
        counted = true;
        (void)WaitForSingleObject(go, INFINITE);
        answeredAt = GetTickCount64();
        answered.Set();
        Sleep(50);
    });
    ASSERT_TRUE(Eventually([&] { return counted.load(); }));
    Sleep(10);  // the helper waits without a deadline: the test's is the only one
    EXPECT_EQ(GetTickCount64(), 10u);
    go.Set();
    EXPECT_EQ(WaitForSingleObject(answered, 1000), WAIT_OBJECT_0);
    EXPECT_EQ(answeredAt, 10u);
    // A join is no wait on the clock: the helper's Sleep (to 60) must end while this one runs.
    Sleep(100);
    EXPECT_EQ(GetTickCount64(), 110u);
    helper.join();
}

// An event loop with nothing to do waits for its next time-out; a thread blocked reading a
// line with nothing on it waits too. Bytes on the line make the reader run before the clock
// moves on.
TEST(AutoAdvance, AnIdleLoopAndAReaderOfAQuietLineCountAsWaiting) {
    FakeClockScope clock;
    AutoAdvance pace(clock);
    Pty line;
    ASSERT_TRUE(line.Open());
    std::atomic<bool> counted{false};
    std::atomic<std::uint64_t> readAt{kNotYet};
    std::thread reader([&] {
        AutoAdvance::CountThisThread();
        counted = true;
        std::uint8_t byte = 0;
        // Real time: a reader that held the clock would let this read time out.
        if (line.Read(Pty::Side::Master, std::span<std::uint8_t>(&byte, 1), 10000) == 1)
            readAt = GetTickCount64();
        Sleep(3000);
    });
    ASSERT_TRUE(Eventually([&] { return counted.load(); }));
    EventLoop loop;
    EXPECT_FALSE(loop.PumpUntil([] { return false; }, 1500));
    EXPECT_EQ(GetTickCount64(), 1500u);
    const std::uint8_t byte = 'x';
    ASSERT_TRUE(line.Write(Pty::Side::Slave, std::span<const std::uint8_t>(&byte, 1), 1000));
    // The reader's Sleep (to 4500) ends before the loop's time-out (5000).
    EXPECT_FALSE(loop.PumpUntil([] { return false; }, 3500));
    EXPECT_EQ(GetTickCount64(), 5000u);
    reader.join();
    EXPECT_EQ(readAt, 1500u);
}

}  // namespace
