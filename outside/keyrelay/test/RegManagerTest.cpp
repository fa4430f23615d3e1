/*
 * Each test runs in the support::TempRootTest fixture and checks CRegManager through what it
 * leaves in the store. The first test drives a table of write requests and reads each stored value
 * back. The second builds a two-level key and deletes along a table whose order matters. The third
 * makes the hive's file read-only, so that failures show in both calls' answers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyrelay/RegManager.h"
#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "support/StoreSeed.h"
#include "support/TempRoot.h"

using namespace platform;

namespace {

class RegManager : public support::TempRootTest {};

// The value's type and bytes, or type 0 when it cannot be read.
std::pair<DWORD, std::string> Read(const char* path, const char* name) {
    const auto value = support::GetValue(path, name);
    if (!value) return {0, ""};
    return {value->type, value->bytes};
}

using support::KeyExists;

}  // namespace

TEST_F(RegManager, WritesAndKeyCreationsAreCarriedOutAndAnsweredWithZero) {
    struct Request {
        const char* path;
        const char* name;
        int type;
        std::string text;
        std::uint32_t number;
        int result;
        DWORD storedType;
        std::string stored;
    };
    // Rows: the Count row checks the byte order of a DWORD, and the Bytes row checks that a zero
    // byte inside a string survives. The nameless row only creates a nested key. An empty path and
    // type 2 must both answer ERROR_INVALID_PARAMETER.
    const Request requests[] = {
        {"Software\\T\\Dev", "Count", CRegManager::TFR_DWORD, "", 0x01020304, 0, REG_DWORD,
         std::string("\x04\x03\x02\x01", 4)},
        {"Software\\T\\Dev", "Name", CRegManager::TFR_STRING, "LPT1", 0, 0, REG_SZ, "LPT1"},
        {"Software\\T\\Dev", "Bytes", CRegManager::TFR_STRING, std::string("\x0D\x00\xFF", 3), 0, 0,
         REG_SZ, std::string("\x0D\x00\xFF", 3)},
        {"Software\\T\\Dev\\A\\B", nullptr, CRegManager::TFR_STRING, "", 0, 0, 0, ""},
        {"", "Orphan", CRegManager::TFR_STRING, "x", 0, ERROR_INVALID_PARAMETER, 0, ""},
        {"Software\\T\\Dev", "Odd", 2, "x", 0, ERROR_INVALID_PARAMETER, 0, ""},
    };
    for (const auto& r : requests) {
        // The trace is labelled with the value name, or "(key)" for the row without one.
        SCOPED_TRACE(r.name ? r.name : "(key)");
        CRegManager manager;
        manager.SetRegPathToModify(r.path);
        manager.SetRegKeyToModify(r.name);
        // Only the data setter that matches the row's type is called.
        if (r.type == CRegManager::TFR_DWORD) {
            manager.SetDWORDDataToWrite(r.number);
        } else {
            manager.SetStringToWrite(r.text);
        }
        manager.SetTFRType(r.type);
        EXPECT_EQ(manager.SendToCfgSvrc(), r.result);
        // A value is read back only for rows that have a name and succeeded.
        if (r.name && r.result == 0) {
            EXPECT_EQ(Read(r.path, r.name), std::make_pair(r.storedType, r.stored));
        }
    }
    // The nameless row must still have created the nested key, including the parents it lacked.
    EXPECT_TRUE(KeyExists("Software\\T\\Dev\\A\\B"));
    // The rejected type 2 row must have written nothing.
    EXPECT_EQ(Read("Software\\T\\Dev", "Odd").first, 0u);
}

TEST_F(RegManager, DeleteAnswersNonZeroOnlyWhenTheKeyWasDeleted) {
    CRegManager create;
    create.SetRegPathToModify("Software\\T\\A\\B");
    create.SetRegKeyToModify(nullptr);
    create.SetStringToWrite("");
    create.SetTFRType(CRegManager::TFR_STRING);
    ASSERT_EQ(create.SendToCfgSvrc(), 0);
    // Order matters: A fails first because B is below it. Next, a missing key, a key under a
    // missing parent and an empty path all fail. Then B is deleted, after which A has no sub-key
    // left and is deleted.
    const struct {
        const char* path;
        bool deleted;
    } cases[] = {
        {"Software\\T\\A", false},  // has a sub-key
        {"Software\\T\\A\\Nope", false}, {"Software\\Nope\\X", false}, {"", false},
        {"Software\\T\\A\\B", true},     {"Software\\T\\A", true},
    };
    for (const auto& c : cases) {
        CRegManager manager;
        manager.SetRegPathToModify(c.path);
        EXPECT_EQ(manager.DeleteRegKey() != 0, c.deleted) << c.path;
    }
    // Only A is gone; its parent T stays.
    EXPECT_FALSE(KeyExists("Software\\T\\A"));
    EXPECT_TRUE(KeyExists("Software\\T"));
}

TEST_F(RegManager, ARefusedStoreIsReportedAsNotDone) {
    CRegManager manager;
    manager.SetRegPathToModify("Software\\T");
    manager.SetRegKeyToModify("V");
    manager.SetDWORDDataToWrite(1);
    manager.SetTFRType(CRegManager::TFR_DWORD);
    ASSERT_EQ(manager.SendToCfgSvrc(), 0);
    // Making the hive's backing file read-only makes the next write fail.
    std::filesystem::permissions(RegistryDir() / "HKEY_LOCAL_MACHINE.reg",
                                 std::filesystem::perms::owner_read |
                                     std::filesystem::perms::group_read |
                                     std::filesystem::perms::others_read);
    manager.SetDWORDDataToWrite(2);
    // The refusal comes back as ERROR_ACCESS_DENIED, while DeleteRegKey, which answers only 1 or
    // 0, answers 0.
    EXPECT_EQ(manager.SendToCfgSvrc(), static_cast<int>(ERROR_ACCESS_DENIED));
    CRegManager remove;
    remove.SetRegPathToModify("Software\\T");
    EXPECT_EQ(remove.DeleteRegKey(), 0);
}
