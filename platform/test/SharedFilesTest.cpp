// What every account that uses the system shares: each kind of file and folder the platform
// makes (a device's output file, the store and its lock, an ini file and its lock, a named
// pipe, folders), under a narrow and a common umask, with and without a named group.
#include "platform/SharedFiles.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/FileOps.h"
#include "platform/NamedPipe.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "support/StoreSeed.h"
#include "support/TempRoot.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

constexpr const char* kCommon = "Software\\The TREVO Group\\Common TREVO API";

class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : m_previous(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_previous); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t m_previous;
};

class EnvScope {
public:
    EnvScope(const char* name, const std::string& value) : m_name(name) {
        if (const char* previous = std::getenv(name)) m_previous = previous;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvScope() {
        if (m_previous)
            ::setenv(m_name, m_previous->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_previous;
};

// One of each shared kind, made under the root by the code that makes it for its users.
void MakeEachKind(const support::TempRoot& root, NamedPipeServer& pipe) {
    ASSERT_TRUE(CreateDirectories(root / "drive_c/SPL/OUT"));
    File output;
    ASSERT_TRUE(output.Open(root / "drive_c/SPL/OUT/0001.TXT", File::Disposition::CreateNew));
    ASSERT_TRUE(CreateDirectory(root / "drive_c/SPL/TMP"));
    support::PutString(kCommon, "Made", "yes");
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "v", "SHARED.INI"));
    ASSERT_TRUE(pipe.Create("\\\\.\\PIPE\\SHARED", 4096));
}

// Every path below the root that was made for the test.
std::vector<fs::path> Made(const support::TempRoot& root) {
    const std::vector<fs::path> expected = {
        root / "drive_c",
        root / "drive_c/SPL/OUT",
        root / "drive_c/SPL/OUT/0001.TXT",
        root / "drive_c/SPL/TMP",
        root / "registry",
        root / "registry/HKEY_LOCAL_MACHINE.reg",
        root / "registry/HKEY_LOCAL_MACHINE.lock",
        root / "windows/SHARED.INI",
        root / "windows/SHARED.INI.lock",
        root / "run/pipe/SHARED",
    };
    for (const fs::path& p : expected) EXPECT_TRUE(fs::exists(fs::symlink_status(p))) << p;
    std::vector<fs::path> all;
    for (const auto& entry : fs::recursive_directory_iterator(root.path()))
        all.push_back(entry.path());
    return all;
}

// A group the files can be given that is not the one they get anyway, where there is one:
// a supplementary group of the process, or, for root, any other group of the machine.
gid_t AnotherGroup() {
    const gid_t own = ::getegid();
    std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)) + 1);
    const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < n; ++i)
        if (groups[static_cast<std::size_t>(i)] != own) return groups[static_cast<std::size_t>(i)];
    if (::geteuid() == 0) {
        for (const gid_t candidate : {1u, 2u, 3u, 65534u})
            if (candidate != own && ::getgrgid(candidate) != nullptr) return candidate;
    }
    return own;
}

class SharedFiles : public support::TempRootTest {
protected:
    // The group the store named goes with the store.
    void TearDown() override {
        const support::TempRoot unnamed;
        ASSERT_TRUE(LoadSharedGroup());
    }
};

TEST_F(SharedFiles, GroupReadsAndWritesOthersKeepOnlyWhatTheUmaskLeavesThem) {
    for (const mode_t mask : {mode_t{077}, mode_t{022}, mode_t{0}}) {
        SCOPED_TRACE(mask);
        support::TempRoot fresh;
        const UmaskScope umask(mask);
        NamedPipeServer pipe;
        MakeEachKind(fresh, pipe);
        const bool othersRead = (mask & 04) == 0;
        EXPECT_EQ(SharedMode(SharedKind::File), 0660u | (othersRead ? 04u : 0u));
        for (const fs::path& p : Made(fresh)) {
            struct stat st {};
            ASSERT_EQ(::lstat(p.c_str(), &st), 0) << p;
            const unsigned mode = st.st_mode & 07777;
            EXPECT_EQ(mode & 02, 0u) << p << " is writable by every account";
            if (S_ISDIR(st.st_mode)) {
                EXPECT_EQ(mode, 02770u | (othersRead ? 05u : 0u)) << p;
            } else {
                EXPECT_EQ(mode, 0660u | (othersRead ? 04u : 0u)) << p;
            }
        }
    }
}

// The folders that lead to the machine root are the account's own.
TEST_F(SharedFiles, OnlyTheMachineRootAndWhatIsUnderItIsShared) {
    const UmaskScope umask(022);
    const EnvScope home("TREVO_HOME", (root / "home/trevo").string());
    ASSERT_TRUE(CreateDirectories(root / "home/trevo/run/"));
    const auto modeOf = [](const fs::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    EXPECT_EQ(modeOf(root / "home"), 0755u);
    EXPECT_EQ(modeOf(root / "home/trevo"), 02775u);
    EXPECT_EQ(modeOf(root / "home/trevo/run"), 02775u);
}

TEST_F(SharedFiles, TheGroupNamedByTheEnvironmentOrTheStoreIsGiven) {
    const gid_t gid = AnotherGroup();
    auto makeAndExpectTheGroup = [gid] {
        support::TempRoot fresh;
        NamedPipeServer pipe;
        MakeEachKind(fresh, pipe);
        for (const fs::path& p : Made(fresh)) {
            struct stat st {};
            ASSERT_EQ(::lstat(p.c_str(), &st), 0) << p;
            EXPECT_EQ(st.st_gid, gid) << p;
        }
    };
    {
        const EnvScope named("TREVO_GROUP", std::to_string(gid));
        makeAndExpectTheGroup();
    }
    const group* entry = ::getgrgid(gid);
    ASSERT_NE(entry, nullptr);
    support::PutString(kCommon, "Shared Group", entry->gr_name);
    ASSERT_TRUE(LoadSharedGroup());
    makeAndExpectTheGroup();
    // The environment comes first.
    const EnvScope own("TREVO_GROUP", std::to_string(::getegid()));
    ASSERT_TRUE(CreateDirectory(root / "mine"));
    struct stat st {};
    ASSERT_EQ(::stat((root / "mine").c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, ::getegid());
}

TEST_F(SharedFiles, AGroupThatTheMachineDoesNotKnowMakesNothing) {
    support::PutString(kCommon, "Shared Group", "no-such-group-of-trevo");
    EXPECT_FALSE(LoadSharedGroup());
    File output;
    EXPECT_FALSE(output.Open(root / "0001.TXT", File::Disposition::CreateNew));
    EXPECT_FALSE(fs::exists(root / "0001.TXT"));
    EXPECT_FALSE(CreateDirectory(root / "OUT"));
    EXPECT_FALSE(fs::exists(root / "OUT"));
}

}  // namespace
