// The route trace and the idle time-out service.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "arlo/IdleTimer.h"
#include "arlo/RouteTrace.h"
#include "platform/Registry.h"
#include "support/FakeClockScope.h"
#include "support/StoreSeed.h"
#include "support/TempRoot.h"

namespace arlo::test {
namespace {

class Owner final : public IIdleOwner {
public:
    // Atomic because the service-thread test reads the count while that thread raises it.
    std::atomic<int> fired{0};
    void OnDisconnect(int) override { ++fired; }
};

TEST(IdleTimerTest, FiresOnceWhenItsIntervalHasPassed) {
    // The fake clock starts and stays at 1000, so each deadline counts from there, while
    // CheckIdleTimers is handed the time to test.
    support::FakeClockScope clock(1000);
    Owner owner;
    CIdleTimer timer(owner);
    ASSERT_TRUE(timer.RegisterTimer());
    CheckIdleTimers(1000 + 59999);
    EXPECT_EQ(owner.fired, 0);
    // The default interval has passed at 60000 ms; the check at 120000 shows a fired timer does
    // not fire again until restarted.
    CheckIdleTimers(1000 + 60000);
    CheckIdleTimers(1000 + 120000);
    EXPECT_EQ(owner.fired, 1);
    timer.SetShortInterval(true);
    timer.SetTimerActive(true);
    timer.RestartTimer();
    // After the restart the short interval has passed by 10000 ms, although this time is earlier
    // than the previous check's.
    CheckIdleTimers(1000 + 10000);
    EXPECT_EQ(owner.fired, 2);
    ASSERT_TRUE(timer.UnregisterTimer());
    timer.SetTimerActive(true);
    // Once unregistered, an active timer does not fire, however much time has passed.
    CheckIdleTimers(1000 + 500000);
    EXPECT_EQ(owner.fired, 2);
}

TEST(IdleTimerTest, ServiceThreadOnTheFakeClock) {
    support::FakeClockScope clock;
    Owner owner;
    // The clock moves only once the thread has begun its next wait (counted from before it
    // started), so each second is seen.
    auto begun = platform::FakeClock::TimedWaitsBegun();
    ASSERT_TRUE(StartTimerThread());
    {
        CIdleTimer timer(owner);
        timer.SetShortInterval(true);
        ASSERT_TRUE(timer.RegisterTimer());
        for (int i = 0; i < 12 && owner.fired == 0; ++i) {
            ASSERT_TRUE(support::Eventually(
                [&] { return platform::FakeClock::TimedWaitsBegun() > begun; }));
            begun = platform::FakeClock::TimedWaitsBegun();
            // Advancing only after a new wait has begun lets the thread see each one-second step;
            // twelve steps bound the wait for the short interval.
            clock.Advance(1000);
        }
        ASSERT_TRUE(support::Eventually([&] { return owner.fired == 1; }));
    }
    // The timer is destroyed before the thread stops, and the count stays 1 afterwards.
    StopTimerThread();
    EXPECT_EQ(owner.fired, 1);
}

void SetTrace(const std::string& route, unsigned long active, const std::string& file) {
    using namespace platform;
    // The route trace reads its "Tracing Active" and "Trace File Name" values from under this
    // path.
    const std::string path = "Software\\The TREVO Group\\Common TREVO API\\Routes\\" + route;
    support::PutDword(path, "Tracing Active", static_cast<std::uint32_t>(active));
    support::PutString(path, "Trace File Name", file);
}

TEST(RouteTraceTest, WritesOnlyWhileActiveAndWrapsAtItsLimit) {
    support::TempRoot root;
    const std::string file = (root.path() / "trace.log").string();
    {
        CRouteTrace fresh("NEW");  // a key made now traces nothing
        EXPECT_FALSE(fresh.IsActive());
    }
    SetTrace("OFF", 0, file);
    {
        CRouteTrace off("OFF");
        off.TraceLine(0, "not written %d", 1);
    }
    // An inactive trace never creates its file.
    EXPECT_FALSE(std::filesystem::exists(file));
    SetTrace("ON", 1, file);
    {
        CRouteTrace on("ON");
        on.TraceLine(2, "line %d", 1);
        const std::uint8_t bytes[] = {0x41, 0x00};
        on.TraceData(0, bytes, 2, 1);
    }
    const std::string text = *root.ReadFile("trace.log");
    // Level 2 lines carry "Error" and level 0 lines "Info". Data lines show the bytes in hex, a
    // bar, then the characters with a dot for the 00.
    EXPECT_NE(text.find(" Error line 1\n"), std::string::npos);
    EXPECT_NE(text.find(" Info  41 00|A.\n"), std::string::npos);
    {
        // Growing the file past kTraceWrapAt makes a later write start the file over.
        std::filesystem::resize_file(file, kTraceWrapAt + 10);
        CRouteTrace on("ON");
        on.TraceLine(0, "after the limit");
        on.TraceLine(0, "from the start");
    }
    // Each line has 20 characters before its level word; the file now begins with the second line
    // written, not the first.
    EXPECT_EQ(root.ReadFile("trace.log")->substr(20, 19), "Info from the start");
}

}  // namespace
}  // namespace arlo::test
