// The program on a store file edited by hand: one that does not parse ends the program at once
// with a failure that a service manager sees, and leaves the file as it was; a value name
// given twice in one key is read as the last one, and the line is logged.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ChildProcess.h"
#include "platform/Process.h"
#include "platform/WholeLines.h"
#include "support/FakeClockScope.h"  // Eventually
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

TEST_F(StoreRun, AValueGivenTwiceIsReadAsTheLastAndItsLineLogged) {
    root.WriteFile(kStore,
                   "Windows Registry Editor Version 5.00\n\n"
                   "[HKEY_LOCAL_MACHINE\\Software\\The TREVO Group\\Common TREVO API\\Applications"
                   "\\TREVO VEKA]\n"
                   "\"Startup Window State\"=dword:00000001\n"
                   "\"STARTUP WINDOW STATE\"=dword:00000000\n");
    platform::ChildProcess child;
    ASSERT_TRUE(child.Start(veka.string(), {}));
    ASSERT_TRUE(support::Eventually([&] { return fs::exists(root / "run/VEKA.lock"); },
                                    std::chrono::seconds(60)));
    ASSERT_EQ(::kill(child.Pid(), SIGTERM), 0);
    EXPECT_EQ(child.Wait(kLimitMs), 0);
    const std::string log = Log();
    const std::size_t at = log.find(
        "HKEY_LOCAL_MACHINE.reg: line 5: value \"Startup Window State\" given twice in one key; "
        "the last one is kept");
    ASSERT_NE(at, std::string::npos);
    const std::size_t line = log.rfind('\n', at) + 1;  // npos + 1 is 0
    EXPECT_NE(log.substr(line, at - line).find("CProgram::LogStoreNote():"), std::string::npos)
        << log.substr(line, at - line);
}
