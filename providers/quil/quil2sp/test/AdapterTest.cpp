// The Session-library adapter over a scripted owner: the worker's order, the session file,
// the configuration answers and the connect-result table.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brxapicfg/BRXConfig.h"
#include "notify/Notify.h"
#include "platform/Profile.h"
#include "quil2sp/ConnectResult.h"
#include "quil2sp/QUIL2Session.h"
#include "support/FakeClockScope.h"
#include "support/TempRoot.h"

namespace {

using namespace QUIL2SessionNS;
using namespace std::chrono_literals;

// Records what the adapter's worker asks of it; a gate holds the worker in its first call.
class ScriptedOwner final : public IAdapterOwner {
public:
    void ProcessReceive(int value, const std::atomic<bool>&) override {
        Record("receive " + std::to_string(value));
    }
    void CompleteConnect(int brxError, const std::atomic<bool>&) override {
        Record("connect " + std::to_string(brxError));
    }
    void FireResource(const std::atomic<bool>&) override { Record("resource " + Rid()); }
    void FireDisconnect(int error, const std::atomic<bool>&) override {
        Record("disconnect " + std::to_string(error));
    }
    std::string Rid() const override {
        std::lock_guard guard(m_lock);
        return m_rid;
    }
    void SetRid(const std::string& rid) override {
        std::lock_guard guard(m_lock);
        m_rid = rid;
    }
    std::string RouteName() const override { return "R1"; }
    std::string ConfigLniata() const override {
        std::lock_guard guard(m_lock);
        return m_lniata;
    }
    std::string ConfigValue(const char* key) const override {
        return std::string(key) == "DEVTYPE" ? "TERMINAL" : "";
    }
    void SetConfigValue(const char* key, const char* value) override {
        Record(std::string("set ") + key + "=" + value);
    }
    void RemoveConfigValues() override { Record("remove all"); }
    std::string StateValue(const char*) const override { return ""; }

    void SetLniata(std::string lniata) {
        std::lock_guard guard(m_lock);
        m_lniata = std::move(lniata);
    }
    // The worker waits in its first report until Open.
    void Hold() { m_held = true; }
    void Open() {
        {
            std::lock_guard guard(m_lock);
            m_held = false;
        }
        m_changed.notify_all();
    }
    // Until the worker waits in a report.
    bool WaitUntilHeld() {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, 10s, [&] { return m_waiting > 0; });
    }
    bool WaitFor(std::size_t count) {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, 10s, [&] { return m_events.size() >= count; });
    }
    std::vector<std::string> Events() const {
        std::lock_guard guard(m_lock);
        return m_events;
    }

private:
    void Record(std::string event) {
        std::unique_lock guard(m_lock);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait_for(guard, 10s, [&] { return !m_held; });
        --m_waiting;
        m_events.push_back(std::move(event));
        m_changed.notify_all();
    }

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
    std::string m_rid = "1A2B01";
    std::string m_lniata = "1A2B01";
    bool m_held = false;
    int m_waiting = 0;
};

class AdapterTest : public support::TempRootTest {
protected:
    // The session's RID as the driver reads it at a send ("" when the read finds none).
    static std::string Rid(QUIL2Session& adapter) {
        char data[32] = "junk";
        unsigned int size = sizeof data;
        adapter.OnGetSessionData("RID", data, &size);
        return std::string(data);
    }

    ScriptedOwner owner;
};

// The process's file-creation mask for a scope.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : m_previous(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_previous); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t m_previous;
};

// The permission bits of a file (0 when it is missing).
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(ConnectResult, MapsEveryLibraryResultToOneProviderCode) {
    const std::vector<std::pair<std::vector<int>, int>> table = {
        {{0, 1026, 1027}, 0},
        {{1001, 1006, 1008, 1009, 1024}, 1007},
        {{1002, 1029}, 1037},
        {{1003}, 1009},
        {{1004, 1005}, 1003},
        {{1011, 1012}, 1017},
        {{1013, 1014}, 1015},
        {{1016, 1045}, 1013},
        {{1017}, 1016},
        {{1021}, 1005},
        {{1022}, 1001},
        {{1023, 1031}, 1010},
        {{1025}, 1027},
        {{1032, 1033}, 1029},
        {{1034, 1039, 1044}, 1030},
        {{-1, 1, 1007, 1010, 1015, 1018, 1019, 1020, 1028, 1030, 1046, 99999}, 1012},
    };
    for (const auto& [results, code] : table)
        for (int result : results) EXPECT_EQ(MapConnectResult(result), code) << result;
}

