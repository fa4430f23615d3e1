// veka (headless, on a thread of the test or as a process of its own) with a File device on a
// route to the far end of one provider kind: the host's messages to it, its acknowledgements,
// what it wrote, and the status rows it printed.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FarEnd.h"
#include "app/Program.h"
#include "platform/ChildProcess.h"
#include "support/Sanitizers.h"
#include "support/TempRoot.h"

namespace providerroads {

using Clock = std::chrono::steady_clock;

// The device's acknowledgement in host code: "C", the TSN, "2", the status, end of message.
inline constexpr std::uint8_t kAckLead = 0xC3;
inline constexpr std::uint8_t kAccepted = 0xF0;
inline constexpr std::uint8_t kResetTsn = 0x7C;
inline constexpr std::uint8_t kTsn[] = {0xC1, 0xC2, 0xC3};

// The status list's connection column (the last error is the last).
inline constexpr std::size_t kConnectionColumn = 4;
// veka ends within this of a termination signal. Measured in the ASan build, the road
// program's four shards side by side on two cores (also with a busy loop on each of them):
// its end's waits were over within 2.2 s at most, veka on a thread ended within 2.3 s.
inline constexpr auto kEndWithin = std::chrono::seconds(5);
// A sanitizer's build runs the program slower, and the checker does its work as the process
// exits: there veka as a process of its own is given this much more to be gone (it was gone
// within 2.8 s of the signal at most, measured as above).
inline constexpr auto kSanitizerMargin = std::chrono::seconds(support::kSanitized ? 3 : 0);
// A program that has not ended within this of its signal is killed.
inline constexpr auto kEndAwaited = std::chrono::seconds(30);
// A message reaches the device within this, also across a reconnect of the device.
inline constexpr auto kDeliverWithin = std::chrono::seconds(40);
// The status row's last error for a QUIL2 route that the host protocol driver refuses at once.
inline const std::string kQuil2Refusal = "(1007) Connection was Refused by the Service Provider";
// The link's every reconnect delay, in seconds, once a test fixed it.
inline constexpr int kFixedDelay = 2;

// The sequence letter at `index` of the cycle that a reset starts: A to I, J to P, A again.
inline std::uint8_t TsnAt(int index) {
    const int letter = index % 16;
    return static_cast<std::uint8_t>(letter < 9 ? 0xC1 + letter : 0xD1 + letter - 9);
}

std::int64_t MsSince(Clock::time_point from);
// A protected message with the TSN whose text is "MSG <number> END".
std::vector<std::uint8_t> Protected(std::uint8_t tsn, int number);
// The status of the device's acknowledgement of `tsn` among its messages to the far end
// from `from`.
std::optional<std::uint8_t> AckOf(const FarEnd& far, std::uint8_t tsn, std::size_t from);

// How the end of veka as a process went: its exit code (nothing when it was killed, still
// running kEndAwaited after its signal), the time from the signal to its exit, and of that
// the end's waits: up to the log's entry of the program's exit, once its devices are down
// (nothing when the log has none).
struct Ending {
    std::optional<int> code;
    std::chrono::milliseconds took{};
    std::optional<std::chrono::milliseconds> waits;
};

class RoadFixture : public support::TempRootTest {
public:
    // The terminal address of Device `n` of the road (Device 01's is the one the far end's
    // Start gave its route; AddDevices gives the others theirs).
    static std::string LniataOf(int n);

protected:
    void TearDown() override;

