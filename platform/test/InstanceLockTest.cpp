/*
 * Checks that InstanceLock lets one holder at a time take a name, shown by a lock file under run/
 * in the temporary root that appears on Acquire and is removed on Release. It also checks that
 * BindToFirstProcessor confines a thread, and any thread it starts later, to processor 0.
 */
#include "platform/InstanceLock.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

#include "support/TempRoot.h"

using namespace platform;

TEST(InstanceLock, OneHolderPerNameUntilItLetsGo) {
    support::TempRoot root;
    InstanceLock first;
    ASSERT_TRUE(first.Acquire("VEKA001"));
    EXPECT_TRUE(std::filesystem::exists(root / "run/VEKA001.lock"));

    InstanceLock second;
    // While first holds the name, another Acquire fails with ERROR_ALREADY_EXISTS and holds
    // nothing.
    EXPECT_FALSE(second.Acquire("VEKA001"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(second.Held());

    InstanceLock other;  // another instance id is another name
    EXPECT_TRUE(other.Acquire("VEKA002"));

    first.Release();
    EXPECT_FALSE(std::filesystem::exists(root / "run/VEKA001.lock"));
    EXPECT_TRUE(second.Acquire("VEKA001"));
    EXPECT_TRUE(std::filesystem::exists(root / "run/VEKA001.lock"));
    second.Release();
    EXPECT_FALSE(std::filesystem::exists(root / "run/VEKA001.lock"));

    InstanceLock bad;
    // A name that would leave the run folder is refused with ERROR_INVALID_NAME.
    EXPECT_FALSE(bad.Acquire("../VEKA"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

// The calling thread and every thread it starts afterwards run on processor 0 only, in the
// batch class.
TEST(InstanceLock, BindingHoldsForTheThreadsStartedAfterIt) {
    struct Placement {
        bool onlyFirst = false;
        int policy = -1;
    };
    // Argument 0 to sched_getaffinity and sched_getscheduler means the calling thread, so
    // placement describes whichever thread runs it.
    const auto placement = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        Placement p;
        p.onlyFirst = ::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) == 1 &&
                      CPU_ISSET(0, &set);
        p.policy = ::sched_getscheduler(0);
        return p;
    };
    Placement bound, started;
    // The binding is done on a thread of its own, so the test's main thread keeps its placement.
    std::thread([&] {
        ASSERT_TRUE(BindToFirstProcessor());
        bound = placement();
        std::thread([&] { started = placement(); }).join();
    }).join();
    EXPECT_TRUE(bound.onlyFirst);
    EXPECT_EQ(bound.policy, SCHED_OTHER);
    EXPECT_TRUE(started.onlyFirst);
    EXPECT_EQ(started.policy, SCHED_OTHER);
}
