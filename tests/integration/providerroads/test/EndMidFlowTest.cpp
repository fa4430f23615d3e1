// veka as the program a user runs (headless, a process of its own), ended by SIGTERM in the
// middle of a host's flow of protected messages and started again on the same machine root, on
// every road: it ends within its bound, and nothing is lost. The host sends its numbered
// messages one at a time, each with the next sequence letter of the cycle once the one before
// was acknowledged, sends a message again when its acknowledgement does not come for a while
// (as Deliver does), and goes on while veka ends. veka started again, the host resets the
// device, sends again each message it has no acknowledgement of, then more. A message is
// delivered at least once: each one acknowledged before the end is written exactly once,
// every one at least once, and the ones without an acknowledgement at the end at most twice
// (the device may have written one before it ended, and cannot tell it from a new one).
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <deque>
#include <optional>
#include <set>
#include <string>

#include "RoadFixture.h"
#include "support/FakeClockScope.h"

namespace providerroads {
namespace {

constexpr std::size_t kAckedBeforeTheEnd = 12;
constexpr int kMoreAfterTheRestart = 6;
// How long the host waits for an acknowledgement before it sends the message again.
constexpr auto kAckAwaited = std::chrono::seconds(2);

class EndMidFlow : public RoadFixture, public ::testing::WithParamInterface<Kind> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(SetUpRoad(GetParam(), Veka::Process)); }

    // The device's reset: its sequence starts again at A, and it takes messages again.
    void Reset() {
        ASSERT_NO_FATAL_FAILURE(ResetDevice());
        m_index = 0;
        m_refused = false;
    }

    // The host's turn: the acknowledgement of the message on its way taken, or that message
    // sent again after a silence; with none on its way, the next one sent, a message still
    // without acknowledgement first, then new ones up to m_last.
    void Step() {
        if (m_flight) {
            StepInFlight();
            return;
        }
        if (m_refused) return;
        const int connection = m_far->Connection();
        if (connection == 0) return;
        int number = 0;
        if (!m_waiting.empty()) {
            number = m_waiting.front();
            m_waiting.pop_front();
        } else if (m_next <= m_last) {
            number = m_next++;
        } else {
            return;
        }
        const InFlight flight{number, TsnAt(m_index), connection, m_far->FromDevice().size(),
                              Clock::now()};
        if (!m_far->Send(connection, Protected(flight.tsn, number))) {
            m_waiting.push_front(number);
            return;
        }
        m_sent.insert(number);
        m_flight = flight;
    }

    // The message on its way goes back to those without acknowledgement.
    void GiveUpTheOneOnItsWay() {
        if (m_flight) m_waiting.push_front(m_flight->number);
        m_flight.reset();
    }

    struct InFlight {
        int number;
        std::uint8_t tsn;
        int connection;
        std::size_t from;  // the device's messages to the host before it went
        Clock::time_point at;
    };

    int m_next = 1;
    int m_last = INT_MAX;
    int m_index = 0;
    bool m_refused = false;
    std::optional<InFlight> m_flight;
    std::deque<int> m_waiting;  // sent, and without acknowledgement
    std::set<int> m_sent;
    std::set<int> m_acked;

private:
    void StepInFlight() {
        if (const auto status = AckOf(m_flight->tsn, m_flight->from)) {
            if (*status == kAccepted) {
                m_acked.insert(m_flight->number);
                ++m_index;
                m_flight.reset();
            } else {
                // The device takes nothing more on this connection.
                m_refused = true;
                GiveUpTheOneOnItsWay();
            }
        } else if (m_far->Connection() != m_flight->connection) {
            GiveUpTheOneOnItsWay();
        } else if (Clock::now() - m_flight->at >= kAckAwaited) {
            static_cast<void>(
                m_far->Send(m_flight->connection, Protected(m_flight->tsn, m_flight->number)));
            m_flight->at = Clock::now();
        }
    }
};

TEST_P(EndMidFlow, EndsWithinTheBoundAndLosesNothing) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_NO_FATAL_FAILURE(Reset());
    ASSERT_TRUE(support::Eventually(
        [&] {
            Step();
            return m_acked.size() >= kAckedBeforeTheEnd;
        },
        kDeliverWithin))
        << m_acked.size() << " messages acknowledged";
    // The next message goes, and the signal right behind it while the message is under way
    // (sent, its acknowledgement not yet come); else the flow goes on to the next one. The host
    // goes on meanwhile.
    ASSERT_TRUE(support::Eventually([&] {
        Step();
        return m_flight && !AckOf(m_flight->tsn, m_flight->from);
    })) << "no message was under way for the signal";
    ExpectEndedInTime(TerminateProgram([&] { Step(); }));
    Step();  // an acknowledgement that came as the connection closed
    GiveUpTheOneOnItsWay();
    const std::set<int> ackedBefore = m_acked;
    std::set<int> inDoubt;
    for (const int number : m_sent)
        if (ackedBefore.count(number) == 0) inDoubt.insert(number);

    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_NO_FATAL_FAILURE(Reset());
    m_last = m_next - 1 + kMoreAfterTheRestart;
    ASSERT_TRUE(support::Eventually(
        [&] {
            Step();
            return m_acked.size() == static_cast<std::size_t>(m_last);
        },
        kDeliverWithin))
        << m_acked.size() << " of " << m_last << " messages acknowledged after the restart";
    ExpectEndedInTime(TerminateProgram());

    const std::map<int, int> written = Written();
    int lost = 0;
    int duplicated = 0;
    for (int number = 1; number <= m_last; ++number) {
        const auto at = written.find(number);
        const int times = at == written.end() ? 0 : at->second;
        lost += times == 0 ? 1 : 0;
        duplicated += times > 1 ? 1 : 0;
        const bool doubt = inDoubt.count(number) != 0;
        EXPECT_LE(times, doubt ? 2 : 1) << "message " << number << (doubt ? ", in doubt" : "");
    }
    std::printf(
        "[ road ] %s: %d messages, %zu acknowledged before the end, %zu in doubt; %zu written, "
        "%d duplicated, %d lost\n",
        NameOf(m_kind), m_last, ackedBefore.size(), inDoubt.size(), written.size(), duplicated,
        lost);
    EXPECT_EQ(lost, 0);
    EXPECT_LE(static_cast<std::size_t>(duplicated), inDoubt.size());
    EXPECT_TRUE(written.empty() ||
                (written.begin()->first >= 1 && written.rbegin()->first <= m_last))
        << "a message the host never sent was written";
}

INSTANTIATE_TEST_SUITE_P(EveryProvider, EndMidFlow,
                         ::testing::Values(Kind::Quil, Kind::Quil2, Kind::Arlo, Kind::Zel),
                         [](const ::testing::TestParamInfo<Kind>& param) {
                             return std::string(NameOf(param.param));
                         });

}  // namespace
}  // namespace providerroads
