// The driver's small parts: the log file medium, the endpoint map, the options data checks,
// the registries, the answers a socket awaits, the millisecond clock and the thread object.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hostdriver/AwaitedAnswers.h"
#include "hostdriver/DriverRuntime.h"
#include "hostdriver/EndpointMap.h"
#include "hostdriver/FileLogMedia.h"
#include "hostdriver/HostSession.h"
#include "hostdriver/HostSessionList.h"
#include "hostdriver/HostSocketList.h"
#include "hostdriver/IdleTimer.h"
#include "hostdriver/KeepAliveTimer.h"
#include "hostdriver/OptionsData.h"
#include "hostdriver/PerfClock.h"
#include "hostdriver/WorkerThread.h"
#include "support/FakeClockScope.h"
#include "support/Hex.h"
#include "support/TempRoot.h"

namespace quildrv {
namespace {

using support::FromHex;

// Reads in binary mode, so the persist file's raw bytes, zeros included, come back unchanged for
// comparison.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FileLogMediaTest, StartsAgainAtTheLimitAndKeepsItsPositionInPersistMode) {
    support::TempRoot root;
    const std::string file = (root / "trace.txt").string();
    {
        // The limit is 10 bytes: "AAAAAAA\n" leaves the position at 8, "BBBBBBB\n" takes it to 16,
        // and the third line then starts again at 0, covering exactly the eight A bytes.
        CFileLogMedia medium(file, 10, 0);
        ASSERT_TRUE(medium.IsOpen());
        medium.Write(UTKLogger::CPriority::INFO, "AAAAAAA\n");
        medium.Write(UTKLogger::CPriority::INFO, "BBBBBBB\n");
        // The second line brought the position past 10: the third overwrites the start.
        medium.Write(UTKLogger::CPriority::INFO, "CCCCCCC\n");
        EXPECT_EQ(ReadAll(file), "CCCCCCC\nBBBBBBB\n");
    }
    {
        // With the last argument 1 the position is kept in a ".persist" file beside the log; ten
        // 10-byte lines reach 100, well under the 1000-byte limit.
        CFileLogMedia medium(file, 1000, 1);
        for (int i = 0; i < 10; ++i) medium.Write(UTKLogger::CPriority::INFO, "123456789\n");
        EXPECT_TRUE(medium.Close());
        // The second Close finds the medium already closed and reports false.
        EXPECT_FALSE(medium.Close());
    }
    // The saved position is 8 bytes, lowest byte first: 0x64 is the 100 bytes written; after the
    // single "X" below it becomes 0x65, 101.
    EXPECT_EQ(ReadAll(file + ".persist"), std::string("\x64\0\0\0\0\0\0\0", 8));
    CFileLogMedia again(file, 1000, 1);
    again.Write(UTKLogger::CPriority::INFO, "X");
    again.Close();
    const std::string text = ReadAll(file);
    ASSERT_EQ(text.size(), 101u);  // opening emptied the file; writing went on at 100
    EXPECT_EQ(text.back(), 'X');
    EXPECT_EQ(ReadAll(file + ".persist"), std::string("\x65\0\0\0\0\0\0\0", 8));
}

// Entries are split at ';' and ','; "bad" and "x:1=y" give no mapping, so x:1 comes back as it
// was. Each lookup passes the host with the same leading space it has in the map.
TEST(EndpointMapTest, MapsConfiguredEndpointsOnly) {
    const char* map = "127.0.0.1:30031=127.0.0.1:40001; HostA:30051=127.0.0.1:40002,bad,x:1=y";
    struct Case {
        const char* host;
        std::uint16_t port;
        const char* wantHost;
        std::uint16_t wantPort;
    };
    const Case cases[] = {
        {"127.0.0.1", 30031, "127.0.0.1", 40001},
        {" HostA", 30051, "127.0.0.1", 40002},
        {" hosta", 30051, "127.0.0.1", 40002},
        {"127.0.0.1", 30051, "127.0.0.1", 30051},
        {"x", 1, "x", 1},
    };
    for (const auto& c : cases) {
        const Endpoint e = MapEndpoint(c.host, c.port, map);
        EXPECT_EQ(e.host, c.wantHost) << c.host;
        EXPECT_EQ(e.port, c.wantPort) << c.host;
    }
}

TEST(OptionsDataTest, ChecksAndCutsOptionAreas) {
    struct Case {
        const char* bytes;
        bool valid;
        std::size_t corrected;
    };
    // The corrected size is the length of the longest well-formed prefix: in the fourth case the
    // first entry's 8 bytes survive, and the bad second entry is cut.
    const Case cases[] = {
        {"", true, 0},
        {"03 08 01 02 00 00 00 00", true, 8},
        {"03 08 01 02 00 00 00 00 07 04 00 01", true, 12},
        {"03 08 01 02 00 00 00 00 07 00 00 00", false, 8},  // zero length: cut there
        {"03 08 01 02 00 00 00 00 07 06 00 00", false, 8},  // not a multiple of 4
        {"03 08 01 02 00 00 00 00 07 10 00 00", false, 8},  // runs past the end
        {"03 08 01 02 00 00", false, 0},                    // area not a multiple of 4
        {"00 00 00 00", false, 0},
    };
    for (const auto& c : cases) {
        const auto bytes = FromHex(c.bytes);
        EXPECT_EQ(ValidateOptionsData(bytes.data(), bytes.size(), {}), c.valid) << c.bytes;
        EXPECT_EQ(CorrectOptionsData(bytes.data(), bytes.size(), {}), c.corrected) << c.bytes;
    }
    // An area of 64 bytes is cut to 60 before the walk.
    std::vector<std::uint8_t> big(64, 0);
    // Every 4-byte block gets the length byte 4, so each entry is well formed and the size of the
    // area alone makes it invalid.
    for (std::size_t i = 0; i < big.size(); i += 4) big[i + 1] = 4;
    EXPECT_FALSE(ValidateOptionsData(big.data(), big.size(), {}));
    EXPECT_EQ(CorrectOptionsData(big.data(), big.size(), {}), 60u);
}

TEST(RegistryTest, SessionsTakeTheLowestFreeSlotAndSocketsAreSharedByHostAndPort) {
    support::TempRoot root;
    // DriverStartup returns 1 on success and creates the registries the calls below use.
    ASSERT_EQ(DriverStartup(), 1);
    {
        CHostSessionList* sessions = GetSessionRegistry();
        // The block ends these sessions' lifetime before DriverShutdown runs below.
        CHostSession a(nullptr), b(nullptr), c(nullptr);
        ASSERT_TRUE(sessions->Register(&a));
        ASSERT_TRUE(sessions->Register(&b));
        EXPECT_EQ(b.RegistryIndex(), 1);
        sessions->Unregister(0);
        // a took slot 0 and b slot 1; freeing slot 0 lets c take it rather than slot 2.
        ASSERT_TRUE(sessions->Register(&c));
        EXPECT_EQ(c.RegistryIndex(), 0);
        EXPECT_EQ(sessions->GetHostSessionEntry(0), &c);
        // Each GetHostSessionEntry here is followed by ReleaseHostSessionEntry on the same index.
        sessions->ReleaseHostSessionEntry(0);
        EXPECT_EQ(sessions->GetHostSessionEntry(7), nullptr);
        EXPECT_FALSE(sessions->Register(nullptr));
        sessions->Unregister(0);
        sessions->Unregister(1);

        CHostSocketList* sockets = GetSocketRegistry();
        const auto upper = sockets->GetHostSocket("HOST", 30031);
        EXPECT_NE(upper, kNoSocket);
        // Sockets are looked up by host without regard to case, plus port: "HOST" and "host" on
        // 30031 share one entry, while port 30051 gets another.
        EXPECT_EQ(sockets->GetHostSocket("host", 30031), upper);
        EXPECT_NE(sockets->GetHostSocket("host", 30051), upper);
        EXPECT_EQ(sockets->SocketAt(99), nullptr);
    }
    DriverShutdown();
}

TEST(DriverStartupTest, AFailureAtAnyStepLeavesNothingRunning) {
    for (int step = 1; step <= 4; ++step) {
        // Step 0 is set again before the checks, so the final startup after the loop is not made
        // to fail.
        FailStartupAtStep(step);
        EXPECT_EQ(DriverStartup(), 0) << step;
        FailStartupAtStep(0);
        EXPECT_FALSE(KeepAliveThreadRunning()) << step;
        EXPECT_FALSE(IdleThreadRunning()) << step;
        EXPECT_EQ(CurrentSessionRegistry(), nullptr) << step;
        EXPECT_EQ(CurrentSocketRegistry(), nullptr) << step;
    }
    ASSERT_EQ(DriverStartup(), 1);
    EXPECT_TRUE(KeepAliveThreadRunning());
    EXPECT_TRUE(IdleThreadRunning());
    EXPECT_EQ(DriverShutdown(), 0);
    EXPECT_FALSE(KeepAliveThreadRunning());
}

// A closed connection gives up the answers to the records written on it; a record still
// queued goes out on the next connection, and its answer is still awaited.
TEST(AwaitedAnswersTest, AClosedConnectionGivesUpOnlyTheAnswersToRecordsWritten) {
    // The three values of each key are taken as they stand; second is added twice, giving two
    // entries under one key.
    const CAwaitedAnswers::Key first{0x1234, 1, 2};
    const CAwaitedAnswers::Key second{0x5678, 2, 2};
    CAwaitedAnswers awaited;
    awaited.Add(first, 10000);
    awaited.Add(second, 10000);
    awaited.Add(second, 10000);
    awaited.MarkWritten(first);
    // Each MarkWritten marks only one awaited entry, so one of second's two entries stays queued
    // and survives GiveUpWritten.
    awaited.MarkWritten(second);
    awaited.GiveUpWritten();
    EXPECT_EQ(awaited.Count(), 1u);
    EXPECT_FALSE(awaited.WaitForNone(0)) << "the queued record's answer was given up";
    EXPECT_FALSE(awaited.Take(first));
    EXPECT_TRUE(awaited.Take(second));
    EXPECT_TRUE(awaited.WaitForNone(0));
    awaited.MarkWritten(second);  // nothing awaited: no entry appears
    awaited.GiveUpWritten();
    EXPECT_EQ(awaited.Count(), 0u);
}

// An answer is forgotten once its deadline is reached, one after the other.
TEST(AwaitedAnswersTest, ForgetsEachAnswerAtItsDeadline) {
    CAwaitedAnswers awaited;
    // Deadlines are compared with the time passed to TakeExpired: 9999 is before both, 10000
    // reaches the first exactly, and 20000 passes the second.
    awaited.Add({1, 1, 2}, 10000);
    awaited.Add({2, 2, 2}, 12000);
    EXPECT_EQ(awaited.TakeExpired(9999), 0u);
    EXPECT_EQ(awaited.TakeExpired(10000), 1u);
    EXPECT_FALSE(awaited.None());
    EXPECT_FALSE(awaited.Take({1, 1, 2}));
    EXPECT_EQ(awaited.TakeExpired(20000), 1u);
    EXPECT_TRUE(awaited.None());
    EXPECT_TRUE(awaited.WaitForNone(0));
}

TEST(PerfClockTest, CountsFromZeroAndStartsAgainAfterFourMillionMilliseconds) {
    // The fake clock starts at 1000, yet the new CPerfClock reads 0: it counts from its own
    // creation.
    support::FakeClockScope clock(1000);
    CPerfClock perf;
    EXPECT_EQ(perf.Get(), 0u);
    clock.Advance(3999999);
    EXPECT_EQ(perf.Get(), 3999999u);
    // At 4,000,001 ms the read returns 0 and the count starts again from that moment, so the spare
    // 1 ms is dropped: the read 5 ms later gives 5, not 6.
    clock.Advance(2);
    EXPECT_EQ(perf.Get(), 0u);
    clock.Advance(5);
    EXPECT_EQ(perf.Get(), 5u);
}

TEST(WorkerThreadTest, StartsOnceStopsAlwaysAndRunsAgainAfterItEnded) {
    CWorkerThread never;
    never.Stop();  // returns at once

    // The counter is static so that the lambda can use it without a capture and still convert to a
    // plain function pointer for Start.
    static std::atomic<int> runs{0};
    const auto body = [](void*) -> unsigned {
        ++runs;
        return 7;
    };
    CWorkerThread thread;
    // Start refuses a null body and starts no thread.
    EXPECT_FALSE(thread.Start(nullptr, nullptr));
    ASSERT_TRUE(thread.Start(body, nullptr));
    thread.Stop();
    EXPECT_EQ(thread.Result(), 7u);
    // Starting again works once Stop has joined the previous run; Result above gave that run's
    // return value, 7.
    ASSERT_TRUE(thread.Start(body, nullptr));
    thread.Stop();
    EXPECT_EQ(runs.load(), 2);
}

}  // namespace
}  // namespace quildrv
