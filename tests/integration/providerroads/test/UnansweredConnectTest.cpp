// A host that never answers the device's connect (as when the network drops it), on every
// road: the status list shows the device connecting, and veka ends at once on a termination
// signal all the same; the device's control gives the connect up instead of waiting for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "RoadFixture.h"
#include "support/FakeClockScope.h"

namespace providerroads {
namespace {

constexpr auto kConnectingShown = std::chrono::seconds(10);

class UnansweredConnect : public RoadFixture, public ::testing::WithParamInterface<Kind> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SetUpRoad(GetParam()));
        ASSERT_TRUE(m_far->Deafen());
    }
};

TEST_P(UnansweredConnect, VekaEndsAtOnceWhileTheConnectWaits) {
    ASSERT_NO_FATAL_FAILURE(StartVeka());
    ASSERT_TRUE(support::Eventually(
        [&] {
            const auto states = ConnectionStates();
            return !states.empty() && states.back() == "CONNECTING";
        },
        kConnectingShown))
        << "the status list does not show the device connecting";
    EXPECT_TRUE(EndsOnTerminationSignal(kEndWithin))
        << "veka did not end within " << kEndWithin.count() << " s of the termination signal";
    // The connect was still waiting when the signal came: no row shows it over.
    const auto states = ConnectionStates();
    EXPECT_TRUE(std::none_of(states.begin(), states.end(), [](const std::string& s) {
        return s == "CONNECTED" || s == "RECONNECTING";
    }));
}

INSTANTIATE_TEST_SUITE_P(EveryProvider, UnansweredConnect,
                         ::testing::Values(Kind::Quil, Kind::Quil2, Kind::Arlo, Kind::Zel),
                         [](const ::testing::TestParamInfo<Kind>& param) {
                             return std::string(NameOf(param.param));
                         });

}  // namespace
}  // namespace providerroads
