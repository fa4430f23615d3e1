// veka as the program a user runs (headless, a process of its own), its device's connect
// waiting for a host that never answers it (a QUIL2 begin, a ZEL registration), and Reconnect
// pressed (the menu command, sent to the program's window): the connect is given up at once.
// The silent host gets the end of the session where the provider makes one (the QUIL2
// terminate) and sees its connection close, and the device connects anew on its route as it
// stands then:
// - changed in the store to a live QUIL host: the device begins its session there within one
//   reconnect delay, and the change of route is logged once;
// - left as it was, or changed to another QUIL2 host, with five more devices (three on QUIL
//   routes, two on QUIL2 routes, each to a live host of its own) fed protected messages all
//   the while: the new begin goes out within a second of the device's turn, and no other
//   device waits for its acknowledgement more than half a second;
// - with Reconnect pressed three times within a second: no status row shows an error that no
//   host gave.
// The window's loop answers within 100 ms all the while (a sanitizer's build: kSlowerBuild
// times that), and SIGTERM 1 s after the Reconnect ends veka within its bound.
// And under the race checker, veka on a thread of the test: the host answers the start just as
// the device gives it up (0 to 50 ms after the Reconnect, another delay each run), and the
// device ends up connected.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ReconnectRoad.h"
#include "core/HostTrevo.h"
#include "support/FakeClockScope.h"

namespace providerroads {
namespace {

// The link's reconnect delay is drawn below this at the first retry.
constexpr auto kOneReconnectDelay = std::chrono::seconds(20);

// The route changed to a live QUIL host before the Reconnect.
class Reconnect : public ReconnectRoad, public ::testing::WithParamInterface<Kind> {
protected:
    void SetUp() override {
        ReconnectRoad::SetUp();
        ASSERT_NO_FATAL_FAILURE(SetUpRoad(GetParam(), Veka::Process));
    }

