#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/Event.h"
#include "platform/EventLoop.h"
#include "platform/TerminationSignal.h"
#include "platform/Wait.h"

using platform::EventLoop;
using platform::TerminationSignal;

namespace {

constexpr platform::DWORD kRealLimit = 10000;  // ms

// The id of this process's thread with that name, 0 when there is none.
pid_t ThreadNamed(const std::string& name) {
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return 0;
    pid_t found = 0;
    while (const dirent* entry = ::readdir(tasks)) {
        std::string comm;
        std::getline(std::ifstream(std::string("/proc/self/task/") + entry->d_name + "/comm"),
                     comm);
        if (comm == name) found = static_cast<pid_t>(std::atoi(entry->d_name));
    }
    ::closedir(tasks);
    return found;
}

}  // namespace

// The signals come on the loop, in order, also one that was pending before the watch began;
// a second watch of the same object is refused.
TEST(TerminationSignal, ArrivesOnTheLoopInOrder) {
    ASSERT_TRUE(TerminationSignal::Block());
    ASSERT_EQ(std::raise(SIGINT), 0);  // pending: blocked, nobody reads yet
    EventLoop loop;
    std::vector<int> got;
    TerminationSignal signal;
    ASSERT_TRUE(signal.Watch(loop, [&](int s) { got.push_back(s); }));
    EXPECT_FALSE(signal.Watch(loop, [](int) {}));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(loop.PumpUntil([&] { return got.size() == 1; }, kRealLimit));
    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_TRUE(loop.PumpUntil([&] { return got.size() == 2; }, kRealLimit));
    EXPECT_EQ(got, (std::vector<int>{SIGINT, SIGTERM}));

    // A signal that comes while nobody watches waits for the next watch, whose callback may
    // end it.
    signal.Stop();
    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_TRUE(signal.Watch(loop, [&](int s) {
        got.push_back(s);
        signal.Stop();
    }));
    ASSERT_TRUE(loop.PumpUntil([&] { return got.size() == 3; }, kRealLimit));
    EXPECT_EQ(got.back(), SIGTERM);
    EXPECT_FALSE(signal.Watching());
}

// A program this process starts has neither signal blocked, so it can be stopped.
TEST(TerminationSignal, StartedProgramsGetTheSignalsBack) {
    ASSERT_TRUE(TerminationSignal::Block());
    platform::ChildProcess child;
    ASSERT_TRUE(child.Start("/bin/grep", {"^SigBlk", "/proc/self/status"}));
    const std::vector<std::string> lines = child.ReadRemaining(kRealLimit);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(lines[0].find_first_of("0123456789abcdef")), "0000000000000000");
    EXPECT_EQ(child.Wait(kRealLimit), 0);
}

// A signal's at-once work runs as the signal comes, on the watch's own thread, while the
// loop's thread is busy elsewhere and reads nothing; the loop still gets the signal after.
TEST(TerminationSignal, AtOnceRunsWhileTheLoopsThreadIsBusy) {
    ASSERT_TRUE(TerminationSignal::Block());
    EventLoop loop;
    std::vector<int> got;
    platform::Event atOnce(platform::EventReset::Manual);
    std::atomic<bool> onLoopThread{true};
    TerminationSignal signal;
    ASSERT_TRUE(signal.Watch(
        loop, [&](int s) { got.push_back(s); },
        [&](int s) {
            onLoopThread = loop.IsLoopThread();
            if (s == SIGTERM) atOnce.Set();
        }));
    // As a signal sent to the process reaches it when every thread but the watch's blocks it.
    const pid_t watcher = ThreadNamed("TermSignal");
    ASSERT_NE(watcher, 0);
    ASSERT_EQ(::syscall(SYS_tgkill, ::getpid(), watcher, SIGTERM), 0);
    ASSERT_EQ(platform::WaitForSingleObject(atOnce, kRealLimit), platform::WAIT_OBJECT_0);
    EXPECT_FALSE(onLoopThread.load());
    EXPECT_TRUE(got.empty());
    ASSERT_TRUE(loop.PumpUntil([&] { return got.size() == 1; }, kRealLimit));
    EXPECT_EQ(got, (std::vector<int>{SIGTERM}));
    signal.Stop();
    EXPECT_EQ(ThreadNamed("TermSignal"), 0) << "the watch's thread outlived the watch";
}
