// A QUIL2 device whose begin the host holds unanswered, given up by Reconnect: its provider
// sends the given-up session's TERMINATE, the host protocol driver's connection awaits the
// answer (up to 10 s), and the device connects anew at once on the same route.
// - The device the program's only QUIL2 session (alone, or beside a device on a QUIL route):
//   the TERMINATE reaches the host whole before the connection closes, and the connection
//   stays open for the answer, which the host gives 3 s after the TERMINATE came; the answer
//   ends nothing (the device's new session takes the host's next message, begins no other
//   and shows no other state), and the new begin goes out within a second of the device's
//   turn. veka runs on a thread of the test, so that the race checker sees the driver whole
//   as it awaits the answer, is asked to unload and carries the new begin.
// - Beside another QUIL2 device on the same host, fed protected messages all the while: that
//   device never waits more than half a second for an acknowledgement, the TERMINATE reaches
//   the host and the new begin goes out within a second of the turn.
// - SIGTERM 0.2 s after the Reconnect: the TERMINATE reaches the host and veka ends within
//   its bound.
// The last two run veka as the process a user runs: a signal ends it whole, and the other
// device's acknowledgements are timed from outside it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ReconnectRoad.h"
#include "support/FakeClockScope.h"

namespace providerroads {
namespace {

// The host answers the given-up session's TERMINATE this long after it came.
constexpr auto kEndAnsweredAfter = std::chrono::seconds(3);
// What the Reconnect makes (the TERMINATE, the new begin) reaches the host within this.
constexpr auto kGiveUpSeenWithin = std::chrono::seconds(10);
// SIGTERM follows the Reconnect by this.
constexpr auto kSignalAfterTheGiveUp = std::chrono::milliseconds(200);

long long Ms(std::chrono::nanoseconds d) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// What the host saw of the device since the Reconnect, each the first time it was seen.
struct GiveUpSeen {
    std::optional<Clock::time_point> endCame;  // the given-up session's TERMINATE, whole
    std::optional<Clock::time_point> closed;   // the given-up begin's connection
    std::optional<std::chrono::system_clock::time_point> newStart;
    int newStartOn = 0;  // its connection

    // Looks at the device's far end: `held` the given-up begin's connection, `starts` the
    // device's starts before the Reconnect.
    void Look(const FarEnd& device, int held, std::size_t starts) {
        // The close first: a TERMINATE seen after it came before it.
        if (!closed && device.IsClosed(held)) closed = Clock::now();
        if (!endCame && device.SessionEndCame(held)) endCame = Clock::now();
        if (newStart) return;
        if (const auto all = device.SessionStarts(); all.size() > starts) {
            newStart = std::chrono::system_clock::now();
            newStartOn = all.back();
        }
    }
    // Once the TERMINATE came (or the connection closed without it) and the new begin.
    bool GaveUp() const { return (endCame || closed) && newStart; }
};

class GivenUpEnd : public ReconnectRoad {
protected:
    // Device 01's begin held, the later ones answered; Reconnect pressed once the pause after
    // the devices' connects is over. The given-up begin's connection.
    void GiveUpTheHeldBegin(FarEnd& device, int& held) {
        std::vector<int> starts;
        ASSERT_TRUE(support::Eventually([&] { return !(starts = device.SessionStarts()).empty(); },
                                        kConnecting))
            << "the device's connect did not come";
        held = starts.front();
        ASSERT_TRUE(m_far->AnswerLaterSessionStarts());
        for (const auto& other : m_hosts) ASSERT_NO_FATAL_FAILURE(ResetDevice(*other));
        ASSERT_NO_FATAL_FAILURE(FindWindow());
        ASSERT_NO_FATAL_FAILURE(AwaitThePause());
    }