    // The device's connect taken by the silent host (its connection), the route changed to
    // the live host, and Reconnect pressed.
    void PressReconnect(int& silent) {
        ASSERT_TRUE(m_far->HoldSessionStarts());
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        ASSERT_NO_FATAL_FAILURE(HeldStart(silent));
        ASSERT_NO_FATAL_FAILURE(FindWindow());
        m_live = MakeFarEnd(Kind::Quil, Veka::Process);
        ASSERT_TRUE(m_live->Start("Device 01"));
        ReconnectRoad::PressReconnect();
        ExpectLoopAnswered();
    }
};

TEST_P(Reconnect, GivesUpAConnectTheHostNeverAnswers) {
    int silent = 0;
    ASSERT_NO_FATAL_FAILURE(PressReconnect(silent));
    EXPECT_TRUE(support::Eventually([&] { return !m_live->SessionStarts().empty(); },
                                    kOneReconnectDelay - kSignalAfter))
        << "the device did not begin its session with the live host";
    if (GetParam() == Kind::Quil2) {
        EXPECT_TRUE(support::Eventually([&] { return m_far->SessionEndCame(silent); }))
            << "the silent host did not get the session's terminate";
    }
    EXPECT_TRUE(support::Eventually([&] { return m_far->IsClosed(silent); }, kTerminateAnswered))
        << "the silent host's connection was left open";
    EXPECT_EQ(LogCount(core::CHostTrevo::RouteChangedEntry("Device 01", "QUIL")), 1u)
        << "the change was not logged once";
    ExpectEndedInTime(TerminateProgram());
}

TEST_P(Reconnect, ASignalSoonAfterEndsTheProgramWithinItsBound) {
    int silent = 0;
    ASSERT_NO_FATAL_FAILURE(PressReconnect(silent));
    ExpectEndedInTime(TerminateProgram());
}

INSTANTIATE_TEST_SUITE_P(Roads, Reconnect, ::testing::Values(Kind::Quil2, Kind::Zel),
                         [](const auto& road) { return std::string(NameOf(road.param)); });

// A road of six devices: Device 01 on the route under test, three on QUIL routes and two on
// QUIL2 routes, each to a live host of its own.
struct Amid {
    Kind kind;
    bool toAnotherHost;  // the route changed to another QUIL2 host before the Reconnect
    const char* name;
};

class ReconnectAmidTraffic : public ReconnectRoad, public ::testing::WithParamInterface<Amid> {};

TEST_P(ReconnectAmidTraffic, GivesUpTheConnectAtOnceAndHoldsNoOtherDevice) {
    const Amid& road = GetParam();
    ASSERT_NO_FATAL_FAILURE(SetUpRoad(road.kind, Veka::Process));
    std::vector<FarEnd*> others;
    for (const Kind kind : {Kind::Quil, Kind::Quil, Kind::Quil, Kind::Quil2, Kind::Quil2}) {
        others.push_back(AddDeviceWithHost(kind));
        ASSERT_NE(others.back(), nullptr);
    }
    ASSERT_TRUE(m_far->HoldSessionStarts());
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    int held = 0;
    ASSERT_NO_FATAL_FAILURE(HeldStart(held));
    // The new start goes to the same host, which answers it (the first it holds), or to
    // another.
    FarEnd* next = m_far.get();
    if (road.toAnotherHost) {
        m_live = MakeFarEnd(Kind::Quil2, Veka::Process);
        ASSERT_TRUE(m_live->Start("Device 01"));
        next = m_live.get();
    } else {
        ASSERT_TRUE(m_far->AnswerLaterSessionStarts());
    }
    for (FarEnd* far : others) ASSERT_NO_FATAL_FAILURE(ResetDevice(*far));
    ASSERT_NO_FATAL_FAILURE(FindWindow());

    const std::size_t starts = next->SessionStarts().size();
    std::optional<Wall::time_point> newStart;
    Feed feed(others);
    const Wall::time_point turn = PressReconnect([&] {
        feed.Step();
        if (!newStart && next->SessionStarts().size() > starts) newStart = Wall::now();
    });

    const std::vector<milliseconds> slowest = feed.Slowest();
    ExpectLoopAnswered();
    if (newStart)
        std::printf("[ road ] %s: the new start came %lld ms after the turn\n", road.name,
                    static_cast<long long>(
                        std::chrono::duration_cast<milliseconds>(*newStart - turn).count()));
    EXPECT_TRUE(newStart && *newStart - turn <= kNewStartWithin)
        << "the device's new start did not come within " << kNewStartWithin.count()
        << " s of its turn";
    for (std::size_t i = 0; i < slowest.size(); ++i) {
        std::printf("[ road ] %s: Device %02zu waited %lld ms at most for an acknowledgement\n",
                    road.name, i + 2, static_cast<long long>(slowest[i].count()));
        EXPECT_LE(slowest[i], kOthersAnswer) << "Device 0" << i + 2 << " was held";
    }
    if (road.kind == Kind::Quil2)
        EXPECT_TRUE(m_far->SessionEndCame(held)) << "the silent host did not get the terminate";
    else
        EXPECT_TRUE(m_far->IsClosed(held)) << "the silent host's connection was left open";
    ExpectEndedInTime(TerminateProgram());
}

INSTANTIATE_TEST_SUITE_P(Roads, ReconnectAmidTraffic,
                         ::testing::Values(Amid{Kind::Quil2, false, "Quil2"},
                                           Amid{Kind::Quil2, true, "Quil2ToAnotherHost"},
                                           Amid{Kind::Zel, false, "Zel"}),
                         [](const auto& road) { return std::string(road.param.name); });

// Reconnect pressed three times within a second, the host silent to every start: each press
// gives up the connect under way at most, so no status row shows an error, which no host gave.
// Watched until every given-up session's end has had its answer's wait.
class ReconnectAgain : public ReconnectRoad {};

TEST_F(ReconnectAgain, ThreeTimesWithinASecondShowsNoErrorNoHostGave) {
    ASSERT_NO_FATAL_FAILURE(SetUpRoad(Kind::Quil2, Veka::Process));
    ASSERT_TRUE(m_far->HoldSessionStarts());
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    int held = 0;
    ASSERT_NO_FATAL_FAILURE(HeldStart(held));
    ASSERT_NO_FATAL_FAILURE(FindWindow());
    // The first press takes its turn at once, the second the next turn, and the third finds
    // the device waiting for that.
    ASSERT_NO_FATAL_FAILURE(AwaitThePause());
    constexpr auto kPressEvery = milliseconds(400);
    for (int press = 0; press < 3; ++press) {
        ASSERT_TRUE(Command(kReconnect));
        std::this_thread::sleep_for(kPressEvery);
    }

    // Watched until the last turn's given-up session has had its end's answer wait.
    const auto error = [&]() -> std::optional<std::string> {
        for (const auto& row : StatusRows())
            if (!row.back().empty() && row.size() > kConnectionColumn + 1)
                return row[kConnectionColumn] + " " + row.back();
        return std::nullopt;
    };
    const auto watched = [&] {
        const auto turn = LastLogTime(kReconnectTurn);
        return turn && Wall::now() > *turn + kTerminateAnswered;
    };
    std::optional<std::string> shown;
    static_cast<void>(support::Eventually(
        [&] { return (shown = error()).has_value() || watched(); }, kTerminateAnswered * 3));
    std::printf("[ road ] Quil2: %zu turns, %zu starts, %s\n", LogCount(kReconnectTurn),
                m_far->SessionStarts().size(), shown ? shown->c_str() : "no error shown");
    EXPECT_FALSE(shown) << "a status row shows " << *shown;
    ExpectEndedInTime(TerminateProgram());
}

// veka on a thread of the test (so that the race checker sees it whole), the device's start
// held; Reconnect pressed, its turn taken at once, and the host answers the held start 0 to
// 50 ms after, just as the device gives it up. The device ends up connected: its host's reset
// is acknowledged.
class ReconnectAsTheHostAnswers : public ReconnectRoad, public ::testing::WithParamInterface<Kind> {
protected:
    // Drawn for each run over the 0 to 50 ms, half of the draws from the first 10 ms alone,
    // while the device is still giving the start up: each shard of the program, which runs
    // every fourth case, meets other delays from run to run.
    static milliseconds DrawAnswerDelay() {
        std::mt19937 draw{std::random_device{}()};
        const int most = std::bernoulli_distribution(0.5)(draw) ? 9 : 50;
        return milliseconds(std::uniform_int_distribution<int>(0, most)(draw));
    }
};

TEST_P(ReconnectAsTheHostAnswers, TheDeviceEndsUpConnected) {
    FixReconnectDelay();
    ASSERT_NO_FATAL_FAILURE(SetUpRoad(GetParam()));
    ASSERT_TRUE(m_far->HoldSessionStarts());
    ASSERT_NO_FATAL_FAILURE(StartVeka());
    int held = 0;
    ASSERT_NO_FATAL_FAILURE(HeldStart(held));
    ASSERT_TRUE(m_far->AnswerLaterSessionStarts());
    ASSERT_NO_FATAL_FAILURE(FindWindow());

    ASSERT_NO_FATAL_FAILURE(AwaitThePause());

    const milliseconds delay = DrawAnswerDelay();
    const Wall::time_point pressed = Wall::now();
    ASSERT_TRUE(Command(kReconnect));
    std::this_thread::sleep_for(delay);
    const auto answeredAfter = std::chrono::duration_cast<milliseconds>(Wall::now() - pressed);
    // The device may have closed the start's connection already.
    const bool answered = m_far->AnswerSessionStart(held);
    ASSERT_TRUE(support::Eventually([&] { return LogCount(kReconnectTurn) > 0; }))
        << "the device's turn did not come";
    const auto turn = LastLogTime(kReconnectTurn).value_or(pressed);
    std::printf(
        "[ road ] %s: the answer's delay drawn %lld ms; the held start %s %lld ms "
        "after the Reconnect, its turn %lld ms\n",
        NameOf(GetParam()), static_cast<long long>(delay.count()),
        answered ? "answered" : "closed before its answer",
        static_cast<long long>(answeredAfter.count()),
        static_cast<long long>(std::chrono::duration_cast<milliseconds>(turn - pressed).count()));
    ASSERT_NO_FATAL_FAILURE(ResetDevice());
}

INSTANTIATE_TEST_SUITE_P(Roads, ReconnectAsTheHostAnswers,
                         ::testing::Values(Kind::Quil2, Kind::Zel, Kind::Arlo),
                         [](const auto& road) { return std::string(NameOf(road.param)); });

}  // namespace
}  // namespace providerroads
