// One road per provider kind through the program a user runs: veka (headless, on a thread of
// the test) with a File device on a route to the simulator of that kind. The host resets the
// device the moment its session begins and sends protected messages one at a time, sending a
// message again when its acknowledgement does not come; a malformed frame from a host that
// never sends a keep-alive loses nothing: the next message is written and acknowledged.
#include <gtest/gtest.h>

#include "RoadFixture.h"
#include "support/FakeClockScope.h"

namespace providerroads {
namespace {

class ProviderRoadTest : public RoadFixture, public ::testing::WithParamInterface<Kind> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(SetUpRoad(GetParam())); }
};

TEST_P(ProviderRoadTest, HostAtOnceAndAMalformedFrameLoseNothing) {
    ASSERT_NO_FATAL_FAILURE(StartVeka());
    ASSERT_NO_FATAL_FAILURE(ResetDevice());
    ASSERT_EQ(Deliver(kTsn[0], Protected(kTsn[0], 1)), kAccepted);
    ASSERT_TRUE(support::Eventually([&] { return IsWritten(1); }));

    // A malformed frame from the host; the next message still reaches the device.
    const auto broken = Clock::now();
    ASSERT_TRUE(m_far->SendMalformed(m_far->Connection()));
    ASSERT_EQ(Deliver(kTsn[1], Protected(kTsn[1], 2)), kAccepted);
    ASSERT_TRUE(support::Eventually([&] { return IsWritten(2); }));
    std::printf("[ road ] %s: malformed frame to the next message written: %lld ms\n",
                NameOf(GetParam()), static_cast<long long>(MsSince(broken)));
    ASSERT_EQ(Deliver(kTsn[2], Protected(kTsn[2], 3)), kAccepted);
    ASSERT_TRUE(support::Eventually([&] { return IsWritten(3); }));
    EXPECT_EQ(Written(), (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}}));
}

INSTANTIATE_TEST_SUITE_P(EveryProvider, ProviderRoadTest,
                         ::testing::Values(Kind::Quil, Kind::Quil2, Kind::Arlo, Kind::Zel),
                         [](const ::testing::TestParamInfo<Kind>& param) {
                             return std::string(NameOf(param.param));
                         });

}  // namespace
}  // namespace providerroads
