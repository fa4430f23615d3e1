#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/Clock.h"
#include "platform/EventLoop.h"

using namespace platform;

namespace {

constexpr std::uint64_t kMs = IClock::kNsPerMs;

// A clock that moves with real time as far as the layer knows (not manual), but stands
// where the test puts it. With whole milliseconds only, it reads as a clock that keeps no
// finer time.
class StandingClock final : public IClock {
public:
    explicit StandingClock(bool wholeMs) : wholeMs_(wholeMs) {}

    std::uint64_t NowMs() const override { return ns_.load() / kMs; }
    std::uint64_t NowNs() const override { return wholeMs_ ? IClock::NowNs() : ns_.load(); }
    std::uint64_t GrainNs() const override { return wholeMs_ ? IClock::GrainNs() : 0; }
    std::int64_t WallMs() const override { return FakeClock::kDefaultWallMs; }
    bool IsManual() const override { return false; }

    void Set(std::uint64_t ns) { ns_ = ns; }

private:
    bool wholeMs_;
    std::atomic<std::uint64_t> ns_{0};
};

struct Ticks final : IMessageTarget {
    LRESULT OnMessage(UINT, WPARAM, LPARAM) override { return 0; }
};

}  // namespace

// A timer is due its period after it was set, measured at the clock's own grain: never
// sooner (a caller that sleeps what NextTimerMs says finds it due) and no whole millisecond
// later on a clock that reads finer than that.
TEST(ClockGrain, TimerIsDueItsPeriodOnNeverSooner) {
    struct Row {
        const char* what;
        bool wholeMs;
        std::uint64_t setAtNs;
        std::uint64_t lookAtNs;
        DWORD left;
    };
    const Row rows[] = {
        {"fine clock, at once", false, 1500 * 1000, 1500 * 1000, 5},
        {"fine clock, 4.5 ms left rounds up", false, 1500 * 1000, 2000 * 1000, 5},
        {"fine clock, a nanosecond short", false, 1500 * 1000, 6500 * 1000 - 1, 1},
        {"fine clock, at the period", false, 1500 * 1000, 6500 * 1000, 0},
        // Its reading may lag the true time by up to a millisecond.
        {"whole-ms clock, at once", true, 1500 * 1000, 1500 * 1000, 6},
        {"whole-ms clock, at the period", true, 1500 * 1000, 6500 * 1000, 1},
        {"whole-ms clock, a millisecond past it", true, 1500 * 1000, 7000 * 1000, 0},
    };
    for (const Row& row : rows) {
        StandingClock clock(row.wholeMs);
        clock.Set(row.setAtNs);
        SetClock(&clock);
        {
            EventLoop loop;
            Ticks target;
            const HWND handle = loop.AddTarget(target);
            ASSERT_TRUE(SetTimer(handle, 1, 5)) << row.what;
            clock.Set(row.lookAtNs);
            EXPECT_EQ(loop.NextTimerMs(), std::optional<DWORD>(row.left)) << row.what;
            loop.RemoveTarget(handle);
        }
        ResetClock();
    }
}
