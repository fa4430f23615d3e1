// A host that takes the device's connect and its session's start but never answers it, and
// then closes the connection, with a FIN or a reset, on the roads whose host can hold its
// answer: the status list shows the device RECONNECTING with the provider's text at once (not
// at the next keep-alive of the QUIL2 driver, 50 s after the start), and the device connects
// again after its reconnect delay, starting its session on a new connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "RoadFixture.h"
#include "support/FakeClockScope.h"

namespace providerroads {
namespace {

constexpr auto kStarted = std::chrono::seconds(30);
// Far less than the driver's keep-alive; the close is noticed within a few milliseconds, and
// shown within 1.5 s (seen up to 1498 ms in the ASan build, the program's four shards side
// by side on two cores, also with a busy loop on each of them).
constexpr auto kShownAtOnce = std::chrono::seconds(5);
// The fixed reconnect delay and the new connect's way to the host.
constexpr auto kConnectedAgain = std::chrono::seconds(20);

struct Road {
    Kind kind;
    const char* shown;  // the status row's last error
};

const Road kRoads[] = {
    {Kind::Quil2, "(1003) Connectivity to Host was Lost, Please Reconnect"},
    {Kind::Arlo, "(1006) Not Available"},
};

class PendingConnectClose : public RoadFixture,
                            public ::testing::WithParamInterface<std::tuple<Road, bool>> {
protected:
    void SetUp() override {
        FixReconnectDelay();
        ASSERT_NO_FATAL_FAILURE(SetUpRoad(std::get<0>(GetParam()).kind));
        ASSERT_TRUE(m_far->HoldSessionStarts());
    }
    const char* Shown() const { return std::get<0>(GetParam()).shown; }
    bool Reset() const { return std::get<1>(GetParam()); }

    // Whether a status row from `from` on shows the device RECONNECTING with the error.
    bool ReconnectingShown(std::size_t from) const {
        const auto rows = StatusRows();
        return std::any_of(rows.begin() + static_cast<std::ptrdiff_t>(std::min(from, rows.size())),
                           rows.end(), [&](const std::vector<std::string>& row) {
                               return row[kConnectionColumn] == "RECONNECTING" &&
                                      row.back() == Shown();
                           });
    }
};

TEST_P(PendingConnectClose, FailsAtOnceAndConnectsAgainAfterTheDelay) {
    ASSERT_NO_FATAL_FAILURE(StartVeka());
    std::vector<int> starts;
    ASSERT_TRUE(
        support::Eventually([&] { return !(starts = m_far->SessionStarts()).empty(); }, kStarted))
        << "the session's start did not come";
    const int first = starts.front();
    const std::size_t before = StatusRows().size();

    const auto at = Clock::now();
    ASSERT_TRUE(m_far->Close(first, Reset()));
    EXPECT_TRUE(support::Eventually([&] { return ReconnectingShown(before); }, kShownAtOnce))
        << "the status list does not show the failed connect";
    const auto shownMs = MsSince(at);
    int again = 0;
    EXPECT_TRUE(support::Eventually(
        [&] {
            starts = m_far->SessionStarts();
            const auto next = std::find_if(starts.begin(), starts.end(),
                                           [&](int connection) { return connection != first; });
            again = next != starts.end() ? *next : 0;
            return again != 0;
        },
        kConnectedAgain))
        << "no new connect after the reconnect delay";
    const auto againMs = MsSince(at);
    std::printf("[ road ] %s, %s: RECONNECTING shown %lld ms, new start %lld ms after the close\n",
                NameOf(m_kind), Reset() ? "reset" : "FIN", static_cast<long long>(shownMs),
                static_cast<long long>(againMs));
    EXPECT_GE(againMs, kFixedDelay * 1000) << "connected again before the delay";
}

INSTANTIATE_TEST_SUITE_P(RoadsWhoseHostHoldsTheStart, PendingConnectClose,
                         ::testing::Combine(::testing::ValuesIn(kRoads), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Road, bool>>& param) {
                             return std::string(NameOf(std::get<0>(param.param).kind)) +
                                    (std::get<1>(param.param) ? "Reset" : "Fin");
                         });

}  // namespace
}  // namespace providerroads
