/*
 * Runs the CRegistry facade and its two back ends against a file-based store. The value "Reg
 * Access Method" picks the back end once per process; the first open that tells anything fixes the
 * access level; reads fit values into what the caller holds; writes keep types and refuse
 * oversized data; creates extend the current key; CRegistryScope closes what it opened. Results
 * are checked both through the store (support::GetValue, KeyExists) and through log entries. The
 * access level and chosen method are process-wide, so the fixture resets both around every test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LogEntries.h"
#include "core/Registry.h"
#include "core/RegistryDirect.h"
#include "core/RegistryServices.h"
#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "support/StoreSeed.h"
#include "support/TempRoot.h"

using namespace platform;

namespace {

// The base key for every value these tests seed and read.
const std::string kKey = "Software\\The TREVO Group\\Common TREVO API\\Applications\\TREVO VEKA";

using Stored = support::StoredValue;
using support::KeyExists;

// Removes every write bit from the store file, so later writes, creates and deletes are refused
// with error 5 while reads still work. Tests give write access back by adding owner_write.
void MakeStoreReadOnly() {
    namespace fs = std::filesystem;
    fs::permissions(RegistryDir() / "HKEY_LOCAL_MACHINE.reg",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// 0 gives the direct back end and any other value gives the services one; the tests pass only 0
// and 1.
std::unique_ptr<CRegistryBase> MakeBackEnd(int method) {
    if (method == 0) return std::make_unique<CRegistryDirect>();
    return std::make_unique<CRegistryServices>();
}

// Matches the class names, so it also serves as the expected prefix of log entries.
const char* Name(int method) {
    return method == 0 ? "CRegistryDirect" : "CRegistryServices";
}

class RegistryFacade : public support::TempRootTest {
protected:
    void SetUp() override {
        CRegistryBase::SetAccessLevel(CRegistryBase::ACCESS_UNDECIDED);
        CRegistry::ForgetAccessMethod();
    }
    // The access these tests decide (down to none) and the back end they chose are the
    // process's: the next test starts undecided, as in a process of its own.
    void TearDown() override {
        CRegistryBase::SetAccessLevel(CRegistryBase::ACCESS_UNDECIDED);
        CRegistry::ForgetAccessMethod();
    }
    // The number of entries so far; LogTextsSince(Mark()) then shows only the entries added after
    // it.
    std::size_t Mark() const { return ReadLogEntries().size(); }
};

// The four bytes of v in memory order, the form a REG_DWORD is stored in; the reads below show the
// order is little-endian.
std::string Dword(DWORD v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

}  // namespace

// A missing value or 0 picks the direct back end, 1 the services one, and 7 none at all, in which
// case BackEnd() is null. The choice is logged once, when the first CRegistry is built.
TEST_F(RegistryFacade, TheMethodValueChoosesTheBackEndOncePerProcess) {
    struct Case {
        std::optional<DWORD> method;
        const char* backEnd;
        const char* logged;
    };
    const Case cases[] = {
        {std::nullopt, "CRegistryDirect", "Setting registry type 0"},
        {0, "CRegistryDirect", "Setting registry type 0"},
        {1, "CRegistryServices", "Setting registry type 1"},
        {7, nullptr, "Setting registry type 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        support::TempRoot caseRoot;
        // Without this, the choice made by the previous case would still hold.
        CRegistry::ForgetAccessMethod();
        if (c.method) support::PutValue(kKey, "Reg Access Method", REG_DWORD, Dword(*c.method));
        CRegistry registry;
        CRegistryBase* backEnd = registry.BackEnd();
        if (!c.backEnd) {
            EXPECT_EQ(backEnd, nullptr);
        } else if (std::string(c.backEnd) == "CRegistryDirect") {
            EXPECT_NE(dynamic_cast<CRegistryDirect*>(backEnd), nullptr);
        } else {
            EXPECT_NE(dynamic_cast<CRegistryServices*>(backEnd), nullptr);
        }
        EXPECT_EQ(
            LogTextsSince(0),
            std::vector<std::string>{std::string("CRegistry:CRegistry()   Time = T ") + c.logged});
        // Known now: a changed value and a second object change nothing, and nothing is logged.
        support::PutValue(kKey, "Reg Access Method", REG_DWORD,
                          Dword(c.method.value_or(0) == 0 ? 1 : 0));
        CRegistry second;
        // The second object agrees with the first on whether there is a back end at all.
        EXPECT_EQ(second.BackEnd() == nullptr, c.backEnd == nullptr);
        // Still one entry: building the second object logged nothing.
        EXPECT_EQ(ReadLogEntries().size(), 1u);
    }
}

// Value 2 leaves no back end, so every call returns false, outputs keep their defaults and the
// store is not touched.
TEST_F(RegistryFacade, WithoutABackEndNothingReachesTheStore) {
    support::PutValue(kKey, "Reg Access Method", REG_DWORD, Dword(2));
    support::PutValue(kKey, "Name", REG_SZ, "old");
    CRegistry registry;
    std::string text = "default";
    DWORD number = 5;
    EXPECT_FALSE(registry.RegistryOpen(kKey, true));
    EXPECT_FALSE(registry.RegistryQueryString("Name", &text, false, false));
    EXPECT_FALSE(registry.RegistryQueryDWORD("Reg Access Method", &number, false, false));
    EXPECT_FALSE(registry.RegistrySetString("Name", "new", false, false));
    EXPECT_FALSE(registry.RegistryCreateKey("Sub", false));
    EXPECT_FALSE(registry.RegistryDeleteKey("Sub", false, false));
    EXPECT_FALSE(registry.RegistryClose());
    EXPECT_EQ(text, "default");
    EXPECT_EQ(number, 5u);
    EXPECT_EQ(support::GetValue(kKey, "Name"), (Stored{REG_SZ, "old"}));
    EXPECT_FALSE(KeyExists(kKey + "\\Sub"));
}

// A failed open of a missing key leaves the level undecided; opening a read-only store sets
// ACCESS_READ. Writes then return false and log nothing even with bRequired true. Creates and
// deletes log error 5, and the created key "\\Sub" is logged without its backslash.
TEST_F(RegistryFacade, TheAccessLevelIsDecidedByTheFirstOpenThatTellsIt) {
    CRegistryDirect registry;
    // A key that is not there says nothing about access.
    EXPECT_FALSE(registry.RegistryOpen(kKey + "\\Missing", false));
    EXPECT_EQ(CRegistryBase::AccessLevel(), CRegistryBase::ACCESS_UNDECIDED);

    support::PutValue(kKey, "Count", REG_DWORD, Dword(3));
    MakeStoreReadOnly();
    ASSERT_TRUE(registry.RegistryOpen(kKey, true));
    EXPECT_EQ(CRegistryBase::AccessLevel(), CRegistryBase::ACCESS_READ);
    DWORD count = 0;
    EXPECT_TRUE(registry.RegistryQueryDWORD("Count", &count, true, true));
    EXPECT_EQ(count, 3u);

    // Below full access, writes fail silently whatever bRequired says; creates and deletes
    // report.
    const std::size_t mark = Mark();
    EXPECT_FALSE(registry.RegistrySetDWORD("Count", 4, false, true));
    EXPECT_FALSE(registry.RegistrySetString("Name", "x", true, true));
    EXPECT_EQ(ReadLogEntries().size(), mark);
    EXPECT_FALSE(registry.RegistryCreateKey("\\Sub", true));
    EXPECT_FALSE(registry.RegistryDeleteKey("Sub", false, true));
    EXPECT_EQ(LogTextsSince(mark),
              (std::vector<std::string>{
                  "CRegistryDirect::RegistryCreateKey(): RegCreateKeyEx(): RegistryError(): 'Sub', "
                  "Error:   Time = T (5) Access is denied.",
                  "CRegistryDirect::RegistryDeleteKey(): RegDeleteKey(): RegistryError(): 'Sub', "
                  "Error:   Time = T (5) Access is denied."}));

    // Decided once: a later open with full access does not change it.
    std::filesystem::permissions(RegistryDir() / "HKEY_LOCAL_MACHINE.reg",
                                 std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    // Write access is back, but the level stays at ACCESS_READ because it was already decided.
    ASSERT_TRUE(registry.RegistryOpen(kKey, true));
    EXPECT_EQ(CRegistryBase::AccessLevel(), CRegistryBase::ACCESS_READ);

    // No access at all: reads fail silently too, even when not required.
    CRegistryBase::SetAccessLevel(CRegistryBase::ACCESS_NONE);
    count = 9;
    // A read with bRequired false still returns false, and count keeps 9.
    EXPECT_FALSE(registry.RegistryQueryDWORD("Count", &count, false, true));
    EXPECT_EQ(count, 9u);
}

// OpenAll on a writable store sets ACCESS_FULL. Of the two failed opens that follow, only the one
// passed true leaves an entry.
TEST_F(RegistryFacade, TheFirstSuccessfulOpenGivesFullAccessAndAFailedOneIsReported) {
    support::PutValue(kKey, "Count", REG_DWORD, Dword(3));
    CRegistryDirect registry;
    ASSERT_TRUE(registry.RegistryOpenAll(kKey, true));
    EXPECT_EQ(CRegistryBase::AccessLevel(), CRegistryBase::ACCESS_FULL);
    const std::size_t mark = Mark();
    EXPECT_FALSE(registry.RegistryOpen("Software\\Nope", true));
    EXPECT_FALSE(registry.RegistryOpen("Software\\Nope", false));
    EXPECT_EQ(LogTextsSince(mark),
              std::vector<std::string>{"CRegistryDirect::RegistryOpen(): RegOpenKeyEx(): "
                                       "RegistryError(): 'Software\\Nope', Error:   Time = T (2) "
                                       "The system cannot find the file specified."});
}

// Exactly one leading backslash is dropped. A path given with two keeps one, fails to open, and
// its entry names the path starting with a backslash; rfind at position 0 tests that prefix.
TEST_F(RegistryFacade, OpenAllDropsOneLeadingBackslashInBothBackEnds) {
    for (int method : {0, 1}) {
        SCOPED_TRACE(Name(method));
        CRegistryBase::SetAccessLevel(CRegistryBase::ACCESS_UNDECIDED);
        const std::string key = kKey + "\\" + Name(method);
        support::PutValue(key, "Where", REG_SZ, "K");
        auto registry = MakeBackEnd(method);
        ASSERT_TRUE(registry->RegistryOpenAll("\\" + key, true));
        std::string where;
        EXPECT_TRUE(registry->RegistryQueryString("Where", &where, true, true));
        EXPECT_EQ(where, "K");
        // Writes (and, through the service, the request's path) name the key itself.
        EXPECT_TRUE(registry->RegistrySetDWORD("Landed", 1, true, true));
        EXPECT_EQ(support::GetValue(key, "Landed"), (Stored{REG_DWORD, Dword(1)}));
        ASSERT_TRUE(registry->RegistryClose());

        // Only one: a path that still starts with a backslash names no key.
        const std::size_t mark = Mark();
        EXPECT_FALSE(registry->RegistryOpenAll("\\\\" + key, true));
        const auto texts = LogTextsSince(mark);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind(std::string(Name(method)) +
                                     "::RegistryOpenAll(): RegOpenKeyEx(): RegistryError(): '\\",
                                 0),
                  0u)
            << texts[0];
    }
}

// Value names are matched without regard to case ("short text" finds "Short Text"), and a shorter
// string replaces a longer one whole. A string ends at its first zero.
TEST_F(RegistryFacade, ReadsDeliverWhatTheCallerCanHoldInBothBackEnds) {
    for (int method : {0, 1}) {
        SCOPED_TRACE(Name(method));
        CRegistryBase::SetAccessLevel(CRegistryBase::ACCESS_UNDECIDED);
        const std::string key = kKey + "\\" + Name(method);
        support::PutValue(key, "Long Text", REG_SZ, "Interface Queue");
        support::PutValue(key, "Short Text", REG_SZ, "File");  // stored without a terminating zero
        support::PutValue(key, "Zero Inside", REG_SZ, std::string("ab\0cd", 5));
        support::PutValue(key, "Two Bytes", REG_BINARY, "\x11\x22");
        support::PutValue(key, "Eight Bytes", REG_BINARY, "\x01\x02\x03\x04\x05\x06\x07\x08");
        support::PutValue(key, "Too Long", REG_BINARY, std::string(300, 'x'));
        auto registry = MakeBackEnd(method);
        ASSERT_TRUE(registry->RegistryOpen(key, true));
        const std::string label =
            std::string(Name(method)) + "::RegistryQueryEx(): RegQueryValueEx():";

        std::string text;
        EXPECT_TRUE(registry->RegistryQueryString("Long Text", &text, true, true));
        EXPECT_TRUE(registry->RegistryQueryString("short text", &text, true, true));
        EXPECT_EQ(text, "File");
        EXPECT_TRUE(registry->RegistryQueryString("Zero Inside", &text, true, true));
        EXPECT_EQ(text, "ab");

        // A two-byte value replaces only the low two bytes of the DWORD: 0xAABBCCDD with bytes 11
        // 22 becomes 0xAABB2211. An eight-byte value fills exactly one DWORD and leaves the next
        // one alone.
        DWORD pair[2] = {0xAABBCCDD, 0x55555555};
        EXPECT_TRUE(registry->RegistryQueryDWORD("Two Bytes", &pair[0], true, true));
        EXPECT_EQ(pair[0], 0xAABB2211u);
        EXPECT_TRUE(registry->RegistryQueryDWORD("Eight Bytes", &pair[0], true, true));
        EXPECT_EQ(pair[0], 0x04030201u);
        EXPECT_EQ(pair[1], 0x55555555u);  // never more than a DWORD

        BYTE bytes[300];
        std::memset(bytes, 0xEE, sizeof bytes);
        EXPECT_TRUE(registry->RegistryQueryBinary("Two Bytes", bytes, 2, true, true));
        EXPECT_EQ(bytes[0], 0x11);
        EXPECT_EQ(bytes[2], 0xEE);  // only the caller's length
        // The stored value has 300 bytes and the buffer is 300 bytes long, yet byte 256 stays
        // 0xEE, so no more than 256 bytes are copied.
        EXPECT_TRUE(registry->RegistryQueryBinary("Eight Bytes", bytes, sizeof bytes, true, true));
        EXPECT_EQ(bytes[7], 0x08);
        EXPECT_EQ(bytes[255 + 1], 0xEE);  // at most the transfer buffer

        // Failures: bRequired decides the result, bLog the entry; the output is untouched.
        struct Failure {
            const char* name;
            bool required;
            bool log;
            bool result;
            std::vector<std::string> entries;
        };
        // Error 2 for a missing value. For "Too Long", the DWORD read logs the need for 300 bytes
        // even with bLog false, and with bLog true it logs error 234 as well. With bRequired false
        // every failure returns true.
        const std::string missing = label +
                                    " RegistryError(): 'Missing', Error:   Time = T (2) The "
                                    "system cannot find the file specified.";
        const std::string tooSmall =
            label + "  Time = T Output buffer is too small. Need 300 bytes.";
        const std::string tooLong = label +
                                    " RegistryError(): 'Too Long', Error:   Time = T (234) "
                                    "More data is available.";
        const Failure failures[] = {
            {"Missing", true, true, false, {missing}},
            {"Missing", false, true, true, {missing}},
            {"Missing", true, false, false, {}},
            {"Missing", false, false, true, {}},
            {"Too Long", true, true, false, {tooSmall, tooLong}},
            {"Too Long", false, false, true, {tooSmall}},
        };
        for (const auto& f : failures) {
            SCOPED_TRACE(std::string(f.name) + (f.required ? " required" : "") +
                         (f.log ? " logged" : ""));
            const std::size_t mark = Mark();
            DWORD number = 77;
            text = "default";
            // Only the entries from the DWORD read are checked; the string read is checked for its
            // result and for leaving text unchanged.
            EXPECT_EQ(registry->RegistryQueryDWORD(f.name, &number, f.required, f.log), f.result);
            EXPECT_EQ(number, 77u);
            EXPECT_EQ(LogTextsSince(mark), f.entries);
            EXPECT_EQ(registry->RegistryQueryString(f.name, &text, f.required, f.log), f.result);
            EXPECT_EQ(text, "default");
        }
        EXPECT_TRUE(registry->RegistryClose());
    }
}

// Strings are stored as REG_SZ, DWORDs as REG_DWORD and binary data as REG_BINARY. A 256-character
// string is stored as exactly 256 bytes; 257 characters or 257 binary bytes are refused. The
// refused string is logged with error 122; the refused binary value is not logged, because bLog is
// false.
TEST_F(RegistryFacade, DirectWritesStoreExactTypesAndSizesAndRefuseWhatDoesNotFit) {
    support::PutValue(kKey, "Seed", REG_DWORD, Dword(0));
    CRegistryDirect registry;
    ASSERT_TRUE(registry.RegistryOpen(kKey, true));
    EXPECT_TRUE(registry.RegistrySetString("Text", "abc", true, true));
    EXPECT_TRUE(registry.RegistrySetDWORD("Number", 0x10, true, true));
    const BYTE blob[] = {0x00, 0xFF, 0x00};
    EXPECT_TRUE(registry.RegistrySetBinary("Blob", blob, 3, true, true));
    EXPECT_TRUE(registry.RegistrySetString("Full", std::string(256, 's'), true, true));
    EXPECT_EQ(support::GetValue(kKey, "Text"), (Stored{REG_SZ, "abc"}));
    EXPECT_EQ(support::GetValue(kKey, "Number"), (Stored{REG_DWORD, Dword(0x10)}));
    EXPECT_EQ(support::GetValue(kKey, "Blob"), (Stored{REG_BINARY, std::string("\0\xFF\0", 3)}));
    EXPECT_EQ(support::GetValue(kKey, "Full")->bytes.size(), 256u);

    const std::size_t mark = Mark();
    const std::vector<BYTE> big(257, 0x42);
    EXPECT_FALSE(registry.RegistrySetString("Big", std::string(257, 'b'), false, true));
    EXPECT_FALSE(registry.RegistrySetBinary("Big", big.data(), 257, true, false));
    EXPECT_EQ(support::GetValue(kKey, "Big"), std::nullopt);
    EXPECT_EQ(LogTextsSince(mark),
              std::vector<std::string>{"CRegistryDirect::RegistrySetValueEx(): RegSetValueEx(): "
                                       "RegistryError(): 'Big', Error:   Time = T (122) The data "
                                       "area passed to a system call is too small."});

    // A failed store call: bRequired decides the result.
    ASSERT_TRUE(registry.RegistryClose());
    EXPECT_FALSE(registry.RegistrySetDWORD("Number", 1, true, false));
    EXPECT_TRUE(registry.RegistrySetDWORD("Number", 1, false, false));
    EXPECT_EQ(support::GetValue(kKey, "Number"), (Stored{REG_DWORD, Dword(0x10)}));
}

// Building the services back end sets ACCESS_FULL before any open. Binary data goes to the store
// typed REG_SZ but reads back byte for byte. On a read-only store, writes return false even with
// bRequired false, and nothing is logged.
TEST_F(RegistryFacade, ServicesWritesGoThroughTheServiceAndReportOnlyTheirResult) {
    support::PutValue(kKey, "Seed", REG_DWORD, Dword(0));
    CRegistryServices registry;
    EXPECT_EQ(CRegistryBase::AccessLevel(), CRegistryBase::ACCESS_FULL);
    ASSERT_TRUE(registry.RegistryOpen(kKey, true));
    EXPECT_TRUE(registry.RegistrySetString("Text", "abc", true, true));
    EXPECT_TRUE(registry.RegistrySetDWORD("Number", 0x10, true, true));
    const BYTE blob[] = {0x0D, 0x00, 0xFF};
    EXPECT_TRUE(registry.RegistrySetBinary("Blob", blob, 3, true, true));
    EXPECT_EQ(support::GetValue(kKey, "Text"), (Stored{REG_SZ, "abc"}));
    EXPECT_EQ(support::GetValue(kKey, "Number"), (Stored{REG_DWORD, Dword(0x10)}));
    EXPECT_EQ(support::GetValue(kKey, "Blob"), (Stored{REG_SZ, std::string("\x0D\0\xFF", 3)}));
    BYTE back[3] = {};
    EXPECT_TRUE(registry.RegistryQueryBinary("Blob", back, 3, true, true));
    EXPECT_EQ(std::memcmp(back, blob, 3), 0);

    MakeStoreReadOnly();
    const std::size_t mark = Mark();
    EXPECT_FALSE(registry.RegistrySetDWORD("Number", 1, false, true));
    EXPECT_FALSE(registry.RegistrySetString("Text", "x", false, true));
    EXPECT_EQ(ReadLogEntries().size(), mark);
}

// "\\A" then "B" extend the current key, so the value lands in K\A\B for both back ends. Only the
// direct back end also moves its open key, which is why its read of "Where" fails. After the
// close, both back ends fail the write.
TEST_F(RegistryFacade, CreatesExtendTheCurrentKeyInEachBackEnd) {
    for (int method : {0, 1}) {
        SCOPED_TRACE(Name(method));
        CRegistryBase::SetAccessLevel(CRegistryBase::ACCESS_UNDECIDED);
        const std::string key = kKey + "\\" + Name(method);
        support::PutValue(key, "Where", REG_SZ, "K");
        auto registry = MakeBackEnd(method);
        ASSERT_TRUE(registry->RegistryOpen(key, true));
        ASSERT_TRUE(registry->RegistryCreateKey("\\A", true));
        ASSERT_TRUE(registry->RegistryCreateKey("B", true));
        ASSERT_TRUE(registry->RegistrySetDWORD("Landed", 1, true, true));
        EXPECT_EQ(support::GetValue(key + "\\A\\B", "Landed"), (Stored{REG_DWORD, Dword(1)}));
        std::string where;
        const bool read = registry->RegistryQueryString("Where", &where, true, false);
        if (method == 0) {
            EXPECT_FALSE(read);  // the open key is K\A\B
        } else {
            EXPECT_TRUE(read);  // reads stay with K
            EXPECT_EQ(where, "K");
        }
        ASSERT_TRUE(registry->RegistryClose());
        // After the close, a direct write has no key; a services write names an empty path.
        EXPECT_FALSE(registry->RegistrySetDWORD("After Close", 1, true, false));
    }
}

// A key with a sub-key is not deleted: the result is error 5 and the child stays. Each back end
// logs its own call name. A delete with bLog false returns false and adds no entry; a path with a
// leading backslash deletes the child.
TEST_F(RegistryFacade, FailedCreatesAndDeletesAreReportedWithTheirLabels) {
    support::PutValue(kKey + "\\Parent\\Child", "V", REG_DWORD, Dword(1));
    for (int method : {0, 1}) {
        SCOPED_TRACE(Name(method));
        CRegistryBase::SetAccessLevel(CRegistryBase::ACCESS_UNDECIDED);
        auto registry = MakeBackEnd(method);
        ASSERT_TRUE(registry->RegistryOpen(kKey, true));
        std::size_t mark = Mark();
        EXPECT_FALSE(registry->RegistryDeleteKey("Parent", false, true));  // has a sub-key
        EXPECT_TRUE(KeyExists(kKey + "\\Parent\\Child"));
        const std::string deleteEntry =
            method == 0
                ? "CRegistryDirect::RegistryDeleteKey(): RegDeleteKey(): RegistryError(): "
                  "'Parent', Error:   Time = T (5) Access is denied."
                : "CRegistryServices::RegistryDeleteKey(): DeleteRegKey(): RegistryError(): "
                  "'Parent', Error:   Time = T (5) Access is denied.";
        EXPECT_EQ(LogTextsSince(mark), std::vector<std::string>{deleteEntry});
        EXPECT_FALSE(registry->RegistryDeleteKey("Parent", true, false));
        EXPECT_TRUE(registry->RegistryDeleteKey("\\Parent\\Child", true, true));
        EXPECT_FALSE(KeyExists(kKey + "\\Parent\\Child"));
        // Put back so the next back end starts from the same store.
        support::PutValue(kKey + "\\Parent\\Child", "V", REG_DWORD, Dword(1));
        ASSERT_TRUE(registry->RegistryClose());
    }

    // A refused create: the direct back end keeps its key, the services path stays extended.
    support::PutValue(kKey, "Where", REG_SZ, "K");
    CRegistryBase::SetAccessLevel(CRegistryBase::ACCESS_UNDECIDED);
    CRegistryDirect direct;
    CRegistryServices services;
    ASSERT_TRUE(direct.RegistryOpen(kKey, true));
    ASSERT_TRUE(services.RegistryOpen(kKey, true));
    MakeStoreReadOnly();
    const std::size_t mark = Mark();
    // The direct back end logs 'New' without the backslash and keeps reading K. The services back
    // end logs '\\New', and its path stays extended: once write access is back, its next write
    // lands in kKey\New.
    EXPECT_FALSE(direct.RegistryCreateKey("\\New", true));
    EXPECT_FALSE(services.RegistryCreateKey("\\New", true));
    EXPECT_EQ(LogTextsSince(mark),
              (std::vector<std::string>{
                  "CRegistryDirect::RegistryCreateKey(): RegCreateKeyEx(): RegistryError(): 'New', "
                  "Error:   Time = T (5) Access is denied.",
                  "CRegistryServices::RegistryCreateKey(): RegCreateKeyEx(): RegistryError(): "
                  "'\\New', Error:   Time = T (5) Access is denied."}));
    std::string where;
    EXPECT_TRUE(direct.RegistryQueryString("Where", &where, true, true));
    EXPECT_EQ(where, "K");
    std::filesystem::permissions(RegistryDir() / "HKEY_LOCAL_MACHINE.reg",
                                 std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_TRUE(services.RegistrySetDWORD("Landed", 2, true, true));
    EXPECT_EQ(support::GetValue(kKey + "\\New", "Landed"), (Stored{REG_DWORD, Dword(2)}));
}

// A direct create refused for lack of access falls back to opening an existing key for reading: it
// returns true and reads "T", but writes still fail. A missing key keeps the refusal and its
// single entry; the successful fallback adds no entry.
TEST_F(RegistryFacade, ADirectCreateRefusedForAccessOpensAKeyThatIsThereForReading) {
    support::PutValue(kKey + "\\There", "Where", REG_SZ, "T");
    CRegistryDirect registry;
    ASSERT_TRUE(registry.RegistryOpen(kKey, true));
    ASSERT_EQ(CRegistryBase::AccessLevel(), CRegistryBase::ACCESS_FULL);
    MakeStoreReadOnly();
    const std::size_t mark = Mark();
    ASSERT_TRUE(registry.RegistryCreateKey("\\There", true));
    std::string where;
    EXPECT_TRUE(registry.RegistryQueryString("Where", &where, true, true));
    EXPECT_EQ(where, "T");
    // Open for reading only; a key that is not there keeps the refusal.
    EXPECT_FALSE(registry.RegistrySetDWORD("Landed", 1, true, false));
    EXPECT_FALSE(registry.RegistryCreateKey("\\Missing", true));
    EXPECT_TRUE(registry.RegistryQueryString("Where", &where, true, true));
    EXPECT_EQ(LogTextsSince(mark),
              std::vector<std::string>{
                  "CRegistryDirect::RegistryCreateKey(): RegCreateKeyEx(): RegistryError(): "
                  "'Missing', Error:   Time = T (5) Access is denied."});
}

// CRegistryScope opens on construction and closes when it ends, so afterwards a read finds no key.
// A scope on a missing key reports not open, and its Close still returns true. With the extra
// argument true, a path with a leading backslash opens, and an explicit Close leaves the scope not
// open.
TEST_F(RegistryFacade, AScopeClosesTheKeyItOpenedWhenItEnds) {
    for (const DWORD method : {0u, 1u}) {
        SCOPED_TRACE(Name(static_cast<int>(method)));
        support::TempRoot caseRoot;
        CRegistry::ForgetAccessMethod();
        support::PutValue(kKey, "Reg Access Method", REG_DWORD, Dword(method));
        CRegistry registry;
        std::string where;
        {
            const CRegistryScope scope(registry, kKey, true);
            ASSERT_TRUE(scope.IsOpen());
            EXPECT_TRUE(registry.RegistryQueryString("Reg Access Method", &where, true, true));
        }
        // No current key: a read finds nothing, a services write names an empty path.
        EXPECT_FALSE(registry.RegistryQueryString("Reg Access Method", &where, true, false));
        {
            CRegistryScope scope(registry, kKey + "\\Missing", false);
            EXPECT_FALSE(scope.IsOpen());
            EXPECT_TRUE(scope.Close());
        }
        CRegistryScope scope(registry, "\\" + kKey, false, true);
        ASSERT_TRUE(scope.IsOpen());
        EXPECT_TRUE(scope.Close());
        EXPECT_FALSE(scope.IsOpen());
        EXPECT_FALSE(registry.RegistryQueryString("Reg Access Method", &where, true, false));
    }
}

// The fourth line of the store file holds a DWORD that does not parse. The open fails with two
// entries: one with code 1015 and one that names the file and the line.
TEST_F(RegistryFacade, AStoreFileThatDoesNotParseIsReportedWithItsLine) {
    root.WriteFile("registry/HKEY_LOCAL_MACHINE.reg",
                   "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software]\n\"A\"=dword:1\n\"B\"=dword:zz\n");
    CRegistryDirect registry;
    EXPECT_FALSE(registry.RegistryOpen("Software", true));
    const auto texts = LogTextsSince(0);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("(1015) "), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("HKEY_LOCAL_MACHINE.reg: line 4: expected one to eight"),
              std::string::npos)
        << texts[1];
}

// GlobalRegistry returns the same object on every call, and the two message ids are nonzero and
// differ from each other.
TEST_F(RegistryFacade, TheGlobalObjectIsOne) {
    EXPECT_EQ(&GlobalRegistry(), &GlobalRegistry());
    EXPECT_NE(CRegistry::DelRegValueMessage(), 0u);
    EXPECT_NE(CRegistry::ModifyRegValueMessage(), CRegistry::DelRegValueMessage());
}