// Announcements that come before the worker runs are all handled, in their order: none is
// lost to a cap and no value overwrites another.
TEST_F(AdapterTest, BurstsBeforeTheWorkerRunsAreHandledInOrder) {
    QUIL2Session adapter(&owner);
    owner.Hold();
    adapter.StartWorker();
    adapter.OnConnect(5);  // the worker waits in this one while the rest arrive
    ASSERT_TRUE(owner.WaitUntilHeld());
    for (int i = 0; i < 250; ++i) adapter.OnReceive(0);
    adapter.OnConnect(0);
    adapter.OnConnect(1001);
    adapter.OnDisconnect(1003);
    owner.Open();
    ASSERT_TRUE(owner.WaitFor(255));
    const std::vector<std::string> events = owner.Events();
    EXPECT_EQ(events[0], "connect 1012");
    EXPECT_EQ(std::count(events.begin(), events.end(), "receive 0"), 250);
    // Receives come first (lowest index), then the connects in their order.
    EXPECT_EQ(std::vector<std::string>(events.begin() + 251, events.end()),
              (std::vector<std::string>{"connect 0", "resource 1A2B01", "connect 1007",
                                        "disconnect 1003"}));
}

// A message the library reports right after the connect is handed up after it, while
// receives announced before a connect still go first.
TEST_F(AdapterTest, ReceiveNeverOvertakesTheConnectBeforeIt) {
    QUIL2Session adapter(&owner);
    owner.Hold();
    adapter.StartWorker();
    adapter.OnDisconnect(1003);  // the worker waits in this one while the rest arrive
    ASSERT_TRUE(owner.WaitUntilHeld());
    adapter.OnReceive(0);
    adapter.OnConnect(0);
    adapter.OnReceive(0);
    adapter.OnReceive(0);
    owner.Open();
    ASSERT_TRUE(owner.WaitFor(6));
    EXPECT_EQ(owner.Events(),
              (std::vector<std::string>{"disconnect 1003", "receive 0", "connect 0",
                                        "resource 1A2B01", "receive 0", "receive 0"}));
}

TEST_F(AdapterTest, HostAddressBecomesTheRidUnlessItAsksForAPooledOne) {
    QUIL2Session adapter(&owner);
    adapter.StartWorker();
    char pooled[] = "000000";
    adapter.OnHostAddress(pooled, true);
    char address[] = "1a2b03";
    adapter.OnHostAddress(address, true);
    ASSERT_TRUE(owner.WaitFor(1));
    EXPECT_EQ(owner.Events(), std::vector<std::string>{"resource 1A2B03"});
    EXPECT_EQ(owner.Rid(), "1A2B03");
}

