// Makes a FakeClock the process's current clock for the lifetime of the scope, and gives the
// means to wait, in bounded real time, for what the test needs before it moves the clock; or
// lets the clock move by itself (AutoAdvance).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/Clock.h"

namespace support {

// Polls cond (every millisecond of real time) until it holds or limit has passed; returns
// its last value. For conditions that no event announces, such as a thread having begun
// a wait.
bool Eventually(const std::function<bool()>& cond,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

class FakeClockScope {
public:
    explicit FakeClockScope(std::uint64_t nowMs = 0,
                            std::int64_t wallMs = platform::FakeClock::kDefaultWallMs);
    ~FakeClockScope();
    FakeClockScope(const FakeClockScope&) = delete;
    FakeClockScope& operator=(const FakeClockScope&) = delete;

    platform::FakeClock& Clock() { return clock_; }
    void Advance(std::uint64_t ms) { clock_.Advance(ms); }

    // True once at least n threads block in a timed wait or Sleep on the clock (so their
    // deadlines are set and a move of the clock is measured from them).
    [[nodiscard]] bool WaitForTimedWaiters(
        std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // True once a timed wait has begun after the `seen`-th one (of all that began in the
    // process); `seen` then counts them all.
    [[nodiscard]] bool WaitForNewTimedWait(
        std::uint64_t& seen, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    platform::FakeClock clock_;
};

// Makes a FakeClockScope's clock auto-advance while it lives: whenever every thread the clock
// counts is blocked waiting (the thread that makes the guard, and each thread that waits on
// the clock, on descriptors or in an event loop meanwhile), the clock jumps to the earliest
// deadline among their waits. A counted thread that runs, or that waits on descriptors with
// bytes ready, holds it; so do bytes on their way through a pseudo-terminal or a socket that
// a counted thread watches. No real time passing decides anything.
class AutoAdvance {
public:
    explicit AutoAdvance(FakeClockScope& clock);
    ~AutoAdvance();
    AutoAdvance(const AutoAdvance&) = delete;
    AutoAdvance& operator=(const AutoAdvance&) = delete;

    // Counts the calling thread from now on, before its first wait.
    static void CountThisThread() { platform::FakeClock::CountThisThread(); }

private:
    FakeClockScope& clock_;
};

}  // namespace support
