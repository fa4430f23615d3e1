/*
 * Runs the program in-process on a thread, with no display, against the loopback provider, and
 * checks that a message delivered on one device's connection is acknowledged and written to that
 * device's file alone. SetUp registers the API library as a COM server and resets the shared
 * loopback. The test writes sessions and File devices into the store, starts Run on a thread, and
 * collects each connection as the loopback reports it live. It then drives Device 02's connection
 * through connect, resource assignment, a reset and one message. Close drops the host lines before
 * asking the program to close, and TearDown calls it when a test left the runner going.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/Program.h"
#include "platform/ComRegistry.h"
#include "platform/DynamicLibrary.h"
#include "platform/Registry.h"
#include "support/FakeClockScope.h"
#include "support/Hex.h"
#include "support/LoopbackProvider.h"
#include "support/RoadStore.h"
#include "support/StoreSeed.h"
#include "support/TempRoot.h"

namespace {

namespace fs = std::filesystem;

const std::string kKeyRoot =
    "Software\\The TREVO Group\\Common TREVO API\\Applications\\TREVO VEKA";

using support::PutDword;
using support::PutString;

// A File device writing each message into its own file.
void FileDevice(const std::string& device, const std::string& session, const std::string& file) {
    // Each device's settings go under its own subkey of kKeyRoot, named by the device.
    const std::string key = kKeyRoot + "\\" + device;
    PutString(key, "Device Type", "File");
    PutDword(key, "Enabled", 1);
    PutString(key, "Device Name", device);
    // C:\OUT is looked for at drive_c/OUT under the temp root, which the test creates before the
    // run. With one appended file of type TXT, Device 02's output is read from TWO.TXT.
    PutString(key, "File Location", "C:\\OUT");
    PutString(key, "File Name", file);
    PutDword(key, "Multiple Files", 0);
    PutDword(key, "Single File Append", 1);
    PutString(key, "Single File Type", "TXT");
    PutDword(key, "Maximum File Size", 100000);
    PutDword(key, "Insert Line Feed", 0);
    PutString(key, "Terminator Data", "<END>");
    PutDword(key, "Extn. Type", 0);
    PutString(key, "Host", "HOST");
    PutString(key, "Device Session", session);
}

// Turns hex text into the bytes the host delivers, as a string.
std::string Msg(const char* hex) {
    const auto bytes = support::FromHex(hex);
    return {bytes.begin(), bytes.end()};
}

// Renders sent bytes as hex text so that a mismatch reads plainly in the failure message.
std::string Hex(const std::string& s) {
    return support::ToHex({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

class HeadlessRun : public support::TempRootTest {
protected:
    void SetUp() override {
        // Without DISPLAY no display server is named to the process, so the run is headless.
        unsetenv("DISPLAY");
        ASSERT_EQ(platform::RegisterServer(platform::MapLibraryName("BRXAPI")), platform::S_OK)
            << platform::ComLastErrorText();
        // The loopback outlives each test, so it is reset here and again in TearDown.
        ASSERT_NE(support::Loopback(), nullptr);
        support::Loopback()->Reset();
        support::Loopback()->SetConnectResult(0);
    }
    void TearDown() override {
        // A joinable runner means the test stopped before Close. Joining here is needed because
        // destroying a joinable std::thread calls std::terminate.
        if (runner.joinable()) Close();
        support::Loopback()->Reset();
    }
    // The host drops its lines (so that no disconnect waits for it), then the program is
    // closed.
    void Close() {
        for (support::LoopbackConnection* c : hosts) c->Drop(0);
        hosts.clear();
        program.RequestClose();
        // ended is set only after Run returns, so once this succeeds the join does not wait on a
        // running program.
        EXPECT_TRUE(support::Eventually([&] { return ended.load(); }, std::chrono::seconds(60)));
        runner.join();
    }

    shell::AppState state;
    app::CProgram program{state, nullptr};
    std::thread runner;
    std::atomic<bool> ended{false};
    // The devices' connections in slot order, as the program made them one by one.
    std::vector<support::LoopbackConnection*> hosts;
    // Written by the runner and read only after the join, which orders the write before the read.
    int exitCode = -1;
};

}  // namespace

TEST_F(HeadlessRun, AHostMessageReachesItsFileAndIsAcknowledged) {
    support::WriteLoopbackSession("TREVO VEKA", "PRN1", "HOST", "LOOP 01");
    support::WriteLoopbackSession("TREVO VEKA", "PRN2", "HOST", "LOOP 01");
    FileDevice("Device 01", "PRN1", "ONE");
    FileDevice("Device 02", "PRN2", "TWO");
    fs::create_directories(root / "drive_c/OUT");

    runner = std::thread([&] {
        exitCode = program.Run({});
        ended = true;
    });
    // Waiting for the count to reach n before taking Last keeps hosts in the order the connections
    // appeared, so hosts[1] belongs to Device 02.
    for (std::size_t n = 1; n <= 2; ++n) {
        ASSERT_TRUE(support::Eventually([&] { return support::Loopback()->Live() == n; },
                                        std::chrono::seconds(30)));
        hosts.push_back(support::Loopback()->Last());
    }
    ASSERT_TRUE(support::Eventually([&] { return program.Running(); }, std::chrono::seconds(30)));
    support::LoopbackConnection* host = hosts[1];  // Device 02's
    host->FromOwnThread(true);
    host->CompleteConnect(0);
    host->AssignResource("0a1b2c");
    host->Deliver(Msg("C3 D9 4E"));  // reset: the sequence starts at A
    // The message goes out only after the device replied to the reset, so it arrives in the
    // sequence the reset began.
    ASSERT_TRUE(support::Eventually([&] { return host->Sent().size() >= 1; }));
    host->Deliver(Msg("C1 C1 C8 C5 D3 D3 D6 4E"));  // "HELLO"
    ASSERT_TRUE(support::Eventually([&] { return host->Sent().size() >= 2; }));
    // Sent()[0] answered the reset, and this second one answers the message.
    EXPECT_EQ(Hex(host->Sent()[1]), "C3 C1 F2 F0 4E");
    ASSERT_TRUE(support::Eventually([&] {
        return root.ReadFile("drive_c/OUT/TWO.TXT").value_or("").find("HELLO") != std::string::npos;
    }));
    // Device 01 was sent nothing, so its file must not exist: the message reached only its own
    // connection's device.
    EXPECT_FALSE(fs::exists(root / "drive_c/OUT/ONE.TXT"));

    Close();
    EXPECT_EQ(exitCode, 0);
    // After Close, no connection the program opened is left live.
    EXPECT_EQ(support::Loopback()->Live(), 0u);
}
