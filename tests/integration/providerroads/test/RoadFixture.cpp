/*
 * Builds a road of simulated hosts and File devices and runs veka on it, in-process or as a child.
 * SetUpRoad registers the API server, starts Device 01's host and writes the application's default
 * session, its route and the device into the store. veka then runs on m_runner (StartVeka) or as a
 * child process (StartProgram), and tests reach it through a far end: ResetDevice and Deliver send
 * frames and wait for acknowledgements that AckOf finds among the device's frames. Results come
 * back from files veka writes: messages in OUT, its log and its status rows. TearDown ends the
 * program before it stops the hosts, and on failure prints their traces, the output and the log.
 */
#include "RoadFixture.h"

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "brxapicfg/BRXConfig.h"
#include "core/HostTrevoSeams.h"
#include "platform/ComRegistry.h"
#include "platform/DynamicLibrary.h"
#include "platform/Process.h"
#include "quilhost/HostCode.h"
#include "support/FakeClockScope.h"
#include "support/LogLines.h"
#include "support/RoadStore.h"

namespace providerroads {

namespace fs = std::filesystem;

namespace {

// The first device and its route share this name; the session is the one the application defaults
// to.
const std::string kDevice = "Device 01";
const std::string kSession = "PRN1";
// How long the host waits for an acknowledgement before it sends the message again.
constexpr auto kTry = std::chrono::seconds(2);

// Ignores its argument, so every reconnect waits the same kFixedDelay.
int FixedDelay(int) {
    return kFixedDelay;
}

// The log's entry that the program's exit makes, once its devices are down and its end's
// waits are over.
const std::string kExitEntry = "CVekaApp::ExitInstance():";

bool WriteSession(const std::string& session, const std::string& route) {
    BRXConfig cfg;
    const std::string api = BRXConfig::kApiKey;
    // The second value is written only if the first succeeded; true only when both were.
    return cfg.SetValue(api, "Sessions\\" + session, "Default EndSystem", "HOST") == 0 &&
           cfg.SetValue(api, "Sessions\\" + session + "\\HOST", "Route Name", route) == 0;
}

// Device `n` of a road: its name and its own terminal address.
struct Numbered {
    std::string name;
    std::string lniata;
};
Numbered DeviceNumber(int n) {
    char device[32];
    std::snprintf(device, sizeof device, "Device %02d", n);
    // Device 3 gives "Device 03" with its terminal address "1A2B03".
    return {device, RoadFixture::LniataOf(n)};
}

// A File device of its own session, named as the wizard names it: after the device.
bool WriteDevice(const Numbered& device, int n) {
    // Session and route take the device's name; its output name takes the number, as "MSG3".
    return WriteSession(device.name, device.name) &&
           support::WriteFileDevice(device.name, device.name, "MSG" + std::to_string(n));
}

}  // namespace

std::int64_t MsSince(Clock::time_point from) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count();
}

std::vector<std::uint8_t> Protected(std::uint8_t tsn, int number) {
    // The frame holds a lead byte and the TSN, then the text "MSG <number> END" converted to host
    // code, then a closing byte; Written later counts the number after "MSG ".
    std::vector<std::uint8_t> message{0xC2, tsn};
    const auto text = quilhost::ToHostCode("MSG " + std::to_string(number) + " END");
    message.insert(message.end(), text->begin(), text->end());
    message.push_back(0x4E);
    return message;
}

