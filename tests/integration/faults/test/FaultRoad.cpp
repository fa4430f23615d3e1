/*
 * Builds and drives the fault road: SetUp registers the library, starts the host simulator and the
 * fault proxy in front of it, and writes the device's route through the proxy and its file output.
 * StartAndReset runs veka's program on a thread of its own and resets the sequence before any
 * message is sent. Send builds each protected message from the next of sixteen TSN letters and
 * tries it again across refusals and broken connections. Each wait reads the host's event list
 * only from the index taken before the send. TearDown sets the proxy to pass before closing the
 * program, then stops the proxy and the host.
 */
#include "FaultRoad.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/ComRegistry.h"
#include "platform/DynamicLibrary.h"
#include "quilhost/HostCode.h"
#include "support/FakeClockScope.h"
#include "support/RoadStore.h"

namespace faults {

namespace {

namespace fs = std::filesystem;

// The one device name, used for both the route and the file device written in SetUp.
const std::string kDevice = "Device 01";

// The sixteen TSN letters in host code.
constexpr std::uint8_t kTsn[16] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8,
                                   0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7};

// Text(7) is "MSG 7 END"; Written reads the number back after "MSG ".
std::string Text(int number) {
    return "MSG " + std::to_string(number) + " END";
}

}  // namespace

void FaultRoad::SetUp() {
    // With DISPLAY unset veka has no display to open, so it runs headless.
    unsetenv("DISPLAY");
    ASSERT_EQ(platform::RegisterServer(platform::MapLibraryName("BRXAPI")), platform::S_OK)
        << platform::ComLastErrorText();
    ASSERT_TRUE(host.Start());
    // The route written below points at the proxy's port, so every record between veka and the
    // host passes through the proxy's faults.
    proxy = std::make_unique<faultproxy::FaultProxy>("127.0.0.1", host.Port());
    ASSERT_TRUE(proxy->Start());

    // The keep-alive notices a silent host within two seconds.
    ASSERT_TRUE(support::WriteQuilRoute(kDevice, "PRN1", proxy->Port(), "1A2B01", 1));
    ASSERT_TRUE(support::WriteFileDevice(kDevice, "PRN1", "MSG"));
    // The file device writes here; Written reads every file in this folder.
    outDir = root / "drive_c/OUT";
    fs::create_directories(outDir);
}

void FaultRoad::TearDown() {
    if (proxy) proxy->SetMode(faultproxy::Mode::Pass);
    if (m_runner.joinable()) {
        // The provider reports the disconnect veka asks for as it stops: the stop never waits
        // out the host control's two-minute limit.
        m_program.RequestClose();
        // m_ended is set by the runner thread once Run returns.
        EXPECT_TRUE(support::Eventually([&] { return m_ended.load(); }, std::chrono::seconds(90)));
        m_runner.join();
    }
    if (proxy) proxy->Stop();
    host.Stop();
    // When TREVO_KEEP_ROOT is set and the test failed, the temporary root is copied there; a copy
    // error only lands in ec.
    if (const char* keep = std::getenv("TREVO_KEEP_ROOT"); keep && HasFailure()) {
        std::error_code ec;
        fs::copy(root.path(), keep, fs::copy_options::recursive, ec);
    }
}

bool FaultRoad::StartAndReset() {
    // Run's result is dropped; m_ended marks its return for TearDown.
    m_runner = std::thread([this] {
        static_cast<void>(m_program.Run({}));
        m_ended = true;
    });
    // The device's first record is the status it reports when its session begins.
    if (!host.WaitForSession(1, 60000) || !host.WaitForAcknowledgements(1, 30000)) return false;
    // Events before this index are ignored, so an earlier acknowledgement cannot answer the reset.
    const std::size_t from = host.Events().size();
    if (!host.SendData(LastSession(), std::vector<std::uint8_t>{0xC3, 0xD9, 0x4E})) return false;
    // The reset's acknowledgement is matched by 0x7C in payload[1], as WaitForAck compares it.
    return WaitForAck(0x7C, from, ConnectionOf(LastSession()), 30000).has_value();
}

