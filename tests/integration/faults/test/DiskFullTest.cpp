// veka with its log on a disk that is full: at start, and again after the log and its record
// were removed (as a rotation does) while the disk is full. The device link goes on all the
// same, writing and acknowledging every host message; veka tells once on standard error that
// its log cannot be written, and writes to the log how many entries it dropped once it can.
// And veka with its configuration store and its log on one full disk: it goes on as well,
// and tells once on standard error that the store cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "FaultRoad.h"
#include "notify/Notify.h"
#include "platform/LogDrops.h"
#include "platform/Registry.h"
#include "support/FakeClockScope.h"
#include "support/LogLines.h"
#include "support/SmallDisk.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDropped = "entries of this log could not be written and were dropped";
constexpr const char* kTold = " cannot be written (No space left on device)";

class DiskFull : public FaultRoad {
protected:
    // The disk is full before anything of the test is made, the log's record among them.
    void SetUp() override {
        if (!disk.Mounted()) GTEST_SKIP() << disk.Refusal();
        ASSERT_TRUE(disk.Fill());
        // Told once until the log is written again: entries an earlier test dropped (its
        // disk full to its end, its root removed) would keep this test's drops untold.
        platform::DroppedLogEntries() = 0;
        testing::internal::CaptureStderr();
        capturing = true;
        FaultRoad::SetUp();
    }
    void TearDown() override {
        FaultRoad::TearDown();
        if (capturing) static_cast<void>(testing::internal::GetCapturedStderr());
    }

    // The log as it is now (the whole entries of the file under the log's name).
    std::string Log() const { return Notify::ReadLog(root / "log/veka.log"); }

    // The log's folder on a disk of its own, mounted before SetUp starts a thread: the host's
    // threads and veka's see it.
    support::SmallDisk disk{root / "log", 2 << 20};
    bool capturing = false;
};

TEST_F(DiskFull, VekaRunsOnAndCountsWhatItsLogDropped) {
    ASSERT_TRUE(StartAndReset());
    EXPECT_EQ(Send(1), Outcome::Accepted);
    // The record could take no room.
    EXPECT_EQ(fs::file_size(root / "log/veka.log.end"), 0u);
    capturing = false;
    const std::string told = testing::internal::GetCapturedStderr();
    const std::vector<std::string> lines = support::LinesContaining(told, "cannot be written");
    ASSERT_EQ(lines.size(), 1u) << told;
    EXPECT_NE(lines[0].find(kTold), std::string::npos) << lines[0];

    // Room again: the log is written, with the count of what was dropped.
    disk.Free();
    EXPECT_EQ(Send(2), Outcome::Accepted);
    EXPECT_TRUE(support::Eventually([&] { return Log().find(kDropped) != std::string::npos; }))
        << Log();

    // The disk full again, and the log and its record removed: the first to open the log
    // again makes its record on the full disk.
    ASSERT_TRUE(disk.Fill());
    fs::remove(root / "log/veka.log");
    fs::remove(root / "log/veka.log.end");
    ASSERT_TRUE(support::NextLogMillisecond());
    EXPECT_EQ(Send(3), Outcome::Accepted);
    EXPECT_TRUE(support::Eventually([&] { return fs::exists(root / "log/veka.log.end"); }));
    EXPECT_EQ(Send(4), Outcome::Accepted);
    disk.Free();
    EXPECT_EQ(Send(5), Outcome::Accepted);
    EXPECT_TRUE(support::Eventually([&] { return Log().find("MSG 5 END") != std::string::npos; }));
    EXPECT_EQ(Written(), (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}));
}

// The store's folder on the log's disk, filled once the road's store is written: every change
// veka makes to the store at start and as it runs is refused.
class StoreDiskFull : public DiskFull {
protected:
    void SetUp() override {
        if (!disk.Mounted()) GTEST_SKIP() << disk.Refusal();
        fs::create_directory(root / "log/registry");
        fs::create_directory_symlink(root / "log/registry", root / "registry");
        FaultRoad::SetUp();
        if (HasFatalFailure()) return;
        store = root.ReadFile("registry/HKEY_LOCAL_MACHINE.reg").value_or("");
        ASSERT_FALSE(store.empty());
        ASSERT_TRUE(disk.Fill());
        platform::RegUnsavedChangeTold() = false;  // told once per process: this test's turn
        testing::internal::CaptureStderr();
        capturing = true;
    }

    std::string store;  // the store as the road wrote it
};

TEST_F(StoreDiskFull, VekaRunsOnAndTellsOnceThatItsStoreCannotBeWritten) {
    ASSERT_TRUE(StartAndReset());
    EXPECT_EQ(Send(1), Outcome::Accepted);
    EXPECT_EQ(Send(2), Outcome::Accepted);
    EXPECT_EQ(Written(), (std::map<int, int>{{1, 1}, {2, 1}}));
    capturing = false;
    const std::string told = testing::internal::GetCapturedStderr();
    const std::vector<std::string> lines = support::LinesContaining(told, "configuration store");
    ASSERT_EQ(lines.size(), 1u) << told;
    EXPECT_NE(lines[0].find(kTold), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find((root / "registry").string()), std::string::npos) << lines[0];
    // What could not be written is lost; the file stays whole, as it was.
    EXPECT_EQ(root.ReadFile("registry/HKEY_LOCAL_MACHINE.reg"), store);
}

}  // namespace
}  // namespace faults