void RoadFixture::SetUpRoad(Kind kind, Veka veka) {
    m_kind = kind;
    m_veka = veka;
    // Cleared so that veka runs without a display.
    unsetenv("DISPLAY");
    // The server is registered before the store is written through BRXConfig; on failure the
    // platform's error text is shown.
    ASSERT_EQ(platform::RegisterServer(platform::MapLibraryName("BRXAPI")), platform::S_OK)
        << platform::ComLastErrorText();
    m_far = MakeFarEnd(kind, veka);
    // The host is started on Device 01's route before the store names that route.
    ASSERT_TRUE(m_far->Start(kDevice));
    BRXConfig cfg;
    ASSERT_EQ(
        cfg.SetValue(BRXConfig::kApiKey, "Applications\\TREVO VEKA", "Default Session", kSession),
        0);
    ASSERT_TRUE(WriteSession(kSession, kDevice));
    ASSERT_TRUE(support::WriteFileDevice(kDevice, kSession, "MSG"));
    // Written reads the messages from this directory.
    m_out = root.path() / "drive_c/OUT";
    fs::create_directories(m_out);
    m_statusPath = root.path() / "status.txt";
}

std::string RoadFixture::LniataOf(int n) {
    char lniata[16];
    // Two digits after "1A2B", zero-padded: 7 gives "1A2B07".
    std::snprintf(lniata, sizeof lniata, "1A2B%02d", n);
    return lniata;
}

void RoadFixture::AddDevices(int count) {
    // Starts at 2, since SetUpRoad set up Device 01; m_devices keeps the highest number so that
    // AddDeviceWithHost numbers come after these.
    for (int n = 2; n <= count; ++n) {
        const Numbered device = DeviceNumber(n);
        ASSERT_TRUE(m_far->AddRoute(device.name, device.lniata)) << device.name;
        ASSERT_TRUE(WriteDevice(device, n)) << device.name;
    }
    m_devices = std::max(m_devices, count);
}

FarEnd* RoadFixture::AddDeviceWithHost(Kind kind) {
    // Takes the next free number; it stays taken even when setup fails below.
    const int n = ++m_devices;
    const Numbered device = DeviceNumber(n);
    auto far = MakeFarEnd(kind, m_veka);
    // Started on the device's route, which then takes the device's own terminal address.
    if (!far->Start(device.name) || !far->AddRoute(device.name, device.lniata) ||
        !WriteDevice(device, n)) {
        ADD_FAILURE() << device.name << " on a " << NameOf(kind) << " host was not set up";
        far->Stop();
        return nullptr;
    }
    // Owned by m_hosts until TearDown stops it.
    m_hosts.push_back(std::move(far));
    return m_hosts.back().get();
}

void RoadFixture::PrinterOnSerialLine(const std::string& linePath) {
    // Device 01's session gets a serial printer on COM5 instead of its File device.
    ASSERT_TRUE(support::WriteSerialPrinter(kDevice, kSession, "COM5"));
    // The program maps its ports as its environment says.
    ASSERT_EQ(setenv("TREVO_PORTMAP", ("COM5=" + linePath).c_str(), 1), 0);
}

void RoadFixture::StartProgram(bool withWindow) {
    // veka is looked for next to the test's own executable.
    const fs::path veka = platform::ProgramFile().parent_path() / "veka";
    ASSERT_TRUE(fs::exists(veka)) << veka;
    unsetenv("WAYLAND_DISPLAY");
    // Cleared so that only the offscreen setting in the command reaches the program.
    unsetenv("QT_QPA_PLATFORM");
    m_process = std::make_unique<platform::ChildProcess>();
    // Its output goes to a file, read when the test looks, so that it never waits on a pipe
    // the test is not reading; the shell becomes the program (its window's platform set for
    // it alone).
    const std::string command = std::string("exec ") +
                                (withWindow ? "env QT_QPA_PLATFORM=offscreen " : "") +
                                "\"$0\" >>\"$1\" 2>&1";
    // With sh -c, the veka path becomes $0 and the status path $1, so the quotes in the command
    // keep paths with spaces whole.
    ASSERT_TRUE(m_process->Start("/bin/sh", {"-c", command, veka.string(), m_statusPath.string()}))
        << veka;
}

