#include <sys/stat.h>
#include <time.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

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

}  // namespace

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
    const auto settled = [&] {
        struct stat st {};
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        for (const char* name : names) {
            if (::stat((root / (std::string("windows/") + name)).c_str(), &st) != 0) return false;
            const auto age = std::chrono::seconds(now.tv_sec - st.st_ctim.tv_sec) +
                             std::chrono::nanoseconds(now.tv_nsec - st.st_ctim.tv_nsec);
            if (age < std::chrono::milliseconds(200)) return false;
        }
        return true;
    };
    ASSERT_TRUE(support::Eventually(settled, std::chrono::seconds(10)));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        ASSERT_EQ(Read(names[i]), "1") << row.what;
        ASSERT_EQ(Read(names[i]), "1") << row.what;
        row.change(root / (std::string("windows/") + names[i]), names[i]);
        EXPECT_EQ(Read(names[i]), row.expected) << row.what;
    }
}
