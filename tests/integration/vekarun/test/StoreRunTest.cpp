// The program on a store file edited by hand: one that does not parse ends the program at once
// with a failure that a service manager sees, and leaves the file as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ChildProcess.h"
#include "platform/Process.h"
#include "platform/WholeLines.h"
#include "support/TempRoot.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLimitMs = 60000;
constexpr const char* kStore = "registry/HKEY_LOCAL_MACHINE.reg";

class StoreRun : public support::TempRootTest {
protected:
    void SetUp() override {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        ASSERT_TRUE(fs::exists(veka)) << veka;
    }
    std::string Log() const {
        return platform::WholeLines::Of(root.ReadFile("log/veka.log").value_or(""));
    }

    const fs::path veka = platform::ProgramFile().parent_path() / "veka";
};

}  // namespace

TEST_F(StoreRun, AStoreThatDoesNotParseEndsTheProgramWithAFailure) {
    const std::string text =
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software]\n"
        "\"Keep\"=\"me\"\n\"Bad\"=dword:xyz\n";
    root.WriteFile(kStore, text);
    platform::ChildProcess child;
    ASSERT_TRUE(child.Start(veka.string(), {}));
    EXPECT_EQ(child.Wait(kLimitMs), 1);
    EXPECT_EQ(root.ReadFile(kStore), text);
    EXPECT_NE(Log().find("HKEY_LOCAL_MACHINE.reg: line 5: expected one to eight"),
              std::string::npos);
}