// The last active session in the host's list, or 0 when none is active, which Send takes as
// nothing to send on.
int FaultRoad::LastSession() const {
    int last = 0;
    for (const auto& s : host.Sessions())
        if (s.active) last = s.number;
    return last;
}

int FaultRoad::ConnectionOf(int session) const {
    for (const auto& s : host.Sessions())
        if (s.number == session) return s.connection;
    return 0;
}

bool FaultRoad::WaitForNewConnection(int after, int timeoutMs) const {
    return host.WaitFor(
        [&](const std::vector<quilhost::HostEvent>& events) {
            // Newest first: any Sent event on a connection numbered above `after` ends the wait.
            for (auto it = events.rbegin(); it != events.rend(); ++it)
                if (it->kind == quilhost::EventKind::Sent && it->connection > after) return true;
            return false;
        },
        timeoutMs);
}

std::optional<std::pair<char, std::uint8_t>> FaultRoad::WaitForAck(std::uint8_t tsn,
                                                                   std::size_t from, int connection,
                                                                   int waitMs) const {
    std::optional<std::pair<char, std::uint8_t>> status;
    static_cast<void>(host.WaitFor(
        [&](const std::vector<quilhost::HostEvent>& events) {
            for (std::size_t i = from; i < events.size(); ++i) {
                const auto& e = events[i];
                // A refusal carries the TSN of the message before.
                if (e.ack && e.record.payload.size() > 1 &&
                    (e.record.payload[1] == tsn || e.ack->status != '0')) {
                    status.emplace(e.ack->status, e.record.payload[1]);
                    return true;
                }
                // A close of the watched connection ends the wait with no status, so Send waits
                // for a new connection instead of the whole waitMs.
                if (e.kind == quilhost::EventKind::Closed && e.connection == connection)
                    return true;
            }
            return false;
        },
        waitMs));
    return status;
}

Outcome FaultRoad::Send(int number, int tries, int waitMs) {
    // m_next moves only on acceptance, so every try of a refused or lost message uses the same
    // TSN.
    const std::uint8_t tsn = kTsn[m_next];
    std::vector<std::uint8_t> message{0xC2, tsn};
    const auto text = quilhost::ToHostCode(Text(number));
    message.insert(message.end(), text->begin(), text->end());
    message.push_back(0x4E);
    for (int attempt = 0; attempt < tries; ++attempt) {
        const int session = LastSession();
        const int connection = ConnectionOf(session);
        // Taken before the send, so an acknowledgement that comes at once is still seen.
        const std::size_t from = host.Events().size();
        if (session == 0 || !host.SendData(session, message)) {
            // No connection to send on: wait for the device to come back.
            static_cast<void>(WaitForNewConnection(connection, waitMs));
            continue;
        }
        const std::optional<std::pair<char, std::uint8_t>> ack =
            WaitForAck(tsn, from, connection, waitMs);
        // "Out of sequence" with the message's own TSN answers a repeat of the message the
        // device acknowledged last: it was written before its acknowledgement was lost.
        if (ack && (ack->first == '0' || (ack->first == '1' && ack->second == tsn))) {
            // Index 15 wraps back to 0.
            m_next = (m_next + 1) % 16;
            return Outcome::Accepted;
        }
        if (ack) {
            // Not accepted: the host sends it again later, as hosts do.
            m_lastRefusal = ack->first;
            // A refusal on the last try returns Refused; no answer on the last try falls through
            // to Lost.
            if (attempt + 1 == tries) return Outcome::Refused;
            continue;
        }
        // No acknowledgement: the connection closed or the wait ran out, so the next try waits for
        // a newer connection first.
        static_cast<void>(WaitForNewConnection(connection, waitMs));
    }
    return Outcome::Lost;
}

std::map<int, int> FaultRoad::Written() const {
    std::map<int, int> written;
    std::error_code ec;
    // With ec a missing folder throws nothing and yields no entries.
    for (const auto& entry : fs::directory_iterator(outDir, ec)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        // Each "MSG " adds one for the number after it: "MSG 12 END" adds 1 to written[12].
        for (std::size_t at = s.find("MSG "); at != std::string::npos; at = s.find("MSG ", at + 1))
            ++written[std::atoi(s.c_str() + at + 4)];
    }
    return written;
}

}  // namespace faults
