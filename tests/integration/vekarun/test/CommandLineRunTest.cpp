// The program refuses an option it does not know: it names it, prints its usage and ends
// with 2 before it starts anything, as the tools do.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/Process.h"
#include "support/TempRoot.h"

namespace {

namespace fs = std::filesystem;

// Bound, in ms, on both the wait for each child's exit and the read of its remaining output; a
// refusal is expected well within it.
constexpr int kLimitMs = 30000;

using CommandLineRun = support::TempRootTest;

TEST_F(CommandLineRun, AnUnknownOptionIsRefusedWithTheUsage) {
    const fs::path veka = platform::ProgramFile().parent_path() / "veka";
    ASSERT_TRUE(fs::exists(veka)) << veka;
    struct Case {
        std::vector<std::string> args;
        std::string unknown;
    };
    // Known-looking words such as --help and /install are refused too. An unknown option is caught
    // after a positional id or ahead of other arguments. Only the first one is named: "--bogus"
    // comes before "/remove".
    const Case cases[] = {
        {{"--help"}, "--help"},
        {{"-x"}, "-x"},
        {{"/install"}, "/install"},
        {{"001", "--verbose"}, "--verbose"},
        {{"--bogus", "/remove", "all"}, "--bogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unknown);
        platform::ChildProcess child;
        ASSERT_TRUE(child.Start(veka.string(), c.args));
        // Comparing against an optional holding 2 fails on a missing exit code as well as on a
        // different one.
        EXPECT_EQ(child.Wait(kLimitMs), std::optional<int>(2));
        const std::vector<std::string> output = child.ReadRemaining(kLimitMs);
        // ASSERT, not EXPECT, because the two lines are indexed below; a failure here ends the
        // whole test, not just this case.
        ASSERT_GE(output.size(), 2u);
        EXPECT_EQ(output[0], "veka: unknown option " + c.unknown);
        // rfind with position 0 only matches at the start, so this is a starts-with check.
        EXPECT_EQ(output[1].rfind("usage: veka", 0), 0u) << output[1];
    }
    // Nothing was started: no instance lock, no store.
    EXPECT_FALSE(fs::exists(root / "run"));
    EXPECT_FALSE(fs::exists(root / "registry"));
}

// An instance id that cannot name the instance is refused at once, with status 2, and
// nothing is written: the store's files stay as they were, and nothing else is made.
TEST_F(CommandLineRun, AnInstanceIdThatCannotNameAnythingIsRefused) {
    const fs::path veka = platform::ProgramFile().parent_path() / "veka";
    ASSERT_TRUE(fs::exists(veka)) << veka;
    // One value in the machine hive and an empty classes hive, so that any rewrite of either file,
    // even a reformatting, shows in the byte comparison at the end.
    const std::string store =
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software]\n\"Keep\"=\"me\"\n";
    const std::string classes = "Windows Registry Editor Version 5.00\n\n";
    root.WriteFile("registry/HKEY_LOCAL_MACHINE.reg", store);
    root.WriteFile("registry/HKEY_CLASSES_ROOT.reg", classes);
    // Lists every file and directory under the root relative to it, sorted so that the comparison
    // does not depend on the order of directory iteration.
    const auto files = [this] {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(root.path()))
            found.push_back(fs::relative(entry.path(), root.path()).string());
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::vector<std::string> before = files();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string control = "it holds a control character";
    const std::string utf8 = "it is not valid UTF-8";
    const std::string slash = "it holds \"/\" or \"\\\"";
    // Some ids are followed by command-like arguments, so the refusal must come before any command
    // runs. The expected text escapes control and non-UTF-8 bytes as lowercase \xNN. The literal
    // "0\xff" "1" is split because \xff1 would be read as a single hex escape. A 100-character id
    // is one over the limit of 99.
    const Case cases[] = {
        {{"0\n1"}, "\"0\\x0a1\" cannot be used: " + control},
        {{"\x1b[2J"}, "\"\\x1b[2J\" cannot be used: " + control},
        {{"0\xff"
          "1",
          "/ns", "/001", "/Name"},
         "\"0\\xff1\" cannot be used: " + utf8},
        {{"\xc0\xaf"}, "\"\\xc0\\xaf\" cannot be used: " + utf8},
        {{"0/1"}, "\"0/1\" cannot be used: " + slash},
        {{"..\\001", "/remove", "/001"}, "\"..\\001\" cannot be used: " + slash},
        {{std::string(100, '1')},
         "\"" + std::string(100, '1') + "\" cannot be used: it has more than 99 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        platform::ChildProcess child;
        ASSERT_TRUE(child.Start(veka.string(), c.args));
        EXPECT_EQ(child.Wait(kLimitMs), std::optional<int>(2));
        const std::vector<std::string> output = child.ReadRemaining(kLimitMs);
        ASSERT_GE(output.size(), 2u);
        EXPECT_EQ(output[0], "veka: the instance id " + c.message);
        EXPECT_EQ(output[1].rfind("usage: veka", 0), 0u) << output[1];
    }
    // Catches any file or directory made by a run, while the two reads after it catch a changed
    // store.
    EXPECT_EQ(files(), before);
    EXPECT_EQ(root.ReadFile("registry/HKEY_LOCAL_MACHINE.reg"), store);
    EXPECT_EQ(root.ReadFile("registry/HKEY_CLASSES_ROOT.reg"), classes);
}

}  // namespace
