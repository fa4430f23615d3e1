// A host that hands the device over to the second host of its route (a change-change) and then
// closes the idle connection the device left, with a FIN or with a reset, its keep-alive on or
// off: the device stays with the second host. The first host cannot reach the device again,
// so nothing it sends later is written or acknowledged, least of all to the second host; the
// second host's next message, with the sequence letter the first host's took, is written once
// and acknowledged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "RoadFixture.h"
#include "support/FakeClockScope.h"

namespace providerroads {
namespace {

// The host's control signal that hands the device over to the next host of its list.
const std::vector<std::uint8_t> kChangeHost{0xC3, 0xE2, 0x4E};
// How long the first host looks for a new connection of the device after its close.
constexpr auto kReach = std::chrono::seconds(1);
// The device's first message to the second host follows the change within this.
constexpr auto kChanged = std::chrono::seconds(20);

class ChangeOfHostTest : public RoadFixture,
                         public ::testing::WithParamInterface<std::tuple<bool, bool>> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SetUpRoad(Kind::Quil));
        m_second = m_far->SecondHost();
        ASSERT_NE(m_second, nullptr);
    }
    void TearDown() override {
        RoadFixture::TearDown();
        if (!m_second) return;
        if (HasFailure())
            for (const std::string& line : m_second->Trace())
                std::fprintf(stderr, "second host: %s\n", line.c_str());
        m_second->Stop();
    }
    bool KeepAliveOn() const { return std::get<0>(GetParam()); }
    bool Reset() const { return std::get<1>(GetParam()); }

    // The device's acknowledgements of `tsn` to the host among its messages from `from`.
    static std::size_t AcksOf(const FarEnd& far, std::uint8_t tsn, std::size_t from) {
        const auto sent = far.FromDevice();
        return static_cast<std::size_t>(
            std::count_if(sent.begin() + static_cast<std::ptrdiff_t>(std::min(from, sent.size())),
                          sent.end(), [tsn](const std::vector<std::uint8_t>& m) {
                              return m.size() >= 4 && m[0] == kAckLead && m[1] == tsn;
                          }));
    }

    std::unique_ptr<FarEnd> m_second;
};

TEST_P(ChangeOfHostTest, TheFirstHostsCloseLeavesTheDeviceWithTheSecond) {
    ASSERT_NO_FATAL_FAILURE(StartVeka());
    ASSERT_NO_FATAL_FAILURE(ResetDevice());
    const int first = m_far->Connection();
    // The message after the keep-alive is acknowledged once the device has taken both.
    if (KeepAliveOn()) {
        ASSERT_TRUE(m_far->KeepAlive(first));
    }
    ASSERT_EQ(Deliver(kTsn[0], Protected(kTsn[0], 1)), kAccepted);
    ASSERT_TRUE(support::Eventually([&] { return IsWritten(1); }));

    ASSERT_TRUE(m_far->Send(first, kChangeHost));
    ASSERT_TRUE(support::Eventually([&] { return m_second->Connection() != 0; }, kChanged))
        << "the device did not move to the second host";
    ASSERT_EQ(Deliver(*m_second, kTsn[1], Protected(kTsn[1], 2)), kAccepted);
    ASSERT_TRUE(support::Eventually([&] { return IsWritten(2); }));
    ASSERT_EQ(m_far->Connection(), first) << "the connection the device left";

    const std::size_t toFirst = m_far->FromDevice().size();
    const std::size_t toSecond = m_second->FromDevice().size();
    ASSERT_TRUE(m_far->Close(first, Reset()));
    // The host closes in its own time; then it looks for a new connection of the device.
    ASSERT_TRUE(support::Eventually([&] { return m_far->Connection() != first; }));
    int again = 0;
    if (support::Eventually([&] { return (again = m_far->Connection()) != 0; }, kReach)) {
        ADD_FAILURE() << "the device connected to the host it left again";
        ASSERT_TRUE(m_far->Send(again, Protected(kTsn[2], 3)));
        static_cast<void>(support::Eventually(
            [&] {
                return AcksOf(*m_second, kTsn[2], toSecond) + AcksOf(*m_far, kTsn[2], toFirst) != 0;
            },
            kReach));
    }

    ASSERT_EQ(Deliver(*m_second, kTsn[2], Protected(kTsn[2], 4)), kAccepted);
    ASSERT_TRUE(support::Eventually([&] { return IsWritten(4); }));
    EXPECT_EQ(Written(), (std::map<int, int>{{1, 1}, {2, 1}, {4, 1}}));
    EXPECT_EQ(AcksOf(*m_second, kTsn[2], toSecond), 1u) << "one acknowledgement, of its own";
    EXPECT_EQ(AcksOf(*m_far, kTsn[2], toFirst), 0u);
}

INSTANTIATE_TEST_SUITE_P(Quil, ChangeOfHostTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>>& param) {
                             return std::string(std::get<0>(param.param) ? "KeepAlive" : "Silent") +
                                    (std::get<1>(param.param) ? "Reset" : "Fin");
                         });

}  // namespace
}  // namespace providerroads