    // The new start came within its bound of the device's turn.
    void ExpectNewStartInTime(const GiveUpSeen& seen, int held, const char* road) {
        ASSERT_TRUE(support::Eventually([&] { return LogCount(kReconnectTurn) > 0; }))
            << "the device's turn did not come";
        const auto turn = LastLogTime(kReconnectTurn).value_or(Wall::now());
        if (seen.newStart)
            std::printf(
                "[ road ] %s: the new start came %lld ms after the turn, on %s\n", road,
                Ms(*seen.newStart - turn),
                seen.newStartOn == held ? "the given-up begin's connection" : "another connection");
        EXPECT_TRUE(seen.newStart && *seen.newStart - turn <= kNewStartWithin)
            << "the device's new start did not come within " << kNewStartWithin.count()
            << " s of its turn";
    }
};

struct Alone {
    const char* name;
    bool besideAQuilDevice;
};

class GivenUpEndAlone : public GivenUpEnd, public ::testing::WithParamInterface<Alone> {};

TEST_P(GivenUpEndAlone, TheConnectionAwaitsTheAnswerAndTheNewSessionGoesOn) {
    const char* road = GetParam().name;
    ASSERT_NO_FATAL_FAILURE(SetUpRoad(Kind::Quil2));
    if (GetParam().besideAQuilDevice) {
        ASSERT_NE(AddDeviceWithHost(Kind::Quil), nullptr);
    }
    ASSERT_TRUE(m_far->HoldSessionStarts());
    ASSERT_NO_FATAL_FAILURE(StartVeka());
    int held = 0;
    ASSERT_NO_FATAL_FAILURE(GiveUpTheHeldBegin(*m_far, held));

    GiveUpSeen seen;
    const std::size_t starts = m_far->SessionStarts().size();
    const auto pressed = Clock::now();
    ASSERT_TRUE(Command(kReconnect));
    static_cast<void>(support::Eventually(
        [&] {
            seen.Look(*m_far, held, starts);
            return seen.GaveUp();
        },
        kGiveUpSeenWithin));
    ASSERT_TRUE(seen.endCame) << "the host did not get the given-up begin's TERMINATE before "
                                 "its connection closed";
    ASSERT_NO_FATAL_FAILURE(ExpectNewStartInTime(seen, held, road));
    // The device's new session is up before the TERMINATE's answer comes.
    ASSERT_NO_FATAL_FAILURE(ResetDevice());
    const int newSession = m_far->Connection();
    const std::size_t startsBefore = m_far->SessionStarts().size();
    const std::size_t rowsBefore = ConnectionStates().size();

    const auto answerAt = *seen.endCame + kEndAnsweredAfter;
    static_cast<void>(support::Eventually(
        [&] {
            seen.Look(*m_far, held, starts);
            return Clock::now() >= answerAt;
        },
        kEndAnsweredAfter + std::chrono::seconds(1)));
    const bool answered = m_far->AnswerSessionEnd(held);
    const std::string connection =
        seen.closed ? "closed " + std::to_string(Ms(*seen.closed - *seen.endCame)) + " ms after it"
                    : "stayed open";
    std::printf(
        "[ road ] %s: the TERMINATE came %lld ms after the Reconnect; its connection %s; "
        "its answer went %lld ms after it, %s\n",
        road, Ms(*seen.endCame - pressed), connection.c_str(), Ms(Clock::now() - *seen.endCame),
        answered ? "sent" : "not sent");
    EXPECT_TRUE(answered) << "the connection did not stay open for the TERMINATE's answer: it "
                          << connection;

    // The answer ended nothing: the device's session takes the host's next message.
    const std::size_t from = m_far->FromDevice().size();
    ASSERT_TRUE(m_far->Send(newSession, Protected(kTsn[0], 1)))
        << "the device's new session is gone";
    EXPECT_TRUE(support::Eventually([&] { return AckOf(kTsn[0], from).has_value(); }))
        << "the device's session did not take the host's message after the answer";
    EXPECT_EQ(AckOf(kTsn[0], from), kAccepted);
    EXPECT_EQ(m_far->SessionStarts().size(), startsBefore) << "the device began its session anew";
    const auto states = ConnectionStates();
    for (std::size_t i = rowsBefore; i < states.size(); ++i)
        EXPECT_EQ(states[i], "CONNECTED") << "status row " << i << " after the answer";
}

INSTANTIATE_TEST_SUITE_P(Roads, GivenUpEndAlone,
                         ::testing::Values(Alone{"Quil2Alone", false},
                                           Alone{"Quil2BesideAQuilDevice", true}),
                         [](const auto& road) { return std::string(road.param.name); });

class GivenUpEndAmidTraffic : public GivenUpEnd {};

TEST_F(GivenUpEndAmidTraffic, TheOtherDeviceOnTheHostIsNotHeld) {
    ASSERT_NO_FATAL_FAILURE(SetUpRoad(Kind::Quil2, Veka::Process));
    ASSERT_NO_FATAL_FAILURE(AddDevices(2));
    const auto device = m_far->OfDevice(LniataOf(1));
    const auto other = m_far->OfDevice(LniataOf(2));
    ASSERT_TRUE(device && other);
    ASSERT_TRUE(m_far->HoldFirstDeviceStarts());
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    int held = 0;
    ASSERT_NO_FATAL_FAILURE(GiveUpTheHeldBegin(*device, held));
    ASSERT_NO_FATAL_FAILURE(ResetDevice(*other));

    GiveUpSeen seen;
    const std::size_t starts = device->SessionStarts().size();
    Feed feed({other.get()});
    const auto look = [&] {
        feed.Step();
        seen.Look(*device, held, starts);
    };
    PressReconnect(look);
    // Fed on until the give-up is over, should it take longer, at the pace of the Reconnect's
    // probes: each look copies every event of the host, under the lock its readers take.
    for (const auto until = Clock::now() + kGiveUpSeenWithin;
         !seen.GaveUp() && Clock::now() < until; std::this_thread::sleep_for(kProbeEvery))
        look();

    const milliseconds slowest = feed.Slowest().front();
    ExpectLoopAnswered();
    std::printf(
        "[ road ] Quil2AmidTraffic: Device 02 waited %lld ms at most for an "
        "acknowledgement\n",
        static_cast<long long>(slowest.count()));
    EXPECT_LE(slowest, kOthersAnswer) << "Device 02 was held";
    EXPECT_TRUE(seen.endCame) << "the host did not get the given-up begin's TERMINATE";
    ExpectNewStartInTime(seen, held, "Quil2AmidTraffic");
    ExpectEndedInTime(TerminateProgram());
}

class GivenUpEndSignal : public GivenUpEnd {};

TEST_F(GivenUpEndSignal, SoonAfterEndsTheProgramOnceTheTerminateWent) {
    ASSERT_NO_FATAL_FAILURE(SetUpRoad(Kind::Quil2, Veka::Process));
    ASSERT_TRUE(m_far->HoldSessionStarts());
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    int held = 0;
    ASSERT_NO_FATAL_FAILURE(GiveUpTheHeldBegin(*m_far, held));

    GiveUpSeen seen;
    const std::size_t starts = m_far->SessionStarts().size();
    const auto pressed = Clock::now();
    ASSERT_TRUE(Command(kReconnect));
    static_cast<void>(support::Eventually(
        [&] {
            seen.Look(*m_far, held, starts);
            return Clock::now() - pressed >= kSignalAfterTheGiveUp;
        },
        kSignalAfterTheGiveUp * 2));
    const Ending end = TerminateProgram([&] { seen.Look(*m_far, held, starts); });
    // Whatever the program wrote before it ended reaches the host's reader.
    static_cast<void>(support::Eventually([&] {
        seen.Look(*m_far, held, starts);
        return seen.endCame.has_value();
    }));
    if (seen.endCame)
        std::printf("[ road ] Quil2: the TERMINATE came %lld ms after the Reconnect\n",
                    Ms(*seen.endCame - pressed));
    EXPECT_TRUE(seen.endCame) << "the host did not get the given-up begin's TERMINATE";
    ExpectEndedInTime(end);
}

}  // namespace
}  // namespace providerroads
