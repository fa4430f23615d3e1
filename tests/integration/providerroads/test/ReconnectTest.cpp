// veka as the program a user runs (headless, a process of its own), its device's connect
// waiting for a host that never answers it (a QUIL2 begin, a ZEL registration), the device's
// route changed in the store to a live QUIL host, and Reconnect pressed (the menu command,
// sent to the program's window): the connect is given up at once. The silent host gets the
// end of the session where the provider makes one (the QUIL2 terminate) and sees its
// connection close; the device begins its session with the live host within one reconnect
// delay, and the change of route is logged once. The window's loop answers within 100 ms (a
// sanitizer's build: five times that) all the while, and SIGTERM 1 s after the Reconnect ends
// veka within its bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "RoadFixture.h"
#include "platform/WindowEndpoint.h"
#include "shell/MainFrame.h"
#include "shell/WindowModel.h"
#include "support/FakeClockScope.h"

namespace providerroads {
namespace {

using platform::WindowFrame;

constexpr platform::UINT kCommand = shell::CMainFrame::WM_COMMAND;
constexpr platform::WPARAM kReconnect = shell::IWindowModel::ID_DEVICES_RECONNECT;
// Commands the program does not know: it logs each, and so tells when its loop took it.
constexpr int kFirstProbe = 40000;
constexpr auto kConnecting = std::chrono::seconds(30);
// The link's reconnect delay is drawn below this at the first retry.
constexpr auto kOneReconnectDelay = std::chrono::seconds(20);
// The loop's own work in the Reconnect's turn (the new connect, its provider's module loaded)
// runs several times slower in a sanitizer's build: such a build gives it that margin, which
// still tells a loop that waits for a host (seconds) from one that works.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kSlowerBuild = 5;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int kSlowerBuild = 5;
#else
constexpr int kSlowerBuild = 1;
#endif
#else
constexpr int kSlowerBuild = 1;
#endif
constexpr auto kLoopAnswers = std::chrono::milliseconds(100) * kSlowerBuild;
constexpr auto kProbeEvery = std::chrono::milliseconds(20);
constexpr std::int64_t kDayMs = 24 * 60 * 60 * 1000;
constexpr auto kSignalAfter = std::chrono::seconds(1);
// The provider closes its connection once the host answered its end, or the answer's wait
// (10 s) is over.
constexpr auto kTerminateAnswered = std::chrono::seconds(15);
const std::string kReconnectTurn = "Reconnect: 'Device 01'";
const std::string kRouteChanged = "'Device 01', Route changed: ServiceProvider='QUIL'";

class Reconnect : public RoadFixture, public ::testing::WithParamInterface<Kind> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SetUpRoad(GetParam(), Veka::Process));
        ASSERT_TRUE(m_endpoint.Bind());
    }

    // Sends the command to the program's window.
    [[nodiscard]] bool Command(int id) {
        if (m_window == 0) m_window = platform::WindowEndpoint::FindWindow("VEKA");
        return m_window != 0 &&
               m_endpoint.Send(m_window,
                               WindowFrame::Numbered(kCommand, static_cast<unsigned>(id), 0));
    }

    // Probes the window's loop with a command it does not know, which it logs: the time it
    // was sent, as milliseconds of the day (UTC, as the log tells its entries' times).
    struct Probe {
        std::string entry;
        std::int64_t sentMs;
    };
    [[nodiscard]] bool SendProbe(std::vector<Probe>& probes) {
        const int id = m_nextProbe++;
        const auto sent = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count() %
                          kDayMs;
        if (!Command(id)) return false;
        probes.push_back({" " + std::to_string(id) + " refused from another program", sent});
        return true;
    }
    // The longest time the loop took to log a probe, once all are logged; the limit given
    // when one was not.
    std::chrono::milliseconds SlowestAnswer(const std::vector<Probe>& probes,
                                            std::chrono::milliseconds limit) const {
        std::string log;
        const auto logged = [&](const Probe& p) { return log.find(p.entry) != std::string::npos; };
        if (!support::Eventually([&] {
                log = root.ReadFile("log/veka.log").value_or("");
                return std::all_of(probes.begin(), probes.end(), logged);
            }))
            return limit;
        std::int64_t slowest = 0;
        for (const Probe& p : probes) {
            // Each entry's line begins with its time: "YYYY-MM-DDTHH:MM:SS.mmmZ".
            const std::size_t at = log.find(p.entry);
            const std::size_t line = log.rfind('\n', at);
            const std::size_t begin = line == std::string::npos ? 0 : line + 1;
            int h = 0;
            int m = 0;
            int sec = 0;
            int ms = 0;
            if (std::sscanf(log.c_str() + begin + 11, "%2d:%2d:%2d.%3d", &h, &m, &sec, &ms) != 4)
                return limit;
            const std::int64_t loggedMs = ((h * 60 + m) * 60 + sec) * 1000 + ms;
            slowest = std::max(slowest, (loggedMs - p.sentMs + kDayMs) % kDayMs);
        }
        return std::chrono::milliseconds(slowest);
    }

    // The device's connect taken by the silent host (its connection), the route changed to
    // the live host, and Reconnect pressed; then, for kSignalAfter, the window's loop probed
    // again and again.
    void PressReconnect(int& silent) {
        ASSERT_TRUE(m_far->HoldSessionStarts());
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        std::vector<int> starts;
        ASSERT_TRUE(support::Eventually([&] { return !(starts = m_far->SessionStarts()).empty(); },
                                        kConnecting))
            << "the device's connect did not come";
        silent = starts.front();
        ASSERT_TRUE(support::Eventually([&] { return Command(kFirstProbe - 1); }))
            << "the program's window was not found";
        m_live = MakeFarEnd(Kind::Quil, Veka::Process);
        ASSERT_TRUE(m_live->Start("Device 01"));

        // The Reconnect runs in the device's turn, after the pause that follows its first
        // connect: the loop is probed until kSignalAfter has passed since the turn came.
        const auto pressed = Clock::now();
        ASSERT_TRUE(Command(kReconnect));
        std::vector<Probe> probes;
        std::optional<Clock::time_point> turn;
        while (!turn || Clock::now() - *turn < kSignalAfter) {
            ASSERT_TRUE(SendProbe(probes));
            std::this_thread::sleep_for(kProbeEvery);
            if (!turn && probes.size() % 5 == 0 && LogCount(kReconnectTurn) > 0)
                turn = Clock::now();
            ASSERT_LT(Clock::now() - pressed, kConnecting) << "the device's turn did not come";
        }
        const std::chrono::milliseconds slowest = SlowestAnswer(probes, kSignalAfter);
        std::printf("[ road ] %s: the window's loop answered within %lld ms\n", NameOf(GetParam()),
                    static_cast<long long>(slowest.count()));
        EXPECT_LT(slowest, kLoopAnswers) << "the window's loop was held";
    }

    void EndsWithinTheBound() {
        const Ending end = TerminateProgram();
        EXPECT_EQ(end.code, 0);
        EXPECT_LE(end.took, kEndWithin)
            << "veka did not end within " << kEndWithin.count() << " s of SIGTERM";
    }

    void TearDown() override {
        RoadFixture::TearDown();
        if (m_live) m_live->Stop();
    }

    platform::WindowEndpoint m_endpoint;
    platform::WindowHandle m_window = 0;
    std::unique_ptr<FarEnd> m_live;
    int m_nextProbe = kFirstProbe;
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
    EXPECT_EQ(LogCount(kRouteChanged), 1u) << "the change was not logged once";
    EndsWithinTheBound();
}

TEST_P(Reconnect, ASignalSoonAfterEndsTheProgramWithinItsBound) {
    int silent = 0;
    ASSERT_NO_FATAL_FAILURE(PressReconnect(silent));
    EndsWithinTheBound();
}

INSTANTIATE_TEST_SUITE_P(Roads, Reconnect, ::testing::Values(Kind::Quil2, Kind::Zel),
                         [](const auto& road) { return std::string(NameOf(road.param)); });

}  // namespace
}  // namespace providerroads
