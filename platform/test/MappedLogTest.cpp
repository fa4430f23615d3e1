#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/MappedLog.h"
#include "platform/WholeLines.h"
#include "support/SmallDisk.h"
#include "support/TempRoot.h"

using platform::MappedLog;
using platform::WholeLines;

namespace {

using MappedLogTest = support::TempRootTest;

std::string Line(int writer, int n) {
    return "writer " + std::to_string(writer) + " line " + std::to_string(n) +
           std::string(static_cast<std::size_t>(n % 97), '.') + "\n";
}

bool Append(MappedLog& log, const std::string& line) {
    return log.Append(line.data(), line.size()) == MappedLog::Result::Written;
}

// Every writer's lines, in the order they stand in the text; fails on a line of no writer.
std::map<int, std::vector<int>> LinesByWriter(const std::string& text) {
    std::map<int, std::vector<int>> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        int writer = -1;
        int n = -1;
        if (std::sscanf(line.c_str(), "writer %d line %d", &writer, &n) != 2 ||
            line + "\n" != Line(writer, n)) {
            ADD_FAILURE() << "not a whole line: " << line;
            continue;
        }
        found[writer].push_back(n);
    }
    return found;
}

}  // namespace

TEST(WholeLines, KeepsOnlyLinesWrittenWholeWhateverThePieces) {
    const std::string zeros(3, '\0');
    const struct {
        std::string bytes;
        std::string kept;
    } cases[] = {
        {"a\nb\n", "a\nb\n"},
        {"a\nb", "a\n"},                            // b is still being written
        {"a\nb\n" + zeros + zeros, "a\nb\n"},       // grown ahead
        {"a\nhal" + zeros + "c\n", "a\nc\n"},       // a line cut short by a kill
        {zeros + "c\n" + zeros + "d\n", "c\nd\n"},  // lines never written between
        {"a\nh" + zeros + "x" + zeros + "e\n", "a\ne\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WholeLines::Of(c.bytes), c.kept);
        for (std::size_t piece = 1; piece <= c.bytes.size(); ++piece) {
            WholeLines lines;
            std::string out;
            for (std::size_t at = 0; at < c.bytes.size(); at += piece)
                lines.Feed(std::string_view(c.bytes).substr(at, piece), out);
            EXPECT_EQ(out, c.kept) << "pieces of " << piece;
        }
    }
}

// Two processes of several threads each append to one log at once, the second opening it
// while the first appends; both finish at their end. The file then holds every line once,
// each writer's in its order, and nothing else: no byte grown ahead is left.
TEST_F(MappedLogTest, ProcessesAndThreadsShareOneLogAndLeaveItAtItsLength) {
    const std::filesystem::path path = root.path() / "log" / "shared.log";
    constexpr int kThreads = 3;
    constexpr int kEach = 10000;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const auto writeFrom = [&](int process) {
        MappedLog log;
        if (!log.Open(path)) return 1;
        std::vector<std::thread> threads;
        int failed = 0;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i)
                    if (!Append(log, Line(process * kThreads + t, i))) ++failed;
            });
        }
        for (auto& thread : threads) thread.join();
        log.Finish();
        return failed == 0 ? 0 : 2;
    };
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        ::close(ready[0]);
        MappedLog early;
        const bool opened = early.Open(path) && Append(early, Line(9, 0));
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1 || !opened) ::_exit(3);
        ::_exit(writeFrom(0));
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    const pid_t second = ::fork();
    ASSERT_GE(second, 0);
    if (second == 0) ::_exit(writeFrom(1));
    for (const pid_t child : {first, second}) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::string raw = root.ReadFile("log/shared.log").value_or("");
    EXPECT_EQ(raw.find('\0'), std::string::npos);
    const auto found = LinesByWriter(raw);
    ASSERT_EQ(found.size(), 2u * kThreads + 1);
    for (int writer = 0; writer < 2 * kThreads; ++writer) {
        const auto& lines = found.at(writer);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(kEach)) << writer;
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(lines[i], i) << writer;
    }
}

// Lines appended after Finish (by objects destroyed at a program's end) reach the file, which
// stays at its length; a log opened while another holds it is not cut under the other.
TEST_F(MappedLogTest, LinesAfterFinishKeepTheFileAtItsLength) {
    const std::filesystem::path path = root.path() / "log" / "late.log";
    MappedLog log;
    ASSERT_TRUE(log.Open(path));
    ASSERT_TRUE(Append(log, Line(0, 0)));
    EXPECT_GT(std::filesystem::file_size(path), Line(0, 0).size());  // grown ahead
    MappedLog other;
    ASSERT_TRUE(other.Open(path));
    ASSERT_TRUE(Append(other, Line(1, 0)));
    log.Finish();
    for (int i = 1; i < 50; ++i) ASSERT_TRUE(Append(log, Line(0, i)));
    other.Finish();
    const std::string raw = root.ReadFile("log/late.log").value_or("");
    EXPECT_EQ(raw.find('\0'), std::string::npos);
    const auto found = LinesByWriter(raw);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found.at(0).size(), 50u);
    EXPECT_EQ(found.at(1), std::vector<int>{0});
}

