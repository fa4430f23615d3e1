/*
 * Drives veka's window from outside the program and measures how fast its loop answers. Command
 * looks up the window once and sends it numbered WM_COMMAND frames through the test's endpoint.
 * PressReconnect waits out the connect pause, sends Reconnect, then probes with refused command
 * ids every kProbeEvery for kSignalAfter, recording each probe's expected log entry and send time.
 * SlowestAnswer matches those entries to the log's times, and ExpectLoopAnswered checks the worst
 * of them. Feed keeps one protected message in flight per other device and measures how long each
 * waited for its acknowledgement.
 */
#include "ReconnectRoad.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <thread>

#include "shell/ConnectSequence.h"
#include "shell/MainFrame.h"
#include "shell/WindowModel.h"
#include "support/FakeClockScope.h"
#include "support/LogLines.h"

namespace providerroads {

const platform::WPARAM ReconnectRoad::kReconnect = shell::IWindowModel::ID_DEVICES_RECONNECT;
// The log text of Device 01's Reconnect turn; its lines are counted and timed to find when the
// turn came.
const std::string ReconnectRoad::kReconnectTurn = "Reconnect: 'Device 01'";

// Bound before any step runs, since Command and SlowestAnswer both go through this endpoint.
void ReconnectRoad::SetUp() {
    ASSERT_TRUE(m_endpoint.Bind());
}

void ReconnectRoad::TearDown() {
    // The fixture's teardown ends the program and stops the road's hosts first; the live host
    // added by a test is stopped after them.
    RoadFixture::TearDown();
    if (m_live) m_live->Stop();
}

bool ReconnectRoad::Command(int id) {
    // A found window is kept; a failed lookup leaves 0, so the next call looks again.
    if (m_window == 0) m_window = platform::WindowEndpoint::FindWindow("VEKA");
    return m_window != 0 &&
           m_endpoint.Send(m_window, platform::WindowFrame::Numbered(shell::CMainFrame::WM_COMMAND,
                                                                     static_cast<unsigned>(id), 0));
}

void ReconnectRoad::AwaitThePause() {
    const auto connecting = LastLogTime(", CONNECTION_CONNECTING, AppName=");
    ASSERT_TRUE(connecting) << "no device connected";
    // Measured on the wall clock from the last connect's log time: the pause plus 100 ms of
    // margin.
    const auto paused = milliseconds(shell::CConnectSequence::kPauseMs + 100);
    ASSERT_TRUE(support::Eventually([&] { return Wall::now() > *connecting + paused; }));
}

void ReconnectRoad::FindWindow() {
    // An id just below the probes' range, so finding the window records no probe.
    ASSERT_TRUE(support::Eventually([&] { return Command(kFirstProbe - 1); }))
        << "the program's window was not found";
}

void ReconnectRoad::HeldStart(int& held) {
    std::vector<int> starts;
    ASSERT_TRUE(support::Eventually([&] { return !(starts = m_far->SessionStarts()).empty(); },
                                    kConnecting))
        << "the device's connect did not come";
    // The first start is the one the host holds unanswered.
    held = starts.front();
}

bool ReconnectRoad::SendProbe() {
    // Ids rise from kFirstProbe, so each probe's log entry is unique: 40000 gives " 40000 refused
    // from another program".
    const int id = m_nextProbe++;
    // Taken before Command, so the window lookup and the send count in the probe's wait.
    const Wall::time_point sent = Wall::now();
    if (!Command(id)) return false;
    m_probes.push_back({" " + std::to_string(id) + " refused from another program", sent});
    return true;
}

ReconnectRoad::milliseconds ReconnectRoad::SlowestAnswer() {
    std::string log;
    const auto logged = [&](const Probe& p) { return log.find(p.entry) != std::string::npos; };
    static_cast<void>(support::Eventually(
        [&] {
            // The endpoint sends what waits as it looks for a frame (veka sends the test none).
            platform::WindowFrame none;
            // Called each round so that frames still queued in the endpoint go out.
            static_cast<void>(m_endpoint.Receive(none));
            log = root.ReadFile("log/veka.log").value_or("");
            return std::all_of(m_probes.begin(), m_probes.end(), logged);
        },
        kTerminateAnswered));
    milliseconds slowest{0};
    for (const Probe& p : m_probes) {
        const auto lines = support::LinesContaining(log, p.entry);
        // The first line with the entry gives its log time; a probe with no line counts as waiting
        // until now.
        const auto at = lines.empty() ? std::nullopt : support::LogLineTime(lines.front());
        slowest = std::max(
            slowest, std::chrono::duration_cast<milliseconds>(at.value_or(Wall::now()) - p.sent));
    }
    return slowest;
}

ReconnectRoad::Wall::time_point ReconnectRoad::PressReconnect(
    const std::function<void()>& meanwhile) {
    AwaitThePause();
    // After a fatal failure in AwaitThePause, no Reconnect is sent.
    if (HasFatalFailure()) return Wall::now();
    const auto pressed = Clock::now();
    // The steady clock times the probing; the wall clock is kept to compare with the turn's log
    // time.
    const auto pressedOnTheWall = Wall::now();
    EXPECT_TRUE(Command(kReconnect));
    // With a 1 s window and 20 ms sleeps, at most about 50 probes go out, fewer as the sends and
    // `meanwhile` take time.
    while (Clock::now() - pressed < kSignalAfter) {
        EXPECT_TRUE(SendProbe());
        if (meanwhile) meanwhile();
        std::this_thread::sleep_for(kProbeEvery);
    }
    EXPECT_TRUE(support::Eventually([&] { return LogCount(kReconnectTurn) > 0; }))
        << "the device's turn did not come";
    const Wall::time_point turn = LastLogTime(kReconnectTurn).value_or(Wall::now());
    std::printf("[ road ] %s: the device's turn came %lld ms after the Reconnect\n", NameOf(m_kind),
                static_cast<long long>(
                    std::chrono::duration_cast<milliseconds>(turn - pressedOnTheWall).count()));
    return turn;
}

void ReconnectRoad::ExpectLoopAnswered() {
    const milliseconds slowest = SlowestAnswer();
    std::printf("[ road ] %s: the window's loop answered within %lld ms\n", NameOf(m_kind),
                static_cast<long long>(slowest.count()));
    // The bound is 100 ms, or 500 ms in a sanitizer's build.
    EXPECT_LT(slowest, kLoopAnswers) << "the window's loop was held";
}

std::chrono::milliseconds Feed::Since(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from);
}

