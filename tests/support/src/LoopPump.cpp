/*
 * Runs an event loop until a condition holds or a real-time limit passes, even when no message
 * arrives. A watchdog thread posts WM_USER to a throwaway target at each tick and once at the
 * deadline. Each post wakes the loop so that the condition is looked at again. The result tells
 * success, an early quit of the loop, and a timeout apart, and gives the number of looks.
 */
#include "support/LoopPump.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace support {

namespace {

// A target whose messages exist only to wake the loop.
class Waker final : public platform::IMessageTarget {
public:
    platform::LRESULT OnMessage(platform::UINT, platform::WPARAM, platform::LPARAM) override {
        return 0;
    }
};

}  // namespace

::testing::AssertionResult PumpUntil(platform::EventLoop& loop, const std::function<bool()>& done,
                                     std::chrono::milliseconds limit,
                                     std::chrono::milliseconds tick) {
    using Steady = std::chrono::steady_clock;
    Waker waker;
    const platform::HWND target = loop.AddTarget(waker);
    const Steady::time_point deadline = Steady::now() + limit;
    std::atomic<bool> expired{false};
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            const Steady::time_point wake =
                tick.count() > 0 ? std::min(deadline, Steady::now() + tick) : deadline;
            if (ended.wait_until(lock, wake, [&] { return finished; })) return;
            // expired is set before the post, so the loop woken by that post sees it and stops.
            if (Steady::now() >= deadline) expired = true;
            (void)platform::PostMessage(target, platform::WM_USER, 0, 0);
            if (expired) return;
        }
    });
    std::uint64_t looks = 0;
    const bool pumped = loop.PumpUntil(
        [&] {
            ++looks;
            return done() || expired.load();
        },
        platform::INFINITE);
    {
        // finished is set under the mutex so that the watchdog's wait predicate cannot miss it.
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    ended.notify_all();
    watchdog.join();
    // The target is removed only after the join, so no post can reach it once it is gone.
    loop.RemoveTarget(target);
    // done is asked again, so a condition that held at the last look counts as success even when
    // the deadline was also reached.
    if (done()) return ::testing::AssertionSuccess();
    if (!pumped)
        return ::testing::AssertionFailure()
               << "the loop was told to quit before the condition held (" << looks << " looks)";
    return ::testing::AssertionFailure() << "the condition did not hold within " << limit.count()
                                         << " ms of real time (" << looks << " looks)";
}

}  // namespace support