TEST_F(AdapterTest, DestroyingAnIdleAdapterEndsItsWorkerAtOnce) {
    const auto start = std::chrono::steady_clock::now();
    {
        QUIL2Session adapter(&owner);
        adapter.StartWorker();
        EXPECT_TRUE(adapter.WorkerRunning());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
}

// The session file: one section per session, by its terminal address or, for a pooled
// address, by the session's identity; created empty where no name is configured.
TEST_F(AdapterTest, SessionFileKeepsValuesInTheSessionsSection) {
    QUIL2Session adapter(&owner);
    const std::string file = adapter.SessionFileName();
    EXPECT_EQ(file, (root / "windows/session.txt").string());
    EXPECT_EQ(root.ReadFile("windows/session.txt"), std::string());
    EXPECT_EQ(adapter.SectionName(), "1A2B01");

    adapter.OnStoreSessionChanges("ACTIVEHOST", "HOSTA", 5u);
    adapter.OnStoreSessionChanges("RID", "1A2B07", 6u);
    EXPECT_EQ(owner.Rid(), "1A2B07");
    EXPECT_EQ(root.ReadFile("windows/session.txt"), "[1A2B01]\nACTIVEHOST=HOSTA\nRID=1A2B07\n");

    struct Case {
        const char* key;
        unsigned int size;
        std::string text;
        unsigned int length;
    };
    for (const Case& c : {Case{"ACTIVEHOST", 32, "HOSTA", 5}, Case{"ACTIVEHOST", 3, "HO", 2},
                          Case{"ACTIVEHOST", 1, "", 0}, Case{"MISSING", 32, "", 0}}) {
        char data[32] = "junk";
        unsigned int size = c.size;
        adapter.OnGetSessionData(c.key, data, &size);
        EXPECT_EQ(std::string(data), c.text) << c.key << " " << c.size;
        EXPECT_EQ(size, c.length) << c.key << " " << c.size;
    }
    unsigned int zero = 0;
    char untouched[4] = "abc";
    adapter.OnGetSessionData("ACTIVEHOST", untouched, &zero);
    EXPECT_EQ(std::string(untouched), "abc");

    owner.SetLniata("000000");
    char expected[16];
    std::snprintf(expected, sizeof expected, "0X%08X", adapter.Identity());
    EXPECT_EQ(adapter.SectionName(), expected);
    QUIL2Session other(&owner);
    EXPECT_NE(other.SectionName(), adapter.SectionName());

    // A configured file is used instead, and made when missing.
    BRXConfig cfg;
    const std::string named = (root / "sessions.ini").string();
    ASSERT_EQ(cfg.SetValue(BRXConfig::kProvidersKey, "QUIL2\\Global", "SESSFILE", named), 0);
    EXPECT_EQ(adapter.SessionFileName(), named);
    EXPECT_TRUE(std::filesystem::exists(named));
}

// A section kept from a session that did not end cleanly names the host it was kept for.
// Before a connect to another host (the route moved) it goes whole, as that session's end
// would have taken it, so the driver no longer finds the old host as the active one; the
// same host, in any case, keeps it. A pooled address's section is left alone.
TEST_F(AdapterTest, ASectionKeptForAnotherHostIsClearedBeforeAConnect) {
    QUIL2Session adapter(&owner);
    adapter.KeepSectionFor("HOSTA");
    adapter.OnStoreSessionChanges("ACTIVEHOST", "HOSTA", 5u);
    adapter.OnStoreSessionChanges("STATE", "1", 1u);
    const std::string kept = "[1A2B01]\nHOSTBASE=HOSTA\nACTIVEHOST=HOSTA\nSTATE=1\n";
    EXPECT_EQ(root.ReadFile("windows/session.txt"), kept);
    adapter.KeepSectionFor("hosta");
    EXPECT_EQ(root.ReadFile("windows/session.txt"), kept);

    root.WriteFile("windows/session.txt", "[OTHER]\nSTATE=1\n\n" + kept);
    adapter.KeepSectionFor("HOSTB");
    EXPECT_EQ(root.ReadFile("windows/session.txt"),
              "[OTHER]\nSTATE=1\n\n[1A2B01]\nHOSTBASE=HOSTB\n");
    char active[32] = "junk";
    unsigned int size = sizeof active;
    adapter.OnGetSessionData("ACTIVEHOST", active, &size);
    EXPECT_EQ(size, 0u);

    owner.SetLniata("000000");
    QUIL2Session pooled(&owner);
    pooled.KeepSectionFor("HOSTB");
    EXPECT_EQ(root.ReadFile("windows/session.txt"),
              "[OTHER]\nSTATE=1\n\n[1A2B01]\nHOSTBASE=HOSTB\n");
}

// A section written before it named its host was kept for the host it was active with: a
// connect to another one clears it; the same host, or no host named at all, keeps it. The
// host it names wins over the active one (the driver may have moved on to another host of
// the route).
TEST_F(AdapterTest, ASectionNamingNoHostIsKeptForItsActiveHost) {
    struct Case {
        const char* section;
        const char* after;
    };
    const Case cases[] = {
        {"ACTIVEHOST=HOSTA\nSTATE=1\n", "HOSTBASE=HOSTB\n"},
        {"ACTIVEHOST=hostb\nSTATE=1\n", "ACTIVEHOST=hostb\nSTATE=1\nHOSTBASE=HOSTB\n"},
        {"STATE=1\nLID=01\n", "STATE=1\nLID=01\nHOSTBASE=HOSTB\n"},
        {"HOSTBASE=HOSTB\nACTIVEHOST=HOSTA\n", "HOSTBASE=HOSTB\nACTIVEHOST=HOSTA\n"},
        {"HOSTBASE=HOSTA\nACTIVEHOST=HOSTB\n", "HOSTBASE=HOSTB\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        root.WriteFile("windows/session.txt", std::string("[1A2B01]\n") + c.section);
        QUIL2Session adapter(&owner);
        adapter.KeepSectionFor("HOSTB");
        EXPECT_EQ(root.ReadFile("windows/session.txt"), std::string("[1A2B01]\n") + c.after);
    }
}

// Sessions of one terminal address share its section. While one session's connection is
// live, a connect of another session to another host leaves the section alone; once that
// connection has ended (the session let it go, or went), the next connect to another host
// clears it.
TEST_F(AdapterTest, ASectionALiveConnectionUsesIsNotClearedByAnotherConnect) {
    const std::string live = "[1A2B01]\nHOSTBASE=HOSTA\nACTIVEHOST=HOSTA\nSTATE=1\n";
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "left");
        root.WriteFile("windows/session.txt", "");
        auto first = std::make_unique<QUIL2Session>(&owner);
        first->KeepSectionFor("HOSTA");
        first->OnStoreSessionChanges("ACTIVEHOST", "HOSTA", 5u);
        first->OnStoreSessionChanges("STATE", "1", 1u);
        ASSERT_EQ(root.ReadFile("windows/session.txt"), live);

        QUIL2Session second(&owner);
        second.KeepSectionFor("HOSTB");
        EXPECT_EQ(root.ReadFile("windows/session.txt"), live);

        if (destroyed)
            first.reset();
        else
            first->LeaveSection();
        second.KeepSectionFor("HOSTB");
        EXPECT_EQ(root.ReadFile("windows/session.txt"), "[1A2B01]\nHOSTBASE=HOSTB\n");
    }
}