Ending RoadFixture::TerminateProgram(const std::function<void()>& meanwhile) {
    Ending end;
    // No running process: a failure, and an Ending with no exit code.
    if (!m_process || !m_process->Running()) {
        ADD_FAILURE() << "no program to end";
        return end;
    }
    const auto asked = Clock::now();
    // Wall-clock time, to compare with the exit entry's log time.
    const auto askedOnTheWall = std::chrono::system_clock::now();
    if (::kill(m_process->Pid(), SIGTERM) != 0) {
        ADD_FAILURE() << "SIGTERM could not be sent";
        return end;
    }
    // Between the host's turns, a short look at the program.
    constexpr auto kLook = std::chrono::milliseconds(10);
    const auto last = asked + kEndAwaited;
    // Waits until the program exits or kEndAwaited is over; with `meanwhile`, in slices of at most
    // 10 ms so it runs between them, otherwise in one wait for all the time left.
    while (!end.code && Clock::now() < last) {
        if (meanwhile) meanwhile();
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(last - Clock::now());
        end.code =
            m_process->Wait(static_cast<int>((meanwhile ? std::min(kLook, left) : left).count()));
    }
    end.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
    // A program still running when time is up is killed.
    if (!end.code) static_cast<void>(m_process->Kill());
    std::string split;
    // An exit entry older than the signal is not taken; waits 1500 ms of a 1800 ms end print "its
    // end's waits 1500 ms, then its exit 300 ms".
    if (const auto exited = LastLogTime(kExitEntry); exited && *exited >= askedOnTheWall) {
        end.waits = std::chrono::duration_cast<std::chrono::milliseconds>(*exited - askedOnTheWall);
        split = ": its end's waits " + std::to_string(end.waits->count()) + " ms, then its exit " +
                std::to_string((end.took - *end.waits).count()) + " ms";
    }
    std::printf("[ road ] %s: the program %s %lld ms after SIGTERM%s\n", NameOf(m_kind),
                end.code ? "ended" : "did not end and was killed",
                static_cast<long long>(end.took.count()), split.c_str());
    return end;
}

void RoadFixture::ExpectEndedInTime(const Ending& end) {
    // Three checks: exit code 0, gone within kEndWithin plus the sanitizer margin, and the exit
    // entry within kEndWithin with no margin.
    EXPECT_EQ(end.code, 0);
    EXPECT_LE(end.took, kEndWithin + kSanitizerMargin)
        << "veka was not gone within " << (kEndWithin + kSanitizerMargin).count()
        << " s of SIGTERM";
    EXPECT_TRUE(end.waits && *end.waits <= kEndWithin)
        << "veka's end did not get through its waits within " << kEndWithin.count()
        << " s of SIGTERM";
}

bool RoadFixture::EndsOnTerminationSignal(std::chrono::milliseconds limit,
                                          const std::function<void()>& meanwhile) {
    // Only for veka on a thread of the test: the signal goes to that thread; false when there is
    // none or the signal fails.
    if (!m_runner.joinable() || ::pthread_kill(m_runner.native_handle(), SIGTERM) != 0)
        return false;
    const auto asked = Clock::now();
    if (meanwhile) meanwhile();
    // Time spent in `meanwhile` comes off the limit: 5000 ms with 1200 ms spent leaves 3800 ms.
    limit -= std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
    if (!support::Eventually([&] { return m_ended.load(); }, limit)) return false;
    // Joined only once the program has ended, so the join never waits past the limit.
    m_runner.join();
    std::printf("[ road ] %s: ended on the signal in %lld ms\n", NameOf(m_kind),
                static_cast<long long>(MsSince(asked)));
    return true;
}

void RoadFixture::FixReconnectDelay() {
    // Replaces the draw until TearDown restores it.
    core::SetReconnectDelayDraw(&FixedDelay);
}

