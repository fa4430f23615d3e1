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

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "RoadFixture.h"
#include "core/HostTrevo.h"
#include "platform/WindowEndpoint.h"
#include "shell/ConnectSequence.h"
#include "shell/MainFrame.h"
#include "shell/WindowModel.h"
#include "support/FakeClockScope.h"
#include "support/LogLines.h"
#include "support/Sanitizers.h"

namespace providerroads {
namespace {

using platform::WindowFrame;
using Wall = std::chrono::system_clock;
using std::chrono::milliseconds;

constexpr platform::UINT kCommand = shell::CMainFrame::WM_COMMAND;
constexpr platform::WPARAM kReconnect = shell::IWindowModel::ID_DEVICES_RECONNECT;
// Commands another program may not send: veka refuses and logs each, and so tells when its
// loop took it.
constexpr int kFirstProbe = 40000;
constexpr auto kConnecting = std::chrono::seconds(30);
// The link's reconnect delay is drawn below this at the first retry.
constexpr auto kOneReconnectDelay = std::chrono::seconds(20);
// The loop's own work in the Reconnect's turn (the new connect, its provider's module loaded)
// runs several times slower in a sanitizer's build: such a build gives it that margin, which
// still tells a loop that waits for a host (seconds) from one that works.
constexpr int kSlowerBuild = support::kSanitized ? 5 : 1;
constexpr auto kLoopAnswers = milliseconds(100) * kSlowerBuild;
constexpr auto kProbeEvery = milliseconds(20);
constexpr auto kSignalAfter = std::chrono::seconds(1);
// The new connect's start goes out within this of the device's turn.
constexpr auto kNewStartWithin = std::chrono::seconds(1);
// Another device's acknowledgement comes within this of its message.
constexpr auto kOthersAnswer = milliseconds(500);
// The provider closes its connection once the host answered its end, or the answer's wait
// (10 s) is over.
constexpr auto kTerminateAnswered = std::chrono::seconds(15);
const std::string kReconnectTurn = "Reconnect: 'Device 01'";

// The road's program and its window: commands, and probes of the window's loop.
class ReconnectRoad : public RoadFixture {
protected:
    void SetUp() override { ASSERT_TRUE(m_endpoint.Bind()); }

    void TearDown() override {
        RoadFixture::TearDown();
        if (m_live) m_live->Stop();
    }

    // Sends the command to the program's window.
    [[nodiscard]] bool Command(int id) {
        if (m_window == 0) m_window = platform::WindowEndpoint::FindWindow("VEKA");
        return m_window != 0 &&
               m_endpoint.Send(m_window,
                               WindowFrame::Numbered(kCommand, static_cast<unsigned>(id), 0));
    }

    // Once the pause after the devices' last connect is over (no event tells it), so that
    // Reconnect takes the first device's turn as the window's loop reads it.
    void AwaitThePause() {
        const auto connecting = LastLogTime(", CONNECTION_CONNECTING, AppName=");
        ASSERT_TRUE(connecting) << "no device connected";
        const auto paused = milliseconds(shell::CConnectSequence::kPauseMs + 100);
        ASSERT_TRUE(support::Eventually([&] { return Wall::now() > *connecting + paused; }));
    }

    // Once the program's window takes commands.
    void FindWindow() {
        ASSERT_TRUE(support::Eventually([&] { return Command(kFirstProbe - 1); }))
            << "the program's window was not found";
    }

    // The connection of the device's first start, once it came.
    void HeldStart(int& held) {
        std::vector<int> starts;
        ASSERT_TRUE(support::Eventually([&] { return !(starts = m_far->SessionStarts()).empty(); },
                                        kConnecting))
            << "the device's connect did not come";
        held = starts.front();
    }

    // Probes the window's loop with a command it does not know, which it logs.
    struct Probe {
        std::string entry;
        Wall::time_point sent;
    };
    [[nodiscard]] bool SendProbe() {
        const int id = m_nextProbe++;
        const Wall::time_point sent = Wall::now();
        if (!Command(id)) return false;
        m_probes.push_back({" " + std::to_string(id) + " refused from another program", sent});
        return true;
    }
    // The longest time the loop took to log a probe, once all are logged (a probe not logged
    // counts as waiting from its sending until now).
    milliseconds SlowestAnswer() const {
        std::string log;
        const auto logged = [&](const Probe& p) { return log.find(p.entry) != std::string::npos; };
        static_cast<void>(support::Eventually(
            [&] {
                log = root.ReadFile("log/veka.log").value_or("");
                return std::all_of(m_probes.begin(), m_probes.end(), logged);
            },
            kTerminateAnswered));
        milliseconds slowest{0};
        for (const Probe& p : m_probes) {
            const auto lines = support::LinesContaining(log, p.entry);
            const auto at = lines.empty() ? std::nullopt : support::LogLineTime(lines.front());
            slowest = std::max(slowest, std::chrono::duration_cast<milliseconds>(
                                            at.value_or(Wall::now()) - p.sent));
        }
        return slowest;
    }

