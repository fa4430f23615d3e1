// A host that closes the device's idle connection, with a FIN or with a reset, and listens on
// without ever sending a keep-alive, on every road: veka notices at once, its status list
// shows the connection lost, it connects again within its own reconnect delay (at most 20 s
// at the first retry), and the next message is written once and acknowledged.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "RoadFixture.h"
#include "support/FakeClockScope.h"

namespace providerroads {
namespace {

constexpr auto kNoticed = std::chrono::seconds(10);
constexpr auto kReconnected = std::chrono::seconds(30);

class HostCloseTest : public RoadFixture,
                      public ::testing::WithParamInterface<std::tuple<Kind, bool>> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(SetUpRoad(std::get<0>(GetParam()))); }
    bool Reset() const { return std::get<1>(GetParam()); }

    // Whether the status rows from `from` on show the connection other than connected, and
    // (with `andBack`) connected again after that.
    bool Shown(std::size_t from, bool andBack) const {
        const auto states = ConnectionStates();
        if (from > states.size()) return false;
        const auto lost =
            std::find_if(states.begin() + static_cast<std::ptrdiff_t>(from), states.end(),
                         [](const std::string& s) { return s != "CONNECTED"; });
        if (lost == states.end()) return false;
        return !andBack || std::find(lost, states.end(), "CONNECTED") != states.end();
    }
};

TEST_P(HostCloseTest, IsNoticedAndTheLinkComesBack) {
    ASSERT_NO_FATAL_FAILURE(StartVeka());
    ASSERT_NO_FATAL_FAILURE(ResetDevice());
    ASSERT_EQ(Deliver(kTsn[0], Protected(kTsn[0], 1)), kAccepted);
    ASSERT_TRUE(support::Eventually([&] { return IsWritten(1); }));
    ASSERT_TRUE(support::Eventually([&] {
        const auto states = ConnectionStates();
        return !states.empty() && states.back() == "CONNECTED";
    }));

    const std::size_t before = ConnectionStates().size();
    const int closed = m_far->Connection();
    ASSERT_NE(closed, 0);
    const auto at = Clock::now();
    ASSERT_TRUE(m_far->Close(closed, Reset()));
    EXPECT_TRUE(support::Eventually([&] { return Shown(before, false); }, kNoticed))
        << "the status list still shows the closed connection connected";
    int again = 0;
    ASSERT_TRUE(support::Eventually(
        [&] { return (again = m_far->Connection()) != 0 && again != closed; }, kReconnected))
        << "no new connection";
    std::printf("[ road ] %s, %s: host's close to the new connection: %lld ms\n", NameOf(m_kind),
                Reset() ? "reset" : "FIN", static_cast<long long>(MsSince(at)));
    EXPECT_TRUE(support::Eventually([&] { return Shown(before, true); }))
        << "the status list does not show the connection back";

    ASSERT_EQ(Deliver(kTsn[1], Protected(kTsn[1], 2)), kAccepted);
    ASSERT_TRUE(support::Eventually([&] { return IsWritten(2); }));
    EXPECT_EQ(Written(), (std::map<int, int>{{1, 1}, {2, 1}}));
}

INSTANTIATE_TEST_SUITE_P(EveryProvider, HostCloseTest,
                         ::testing::Combine(::testing::Values(Kind::Quil, Kind::Quil2, Kind::Arlo,
                                                              Kind::Zel),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Kind, bool>>& param) {
                             return std::string(NameOf(std::get<0>(param.param))) +
                                    (std::get<1>(param.param) ? "Reset" : "Fin");
                         });

}  // namespace
}  // namespace providerroads
