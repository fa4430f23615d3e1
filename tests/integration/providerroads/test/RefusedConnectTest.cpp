// A QUIL2 route on a port of no session kind (neither the terminal's 30031 nor the printer's
// 30051) and without the pool settings such a session needs: the host protocol driver refuses
// every connect at once, before any connection is made. The status list shows the device
// RECONNECTING with the refusal, and veka tries again after each reconnect delay; once the
// route names the printer's port, the next try connects, and the device's messages are each
// written once and acknowledged.
#include <gtest/gtest.h>

#include <string>

#include "RoadFixture.h"
#include "brxapicfg/BRXConfig.h"
#include "quil/RoutePort.h"
#include "support/FakeClockScope.h"

namespace providerroads {
namespace {

constexpr auto kShown = std::chrono::seconds(10);
// Long enough for two more tries at the fixed reconnect delay.
constexpr auto kTriedAgain = std::chrono::seconds(20);
// In the one log entry of each retry the device makes.
const std::string kRetry = "CHostTrevo::HostConnectRetry():";

bool SetRemotePort(unsigned long port) {
    BRXConfig cfg;
    return cfg.SetValue(BRXConfig::kRoutesKey, "Device 01", "Remote Port", port) == 0;
}

class RefusedConnect : public RoadFixture {
protected:
    void SetUp() override {
        FixReconnectDelay();
        ASSERT_NO_FATAL_FAILURE(SetUpRoad(Kind::Quil2));
        ASSERT_TRUE(SetRemotePort(30099));
    }
};

TEST_F(RefusedConnect, Quil2RouteIsTriedAgainUntilItCanConnect) {
    ASSERT_NO_FATAL_FAILURE(StartVeka());
    EXPECT_TRUE(
        support::Eventually([&] { return LastRowShows("RECONNECTING", kQuil2Refusal); }, kShown))
        << "the status list does not show the refused connect as one to try again";
    const std::size_t tries = LogCount(kRetry);
    EXPECT_TRUE(support::Eventually([&] { return LogCount(kRetry) >= tries + 2; }, kTriedAgain))
        << "the refused connect was not tried again";
    EXPECT_TRUE(LastRowShows("RECONNECTING", kQuil2Refusal));
    EXPECT_EQ(m_far->Connection(), 0) << "a connect the driver refused reached the host";
    for (const auto& row : StatusRows()) EXPECT_NE(row[kConnectionColumn], "CONNECTED");

    // The route now names the printer's port (which leads to the host): the next try connects.
    ASSERT_TRUE(SetRemotePort(quil::kPrinterPort));
    ASSERT_NO_FATAL_FAILURE(ResetDevice());
    for (int number = 1; number <= 3; ++number) {
        const std::uint8_t tsn = kTsn[number - 1];
        ASSERT_EQ(Deliver(tsn, Protected(tsn, number)), kAccepted) << "message " << number;
        ASSERT_TRUE(support::Eventually([&] { return IsWritten(number); }));
    }
    EXPECT_EQ(Written(), (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}}));
    EXPECT_TRUE(support::Eventually([&] { return LastRowShows("CONNECTED", ""); }))
        << "the status list does not show the connection";
    EXPECT_TRUE(EndsOnTerminationSignal(kEndWithin))
        << "veka did not end within " << kEndWithin.count() << " s of the termination signal";
}

}  // namespace
}  // namespace providerroads
