/*
 * Tests the test helpers: PumpUntil's real-time bound and its wake-ups from other threads, store
 * seeding round trips and refused writes, and the log-line filter and timestamp parser. The store
 * tests make a TempRoot first. The refusal test makes the store's file under RegistryDir()
 * read-only so that the next write is refused.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/MachineRoot.h"
#include "support/FakeClockScope.h"
#include "support/LogLines.h"
#include "support/LoopPump.h"
#include "support/StoreSeed.h"
#include "support/TempRoot.h"

namespace {

const std::string kKey = "Software\\The TREVO Group\\Common TREVO API\\Test";

// Counts each message dispatched to it.
class Target final : public platform::IMessageTarget {
public:
    platform::LRESULT OnMessage(platform::UINT, platform::WPARAM, platform::LPARAM) override {
        ++seen;
        return 0;
    }
    int seen = 0;
};

// A fake clock that nobody moves and a loop with nothing to do: only the pump's own bound
// can end the pump, and the failure says which bound it was.
TEST(PumpUntil, EndsAtItsRealTimeLimitWhenNothingWakesTheLoop) {
    // The fake clock is installed and never moved, so no clock-driven wait in the loop ends the
    // pump; only the watchdog's real-time deadline does.
    support::FakeClockScope clock;
    platform::EventLoop loop;
    const auto result = support::PumpUntil(
        loop, [] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(result);
    // Checks PumpUntil's timeout text with the 100 ms limit given, which sets it apart from the
    // early-quit failure.
    EXPECT_NE(std::string(result.message()).find("within 100 ms of real time"), std::string::npos)
        << result.message();
}

// A message posted from another thread is dispatched and the condition it makes true ends
// the pump; with a tick, so is a condition that changes on another thread alone.
TEST(PumpUntil, EndsWhenWhatAnotherThreadDidMakesTheConditionHold) {
    support::FakeClockScope clock;
    platform::EventLoop loop;
    Target target;
    const platform::HWND handle = loop.AddTarget(target);
    // Posted from another thread; the pump dispatches it, seen becomes 1 and the condition holds.
    std::thread poster([&] { (void)platform::PostMessage(handle, platform::WM_USER, 0, 0); });
    EXPECT_TRUE(support::PumpUntil(loop, [&] { return target.seen == 1; }));
    poster.join();

    std::atomic<bool> flag{false};
    std::thread setter([&] { flag = true; });
    // The flag changes without any message, so only a wake-up from the pump's tick lets the loop
    // look at the condition again.
    support::LoopPump pump(loop);
    EXPECT_TRUE(pump.Until([&] { return flag.load(); }));
    setter.join();
    loop.RemoveTarget(handle);
}

TEST(StoreSeed, ValuesKeepTheirTypesAndBytes) {
    support::TempRoot root;
    // PutString appends a NUL and PutValue does not: "abc" is stored as four bytes and "COM9" as
    // four bytes.
    support::PutString(kKey, "Text", "abc");
    support::PutValue(kKey, "Bare", platform::REG_SZ, "COM9");
    support::PutDword(kKey, "Number", 0x01020304);
    support::CreateKey(kKey + "\\Empty");

    EXPECT_EQ(support::GetValue(kKey, "Text"),
              (support::StoredValue{platform::REG_SZ, std::string("abc\0", 4)}));
    EXPECT_EQ(support::GetBytes(kKey, "Bare"), "COM9");
    EXPECT_EQ(support::GetValue(kKey, "Number"),
              (support::StoredValue{platform::REG_DWORD, "\x04\x03\x02\x01"}));
    EXPECT_EQ(support::GetDword(kKey, "Number"), 0x01020304u);
    // A REG_SZ value is not a number, so GetDword gives nullopt.
    EXPECT_EQ(support::GetDword(kKey, "Text"), std::nullopt);
    EXPECT_EQ(support::GetText(kKey, "Text"), "abc");
    EXPECT_EQ(support::GetText(kKey, "Number"), "16909060");
    EXPECT_EQ(support::GetText(kKey, "Missing"), std::nullopt);
    EXPECT_EQ(support::GetValue(kKey + "\\Missing", "Text"), std::nullopt);
    EXPECT_TRUE(support::KeyExists(kKey + "\\Empty"));
    EXPECT_FALSE(support::KeyExists(kKey + "\\Missing"));
    // The names come back in the order the values were written.
    EXPECT_EQ(support::ValueNames(kKey), (std::vector<std::string>{"Text", "Bare", "Number"}));
}

// A seed the store refuses fails the test that asked for it, naming what was refused.
TEST(StoreSeed, ARefusedWriteFailsTheTest) {
    support::TempRoot root;
    support::PutString(kKey, "Text", "abc");
    namespace fs = std::filesystem;
    fs::permissions(platform::RegistryDir() / "HKEY_LOCAL_MACHINE.reg",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // EXPECT_NONFATAL_FAILURE checks that the refused write raised ADD_FAILURE with a message
    // naming the value.
    EXPECT_NONFATAL_FAILURE(support::PutString(kKey, "Other", "x"),
                            "the store refused the value 'Other'");
    EXPECT_EQ(support::GetText(kKey, "Other"), std::nullopt);
}

TEST(LogLines, KeepsTheLinesThatHoldTheText) {
    struct Case {
        const char* text;
        const char* part;
        std::vector<std::string> lines;
    };
    // An empty part matches every line, the empty ones included; a trailing newline adds no empty
    // line; empty text gives no lines at all.
    const Case cases[] = {
        {"a\nb x\n\nc x", "x", {"b x", "c x"}},
        {"x first\nlast x\n", "x", {"x first", "last x"}},
        {"none here\n", "x", {}},
        {"", "", {}},
        {"one\n\ntwo", "", {"one", "", "two"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(support::LinesContaining(c.text, c.part), c.lines) << c.text;
        // Asking AnyLineContains over all the lines must agree with whether LinesContaining kept
        // any line.
        EXPECT_EQ(support::AnyLineContains(support::LinesContaining(c.text, ""), c.part),
                  !c.lines.empty())
            << c.text;
    }
}

TEST(LogLines, TellTheTimeAtTheirHead) {
    using namespace std::chrono;
    struct Case {
        const char* line;
        std::optional<system_clock::time_point> time;
    };
    // A time is read only at the head of the line, only when it ends in Z, and only when it names
    // a day that exists in that year; its milliseconds are kept.
    const Case cases[] = {
        {"2026-12-10T12:57:25.123Z 0x1 text",
         sys_days{2026y / December / 10} + 12h + 57min + 25s + 123ms},
        {"2024-02-29T23:59:59.999Z", sys_days{2024y / February / 29} + 23h + 59min + 59s + 999ms},
        {"2025-02-29T00:00:00.000Z text", std::nullopt},  // no such day
        {"2026-12-10T12:57:25.123 text", std::nullopt},
        {"text 2026-12-10T12:57:25.123Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(support::LogLineTime(c.line), c.time) << c.line;
}

}  // namespace