// A log removed or moved away and made again under its name: the holder of the old one learns
// it at its next line, which takes no room in the new file; the new file gets only the lines
// of the new generation, and the old one, once its holder finishes, only its own lines.
TEST_F(MappedLogTest, ALogReplacedUnderItsNameIsSeenAsStale) {
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved away" : "removed");
        const std::filesystem::path path = root.path() / "log" / "replaced.log";
        const std::filesystem::path aside = root.path() / "log" / "replaced.log.1";
        MappedLog old;
        ASSERT_TRUE(old.Open(path));
        ASSERT_TRUE(Append(old, Line(0, 0)));
        if (moved)
            std::filesystem::rename(path, aside);
        else
            std::filesystem::remove(path);
        EXPECT_TRUE(old.Removed());
        MappedLog fresh;
        ASSERT_TRUE(fresh.Open(path));
        EXPECT_FALSE(fresh.Removed());
        ASSERT_TRUE(Append(fresh, Line(1, 0)));
        const std::string line = Line(0, 1);
        EXPECT_EQ(old.Append(line.data(), line.size()), MappedLog::Result::Stale);
        ASSERT_TRUE(Append(fresh, Line(1, 1)));
        fresh.Finish();
        old.Finish();
        EXPECT_EQ(root.ReadFile("log/replaced.log"), Line(1, 0) + Line(1, 1));
        if (moved) {
            EXPECT_EQ(root.ReadFile("log/replaced.log.1"), Line(0, 0));
        }
        std::filesystem::remove(path);
    }
}

// The record beside the log is read from disk: whatever it holds (another log's counters,
// a length the file no longer has, bytes of no record), opening takes the log as it is.
TEST_F(MappedLogTest, ARecordThatDoesNotFitTheLogIsMadeAgain) {
    const std::filesystem::path path = root.path() / "log" / "record.log";
    std::filesystem::create_directories(path.parent_path());
    const std::string before = Line(0, 0) + Line(0, 1);
    const std::string records[] = {std::string(4096, '\xff'), std::string(7, 'x'), ""};
    for (const auto& record : records) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << before;
        std::ofstream(path.string() + ".end", std::ios::binary | std::ios::trunc) << record;
        {
            MappedLog log;
            ASSERT_TRUE(log.Open(path));
            ASSERT_TRUE(Append(log, Line(0, 2)));
            log.Finish();
        }
        EXPECT_EQ(root.ReadFile("log/record.log").value_or(""), before + Line(0, 2));
    }
    // A record left by a longer log: the file was cut by another since.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << Line(1, 0);
    MappedLog log;
    ASSERT_TRUE(log.Open(path));
    ASSERT_TRUE(Append(log, Line(1, 1)));
    log.Finish();
    EXPECT_EQ(root.ReadFile("log/record.log").value_or(""), Line(1, 0) + Line(1, 1));
}

// On a full disk the log and its record take no page the disk cannot hold: opening the log
// fails, or a line is not appended, where a write to such a page would be a bus error. With
// room again the lines go on.
TEST_F(MappedLogTest, AFullDiskIsAFailureNeverABusError) {
    const std::filesystem::path dir = root.path() / "log";
    const support::SmallDisk disk(dir, 2 << 20);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Refusal();
    ASSERT_TRUE(disk.Fill());
    {
        MappedLog log;
        EXPECT_FALSE(log.Open(dir / "full.log"));
    }
    disk.Free();
    MappedLog log;
    ASSERT_TRUE(log.Open(dir / "full.log"));
    ASSERT_TRUE(Append(log, Line(0, 0)));
    ASSERT_TRUE(disk.Fill());
    // The lines fill what the file has taken ahead, then fail.
    int n = 1;
    while (n < 100000 && Append(log, Line(0, n))) ++n;
    EXPECT_LT(n, 100000);
    EXPECT_EQ(log.Append(Line(0, n).data(), Line(0, n).size()), MappedLog::Result::Failed);
    disk.Free();
    ASSERT_TRUE(Append(log, Line(1, 0)));
    log.Finish();
    const std::string text = WholeLines::Of(root.ReadFile("log/full.log").value_or(""));
    const auto found = LinesByWriter(text);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found.at(0).size(), static_cast<std::size_t>(n));
    EXPECT_EQ(found.at(1), std::vector<int>{0});
}

// A log many chunks long keeps only the chunk its lines are in and the ones ahead mapped,
// while threads append to it at once; every line is in the file once, each writer's in its
// order, and nothing stays mapped after Finish.
TEST_F(MappedLogTest, ChunksBehindTheLinesAreUnmapped) {
    constexpr std::uint64_t kChunk = 256 << 10;
    constexpr std::size_t kMostMapped = 3;  // the lines' chunk and the pages readied ahead
    constexpr int kThreads = 4;
    constexpr int kEach = 20000;  // about 20 chunks
    MappedLog log(kChunk);
    ASSERT_TRUE(log.Open(root.path() / "log" / "long.log"));
    std::atomic<std::size_t> mostMapped{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                if (!Append(log, Line(t, i))) ADD_FAILURE() << "writer " << t << " line " << i;
                if (t == 0 && i % 100 == 0) {
                    const std::size_t mapped = log.MappedChunks();
                    std::size_t most = mostMapped.load();
                    while (mapped > most && !mostMapped.compare_exchange_weak(most, mapped)) {
                    }
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(Append(log, Line(kThreads, 0)));
    EXPECT_LE(log.MappedChunks(), kMostMapped);
    // A copy still in a chunk keeps it mapped only until it is out, not for good.
    EXPECT_LE(mostMapped.load(), kMostMapped + kThreads);
    log.Finish();
    EXPECT_EQ(log.MappedChunks(), 0u);
    const std::string raw = root.ReadFile("log/long.log").value_or("");
    EXPECT_GT(raw.size(), 10 * kChunk);
    EXPECT_EQ(raw.find('\0'), std::string::npos);
    const auto found = LinesByWriter(raw);
    ASSERT_EQ(found.size(), static_cast<std::size_t>(kThreads) + 1);
    for (int writer = 0; writer < kThreads; ++writer) {
        const auto& lines = found.at(writer);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(kEach)) << writer;
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(lines[i], i) << writer;
    }
}