// Every account that uses the system writes the session file: it is made group-writable
// whatever the umask says, never writable by others, and stays so as values are written to
// it. A configured name without a folder is made where the ini engine looks for it; a file
// that is there already keeps its own mode.
TEST_F(AdapterTest, SessionFileIsMadeWritableByEveryAccountOfTheGroup) {
    const UmaskScope restrictive(077);
    QUIL2Session adapter(&owner);
    EXPECT_EQ(adapter.SessionFileName(), (root / "windows/session.txt").string());
    EXPECT_EQ(ModeOf(root / "windows/session.txt"), 0660u);
    adapter.OnStoreSessionChanges("ACTIVEHOST", "HOSTA", 5u);
    EXPECT_EQ(root.ReadFile("windows/session.txt"), "[1A2B01]\nACTIVEHOST=HOSTA\n");
    EXPECT_EQ(ModeOf(root / "windows/session.txt"), 0660u);

    BRXConfig cfg;
    ASSERT_EQ(cfg.SetValue(BRXConfig::kProvidersKey, "QUIL2\\Global", "SESSFILE", "quil2.ini"), 0);
    adapter.OnStoreSessionChanges("ACTIVEHOST", "HOSTB", 5u);
    EXPECT_EQ(ModeOf(root / "windows/quil2.ini"), 0660u);
    EXPECT_EQ(root.ReadFile("windows/quil2.ini"), "[1A2B01]\nACTIVEHOST=HOSTB\n");

    const std::filesystem::path kept = root / "kept.ini";
    root.WriteFile("kept.ini", "");
    std::filesystem::permissions(kept, std::filesystem::perms(0640));
    ASSERT_EQ(cfg.SetValue(BRXConfig::kProvidersKey, "QUIL2\\Global", "SESSFILE", kept.string()),
              0);
    EXPECT_EQ(adapter.SessionFileName(), kept.string());
    EXPECT_EQ(ModeOf(kept), 0640u);
}

