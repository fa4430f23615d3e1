/*
 * Exercises CTraceLog: how each entry is laid out, what text each call returns, length limits,
 * exception notices, the global instance with its macro, level filtering, lazily built labels, and
 * whether entries survive a kill. Every test runs under a fresh TempRoot, so ReadEntries sees only
 * that test's entries, in the order they were written. Entry text is the label, two spaces, "Time
 * = ", a tick count and the message. WithoutTicks replaces the tick count with "T". Level
 * filtering is set by TREVO_LOG_LEVEL when the log is constructed.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "LogEntries.h"
#include "core/TraceLog.h"
#include "notify/Notify.h"
#include "platform/Win32Error.h"
#include "support/TempRoot.h"

namespace {

// Reads back every entry now in the log file under the current TempRoot, in file order.
std::vector<LogEntry> ReadEntries() {
    return ReadLogEntries();
}

}  // namespace

TEST(TraceLog, EntriesCarryLabelTimeAndTextAndReturnTheTextAlone) {
    support::TempRoot home;
    CTraceLog log;
    // TraceLastError below reads this code, giving its "(2) The system cannot find the file
    // specified." text.
    platform::SetLastError(platform::ERROR_FILE_NOT_FOUND);
    struct Case {
        std::string returned;
        int level;
        std::string line;
    };
    const Case cases[] = {
        {log.TraceFormat(2, "dev.cpp", 41, "CDevice::SetState():", "'%s', Invalid eDeviceState=%i",
                         "LPT1", 7),
         2, "CDevice::SetState():  Time = T 'LPT1', Invalid eDeviceState=7"},
        {log.TraceFormat(0, "dev.cpp", 42, "CDevice::Open():", "%s", ""), 0, "CDevice::Open():"},
        {log.TraceString(0, "dev.cpp", 43, "CDevice::Close():", ""), 0, "CDevice::Close():"},
        {log.TraceString(0, "dev.cpp", 44, "A::B():", "ready"), 0, "A::B():  Time = T ready"},
        {log.TraceLastError("dev.cpp", 45, "CDevice::ShutDown(): ::WaitForSingleObject():"), 2,
         "CDevice::ShutDown(): ::WaitForSingleObject():  Time = T (2) The system cannot find "
         "the file specified."},
        {log.FormatErrorText("dev.cpp", 46, "X::Y():", platform::ERROR_ACCESS_DENIED), 2,
         "X::Y():  Time = T (5) Access is denied."},
        {log.FormatErrorText("dev.cpp", 47, "X::Y():", 987654), 2, "X::Y():  Time = T (987654) "},
    };
    EXPECT_EQ(cases[0].returned, "'LPT1', Invalid eDeviceState=7");
    EXPECT_EQ(cases[1].returned, "");
    EXPECT_EQ(cases[4].returned, "(2) The system cannot find the file specified.");
    EXPECT_EQ(cases[5].returned, "(5) Access is denied.");
    EXPECT_EQ(cases[6].returned, "(987654) ");

    const auto entries = ReadEntries();
    ASSERT_EQ(entries.size(), std::size(cases));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].level, cases[i].level);
        EXPECT_EQ(entries[i].file, "dev.cpp");
        EXPECT_EQ(entries[i].line, 41 + static_cast<int>(i));
        EXPECT_EQ(WithoutTicks(entries[i].text), cases[i].line);
    }
}

TEST(TraceLog, LongTextsAreCutNotRefused) {
    support::TempRoot home;
    CTraceLog log;
    const std::string x600(600, 'x');
    // The formatted text is cut to 511 characters before it is returned, but the stored entry,
    // label included, is cut further to 510.
    EXPECT_EQ(log.TraceFormat(0, "f.cpp", 1, "L::M():", "%s", x600.c_str()), std::string(511, 'x'));
    // TraceString returns its input uncut even though its entry is cut to 510 characters.
    EXPECT_EQ(log.TraceString(0, "f.cpp", 2, "L::M():", x600), x600);
    log.TraceMessage(0, x600);
    const std::uint8_t bytes[] = {'A', 0x00, 'B', 0xFF};
    // The zero byte is expected to be written as the four characters \x00, while 0xFF is kept as a
    // raw byte.
    log.TraceData(2, bytes, 4);

    const auto entries = ReadEntries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].text.size(), 510u);
    EXPECT_EQ(entries[0].text.rfind("L::M():  Time = ", 0), 0u);
    EXPECT_EQ(entries[1].text.size(), 510u);
    EXPECT_EQ(entries[2].text, std::string(510, 'x'));
    EXPECT_EQ(entries[2].file, "");
    EXPECT_EQ(entries[3].level, 2);
    EXPECT_EQ(entries[3].text, "A\\x00B\xFF");
}

TEST(TraceLog, ExceptionIsAlwaysLoggedAndShownOnlyThroughTheNotice) {
    support::TempRoot home;
    CTraceLog log;
    const std::runtime_error error("disk gone " + std::string(300, 'e'));
    // what() holds 310 characters and is cut to 255, leaving "disk gone " and 245 'e's after the
    // "Exception:" prefix.
    const std::string expected = "Exception: disk gone " + std::string(255 - 10, 'e');

    // No notice installed (a worker thread or a process without a display): nothing waits.
    EXPECT_EQ(log.TraceException("f.cpp", 7, error, "CFile::Write():", "Exception:"), expected);

    std::vector<std::string> shown;
    // The exception's own entry is written before the notice runs, so the notice's entry lands
    // after it at index 2.
    log.SetExceptionNotice([&](const std::string& text) {
        // The log's lock is released: the notice may log itself.
        log.TraceString(0, "ui.cpp", 1, "UI::Notice():", "shown");
        shown.push_back(text);
    });
    log.TraceException("f.cpp", 8, std::runtime_error("x"), "CFile::Write():", "Exception:");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Exception: x");
    log.SetExceptionNotice({});
    // A notice that throws does not stop TraceException from returning its text or writing its
    // level 3 entry.
    log.SetExceptionNotice([](const std::string&) { throw std::runtime_error("no display"); });
    EXPECT_EQ(log.TraceException("f.cpp", 9, std::runtime_error("y"), "A::B():", "Exception:"),
              "Exception: y");

    const auto entries = ReadEntries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].level, 3);
    EXPECT_EQ(WithoutTicks(entries[0].text), "CFile::Write():  Time = T " + expected);
    EXPECT_EQ(WithoutTicks(entries[1].text), "CFile::Write():  Time = T Exception: x");
    EXPECT_EQ(entries[2].file, "ui.cpp");
    EXPECT_EQ(entries[3].level, 3);
}

TEST(TraceLog, GlobalLogIsOneObjectAndMacrosPassTheCallersPlace) {
    support::TempRoot home;
    EXPECT_EQ(&TraceLog(), &TraceLog());
    // The macro sits on the next line, so its entry must carry that line number and this file's
    // name.
    const int line = __LINE__ + 1;
    EXPECT_EQ(TRACE_FORMAT(0, "T::M():", "%d-%s", 5, "five"), "5-five");
    const auto entries = ReadEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].line, line);
    EXPECT_NE(entries[0].file.find("TraceLogTest.cpp"), std::string::npos);
}

// Levels Notify does not keep are not even formatted: nothing is written and the text given
// back is empty (the exception text still reaches the user).
TEST(TraceLog, EntriesOfLevelsNotKeptAreNeitherFormattedNorWritten) {
    support::TempRoot home;
    ::setenv("TREVO_LOG_LEVEL", "2", 1);
    // The variable is removed right after construction yet filtering still holds, so the level is
    // read when the log is built. Level 2 keeps levels 2 and up.
    CTraceLog log;
    ::unsetenv("TREVO_LOG_LEVEL");
    EXPECT_EQ(log.TraceFormat(0, "f.cpp", 1, "A::B():", "%d", 1), "");
    EXPECT_EQ(log.TraceString(0, "f.cpp", 2, "A::B():", "dropped"), "");
    log.TraceMessage(0, "dropped");
    EXPECT_EQ(log.TraceFormat(2, "f.cpp", 3, "A::B():", "%d", 3), "3");
    // FormatErrorText writes its entry at level 2, so it is kept here.
    EXPECT_EQ(log.FormatErrorText("f.cpp", 4, "A::B():", 5), "(5) Access is denied.");
    const auto entries = ReadEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].line, 3);
    EXPECT_EQ(entries[1].line, 4);
}

// A label is written into the entry as the text it stands for, and only into entries the
// log keeps: a dropped entry never asks its label for its text.
TEST(TraceLog, LabelsAreWrittenOnlyIntoEntriesKept) {
    support::TempRoot home;
    ::setenv("TREVO_LOG_LEVEL", "2", 1);
    CTraceLog log;
    ::unsetenv("TREVO_LOG_LEVEL");
    int written = 0;
    // The callback counts each call through its context pointer and copies at most room bytes of
    // its text, returning how many it wrote.
    const TraceLabel counted(
        [](const void* context, char* out, std::size_t room) -> std::size_t {
            ++*static_cast<int*>(const_cast<void*>(context));
            const std::string_view text = "Counted::Label():";
            const std::size_t n = std::min(room, text.size());
            std::memcpy(out, text.data(), n);
            return n;
        },
        &written);
    EXPECT_EQ(log.TraceFormat(0, "f.cpp", 1, counted, "%d", 1), "");
    EXPECT_EQ(log.TraceString(0, "f.cpp", 2, counted, "dropped"), "");
    // Neither dropped call asked the label for its text.
    EXPECT_EQ(written, 0);

    const std::string longClass(600, 'C');
    struct Case {
        TraceLabel label;
        std::string line;
    };
    // A tail is appended right after "():" with no space added. A 600-character class name fills
    // the whole 510-character entry, so neither the time nor the message appears.
    const Case cases[] = {
        {TraceLabel("CDeviceX::Open():"), "CDeviceX::Open():  Time = T x"},
        {TraceLabel("CDeviceX", "SendToDevice"), "CDeviceX::SendToDevice():  Time = T x"},
        {TraceLabel("CDeviceX", "SendToDevice").WithTail(" ::WritePrinter():"),
         "CDeviceX::SendToDevice(): ::WritePrinter():  Time = T x"},
        {TraceLabel("CDeviceX", "SendToHost").WithTail("AnswerBack"),
         "CDeviceX::SendToHost():AnswerBack  Time = T x"},
        {counted, "Counted::Label():  Time = T x"},
        {TraceLabel(longClass.c_str(), "M"), std::string(510, 'C')},
    };
    for (const Case& c : cases) log.TraceString(2, "f.cpp", 3, c.label, "x");
    // Only the one kept entry built from the counted label called its callback.
    EXPECT_EQ(written, 1);
    const auto entries = ReadEntries();
    ASSERT_EQ(entries.size(), std::size(cases));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(WithoutTicks(entries[i].text), cases[i].line);
        // The last case is skipped, because its entry was cut and can no longer match the full
        // label text.
        if (i + 1 < entries.size()) {
            EXPECT_EQ(cases[i].label.Text() + "  Time = T x", cases[i].line);
        }
    }
}

// A process killed in the middle of a burst from several threads: every entry that a thread
// had seen written is in the file afterwards, whole, each thread's in its order.
TEST(TraceLog, EveryEntryWrittenBeforeAKillIsInTheFileWhole) {
    support::TempRoot home;
    constexpr int kThreads = 4;
    constexpr int kReportsBeforeKill = 2000;
    int reports[2];
    ASSERT_EQ(::pipe(reports), 0);
    // The child writes the log and reports each finished entry over the pipe. The parent kills it
    // mid-burst and then checks the file against those reports.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(reports[0]);
        CTraceLog log;
        const std::string filler(100, 'x');
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The line argument carries the thread index, so each entry can be matched to its
            // thread below. A million iterations keeps the threads busy until the kill.
            threads.emplace_back([&, t] {
                for (int i = 0; i < 1000000; ++i) {
                    log.TraceFormat(0, "burst.cpp", t, "Burst::Run():", "%d:%d:%s", t, i,
                                    filler.c_str());
                    const int written[2] = {t, i};
                    // Eight bytes is below PIPE_BUF, so each report reaches the pipe whole even
                    // with four threads writing at once.
                    if (::write(reports[1], written, sizeof written) != sizeof written) break;
                }
            });
        }
        for (auto& thread : threads) thread.join();
        ::_exit(0);
    }
    ::close(reports[1]);
    // The parent closed its write end just above, so once the child is dead read returns 0 instead
    // of blocking.
    std::set<std::pair<int, int>> reported;
    std::string pending;
    // A read may end in the middle of a record, so leftover bytes wait in pending until the rest
    // arrives. Reading stops at end of pipe or on error.
    auto readReports = [&](std::size_t atLeast) {
        char buffer[4096];
        while (reported.size() < atLeast) {
            const ssize_t n = ::read(reports[0], buffer, sizeof buffer);
            if (n <= 0) return;
            pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t at = 0;
            for (; at + 2 * sizeof(int) <= pending.size(); at += 2 * sizeof(int)) {
                int record[2];
                std::memcpy(record, pending.data() + at, sizeof record);
                reported.emplace(record[0], record[1]);
            }
            pending.erase(0, at);
        }
    };
    readReports(kReportsBeforeKill);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    // SIZE_MAX is never reached, so this drains every report left until the pipe reaches its end.
    readReports(SIZE_MAX);  // what the threads reported before they died
    ::close(reports[0]);
    // Any entry torn by the kill would fail this whole-line match.
    const std::regex shape(R"(Burst::Run\(\):  Time = \d+ (\d):(\d+):x{100})");
    std::vector<int> last(kThreads, -1);
    std::set<std::pair<int, int>> logged;
    for (const auto& entry : ReadEntries()) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(entry.text, m, shape)) << entry.text;
        const int t = std::stoi(m[1]);
        const int i = std::stoi(m[2]);
        ASSERT_EQ(entry.line, t);
        // Each thread's indices must follow one another with no gap, so nothing written earlier is
        // lost or reordered.
        EXPECT_EQ(i, last[t] + 1) << "thread " << t;
        last[t] = i;
        logged.emplace(t, i);
    }
    EXPECT_GE(reported.size(), static_cast<std::size_t>(kReportsBeforeKill));
    // Every pair a thread reported after its call returned must appear in the file.
    for (const auto& entry : reported)
        EXPECT_TRUE(logged.count(entry)) << entry.first << ":" << entry.second;

    // The next program to open the log alone mends what the kill left: the entries the
    // threads were copying when it came are dropped, every whole one stays in its place.
    CTraceLog().TraceFormat(0, "after.cpp", 1, "After::Kill():", "%s", "next");
    // The raw file may still hold zero bytes past the last whole entry, so only the text before
    // the first '\0' is compared.
    const std::string raw = home.ReadFile("log/veka.log").value_or("");
    const std::string whole = Notify::ReadLog();
    EXPECT_EQ(raw.substr(0, raw.find('\0')), whole);
    ASSERT_GE(whole.size(), 2u);
    // The search starts at the newline before the final line, so the entry written after the kill
    // must be the last one in the log.
    EXPECT_NE(whole.find("After::Kill():", whole.rfind('\n', whole.size() - 2)), std::string::npos);
}
