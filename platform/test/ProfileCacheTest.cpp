#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "platform/Profile.h"
#include "platform/Win32Error.h"
#include "support/FakeClockScope.h"
#include "support/TempRoot.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

using ProfileReads = support::TempRootTest;

std::string Read(const char* file) {
    char buffer[32] = {};
    (void)GetPrivateProfileString("S", "K", "none", buffer, sizeof buffer, file);
    return buffer;
}

// Rewrites the file in place (the same inode), as an editor that keeps the file would.
void Overwrite(const fs::path& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    out << contents;
}

// Whether every file named (in the folder) was last changed long enough ago to be kept once
// read.
bool Settled(const fs::path& folder, std::initializer_list<const char*> names) {
    struct stat st {};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    for (const char* name : names) {
        if (::stat((folder / name).c_str(), &st) != 0) return false;
        const auto age = std::chrono::seconds(now.tv_sec - st.st_ctim.tv_sec) +
                         std::chrono::nanoseconds(now.tv_nsec - st.st_ctim.tv_nsec);
        if (age < std::chrono::milliseconds(200)) return false;
    }
    return true;
}

// A read for a reader of one file many times a second.
std::string ReadKnown(const char* file, bool* fileRead = nullptr) {
    char buffer[32] = {};
    bool read = false;
    (void)GetPrivateProfileString("S", "K", "none", buffer, sizeof buffer, file, read);
    if (fileRead != nullptr) *fileRead = read;
    return buffer;
}

}  // namespace

// A file read many times a second is not looked at again within the millisecond of the last
// look (the clock stands still here), but every profile write of any thread or process shows
// at the next read; an edit or a removal by hand shows once the millisecond is over.
TEST_F(ProfileReads, KnownReadsSeeEveryWriteAtOnce) {
    support::FakeClockScope clock;
    const char* names[] = {"W0.INI", "W1.INI", "H0.INI", "H1.INI"};
    for (const char* name : names) ASSERT_TRUE(WritePrivateProfileString("S", "K", "1", name));
    // Only a settled file is kept (real time: no test clock moves the files' times).
    ASSERT_TRUE(support::Eventually(
        [&] {
            return Settled(root / "windows", {"W0.INI", "W1.INI", "H0.INI", "H1.INI"});
        },
        std::chrono::seconds(10)));
    // Read, kept, and looked at once more: from then on known within this millisecond.
    for (const char* name : names)
        for (int i = 0; i < 3; ++i) ASSERT_EQ(ReadKnown(name), "1") << name;

    std::thread([] { EXPECT_TRUE(WritePrivateProfileString("S", "K", "2", "W0.INI")); }).join();
    EXPECT_EQ(ReadKnown("W0.INI"), "2");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(WritePrivateProfileString("S", "K", "3", "W1.INI") ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadKnown("W1.INI"), "3");

    Overwrite(root / "windows/H0.INI", "[S]\nK=22\n");
    fs::remove(root / "windows/H1.INI");
    EXPECT_EQ(ReadKnown("H0.INI"), "1");  // not looked at within the millisecond
    EXPECT_EQ(ReadKnown("H1.INI"), "1");
    clock.Advance(1);
    bool fileRead = true;
    EXPECT_EQ(ReadKnown("H0.INI"), "22");
    EXPECT_EQ(ReadKnown("H1.INI", &fileRead), "none");
    EXPECT_FALSE(fileRead);
    // The plain read always looks.
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "5", "H1.INI"));
    EXPECT_EQ(Read("H1.INI"), "5");
}

// A file read before, long unchanged, is read again after whatever change: the next read
// never answers from what the earlier one found.
TEST_F(ProfileReads, FollowEveryChangeOfAFileReadBefore) {
    struct Row {
        const char* what;
        std::function<void(const fs::path&, const char*)> change;
        const char* expected;
    };
    const Row rows[] = {
        {"rewritten in place, same size, its time set back",
         [](const fs::path& path, const char*) {
             const auto time = fs::last_write_time(path);
             Overwrite(path, "[S]\nK=2\n");
             fs::last_write_time(path, time);
         },
         "2"},
        {"rewritten in place, longer",
         [](const fs::path& path, const char*) { Overwrite(path, "[S]\nK=22\n"); }, "22"},
        {"replaced by a write",
         [](const fs::path&, const char* name) {
             EXPECT_TRUE(WritePrivateProfileString("S", "K", "3", name));
         },
         "3"},
        {"removed", [](const fs::path& path, const char*) { fs::remove(path); }, "none"},
    };
    const char* names[] = {"C0.INI", "C1.INI", "C2.INI", "C3.INI"};
    static_assert(std::size(names) == std::size(rows));
    for (const char* name : names) root.WriteFile(std::string("windows/") + name, "[S]\nK=1\n");
    // A file is read and kept only once its last change is older than any tick of the file
    // system's clock: wait (real time: no test clock moves the files' times) until then.
    ASSERT_TRUE(support::Eventually(
        [&] {
            return Settled(root / "windows", {"C0.INI", "C1.INI", "C2.INI", "C3.INI"});
        },
        std::chrono::seconds(10)));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        ASSERT_EQ(Read(names[i]), "1") << row.what;
        ASSERT_EQ(Read(names[i]), "1") << row.what;
        row.change(root / (std::string("windows/") + names[i]), names[i]);
        EXPECT_EQ(Read(names[i]), row.expected) << row.what;
    }
}
