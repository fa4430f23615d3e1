// A host whose process stops (its connections close and nothing listens) and starts again on
// the same address and ports, on every road, twice in one run: back before the link's first
// retry, then back only after that retry found nothing listening; on QUIL with and without
// the host's keep-alive. The status list shows the connection lost while the host is away,
// veka is connected again soon after the host's return, each next message is written once
// and acknowledged, and veka then ends at once on a termination signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "RoadFixture.h"
#include "brxapicfg/BRXConfig.h"
#include "support/FakeClockScope.h"
#include "support/Sanitizers.h"

namespace providerroads {
namespace {

constexpr auto kLossShown = std::chrono::seconds(10);
constexpr auto kBackWithin = std::chrono::seconds(30);
// In the one log entry of each reconnect the link schedules (with the delay it drew).
const std::string kScheduled = "timeDelay=";
// Three of the program's own reconnect delays at their longest (19, 24 and 29 s), and more.
constexpr auto kProgramBackWithin = std::chrono::seconds(90);

struct RestartCase {
    Kind kind;
    bool keepAlive;  // the host sends its keep-alive on each of the device's sessions
};

class HostRestartTest : public RoadFixture, public ::testing::WithParamInterface<RestartCase> {
protected:
    void SetUp() override {
        FixReconnectDelay();
        ASSERT_NO_FATAL_FAILURE(SetUpRoad(GetParam().kind));
    }

    // Whether the status rows from `from` on show the connection other than connected.
    bool LossShown(std::size_t from) const {
        const auto states = ConnectionStates();
        return from <= states.size() &&
               std::any_of(states.begin() + static_cast<std::ptrdiff_t>(from), states.end(),
                           [](const std::string& s) { return s != "CONNECTED"; });
    }

    // On the device's session (after the host's keep-alive, where the row has it), message
    // `number` is written and acknowledged, and the status list shows the connection.
    void DeliverMessage(int number) {
        if (GetParam().keepAlive) {
            ASSERT_TRUE(m_far->KeepAlive(m_far->Connection()));
        }
        // A message after the keep-alive on its connection is taken after it.
        const std::uint8_t tsn = kTsn[number - 1];
        ASSERT_EQ(Deliver(tsn, Protected(tsn, number)), kAccepted);
        ASSERT_TRUE(support::Eventually([&] { return IsWritten(number); }));
        EXPECT_TRUE(support::Eventually([&] {
            const auto states = ConnectionStates();
            return !states.empty() && states.back() == "CONNECTED";
        })) << "the status list does not show the connection";
    }

    // The host stops, and starts again once the status list shows the connection lost
    // (before the link's first retry) or once that retry found nothing listening; veka
    // connects again.
    void Restart(bool afterRetry) {
        const std::size_t before = ConnectionStates().size();
        const std::size_t scheduled = LogCount(kScheduled);
        m_far->Halt();
        EXPECT_TRUE(support::Eventually([&] { return LossShown(before); }, kLossShown))
            << "the status list shows the connection connected while the host is away";
        if (afterRetry) {
            EXPECT_TRUE(support::Eventually([&] { return LogCount(kScheduled) >= scheduled + 2; },
                                            kBackWithin))
                << "the link did not try again while the host was away";
        }
        const auto back = Clock::now();
        ASSERT_TRUE(m_far->Restart());
        ASSERT_TRUE(support::Eventually([&] { return m_far->Connection() != 0; }, kBackWithin))
            << "no new connection within " << kBackWithin.count() << " s of the host's return";
        std::printf("[ road ] %s%s, %s: host's return to the new session: %lld ms\n",
                    NameOf(m_kind), GetParam().keepAlive ? " with keep-alive" : "",
                    afterRetry ? "after the first retry" : "before the first retry",
                    static_cast<long long>(MsSince(back)));
    }
};

TEST_P(HostRestartTest, TheLinkComesBackAndVekaEndsOnASignal) {
    ASSERT_NO_FATAL_FAILURE(StartVeka());
    ASSERT_NO_FATAL_FAILURE(ResetDevice());
    ASSERT_NO_FATAL_FAILURE(DeliverMessage(1));
    ASSERT_NO_FATAL_FAILURE(Restart(false));
    ASSERT_NO_FATAL_FAILURE(DeliverMessage(2));
    ASSERT_NO_FATAL_FAILURE(Restart(true));
    ASSERT_NO_FATAL_FAILURE(DeliverMessage(3));
    EXPECT_EQ(Written(), (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}}));
    EXPECT_TRUE(EndsOnTerminationSignal(kEndWithin))
        << "veka did not end within " << kEndWithin.count() << " s of the termination signal";
}

