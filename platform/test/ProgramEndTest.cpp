#include <gtest/gtest.h>

#include "platform/ProgramEnd.h"
#include "support/FakeClockScope.h"
#include "support/ProgramEndScope.h"

using namespace platform;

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
