// Runs the test thread's event loop until a condition holds, bounded in real time also when
// a fake clock stands still. Nothing here sleeps for a fixed time: a watchdog thread waits
// for the end of the pump or the limit, and wakes the loop at the limit (and, with a tick,
// every tick, for conditions that change on other threads without the loop hearing of it).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "platform/EventLoop.h"

namespace support {

inline constexpr std::chrono::milliseconds kPumpLimit{10000};

// Pumps `loop` (the calling thread's) until done() holds. The failure names the limit that
// was reached, or the Quit that ended the pump, and how many times done() was asked.
[[nodiscard]] ::testing::AssertionResult PumpUntil(
    platform::EventLoop& loop, const std::function<bool()>& done,
    std::chrono::milliseconds limit = kPumpLimit,
    std::chrono::milliseconds tick = std::chrono::milliseconds(0));

// The same with a tick of a few milliseconds, for a test whose conditions are met on other
// threads; and a short run for what should not happen.
class LoopPump {
public:
    explicit LoopPump(platform::EventLoop& loop) : m_loop(loop) {}

    [[nodiscard]] ::testing::AssertionResult Until(const std::function<bool()>& done,
                                                   std::chrono::milliseconds limit = kPumpLimit) {
        return PumpUntil(m_loop, done, limit, kTick);
    }
    // Runs the loop for `span` of real time.
    void Settle(std::chrono::milliseconds span = std::chrono::milliseconds(50)) {
        static_cast<void>(PumpUntil(
            m_loop, [] { return false; }, span, kTick));
    }

private:
    static constexpr std::chrono::milliseconds kTick{2};
    platform::EventLoop& m_loop;
};

}  // namespace support