// The program itself, as a process of its own (with its own random reconnect delay and the
// route's idle time-out on, as a route has it unless told otherwise), after an ARLO host's
// restart: a termination signal to the process ends it within the same time, with 0.
class HostRestartProgram : public RoadFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SetUpRoad(Kind::Arlo));
        BRXConfig cfg;
        ASSERT_EQ(cfg.SetValue(BRXConfig::kRoutesKey, "Device 01", "Enable Idle Timeout", 1UL), 0);
    }
};

TEST_F(HostRestartProgram, ArloEndsOnATerminationSignal) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_NO_FATAL_FAILURE(ResetDevice());
    ASSERT_EQ(Deliver(kTsn[0], Protected(kTsn[0], 1)), kAccepted);
    const std::size_t scheduled = LogCount(kScheduled);
    m_far->Halt();
    ASSERT_TRUE(support::Eventually([&] { return LogCount(kScheduled) > scheduled; }, kLossShown))
        << "the host's stop was not noticed";
    ASSERT_TRUE(m_far->Restart());
    // The program draws its own reconnect delays, longer at each retry: a retry that finds
    // the host not yet answering waits the next draw.
    ASSERT_EQ(Deliver(kTsn[1], Protected(kTsn[1], 2), kProgramBackWithin), kAccepted);
    ASSERT_TRUE(support::Eventually([&] { return IsWritten(2); }));
    EXPECT_EQ(Written(), (std::map<int, int>{{1, 1}, {2, 1}}));

    ExpectEndedInTime(TerminateProgram());
}

// The program with its window (Qt's offscreen platform): the window's end takes the loop's
// quit, and the device's control, going while its disconnect is still on its way, waits for
// that disconnect with the loop running as without a window, not round and round.
class WindowedProgram : public RoadFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(SetUpRoad(Kind::Quil)); }
};

TEST_F(WindowedProgram, QuilEndsOnATerminationSignal) {
    // The system's Qt is not built for the race checker: a veka of that build reports the
    // work of Qt's own threads as races and ends with the checker's code.
    if (support::kThreadSanitized)
        GTEST_SKIP() << "Qt's threads are not instrumented for ThreadSanitizer";
    ASSERT_NO_FATAL_FAILURE(StartProgram(true));
    ASSERT_NO_FATAL_FAILURE(ResetDevice());
    ASSERT_EQ(Deliver(kTsn[0], Protected(kTsn[0], 1)), kAccepted);
    ASSERT_TRUE(support::Eventually([&] { return IsWritten(1); }));
    ASSERT_EQ(LogCount("CProgram::RunWindow()"), 0u) << "veka could not load its window";

    ExpectEndedInTime(TerminateProgram());
}

// A termination signal while the device's connect is still under way (the ARLO front end
// holds back its answer to the session's start): the device's control gives the connect up
// as it goes, so veka ends within the same time, also when the answer comes as it ends, and
// closes the connection of the session under way.
class ConnectAtTheEnd : public RoadFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(SetUpRoad(Kind::Arlo)); }
};

TEST_F(ConnectAtTheEnd, ArloSessionUnderWayWhenVekaEndsIsClosed) {
    ASSERT_TRUE(m_far->HoldSessionStarts());
    ASSERT_NO_FATAL_FAILURE(StartVeka());
    int connection = 0;
    ASSERT_TRUE(
        support::Eventually([&] { return (connection = m_far->Connection()) != 0; }, kBackWithin))
        << "the device did not start its session";
    // The answer goes as the frame goes, just before the device's control does.
    const std::string frameGone = "CMainFrame::~CMainFrame()";
    const auto answerAtTheEnd = [&] {
        if (support::Eventually([&] { return LogCount(frameGone) > 0; }, kEndWithin))
            static_cast<void>(m_far->AnswerSessionStart(connection));
    };
    EXPECT_TRUE(EndsOnTerminationSignal(kEndWithin, answerAtTheEnd))
        << "veka did not end within " << kEndWithin.count() << " s of the termination signal";
    EXPECT_TRUE(support::Eventually([&] { return m_far->Connection() == 0; }))
        << "the connection of the session under way was left open";
}

INSTANTIATE_TEST_SUITE_P(
    EveryProvider, HostRestartTest,
    ::testing::Values(RestartCase{Kind::Quil, false}, RestartCase{Kind::Quil, true},
                      RestartCase{Kind::Quil2, false}, RestartCase{Kind::Arlo, false},
                      RestartCase{Kind::Zel, false}),
    [](const ::testing::TestParamInfo<RestartCase>& param) {
        return std::string(NameOf(param.param.kind)) + (param.param.keepAlive ? "KeepAlive" : "");
    });

}  // namespace
}  // namespace providerroads