void RoadFixture::TearDown() {
    // The thread is asked to close and joined before m_program is destroyed, since the thread runs
    // it.
    if (m_runner.joinable()) {
        const auto asked = Clock::now();
        m_program->RequestClose();
        EXPECT_TRUE(support::Eventually([&] { return m_ended.load(); }, std::chrono::seconds(60)));
        m_runner.join();
        std::printf("[ road ] %s: stopped in %lld ms\n", NameOf(m_kind),
                    static_cast<long long>(MsSince(asked)));
    }
    m_program.reset();
    if (m_process && m_process->Running()) static_cast<void>(m_process->Kill());
    // Closed only after the program that writes it is gone.
    if (m_status != nullptr) std::fclose(m_status);
    // On failure, the hosts' traces and the last 20000 characters of the program's output and of
    // the log go to stderr.
    if (m_far && HasFailure()) {
        for (const std::string& line : m_far->Trace()) std::fprintf(stderr, "%s\n", line.c_str());
        for (const auto& host : m_hosts)
            for (const std::string& line : host->Trace())
                std::fprintf(stderr, "other host: %s\n", line.c_str());
        if (m_process) {
            // The program's own output: its status rows, and what its checkers reported.
            const std::string output = root.ReadFile("status.txt").value_or("");
            std::fprintf(stderr, "%s\n",
                         output.substr(output.size() > 20000 ? output.size() - 20000 : 0).c_str());
        }
        const std::string log = ReadLog();
        std::fprintf(stderr, "%s\n",
                     log.substr(log.size() > 20000 ? log.size() - 20000 : 0).c_str());
    }
    // Hosts are stopped only after the program is down.
    if (m_far) m_far->Stop();
    for (const auto& host : m_hosts) host->Stop();
    // With TREVO_KEEP_ROOT set, a failed test's root is copied there; copy errors are ignored.
    if (const char* keep = std::getenv("TREVO_KEEP_ROOT"); keep && HasFailure()) {
        std::error_code ec;
        fs::copy(root.path(), keep, fs::copy_options::recursive, ec);
    }
    // Process-wide settings are restored so that the next test starts without them.
    core::SetReconnectDelayDraw(nullptr);
    unsetenv("TREVO_PORTMAP");
}

void RoadFixture::StartVeka() {
    // Truncates the status file; the program writes its rows there.
    m_status = std::fopen(m_statusPath.c_str(), "w");
    ASSERT_NE(m_status, nullptr);
    m_program = std::make_unique<app::CProgram>(m_state, m_status);
    m_runner = std::thread([this] {
        static_cast<void>(m_program->Run({}));
        // Set once Run returns; TearDown and EndsOnTerminationSignal wait on it.
        m_ended = true;
    });
}

void RoadFixture::ResetDevice(FarEnd& far) {
    // The reset goes the moment the device's session has begun, and again the moment a new
    // one begins (a first connect the provider gives up on is made again after veka's
    // reconnect delay, up to 19 s). Only an acknowledgement from then on counts: a device
    // that veka started again is reset again.
    const std::size_t from = far.FromDevice().size();
    // The connection the reset was last sent on: each new connection gets one reset, and none gets
    // two.
    int sentOn = 0;
    ASSERT_TRUE(support::Eventually(
        [&] {
            const int connection = far.Connection();
            if (connection != 0 && connection != sentOn) {
                sentOn = connection;
                static_cast<void>(
                    far.Send(connection, std::vector<std::uint8_t>{0xC3, 0xD9, 0x4E}));
            }
            // Done once an acknowledgement of the reset appears among the frames that came after
            // the start.
            return AckOf(far, kResetTsn, from).has_value();
        },
        std::chrono::seconds(60)))
        << "the reset was not acknowledged";
    // The reset must also have been accepted, not only acknowledged.
    EXPECT_EQ(AckOf(far, kResetTsn, from), kAccepted);
}

std::optional<std::uint8_t> AckOf(const FarEnd& far, std::uint8_t tsn, std::size_t from) {
    const auto sent = far.FromDevice();
    for (std::size_t i = from; i < sent.size(); ++i)
        if (sent[i].size() >= 4 && sent[i][0] == kAckLead && sent[i][1] == tsn) return sent[i][3];
    return std::nullopt;
}

