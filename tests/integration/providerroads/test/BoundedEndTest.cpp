// veka as the program a user runs (headless, a process of its own) ends within its bound of a
// termination signal, with 0, whatever its hosts answer or don't: each device starts the end
// of its session with its host, all at once, each waiting only what is left of the end's
// time, and then closes its connection, so the host sees the end.
//
// - On a QUIL2 printer route whose host takes the connection and the session's begin and
//   never answers: with one device, and with sixteen (each its own route and terminal
//   address), signalled once all sixteen have had their turn to connect.
// - On a QUIL2 route whose host, after a message delivered, reads on and answers nothing,
//   not the device's terminate either: the terminate came, and the connection closed.
// - On an ARLO route whose front end never closes after the device's disconnect packet: the
//   packet came whole, and the connection closed.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "RoadFixture.h"
#include "support/FakeClockScope.h"

namespace providerroads {
namespace {

// The first device's begin comes within this of the start; the sixteenth's, the start-up
// pacing the devices' first connects a second apart, within the longer one.
constexpr auto kConnecting = std::chrono::seconds(30);
constexpr auto kAllConnecting = std::chrono::seconds(60);
// The host sees a connection close once the program is gone.
constexpr auto kCloseSeen = std::chrono::seconds(2);

class BoundedEnd : public RoadFixture {
protected:
    // The connections of the sessions the host took, once there are `count`; none when they
    // did not come.
    std::set<int> Connecting(std::size_t count, std::chrono::seconds within) {
        std::vector<int> starts;
        static_cast<void>(support::Eventually(
            [&] { return (starts = m_far->SessionStarts()).size() >= count; }, within));
        if (starts.size() < count) return {};
        return {starts.begin(), starts.end()};
    }

    // The program ends within the bound, with 0; then the host sees each connection close.
    void EndsWithinTheBound(const std::set<int>& connections) {
        ExpectEndedInTime(TerminateProgram());
        for (const int connection : connections)
            EXPECT_TRUE(
                support::Eventually([&] { return m_far->IsClosed(connection); }, kCloseSeen))
                << "connection " << connection << " left open";
    }

    // A device connected, its session reset and a message delivered and written; then the
    // host answers nothing more. Its connection.
    void ConnectThenSilence(int& connection) {
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        ASSERT_NO_FATAL_FAILURE(ResetDevice());
        ASSERT_EQ(Deliver(kTsn[0], Protected(kTsn[0], 1)), kAccepted);
        ASSERT_TRUE(support::Eventually([&] { return IsWritten(1); }));
        connection = m_far->Connection();
        ASSERT_NE(connection, 0);
        ASSERT_TRUE(m_far->StopAnswering());
    }
};

TEST_F(BoundedEnd, Quil2HostThatNeverAnswersTheBegin) {
    ASSERT_NO_FATAL_FAILURE(SetUpRoad(Kind::Quil2, Veka::Process));
    ASSERT_TRUE(m_far->HoldSessionStarts());
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const std::set<int> connections = Connecting(1, kConnecting);
    ASSERT_FALSE(connections.empty()) << "the device's begin did not come";
    EndsWithinTheBound(connections);
}

TEST_F(BoundedEnd, SixteenQuil2DevicesWhoseHostNeverAnswersTheirBegins) {
    constexpr int kDevices = 16;
    ASSERT_NO_FATAL_FAILURE(SetUpRoad(Kind::Quil2, Veka::Process));
    ASSERT_NO_FATAL_FAILURE(AddDevices(kDevices));
    ASSERT_TRUE(m_far->HoldSessionStarts());
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const std::set<int> connections = Connecting(kDevices, kAllConnecting);
    ASSERT_FALSE(connections.empty()) << "not every device's begin came";
    std::printf("[ road ] Quil2: %d begins, on %zu connection(s)\n", kDevices, connections.size());
    EndsWithinTheBound(connections);
}

TEST_F(BoundedEnd, Quil2HostThatFallsSilentAfterAMessage) {
    ASSERT_NO_FATAL_FAILURE(SetUpRoad(Kind::Quil2, Veka::Process));
    int connection = 0;
    ASSERT_NO_FATAL_FAILURE(ConnectThenSilence(connection));
    EndsWithinTheBound({connection});
    EXPECT_TRUE(m_far->SessionEndCame(connection)) << "the session's terminate did not come";
}

TEST_F(BoundedEnd, ArloFrontEndThatNeverClosesAfterTheDisconnect) {
    ASSERT_NO_FATAL_FAILURE(SetUpRoad(Kind::Arlo, Veka::Process));
    int connection = 0;
    ASSERT_NO_FATAL_FAILURE(ConnectThenSilence(connection));
    EndsWithinTheBound({connection});
    EXPECT_TRUE(m_far->SessionEndCame(connection)) << "the disconnect packet did not come whole";
}

}  // namespace
}  // namespace providerroads