Feed::Feed(std::vector<FarEnd*> devices) {
    for (FarEnd* far : devices) m_devices.push_back({far});
}

void Feed::Step() {
    for (Device& d : m_devices) {
        // m_last ends as the time of the last device's look, which Slowest counts waits up to.
        const auto now = m_last = Clock::now();
        if (d.number > 0) {
            // Only an acknowledgement among the frames that came after this message was sent
            // counts, so an earlier one with the same TSN is not taken for it; without it, the
            // device is skipped this step.
            if (!AckOf(*d.far, TsnAt(d.number - 1), d.from)) continue;
            d.slowest = std::max(d.slowest, Since(d.sent, now));
        }
        // Marks where this message's acknowledgement must be looked for.
        d.from = d.far->FromDevice().size();
        d.sent = now;
        EXPECT_TRUE(d.far->Send(d.far->Connection(), Protected(TsnAt(d.number), d.number)))
            << "message " << d.number << " could not be sent";
        ++d.number;
    }
}

std::vector<std::chrono::milliseconds> Feed::Slowest() const {
    std::vector<std::chrono::milliseconds> out;
    // A device still waiting counts from its send to the last step: sent 300 ms before the last
    // step, it counts at least 300 ms.
    for (const Device& d : m_devices) out.push_back(std::max(d.slowest, Since(d.sent, m_last)));
    return out;
}

}  // namespace providerroads
