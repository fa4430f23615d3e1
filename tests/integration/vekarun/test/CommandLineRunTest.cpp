// The program refuses an option it does not know: it names it, prints its usage and ends
// with 2 before it starts anything, as the tools do.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/Process.h"
#include "support/TempRoot.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLimitMs = 30000;

using CommandLineRun = support::TempRootTest;

TEST_F(CommandLineRun, AnUnknownOptionIsRefusedWithTheUsage) {
    const fs::path veka = platform::ProgramFile().parent_path() / "veka";
    ASSERT_TRUE(fs::exists(veka)) << veka;
    struct Case {
        std::vector<std::string> args;
        std::string unknown;
    };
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
        EXPECT_EQ(child.Wait(kLimitMs), std::optional<int>(2));
        const std::vector<std::string> output = child.ReadRemaining(kLimitMs);
        ASSERT_GE(output.size(), 2u);
        EXPECT_EQ(output[0], "veka: unknown option " + c.unknown);
        EXPECT_EQ(output[1].rfind("usage: veka", 0), 0u) << output[1];
    }
    // Nothing was started: no instance lock, no store.
    EXPECT_FALSE(fs::exists(root / "run"));
    EXPECT_FALSE(fs::exists(root / "registry"));
}

}  // namespace