std::optional<std::uint8_t> RoadFixture::Deliver(FarEnd& far, std::uint8_t tsn,
                                                 const std::vector<std::uint8_t>& message,
                                                 std::chrono::seconds within) {
    // One deadline for all tries; each waits for a connection, sends, then waits up to kTry for
    // the acknowledgement, so 10 s with no answer makes about five sends.
    const auto end = Clock::now() + within;
    const std::size_t from = far.FromDevice().size();
    while (Clock::now() < end) {
        int connection = 0;
        if (!support::Eventually(
                [&] { return (connection = far.Connection()) != 0; },
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now())))
            break;
        // A failed send is tried again at once, within the deadline.
        if (!far.Send(connection, message)) continue;
        std::optional<std::uint8_t> status;
        static_cast<void>(support::Eventually(
            [&] {
                status = AckOf(far, tsn, from);
                // A new connection ends the wait early, so the message is sent again on it.
                return status.has_value() || far.Connection() != connection;
            },
            kTry));
        if (status) return status;
    }
    return std::nullopt;
}

std::map<int, int> RoadFixture::Written() const {
    std::map<int, int> written;
    std::error_code ec;
    // Through `ec`, a missing directory gives an empty map.
    for (const auto& entry : fs::directory_iterator(m_out, ec)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        // Each "MSG " counts the number after it: a file holding "MSG 1 END" twice gives {1: 2}.
        for (auto at = s.find("MSG "); at != std::string::npos; at = s.find("MSG ", at + 1))
            ++written[std::atoi(s.c_str() + at + 4)];
    }
    return written;
}

std::string RoadFixture::ReadLog() const {
    // The log is mapped: its entries, then zeros.
    std::string log = root.ReadFile("log/veka.log").value_or("");
    // The mapped file's zeros are cut from the first one on.
    log.erase(std::find(log.begin(), log.end(), '\0'), log.end());
    return log;
}

std::optional<std::chrono::system_clock::time_point> RoadFixture::LastLogTime(
    const std::string& text) const {
    const std::vector<std::string> lines = support::LinesContaining(ReadLog(), text);
    if (lines.empty()) return std::nullopt;
    return support::LogLineTime(lines.back());
}

std::size_t RoadFixture::LogCount(const std::string& text) const {
    const std::string log = ReadLog();
    std::size_t n = 0;
    // Searching again from one past each match counts overlapping matches too.
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

std::vector<std::vector<std::string>> RoadFixture::StatusRows() const {
    // Each row as printed: its cells joined by " | ".
    std::vector<std::vector<std::string>> rows;
    std::ifstream file(m_statusPath);
    std::stringstream whole;
    whole << file.rdbuf();
    std::string text = whole.str();
    // Keeps text up to the last newline: "a\nb" keeps "a\n", and text with no newline is cleared.
    text.erase(text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n') + 1);
    std::istringstream in(text);  // whole rows only: the last may be still on its way
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::size_t at = 0;
        for (std::size_t bar; (bar = line.find(" | ", at)) != std::string::npos; at = bar + 3)
            cells.push_back(line.substr(at, bar - at));
        cells.push_back(line.substr(at));
        // Only Device 01's rows with a connection cell are kept.
        if (cells.size() > kConnectionColumn && cells[0] == kDevice) rows.push_back(cells);
    }
    return rows;
}

bool RoadFixture::LastRowShows(const std::string& state, const std::string& error) const {
    const auto rows = StatusRows();
    // An empty `error` means the last row's last cell shows no error.
    return !rows.empty() && rows.back()[kConnectionColumn] == state && rows.back().back() == error;
}

std::vector<std::string> RoadFixture::ConnectionStates() const {
    std::vector<std::string> states;
    for (const auto& row : StatusRows()) states.push_back(row[kConnectionColumn]);
    return states;
}

}  // namespace providerroads
