// The program on a store file edited by hand: one that does not parse, of either hive, ends the
// program at once with a failure that a service manager sees, and leaves the file as it was; a
// value name given twice in one key is read as the last one, and the line is logged.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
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
constexpr const char* kClassesStore = "registry/HKEY_CLASSES_ROOT.reg";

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

// Either hive's file: the host control that the devices reach is found through
// HKEY_CLASSES_ROOT, so a program that ran on without it would only look healthy.
TEST_F(StoreRun, AStoreThatDoesNotParseEndsTheProgramWithAFailure) {
    const auto badDword = [](const std::string& hive) {
        return "Windows Registry Editor Version 5.00\n\n[" + hive +
               "\\Software]\n\"Keep\"=\"me\"\n\"Bad\"=dword:xyz\n";
    };
    struct Case {
        std::string file;
        std::string text;
        std::string fault;
    };
    const Case cases[] = {
        {kStore, badDword("HKEY_LOCAL_MACHINE"),
         "HKEY_LOCAL_MACHINE.reg: line 5: expected one to eight"},
        {kClassesStore, badDword("HKEY_CLASSES_ROOT"),
         "HKEY_CLASSES_ROOT.reg: line 5: expected one to eight"},
        {kClassesStore, "\x7f\x45LF garbage\n",
         "HKEY_CLASSES_ROOT.reg: line 1: expected the header line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + ": " + c.fault);
        fs::remove_all(root / "registry");
        fs::remove_all(root / "log");
        root.WriteFile(c.file, c.text);
        platform::ChildProcess child;
        ASSERT_TRUE(child.Start(veka.string(), {}));
        const std::optional<int> code = child.Wait(kLimitMs);
        if (!code) static_cast<void>(child.Kill());
        EXPECT_EQ(code, std::optional<int>(1));
        EXPECT_EQ(root.ReadFile(c.file), c.text);
        EXPECT_NE(Log().find(c.fault), std::string::npos) << Log();
    }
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