    // Presses Reconnect once the pause after the devices' connects is over, so that the
    // device takes its turn at once; then, for kSignalAfter, probes the window's loop again
    // and again and runs `meanwhile` between the probes (nothing there reads the log, which
    // takes long in a sanitizer's build). The turn's time as the log tells it.
    Wall::time_point PressReconnect(const std::function<void()>& meanwhile = {}) {
        AwaitThePause();
        if (HasFatalFailure()) return Wall::now();
        const auto pressed = Clock::now();
        const auto pressedOnTheWall = Wall::now();
        EXPECT_TRUE(Command(kReconnect));
        while (Clock::now() - pressed < kSignalAfter) {
            EXPECT_TRUE(SendProbe());
            if (meanwhile) meanwhile();
            std::this_thread::sleep_for(kProbeEvery);
        }
        EXPECT_TRUE(support::Eventually([&] { return LogCount(kReconnectTurn) > 0; }))
            << "the device's turn did not come";
        const Wall::time_point turn = LastLogTime(kReconnectTurn).value_or(Wall::now());
        std::printf("[ road ] %s: the device's turn came %lld ms after the Reconnect\n",
                    NameOf(m_kind),
                    static_cast<long long>(
                        std::chrono::duration_cast<milliseconds>(turn - pressedOnTheWall).count()));
        return turn;
    }

    // The window's loop answered every probe within its bound.
    void ExpectLoopAnswered() {
        const milliseconds slowest = SlowestAnswer();
        std::printf("[ road ] %s: the window's loop answered within %lld ms\n", NameOf(m_kind),
                    static_cast<long long>(slowest.count()));
        EXPECT_LT(slowest, kLoopAnswers) << "the window's loop was held";
    }

    platform::WindowEndpoint m_endpoint;
    platform::WindowHandle m_window = 0;
    std::unique_ptr<FarEnd> m_live;
    int m_nextProbe = kFirstProbe;
    std::vector<Probe> m_probes;
};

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

// Messages to the other devices of the road, one after the other, each sent once the last
// was acknowledged: the longest each waited for its acknowledgement.
class Feed {
public:
    explicit Feed(std::vector<FarEnd*> devices) {
        for (FarEnd* far : devices) m_devices.push_back({far});
    }

    // Sends each device its next message when the last was acknowledged.
    void Step() {
        for (Device& d : m_devices) {
            const auto now = m_last = Clock::now();
            if (d.number > 0) {
                if (!AckOf(*d.far, TsnAt(d.number - 1), d.from)) continue;
                d.slowest = std::max(d.slowest, Since(d.sent, now));
            }
            d.from = d.far->FromDevice().size();
            d.sent = now;
            EXPECT_TRUE(d.far->Send(d.far->Connection(), Protected(TsnAt(d.number), d.number)))
                << "message " << d.number << " could not be sent";
            ++d.number;
        }
    }

    // The longest wait of each device, the one still waiting counted to the last step.
    std::vector<milliseconds> Slowest() const {
        std::vector<milliseconds> out;
        for (const Device& d : m_devices) out.push_back(std::max(d.slowest, Since(d.sent, m_last)));
        return out;
    }

private:
    struct Device {
        FarEnd* far;
        int number = 0;  // messages sent
        std::size_t from = 0;
        Clock::time_point sent{};
        milliseconds slowest{0};
    };
    static milliseconds Since(Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration_cast<milliseconds>(to - from);
    }

    std::vector<Device> m_devices;
    Clock::time_point m_last{};
};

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
    // Another delay each run, over the 0 to 50 ms; every other one within the first 10 ms,
    // while the device is still giving the start up.
    static milliseconds NextAnswerDelay() {
        static int run = 0;
        ++run;
        return milliseconds(run % 2 == 0 ? (run / 2) % 10 : (run * 7) % 51);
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

    const milliseconds delay = NextAnswerDelay();
    const Wall::time_point pressed = Wall::now();
    ASSERT_TRUE(Command(kReconnect));
    std::this_thread::sleep_for(delay);
    // The device may have closed the start's connection already.
    const bool answered = m_far->AnswerSessionStart(held);
    ASSERT_TRUE(support::Eventually([&] { return LogCount(kReconnectTurn) > 0; }))
        << "the device's turn did not come";
    const auto turn = LastLogTime(kReconnectTurn).value_or(pressed);
    std::printf(
        "[ road ] %s: the held start %s %lld ms after the Reconnect, its turn %lld ms\n",
        NameOf(GetParam()), answered ? "answered" : "closed before its answer",
        static_cast<long long>(delay.count()),
        static_cast<long long>(std::chrono::duration_cast<milliseconds>(turn - pressed).count()));
    ASSERT_NO_FATAL_FAILURE(ResetDevice());
}

INSTANTIATE_TEST_SUITE_P(Roads, ReconnectAsTheHostAnswers,
                         ::testing::Values(Kind::Quil2, Kind::Zel, Kind::Arlo),
                         [](const auto& road) { return std::string(NameOf(road.param)); });

}  // namespace
}  // namespace providerroads
