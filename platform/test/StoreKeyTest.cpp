/*
 * Tests StoreKey, an owner of one key handle that can open, create, read and write typed values,
 * list names and delete, all against a temporary root. The first test writes each value type and
 * reads it back, then checks the errors for a wrong type, a missing value, a closed key and a
 * read-only key. The second test covers keys made and opened below another key, name lists and
 * deletes. The last test shows which StoreKey closes a handle once moves have passed it from one
 * object to another.
 */
#include "platform/StoreKey.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/TempRoot.h"

using namespace platform;

namespace {

const char* const kApp = "Software\\The TREVO Group\\Common TREVO API\\Applications\\TREVO VEKA";

class StoreKeyTest : public support::TempRootTest {};

}  // namespace

TEST_F(StoreKeyTest, EachTypeReadsBackAndOnlyAsItsType) {
    StoreKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kApp), ERROR_SUCCESS);
    const std::vector<std::uint8_t> blob = {0, 1, 0xFF, 0};
    const std::vector<std::string> list = {"COM1", "LPT2", "x"};
    // The data has a NUL in the middle and a length of 3, and it must come back whole.
    ASSERT_EQ(key.SetString("Name", std::string("a\0b", 3)), ERROR_SUCCESS);
    // A number with its top bit set must read back unchanged.
    ASSERT_EQ(key.SetDword("Count", 0x80000001u), ERROR_SUCCESS);
    ASSERT_EQ(key.SetBinary("Blob", blob), ERROR_SUCCESS);
    ASSERT_EQ(key.SetMultiString("List", list), ERROR_SUCCESS);
    // key is closed here, which the case list relies on when it writes through key.
    ASSERT_EQ(key.Close(), ERROR_SUCCESS);

    StoreKey read;
    ASSERT_EQ(read.Open(HKEY_LOCAL_MACHINE, kApp), ERROR_SUCCESS);
    std::string text;
    std::uint32_t number = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> strings;
    // "name" finds the value stored as "Name", so value names match regardless of case.
    EXPECT_EQ(read.GetString("name", text), ERROR_SUCCESS);
    EXPECT_EQ(text, std::string("a\0b", 3));
    EXPECT_EQ(read.GetDword("Count", number), ERROR_SUCCESS);
    EXPECT_EQ(number, 0x80000001u);
    EXPECT_EQ(read.GetBinary("Blob", bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, blob);
    EXPECT_EQ(read.GetMultiString("List", strings), ERROR_SUCCESS);
    EXPECT_EQ(strings, list);

    // Another type, a missing value, a closed key.
    const struct {
        // Each result is computed, in the listed order, when the array is initialized. The first
        // four read a value through a getter of the wrong type.
        LONG got;
        LONG want;
    } cases[] = {
        {read.GetDword("Name", number), ERROR_INVALID_DATA},
        {read.GetString("Count", text), ERROR_INVALID_DATA},
        {read.GetBinary("List", bytes), ERROR_INVALID_DATA},
        {read.GetMultiString("Blob", strings), ERROR_INVALID_DATA},
        {read.GetString("Missing", text), ERROR_FILE_NOT_FOUND},
        {key.SetDword("Count", 1), ERROR_INVALID_HANDLE},  // closed above
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;

    // A closed StoreKey can be opened again, this time for writing.
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kApp, StoreKey::Access::Write), ERROR_SUCCESS);
    // An empty list entry and a NUL inside a value name are both refused, while a NUL inside
    // string data was accepted above.
    EXPECT_EQ(key.SetMultiString("List", {"a", ""}), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.SetString(std::string("a\0b", 3), "x"), ERROR_INVALID_PARAMETER);
    // A key opened for reading refuses writes.
    EXPECT_EQ(read.SetDword("Count", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(read.DeleteValue("Count"), ERROR_ACCESS_DENIED);
}

TEST_F(StoreKeyTest, NamesDeletesAndKeysBelow) {
    StoreKey app;
    ASSERT_EQ(app.Create(HKEY_LOCAL_MACHINE, kApp), ERROR_SUCCESS);
    StoreKey device;
    // Made relative to the open app key, not from the hive's root.
    ASSERT_EQ(device.CreateBelow(app, "Device 02"), ERROR_SUCCESS);
    ASSERT_EQ(device.SetDword("Enabled", 1), ERROR_SUCCESS);
    ASSERT_EQ(device.SetString("Port", "COM1"), ERROR_SUCCESS);
    ASSERT_EQ(device.CreateBelow(app, "Device 01"), ERROR_SUCCESS);
    // device is the parent here and also receives the new handle.
    ASSERT_EQ(device.CreateBelow(device, "Inner"), ERROR_SUCCESS);

    std::vector<std::string> names;
    ASSERT_EQ(app.SubkeyNames(names), ERROR_SUCCESS);
    // Device 02 was made before Device 01, yet the names come back in name order.
    EXPECT_EQ(names, (std::vector<std::string>{"Device 01", "Device 02"}));
    // Reopened through a lower-case name, and for writing, so the deletes below are allowed.
    ASSERT_EQ(device.OpenBelow(app, "device 02", StoreKey::Access::Write), ERROR_SUCCESS);
    ASSERT_EQ(device.ValueNames(names), ERROR_SUCCESS);
    EXPECT_EQ(names, (std::vector<std::string>{"Enabled", "Port"}));

    EXPECT_EQ(device.DeleteValue("Enabled"), ERROR_SUCCESS);
    // A second delete of the same value reports that it is not found.
    EXPECT_EQ(device.DeleteValue("Enabled"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(app.DeleteSubkey("Device 01"), ERROR_ACCESS_DENIED);  // it has a sub-key
    EXPECT_EQ(app.DeleteSubkey("Device 02"), ERROR_SUCCESS);
    // The handle is still open but its key is gone, and writes report ERROR_KEY_DELETED.
    EXPECT_EQ(device.SetDword("Enabled", 1), ERROR_KEY_DELETED);
    // A default-constructed StoreKey as parent holds no handle.
    EXPECT_EQ(device.OpenBelow(StoreKey(), "x"), ERROR_INVALID_HANDLE);
}

TEST_F(StoreKeyTest, EachHandleIsClosedOnceByItsLastOwner) {
    StoreKey first;
    ASSERT_EQ(first.Create(HKEY_LOCAL_MACHINE, kApp), ERROR_SUCCESS);
    const HKEY handle = first.Handle();
    // The move passes on the same handle and leaves first closed; closing a closed key then
    // succeeds.
    StoreKey second(std::move(first));
    EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move): moved-from is closed
    EXPECT_EQ(second.Handle(), handle);
    EXPECT_EQ(first.Close(), ERROR_SUCCESS);  // NOLINT(bugprone-use-after-move)

    StoreKey third;
    ASSERT_EQ(third.Open(HKEY_LOCAL_MACHINE, kApp), ERROR_SUCCESS);
    const HKEY other = third.Handle();
    third = std::move(second);  // closes the key `third` held
    // The handle third held was already closed by the assignment, so closing it again fails.
    EXPECT_EQ(RegCloseKey(other), ERROR_INVALID_HANDLE);
    { StoreKey last(std::move(third)); }
    // The destructor of last closed the first handle, which moved through second and third.
    EXPECT_EQ(RegCloseKey(handle), ERROR_INVALID_HANDLE);
}
