// The program with sixteen devices, each on a QUIL route to a port where nothing listens:
// their first connects come one at a time, a second apart, while the program serves its loop,
// so a termination signal in the middle of them ends it at once, and no device connects after
// it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "notify/Notify.h"
#include "platform/ChildProcess.h"
#include "platform/ComRegistry.h"
#include "platform/DynamicLibrary.h"
#include "platform/Process.h"
#include "support/FakeClockScope.h"  // Eventually
#include "support/LogLines.h"
#include "support/Loopback.h"
#include "support/RoadStore.h"
#include "support/StoreSeed.h"
#include "support/TempRoot.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDevices = 16;
constexpr int kEndLimitMs = 60000;
// A device's turn to connect begins (the log puts the processor time between the two).
const char* const kCreateLabel = "CVekaView::OnCreate():";
const char* const kCreate = "Create: 'Device ";

using Wall = std::chrono::system_clock;

std::int64_t Between(Wall::time_point from, Wall::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

class ManyDevicesRun : public support::TempRootTest {
protected:
    void SetUp() override {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        ASSERT_EQ(platform::RegisterServer(platform::MapLibraryName("BRXAPI")), platform::S_OK)
            << platform::ComLastErrorText();
        // A port where nothing listens: every connect is refused.
        const std::uint16_t port = support::LoopbackListener().Port();
        support::PutDword(
            "Software\\The TREVO Group\\Common TREVO API\\Applications\\TREVO "
            "VEKA\\Defaults\\Device",
            "Maximum Devices Selectable", kDevices);
        for (int n = 1; n <= kDevices; ++n) {
            char device[16];
            char lniata[8];
            std::snprintf(device, sizeof device, "Device %02d", n);
            std::snprintf(lniata, sizeof lniata, "1A2B%02d", n);
            ASSERT_TRUE(support::WriteQuilRoute(device, device, port, lniata));
            ASSERT_TRUE(support::WriteFileDevice(device, device, "MSG"));
        }
        fs::create_directories(root / "drive_c/OUT");
    }

    void Start() {
        const fs::path veka = platform::ProgramFile().parent_path() / "veka";
        ASSERT_TRUE(fs::exists(veka)) << veka;
        ASSERT_TRUE(m_child.Start(veka.string(), {}));
    }
    // The times of the devices' "Create" lines in the log so far, in order (the child's
    // output read meanwhile, so that it never waits on a full pipe).
    std::vector<Wall::time_point> Creates() {
        while (const auto line = m_child.ReadLine(0)) m_output.push_back(*line);
        std::vector<Wall::time_point> times;
        std::istringstream log(Notify::ReadLog());
        for (std::string line; std::getline(log, line);)
            if (line.find(kCreateLabel) != std::string::npos &&
                line.find(kCreate) != std::string::npos)
                if (const auto time = support::LogLineTime(line)) times.push_back(*time);
        return times;
    }

    // The child's exit code once its output ended, at most kEndLimitMs from now.
    std::optional<int> End() {
        static_cast<void>(m_child.ReadRemaining(kEndLimitMs));
        return m_child.Wait(kEndLimitMs);
    }

    void TearDown() override {
        if (!HasFailure()) return;
        for (const std::string& line : m_output) std::printf("veka: %s\n", line.c_str());
        if (const char* keep = std::getenv("TREVO_KEEP_ROOT")) {
            std::error_code ec;
            fs::copy(root.path(), keep, fs::copy_options::recursive, ec);
        }
    }

    platform::ChildProcess m_child;
    std::vector<std::string> m_output;
};

TEST_F(ManyDevicesRun, ATerminationSignalWhileDevicesWaitTheirTurnEndsTheProgramAtOnce) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // Three devices had their turn; thirteen wait.
    ASSERT_TRUE(
        support::Eventually([&] { return Creates().size() >= 3; }, std::chrono::seconds(60)));
    const auto signalled = Clock::now();
    ASSERT_EQ(::kill(m_child.Pid(), SIGTERM), 0);
    const std::optional<int> code = End();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled);
    std::printf("[ many ] ended %lld ms after the termination signal\n",
                static_cast<long long>(took.count()));
    EXPECT_EQ(code, 0);
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_LT(Creates().size(), 6u) << "devices still connected after the signal";
}

TEST_F(ManyDevicesRun, SixteenDevicesConnectOneAfterTheOtherASecondApart) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(support::Eventually([&] { return Creates().size() >= kDevices; },
                                    std::chrono::seconds(90)));
    const std::vector<Wall::time_point> times = Creates();
    ASSERT_EQ(times.size(), static_cast<std::size_t>(kDevices));
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(Between(times[i - 1], times[i]), 1000) << "device " << i + 1;
    std::printf("[ many ] the first device's connect to the sixteenth's: %lld ms\n",
                static_cast<long long>(Between(times.front(), times.back())));
    ASSERT_EQ(::kill(m_child.Pid(), SIGTERM), 0);
    EXPECT_EQ(End(), 0);
}

}  // namespace
