// A route changed in the store while veka runs is taken whole at the next connect: a QUIL2
// route that the host protocol driver refuses at once (a port of no session kind, no pool
// settings) is made a QUIL route straight to the host. The next try begins a QUIL session
// (the link turns its control frames on and sends the start status after the resource), the
// host's reset and protected messages are each written once and acknowledged, and the status
// list shows the device connected with the host available.
#include <gtest/gtest.h>

#include <string>

#include "RoadFixture.h"
#include "brxapicfg/BRXConfig.h"
#include "core/HostTrevo.h"

namespace providerroads {
namespace {

constexpr auto kRefusalShown = std::chrono::seconds(10);
const std::string kRouteChanged = core::CHostTrevo::RouteChangedEntry("Device 01", "QUIL");
// The status list's host column.
constexpr std::size_t kHostColumn = 5;

class RouteChange : public RoadFixture {
protected:
    void SetUp() override {
        FixReconnectDelay();
        ASSERT_NO_FATAL_FAILURE(SetUpRoad(Kind::Quil2));
        BRXConfig cfg;
        ASSERT_EQ(cfg.SetValue(BRXConfig::kRoutesKey, "Device 01", "Remote Port", 30099ul), 0);
    }
};

TEST_F(RouteChange, Quil2RouteMadeQuilWhileVekaRunsBeginsASession) {
    ASSERT_NO_FATAL_FAILURE(StartVeka());
    ASSERT_TRUE(support::Eventually([&] { return LastRowShows("RECONNECTING", kQuil2Refusal); },
                                    kRefusalShown))
        << "the QUIL2 route was not refused";

    const auto changed = Clock::now();
    ASSERT_TRUE(m_far->TakeQuilRoute("Device 01"));
    ASSERT_NO_FATAL_FAILURE(ResetDevice());
    std::printf(
        "[ road ] QUIL2 to QUIL: session begun and reset acknowledged %lld ms after "
        "the change\n",
        static_cast<long long>(MsSince(changed)));
    for (int number = 1; number <= 3; ++number) {
        const std::uint8_t tsn = kTsn[number - 1];
        ASSERT_EQ(Deliver(tsn, Protected(tsn, number)), kAccepted) << "message " << number;
        ASSERT_TRUE(support::Eventually([&] { return IsWritten(number); }));
    }
    EXPECT_EQ(Written(), (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}}));
    EXPECT_TRUE(support::Eventually([&] {
        const auto rows = StatusRows();
        return !rows.empty() && rows.back()[kConnectionColumn] == "CONNECTED" &&
               rows.back()[kHostColumn] == "AVAILABLE" && rows.back().back().empty();
    })) << "the status list does not show the device connected with the host available";
    EXPECT_EQ(LogCount(kRouteChanged), 1u) << "the change was not logged once";
    EXPECT_TRUE(EndsOnTerminationSignal(kEndWithin))
        << "veka did not end within " << kEndWithin.count() << " s of the termination signal";
}

}  // namespace
}  // namespace providerroads