// The driver reads the session's values at every send, each read finding the session file
// anew. The clock stands still here, so only what the store and the session file tell the
// reader can make a change show: whoever changes the file's name or the file between two
// reads, the second read finds the change.
TEST_F(AdapterTest, EveryReadFindsTheSessionFileAsItIsNow) {
    support::FakeClockScope clock;
    QUIL2Session adapter(&owner);
    const auto read = [&] { return Rid(adapter); };
    const auto setName = [](const std::string& name) {
        return BRXConfig().SetValue(BRXConfig::kProvidersKey, "QUIL2\\Global", "SESSFILE", name) ==
               0;
    };
    const std::string other = (root / "other.ini").string();
    root.WriteFile("windows/session.txt", "[1A2B01]\nRID=1A2B0A\n");
    root.WriteFile("other.ini", "[1A2B01]\nRID=1A2B0B\n");
    ASSERT_TRUE(setName((root / "windows/session.txt").string()));
    EXPECT_EQ(read(), "1A2B0A");
    EXPECT_EQ(read(), "1A2B0A");

    // Another thread names another file.
    bool named = false;
    std::thread([&] { named = setName(other); }).join();
    ASSERT_TRUE(named);
    EXPECT_EQ(read(), "1A2B0B");

    // Another process names the first again.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(setName((root / "windows/session.txt").string()) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read(), "1A2B0A");

    // Another thread changes the file itself; another takes the name out of the store.
    std::thread([] {
        (void)platform::WritePrivateProfileString("1A2B01", "RID", "1A2B0C", "session.txt");
    }).join();
    EXPECT_EQ(read(), "1A2B0C");
    bool removed = false;
    std::thread([&] {
        removed =
            BRXConfig().SetValue(BRXConfig::kProvidersKey, "QUIL2\\Global", "SESSFILE", "") == 0;
    }).join();
    ASSERT_TRUE(removed);
    EXPECT_EQ(read(), "1A2B0C");  // an empty name is the default file
    std::thread([&] { named = setName(other); }).join();
    ASSERT_TRUE(named);
    EXPECT_EQ(read(), "1A2B0B");

    // The store's file edited by hand (the name taken out, the last value of the file) shows
    // once the millisecond of the last look is over.
    std::string store = root.ReadFile("registry/HKEY_LOCAL_MACHINE.reg").value_or("");
    const std::size_t at = store.find("\"SESSFILE\"=");
    ASSERT_NE(at, std::string::npos) << store;
    store.erase(at);
    root.WriteFile("registry/HKEY_LOCAL_MACHINE.reg", store);
    clock.Advance(1);
    EXPECT_EQ(read(), "1A2B0C");

    // A session file taken away by hand is made again, empty, by the next read once the
    // millisecond of the last look is over.
    std::filesystem::remove(root / "windows/session.txt");
    clock.Advance(1);
    EXPECT_EQ(read(), "");
    EXPECT_EQ(root.ReadFile("windows/session.txt"), std::string());
    EXPECT_EQ(read(), "");
}

// The default session file lies under the machine root: a process pointed at another root
// between two reads reads the file there, and the first one again once pointed back.
TEST_F(AdapterTest, TheDefaultSessionFileFollowsTheMachineRoot) {
    support::FakeClockScope clock;
    QUIL2Session adapter(&owner);
    const auto read = [&] { return Rid(adapter); };
    root.WriteFile("windows/session.txt", "[1A2B01]\nRID=1A2B0A\n");
    EXPECT_EQ(read(), "1A2B0A");
    {
        const support::TempRoot other;
        other.WriteFile("windows/session.txt", "[1A2B01]\nRID=1A2B0B\n");
        EXPECT_EQ(read(), "1A2B0B");
        EXPECT_EQ(adapter.SessionFileName(), (other / "windows/session.txt").string());
    }
    EXPECT_EQ(read(), "1A2B0A");
    EXPECT_EQ(adapter.SessionFileName(), (root / "windows/session.txt").string());
}