    // Starts the far end of `kind` for veka where it is to run, and writes the device's
    // configuration.
    void SetUpRoad(Kind kind, Veka veka = Veka::OnAThread);
    // Devices 02 to `count` besides Device 01, each a File device on a route of its own to
    // the far end, with its own terminal address.
    void AddDevices(int count);
    // One more device after the road's last (Device 02, 03, ...), a File device on a route to
    // a far end of `kind` of its own, with its own terminal address: that far end (nullptr,
    // the test failed, when it could not be set up).
    FarEnd* AddDeviceWithHost(Kind kind);
    // Device 01 a document printer on a serial port that is the line at `linePath` (a
    // pseudo-terminal), for veka as a process: before StartProgram.
    void PrinterOnSerialLine(const std::string& linePath);
    void StartVeka();
    // veka as a process of its own (headless, or with its window on Qt's offscreen platform),
    // on the test's machine root, its output added to the file of the status rows; again
    // after its end, as a restart.
    void StartProgram(bool withWindow = false);
    // SIGTERM to the program, and its end; `meanwhile` runs again and again until then (the
    // host goes on with its part).
    Ending TerminateProgram(const std::function<void()>& meanwhile = {});
    // The end went as it should: exit code 0, the end's waits over within kEndWithin of the
    // signal, and the process gone within kEndWithin too (kSanitizerMargin more in a
    // sanitizer's build).
    static void ExpectEndedInTime(const Ending& end);
    // Every reconnect delay the link draws is kFixedDelay, instead of a random one of up to
    // 19 s at the first retry, until the test ends.
    void FixReconnectDelay();

    // Has the device's session begin and the host's reset of it acknowledged (of the far end,
    // or of another host of the road).
    void ResetDevice() { ResetDevice(*m_far); }
    void ResetDevice(FarEnd& far);
    // The status of the device's acknowledgement of `tsn` among its messages from `from`
    // (to the far end, or to another host of the road).
    std::optional<std::uint8_t> AckOf(std::uint8_t tsn, std::size_t from) const {
        return providerroads::AckOf(*m_far, tsn, from);
    }
    std::optional<std::uint8_t> AckOf(const FarEnd& far, std::uint8_t tsn, std::size_t from) const {
        return providerroads::AckOf(far, tsn, from);
    }
    // Sends the message on the device's connection until it is acknowledged (a new
    // connection of the device, or silence for a while, makes the host send it again); the
    // acknowledgement's status, nothing by the deadline (kDeliverWithin, enough for the
    // fixed reconnect delay). From the far end, or from another host of the road.
    std::optional<std::uint8_t> Deliver(std::uint8_t tsn, const std::vector<std::uint8_t>& message,
                                        std::chrono::seconds within = kDeliverWithin) {
        return Deliver(*m_far, tsn, message, within);
    }
    std::optional<std::uint8_t> Deliver(FarEnd& far, std::uint8_t tsn,
                                        const std::vector<std::uint8_t>& message,
                                        std::chrono::seconds within = kDeliverWithin);
    // How many times each message's text is in the device's output.
    std::map<int, int> Written() const;
    bool IsWritten(int number) const { return Written().count(number) > 0; }
    // Each status row veka printed for the device, in order, as its cells.
    std::vector<std::vector<std::string>> StatusRows() const;
    // Whether the newest status row shows `state` and ends with `error`.
    bool LastRowShows(const std::string& state, const std::string& error) const;
    // The device's connection column in each status row veka printed for it, in order.
    std::vector<std::string> ConnectionStates() const;
    // How many of veka's log entries so far hold `text`.
    std::size_t LogCount(const std::string& text) const;
    // The time of veka's last log entry that holds `text`; nothing when there is none.
    std::optional<std::chrono::system_clock::time_point> LastLogTime(const std::string& text) const;
    // Asks veka to end as a termination signal does (the signal to its user-interface thread,
    // which reads it on its loop); whether it ended within `limit`. `meanwhile` runs once the
    // signal is sent, within the limit.
    bool EndsOnTerminationSignal(std::chrono::milliseconds limit,
                                 const std::function<void()>& meanwhile = {});

    Kind m_kind = Kind::Quil;
    std::unique_ptr<FarEnd> m_far;
    // The far ends of AddDeviceWithHost, in the order of their devices.
    std::vector<std::unique_ptr<FarEnd>> m_hosts;

private:
    // veka's log entries so far.
    std::string ReadLog() const;

    Veka m_veka = Veka::OnAThread;
    int m_devices = 1;
    std::filesystem::path m_out;
    std::filesystem::path m_statusPath;
    std::FILE* m_status = nullptr;
    shell::AppState m_state;
    std::unique_ptr<app::CProgram> m_program;
    std::thread m_runner;
    std::atomic<bool> m_ended{false};
    std::unique_ptr<platform::ChildProcess> m_process;
};

}  // namespace providerroads
