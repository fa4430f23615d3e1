// The Reconnect roads' program and its window: veka with its devices, the Reconnect command
// sent to its window, probes of the window's loop, and a feed of protected messages to the
// road's other devices that tells how long each waited for its acknowledgements.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RoadFixture.h"
#include "platform/WindowEndpoint.h"
#include "support/Sanitizers.h"

namespace providerroads {

class ReconnectRoad : public RoadFixture {
protected:
    using Wall = std::chrono::system_clock;
    using milliseconds = std::chrono::milliseconds;

    // The Reconnect command, and commands another program may not send from kFirstProbe on:
    // veka refuses and logs each, and so tells when its loop took it.
    static const platform::WPARAM kReconnect;
    static constexpr int kFirstProbe = 40000;
    static constexpr auto kConnecting = std::chrono::seconds(30);
    // The loop's own work in the Reconnect's turn (the new connect, its provider's module
    // loaded) runs several times slower in a sanitizer's build: such a build gives it that
    // margin, which still tells a loop that waits for a host (seconds) from one that works.
    // The bounds below were measured in the ASan build, the program's four shards side by
    // side on two cores (also with a busy loop on each of them): the loop answered within
    // 167 ms at most.
    static constexpr int kSlowerBuild = support::kSanitized ? 5 : 1;
    static constexpr auto kLoopAnswers = milliseconds(100) * kSlowerBuild;
    static constexpr auto kProbeEvery = milliseconds(20);
    static constexpr auto kSignalAfter = std::chrono::seconds(1);
    // The new connect's start goes out within this of the device's turn (seen up to 124 ms).
    static constexpr auto kNewStartWithin = std::chrono::seconds(1);
    // Another device's acknowledgement comes within this of its message (seen up to 301 ms,
    // the feed's look every 20 ms included).
    static constexpr auto kOthersAnswer = milliseconds(500);
    // The provider closes its connection once the host answered its end, or the answer's
    // wait (10 s) is over.
    static constexpr auto kTerminateAnswered = std::chrono::seconds(15);
    static const std::string kReconnectTurn;

    void SetUp() override;
    void TearDown() override;

    // Sends the command to the program's window.
    [[nodiscard]] bool Command(int id);
    // Once the pause after the devices' last connect is over (no event tells it), so that
    // Reconnect takes the first device's turn as the window's loop reads it.
    void AwaitThePause();
    // Once the program's window takes commands.
    void FindWindow();
    // The connection of the device's first start, once it came.
    void HeldStart(int& held);
    // Probes the window's loop with a command it does not know, which it logs.
    [[nodiscard]] bool SendProbe();
    // The longest time the loop took to log a probe, once all are logged (a probe not logged
    // counts as waiting from its sending until now). Probes that the program's full queue
    // left waiting in the test's endpoint go out meanwhile.
    milliseconds SlowestAnswer();
    // Presses Reconnect once the pause after the devices' connects is over, so that the
    // device takes its turn at once; then, for kSignalAfter, probes the window's loop again
    // and again and runs `meanwhile` between the probes (nothing there reads the log, which
    // takes long in a sanitizer's build). The turn's time as the log tells it.
    Wall::time_point PressReconnect(const std::function<void()>& meanwhile = {});
    // The window's loop answered every probe within its bound.
    void ExpectLoopAnswered();

    platform::WindowEndpoint m_endpoint;
    platform::WindowHandle m_window = 0;
    std::unique_ptr<FarEnd> m_live;

private:
    struct Probe {
        std::string entry;
        Wall::time_point sent;
    };

    int m_nextProbe = kFirstProbe;
    std::vector<Probe> m_probes;
};

// Messages to the other devices of the road, one after the other, each sent once the last
// was acknowledged: the longest each waited for its acknowledgement.
class Feed {
public:
    explicit Feed(std::vector<FarEnd*> devices);

    // Sends each device its next message when the last was acknowledged.
    void Step();
    // The longest wait of each device, the one still waiting counted to the last step.
    std::vector<std::chrono::milliseconds> Slowest() const;

private:
    struct Device {
        FarEnd* far;
        int number = 0;  // messages sent
        std::size_t from = 0;
        Clock::time_point sent{};
        std::chrono::milliseconds slowest{0};
    };
    static std::chrono::milliseconds Since(Clock::time_point from, Clock::time_point to);

    std::vector<Device> m_devices;
    Clock::time_point m_last{};
};

}  // namespace providerroads