// A read that finds what the one before found logs what that one logged.
TEST_F(AdapterTest, AReadOfTheSessionFileLogsItsLookupEachTime) {
    QUIL2Session adapter(&owner);
    adapter.SetLogger(quilprov::Log(std::make_shared<Notify>("R1"), true));
    for (int i = 0; i < 2; ++i) {
        char data[8];
        unsigned int size = sizeof data;
        adapter.OnGetSessionData("RID", data, &size);
    }
    const std::string log = Notify::ReadLog();
    const auto count = [&](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Could not open registry key"), 2u) << log;
    EXPECT_EQ(count("Set session file name to default"), 2u) << log;
    EXPECT_EQ(count("Returning RID=\"\""), 2u) << log;
}

TEST_F(AdapterTest, ConfigurationComesFromTheRouteAndTheGlobalKey) {
    QUIL2Session adapter(&owner);
    const auto ask = [&](const char* section, const char* key) {
        char data[64] = "junk";
        unsigned int size = sizeof data;
        if (!adapter.OnGetCfgInfo(section, key, data, &size)) return std::string("refused");
        return std::string(data, size);
    };
    EXPECT_EQ(ask(nullptr, "DEVTYPE"), "TERMINAL");
    EXPECT_EQ(ask("r1", "DEVTYPE"), "TERMINAL");
    EXPECT_EQ(ask("OTHER", "DEVTYPE"), "");
    EXPECT_EQ(ask("GLOBAL", "LDAPADDR"), "");
    EXPECT_EQ(ask(nullptr, nullptr), "refused");

    EXPECT_TRUE(adapter.OnStoreCfgInfo("global", "LDAPADDR", "ldap.example", 12u));
    BRXConfig cfg;
    std::string stored;
    ASSERT_EQ(cfg.GetValue(BRXConfig::kProvidersKey, "QUIL2\\Global", "LDAPADDR", &stored), 0);
    EXPECT_EQ(stored, "ldap.example");
    EXPECT_EQ(ask("GLOBAL", "LDAPADDR"), "ldap.example");

    EXPECT_TRUE(adapter.OnStoreCfgInfo(nullptr, "PORT", "30031", 5u));
    EXPECT_TRUE(adapter.OnStoreCfgInfo("OTHER", "PORT", "1", 1u));
    EXPECT_FALSE(adapter.OnStoreCfgInfo(nullptr, nullptr, "1", 1u));
    EXPECT_EQ(owner.Events(), std::vector<std::string>{"set PORT=30031"});
}

TEST_F(AdapterTest, RemoveAllTakesEveryValueOfTheSectionOut) {
    QUIL2Session adapter(&owner);
    BRXConfig cfg;
    for (const char* name : {"LDAPADDR", "LDAPPORT", "NOLDAP"})
        ASSERT_EQ(cfg.SetValue(BRXConfig::kProvidersKey, "QUIL2\\Global", name, "1"), 0);
    ASSERT_EQ(cfg.SetValue(BRXConfig::kProvidersKey, "QUIL2\\Other", "KEEP", "1"), 0);

    EXPECT_TRUE(adapter.OnStoreCfgInfo(nullptr, "REMOVEALL", nullptr, 0u));
    EXPECT_TRUE(adapter.OnStoreCfgInfo("R1", "REMOVEALL", "", 0u));
    EXPECT_TRUE(adapter.OnStoreCfgInfo("OTHER", "REMOVEALL", "", 0u));
    EXPECT_EQ(owner.Events(), (std::vector<std::string>{"remove all", "remove all"}));

    EXPECT_TRUE(adapter.OnStoreCfgInfo("Global", "REMOVEALL", "", 0u));
    std::string stored;
    for (const char* name : {"LDAPADDR", "LDAPPORT", "NOLDAP", "REMOVEALL"})
        EXPECT_NE(cfg.GetValue(BRXConfig::kProvidersKey, "QUIL2\\Global", name, &stored), 0)
            << name;
    EXPECT_EQ(cfg.GetValue(BRXConfig::kProvidersKey, "QUIL2\\Other", "KEEP", &stored), 0);
}

}  // namespace
