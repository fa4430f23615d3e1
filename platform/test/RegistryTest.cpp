/*
 * Tests the registry calls, which keep each hive as a text file in RegistryDir() named after the
 * hive. The file is read with the registry text parser and changed only through the calls under
 * test. Tests go through handles from RegCreateKeyEx and RegOpenKeyEx and check return codes, the
 * file's text (through the fixture's root) and its stat data. They also check the file-system
 * calls the store makes, seen through a RegistryFileSystem installed with SetRegistryFileSystem.
 * Some cases change or damage the file behind the store, or fill its disk, and check that the
 * store notices and keeps the file intact. Forked processes and threads check that writers working
 * at once lose nothing and that a writer killed before its rename leaves nothing behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "platform/RegistryFileSystem.h"
#include "support/FakeClockScope.h"
#include "support/LogLines.h"
#include "support/SmallDisk.h"
#include "support/TempRoot.h"

using namespace platform;

namespace {

// A key path five levels deep; Create makes it and all of its parents.
const char* const kVeka = "Software\\The TREVO Group\\Common TREVO API\\Applications\\TREVO VEKA";

std::filesystem::path StoreFile() {
    return RegistryDir() / "HKEY_LOCAL_MACHINE.reg";
}

// A failed create only marks the test failed, so callers that need the handle assert it is not
// null.
HKEY Create(const char* path) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, 0, "", REG_OPTION_NON_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    return key;
}

// Stores the characters without a terminating zero, so "File" is stored as 4 bytes, as the queries
// below expect.
LONG SetString(HKEY key, const char* name, std::string_view text) {
    return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                         static_cast<DWORD>(text.size()));
}

// Stores the DWORD's four bytes in host order; on a little-endian host 16 is 10 00 00 00 and is
// written to the file as dword:00000010.
LONG SetDword(HKEY key, const char* name, DWORD value) {
    return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

// Zero-initialized, so a failed stat returns zeros after it has been reported.
struct stat Stat(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// TempRootTest gives each test its own root, reached by the tests through the member root.
class Registry : public support::TempRootTest {};

}  // namespace

TEST_F(Registry, CallsGiveTheResultsCallersRelyOn) {
    HKEY veka = Create(kVeka);
    ASSERT_NE(veka, nullptr);
    ASSERT_EQ(SetString(veka, "Device Type", "File"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(veka, "Reg Access Method", 1), ERROR_SUCCESS);
    // A REG_SZ with a zero and 0xFF is kept as given, and the query returns the same 3 bytes.
    const BYTE raw[] = {0x0D, 0x00, 0xFF};
    ASSERT_EQ(RegSetValueEx(veka, "Raw", 0, REG_SZ, raw, 3), ERROR_SUCCESS);
    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKey(veka, "Devices\\LPT1", &sub), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKey(veka, "Devices\\FILE1", &sub), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(sub), ERROR_SUCCESS);

    HKEY read = nullptr;
    // The path differs in case from the one created, and names match without case.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE,
                           "SOFTWARE\\the trevo group\\Common TREVO API\\"
                           "Applications\\TREVO VEKA",
                           0, KEY_READ, &read),
              ERROR_SUCCESS);
    BYTE buffer[16];
    DWORD type = 0;
    DWORD size = 0;
    struct Query {
        const char* name;
        DWORD bufferSize;
        LONG rc;
        DWORD type;
        DWORD size;
        std::vector<BYTE> bytes;
    };
    // With a 3-byte buffer the 4-byte "Device Type" gives ERROR_MORE_DATA and the needed size; a
    // missing value leaves the type at 0 and the caller's size (16) untouched.
    const Query queries[] = {
        {"device type", 16, ERROR_SUCCESS, REG_SZ, 4, {'F', 'i', 'l', 'e'}},
        {"Device Type", 3, ERROR_MORE_DATA, REG_SZ, 4, {}},
        {"Reg Access Method", 4, ERROR_SUCCESS, REG_DWORD, 4, {1, 0, 0, 0}},
        {"Raw", 16, ERROR_SUCCESS, REG_SZ, 3, {0x0D, 0x00, 0xFF}},
        {"Missing", 16, ERROR_FILE_NOT_FOUND, 0, 16, {}},
    };
    for (const auto& q : queries) {
        SCOPED_TRACE(q.name);
        // Type, size and buffer are reset on each round so that each query's output is seen on its
        // own; the 0xAA fill shows bytes that were not written.
        type = 0;
        size = q.bufferSize;
        std::memset(buffer, 0xAA, sizeof buffer);
        EXPECT_EQ(RegQueryValueEx(read, q.name, nullptr, &type, buffer, &size), q.rc);
        EXPECT_EQ(type, q.type);
        EXPECT_EQ(size, q.size);
        if (!q.bytes.empty()) {
            EXPECT_EQ(std::vector<BYTE>(buffer, buffer + q.bytes.size()), q.bytes);
        }
        if (q.rc == ERROR_MORE_DATA) {
            EXPECT_EQ(buffer[0], 0xAA);  // nothing copied
        }
    }
    // A null buffer and null type ask for the size alone, which succeeds with 4.
    size = 0;
    EXPECT_EQ(RegQueryValueEx(read, "Device Type", nullptr, nullptr, nullptr, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);

    // Writes through a key opened for reading are refused.
    EXPECT_EQ(SetDword(read, "X", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValue(read, "Raw"), ERROR_ACCESS_DENIED);

    // Enumeration by index: sub-keys in name order, values in creation order, 259 at the end.
    HKEY devices = nullptr;
    // A path relative to an open key, matched without case.
    ASSERT_EQ(RegOpenKeyEx(veka, "devices", 0, KEY_READ, &devices), ERROR_SUCCESS);
    char name[32];
    std::vector<std::string> names;
    // Up to 10 indexes, stopping at ERROR_NO_MORE_ITEMS; the length returned counts characters
    // without the terminating zero.
    for (DWORD i = 0; i < 10; ++i) {
        DWORD length = sizeof name;
        const LONG rc = RegEnumKeyEx(devices, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        EXPECT_EQ(length, std::strlen(name));
        names.push_back(name);
    }
    // FILE1 comes first although it was created after LPT1, because sub-keys are listed in name
    // order.
    EXPECT_EQ(names, (std::vector<std::string>{"FILE1", "LPT1"}));
    // A length of 4 cannot hold "FILE1" and its terminating zero, so the call gives
    // ERROR_MORE_DATA.
    DWORD shortLength = 4;
    EXPECT_EQ(RegEnumKeyEx(devices, 0, name, &shortLength, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    names.clear();
    // The data size is reset on each round because every call overwrites it; values are listed in
    // the order they were created.
    for (DWORD i = 0; i < 10; ++i) {
        DWORD length = sizeof name;
        size = sizeof buffer;
        const LONG rc = RegEnumValue(veka, i, name, &length, nullptr, &type, buffer, &size);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Device Type", "Reg Access Method", "Raw"}));
    DWORD length = sizeof name;
    // A 2-byte data buffer for the 4-byte value gives ERROR_MORE_DATA, with the needed size 4 in
    // size.
    size = 2;
    EXPECT_EQ(RegEnumValue(veka, 0, name, &length, nullptr, &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);

    // Deletion: values, keys without sub-keys only.
    EXPECT_EQ(RegDeleteKey(veka, "Devices"), ERROR_ACCESS_DENIED);
    // The parent key exists but the sub-key does not.
    EXPECT_EQ(RegDeleteKey(veka, "Devices\\Nope"), ERROR_FILE_NOT_FOUND);
    // The path matches without case; once both sub-keys are gone, "Devices" itself can be deleted.
    EXPECT_EQ(RegDeleteKey(veka, "devices\\lpt1"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(veka, "Devices\\FILE1"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(veka, "Devices"), ERROR_SUCCESS);
    // The handle opened before the deletion stays valid as a handle but reports that its key is
    // gone.
    EXPECT_EQ(RegEnumKeyEx(devices, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_KEY_DELETED);
    // Deletion matches the value name without case, so a second deletion finds nothing.
    EXPECT_EQ(RegDeleteValue(veka, "RAW"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(veka, "Raw"), ERROR_FILE_NOT_FOUND);
    HKEY missing = nullptr;
    EXPECT_EQ(RegOpenKeyEx(veka, "Devices", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    // A failed open leaves the output handle null.
    EXPECT_EQ(missing, nullptr);

    // Names that cannot be stored are refused.
    EXPECT_EQ(RegCreateKey(veka, "a\\\\b", &sub), ERROR_INVALID_PARAMETER);
    // A name containing a newline could not be written in the line-based text, and it is refused.
    EXPECT_EQ(SetString(veka, "bad\nname", "x"), ERROR_INVALID_PARAMETER);

    // Each handle is closed once; after that the handle is invalid both for closing and for
    // writing.
    for (HKEY key : {veka, read, devices}) EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(veka), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetDword(veka, "X", 1), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, CreatedNamesKeepTheirCaseInTheFile) {
    HKEY key = Create("Software\\MixedCase");
    HKEY again = nullptr;
    DWORD disposition = 0;
    // The path reaches the existing MixedCase key through other cases, and only Sub is new, so the
    // disposition says created.
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\MIXEDCASE\\Sub", 0, "", 0,
                             KEY_ALL_ACCESS, nullptr, &again, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(SetDword(key, "ValueName", 16), ERROR_SUCCESS);
    // The other spelling replaces 16 with 17 under the first spelling "ValueName".
    ASSERT_EQ(SetDword(key, "VALUENAME", 17), ERROR_SUCCESS);
    RegCloseKey(again);
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "software\\mixedcase", 0, "", 0, KEY_ALL_ACCESS,
                             nullptr, &again, &disposition),
              ERROR_SUCCESS);
    // Opening through an existing path in lower case reports an existing key.
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(again);
    RegCloseKey(key);
    const auto text = root.ReadFile("registry/HKEY_LOCAL_MACHINE.reg");
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("[HKEY_LOCAL_MACHINE\\Software\\MixedCase\\Sub]\n"), std::string::npos);
    // 17 is written as dword:00000011 under the name's first spelling.
    EXPECT_NE(text->find("\"ValueName\"=dword:00000011\n"), std::string::npos) << *text;
}

TEST_F(Registry, AccessFollowsTheFilePermissions) {
    HKEY key = Create(kVeka);
    ASSERT_EQ(SetDword(key, "Count", 1), ERROR_SUCCESS);
    // The store file becomes read-only for everyone.
    ASSERT_EQ(::chmod(StoreFile().c_str(), 0444), 0);

    HKEY other = nullptr;
    // Write access is checked against the file when the key is opened.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kVeka, 0, KEY_ALL_ACCESS, &other),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Nope", 0, KEY_ALL_ACCESS, &other),
              ERROR_FILE_NOT_FOUND);  // a missing key says so, whatever the access
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kVeka, 0, KEY_READ, &other), ERROR_SUCCESS);
    RegCloseKey(other);
    DWORD disposition = 0;
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kVeka, 0, "", 0, KEY_ALL_ACCESS, nullptr, &other,
                             &disposition),
              ERROR_ACCESS_DENIED);
    // The plain create opens an existing key with what is allowed, and cannot make a new one.
    ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, kVeka, &other), ERROR_SUCCESS);
    // The plain create's handle could open the key only for what the file allows, so a change
    // through it is refused.
    EXPECT_EQ(SetDword(other, "Count", 2), ERROR_ACCESS_DENIED);
    RegCloseKey(other);
    // A new key means writing the file, so it is refused.
    EXPECT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "Software\\New", &other), ERROR_ACCESS_DENIED);

    // The handle opened before: an unchanged write touches nothing and succeeds; a change
    // needs the file.
    EXPECT_EQ(SetDword(key, "Count", 1), ERROR_SUCCESS);
    // The same value keeps the file untouched and succeeds; a new value needs to write the file
    // and is refused.
    EXPECT_EQ(SetDword(key, "Count", 2), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
}

TEST_F(Registry, UnchangedWritesTouchNoFile) {
    HKEY key = Create(kVeka);
    ASSERT_EQ(SetDword(key, "Acknowledged", 7), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, "Name", "abc"), ERROR_SUCCESS);
    // Taken after the last real change, as the baseline for the unchanged writes below.
    const struct stat before = Stat(StoreFile());
    for (int i = 0; i < 50; ++i) {
        // The other spelling with the same data is no change.
        ASSERT_EQ(SetDword(key, "ACKNOWLEDGED", 7), ERROR_SUCCESS);
        ASSERT_EQ(SetString(key, "Name", "abc"), ERROR_SUCCESS);
    }
    HKEY same = nullptr;
    // Opening an existing key through the plain create writes nothing either.
    ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, kVeka, &same), ERROR_SUCCESS);
    RegCloseKey(same);
    const struct stat after = Stat(StoreFile());
    // The same inode and modification time show the file was neither replaced nor rewritten.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(RegistryDir())) {
        (void)entry;
        ++entries;
    }
    // The directory holds exactly the store file and its lock: no temporary file is left behind.
    EXPECT_EQ(entries, 2u);  // the store file and its lock, no temporary left behind
    ASSERT_EQ(SetDword(key, "Acknowledged", 8), ERROR_SUCCESS);
    // A real change gives the store file a new inode, because it is replaced as a whole rather
    // than written in place.
    EXPECT_NE(Stat(StoreFile()).st_ino, before.st_ino);
    RegCloseKey(key);
}

TEST_F(Registry, ChangesMadeOutsideTheProcessAreSeenOnTheNextOpen) {
    HKEY key = Create(kVeka);
    ASSERT_EQ(SetDword(key, "Count", 1), ERROR_SUCCESS);
    RegCloseKey(key);
    // An administrator edits the file (same size, new contents).
    auto text = *root.ReadFile("registry/HKEY_LOCAL_MACHINE.reg");
    // The text holds the value 1 just written.
    const auto at = text.find("dword:00000001");
    ASSERT_NE(at, std::string::npos);
    // 14 is the length of "dword:00000001", so the file keeps its size and only its contents
    // change.
    text.replace(at, 14, "dword:00000002");
    root.WriteFile("registry/HKEY_LOCAL_MACHINE.reg", text);

    // Opening the key again reads the edited file.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kVeka, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    DWORD value = 0;
    DWORD size = 4;
    ASSERT_EQ(
        RegQueryValueEx(key, "Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(value, 2u);
    // Writing back what the file already holds is no change.
    EXPECT_EQ(SetDword(key, "Count", 2), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(Registry, AFileThatDoesNotParseIsReportedAndNeverOverwritten) {
    const struct {
        std::string text;
        const char* problem;
    } cases[] = {
        {"Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software]\n"
         "\"Keep\"=\"me\"\n\"Bad\"=dword:xyz\n",
         "HKEY_LOCAL_MACHINE.reg: line 5: expected one to eight"},
        // Cut short or emptied: a file the writer made always begins with its header.
        {"", "HKEY_LOCAL_MACHINE.reg: line 1: expected the header line"},
        {"[HKEY_LOCAL_MACHINE\\Software]\n\"Keep\"=\"me\"\n",
         "HKEY_LOCAL_MACHINE.reg: line 1: expected the header line"},
    };
    // Each damaged text makes opening and creating fail, names the file and line in
    // RegLastProblem, and leaves the file byte for byte as written.
    for (const auto& c : cases) {
        root.WriteFile("registry/HKEY_LOCAL_MACHINE.reg", c.text);
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key),
                  ERROR_REGISTRY_CORRUPT);
        // The problem text carries the file name and the parser's message.
        EXPECT_NE(RegLastProblem().find(c.problem), std::string::npos) << RegLastProblem();
        // Creating would mean rewriting the file, so it is refused too.
        EXPECT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "Software\\New", &key), ERROR_REGISTRY_CORRUPT);
        EXPECT_EQ(root.ReadFile("registry/HKEY_LOCAL_MACHINE.reg"), c.text);
    }
    // The other hive is its own file.
    HKEY key = nullptr;
    // The other hive's file is separate, so writing to it succeeds while this one is damaged.
    ASSERT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, "CLSID", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    // A missing file is an empty hive, not a damaged one, and reading it makes none.
    std::filesystem::remove(StoreFile());
    // With the file removed, the open finds no key and reports ERROR_FILE_NOT_FOUND rather than a
    // damaged store.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software", 0, KEY_ALL_ACCESS, &key),
              ERROR_FILE_NOT_FOUND);
    // Reading a missing hive does not create its file.
    EXPECT_FALSE(std::filesystem::exists(StoreFile()));
}

// On a full disk a change is refused and the file stays as it was. The log may be on the same
// disk, so the store tells the first such failure of the process on the standard error, and
// only that one.
TEST_F(Registry, AChangeLostToAFullDiskIsToldOnceOnStandardError) {
    // A 1 MiB disk mounted over the registry directory; the test is skipped with the reason when
    // it cannot be mounted.
    const support::SmallDisk disk(RegistryDir(), 1 << 20);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Refusal();
    HKEY veka = Create(kVeka);
    ASSERT_NE(veka, nullptr);
    ASSERT_EQ(SetDword(veka, "Kept", 1), ERROR_SUCCESS);
    // The file as it stood before the disk was filled, compared after the failed writes.
    const auto before = root.ReadFile("registry/HKEY_LOCAL_MACHINE.reg");
    ASSERT_TRUE(disk.Fill());
    // RegUnsavedChangeTold returns the process-wide flag; clearing it makes this test's failure
    // the first one to be told.
    RegUnsavedChangeTold() = false;  // another test may have told it already
    testing::internal::CaptureStderr();
    // Three failed changes of different kinds must give one line on standard error, not one each.
    EXPECT_EQ(SetDword(veka, "Lost", 2), ERROR_DISK_FULL);
    EXPECT_EQ(SetString(veka, "Lost too", "text"), ERROR_DISK_FULL);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKey(veka, "Lost key", &sub), ERROR_DISK_FULL);
    const std::string told = testing::internal::GetCapturedStderr();
    // Only lines containing "cannot be written" are counted, so other output does not matter.
    const std::vector<std::string> lines = support::LinesContaining(told, "cannot be written");
    ASSERT_EQ(lines.size(), 1u) << told;
    // The line names the store file and the system's text for the failure.
    EXPECT_NE(lines[0].find("the configuration store " + StoreFile().string() +
                            " cannot be written (No space left on device)"),
              std::string::npos)
        << lines[0];
    // The failed changes left the file as it was.
    EXPECT_EQ(root.ReadFile("registry/HKEY_LOCAL_MACHINE.reg"), before);
    // Room again: the next change is written.
    disk.Free();
    // Once there is room again, the next change is written as usual.
    EXPECT_EQ(SetDword(veka, "Saved", 3), ERROR_SUCCESS);
    DWORD value = 0;
    DWORD size = sizeof value;
    EXPECT_EQ(
        RegQueryValueEx(veka, "Saved", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
        ERROR_SUCCESS);
    // The lost value is not in the store's copy either: a change that could not be written is not
    // kept.
    EXPECT_EQ(RegQueryValueEx(veka, "Lost", nullptr, nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(veka);
}

namespace {

// Collects every note the handler receives while a KeptNotes lives.
std::vector<std::string> g_notes;

// Keeps the store's notes while it lives.
struct KeptNotes {
    // Clears the notes of any earlier test before the handler is installed.
    KeptNotes() {
        g_notes.clear();
        RegSetNoteHandler([](const std::string& note) { g_notes.push_back(note); });
    }
    // Removes the handler so that later tests add nothing to g_notes.
    ~KeptNotes() { RegSetNoteHandler(nullptr); }
};

}  // namespace

// A value given twice in one key of a file edited by hand: the store reads the last one, says
// on which line the other was, and the next write leaves the name once.
TEST_F(Registry, AValueGivenTwiceIsReadAsTheLastAndNoted) {
    const std::string note =
        StoreFile().string() +
        ": line 5: value \"Port\" given twice in one key; the last one is kept";
    root.WriteFile("registry/HKEY_LOCAL_MACHINE.reg",
                   "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software]\n"
                   "\"Port\"=\"COM1\"\n\"PORT\"=\"COM2\"\n");
    // Installed before the open, which reads the file and gives the note.
    KeptNotes kept;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    char text[8] = {};
    DWORD size = sizeof text;
    ASSERT_EQ(RegQueryValueEx(key, "port", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    // size is 4, the stored length of "COM2", which has no terminating zero.
    EXPECT_EQ(std::string(text, size), "COM2");
    // The file was read once here, so there is exactly one note.
    EXPECT_EQ(g_notes, std::vector<std::string>{note});
    // This change rewrites the whole file: "Port" appears once, with its first spelling and its
    // last data.
    ASSERT_EQ(SetString(key, "Other", "x"), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(root.ReadFile("registry/HKEY_LOCAL_MACHINE.reg"),
              "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software]\n"
              "\"Port\"=\"COM2\"\n\"Other\"=\"x\"\n\n");
}

namespace {

// Counts every call the store makes on the file system.
class CountingFileSystem : public RegistryFileSystem {
public:
    // Installs itself for its lifetime; the destructor takes it away again.
    CountingFileSystem() { SetRegistryFileSystem(this); }
    ~CountingFileSystem() override { SetRegistryFileSystem(nullptr); }
    std::vector<std::string> calls;

protected:
    // Receives the name of each file-system call the store makes, such as "stat" or "rename".
    void OnCall(std::string_view call) override { calls.emplace_back(call); }
};

}  // namespace

TEST_F(Registry, AnUnchangedWriteMakesNoSystemCall) {
    // The fake clock stays still unless it is advanced, so all the calls below fall in one
    // millisecond until Advance.
    support::FakeClockScope clock;
    HKEY key = Create(kVeka);
    ASSERT_EQ(SetDword(key, "Acknowledged", 7), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, "Name", "abc"), ERROR_SUCCESS);
    // A record written at every acknowledgement opens its key for writing each time: the
    // open compares the copy with the file once, and what it found about the file's
    // permissions holds while the file is the same.
    auto openWriteClose = [] {
        HKEY again = nullptr;
        ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kVeka, 0, KEY_ALL_ACCESS, &again),
                  ERROR_SUCCESS);
        ASSERT_EQ(SetDword(again, "Acknowledged", 7), ERROR_SUCCESS);
        RegCloseKey(again);
    };
    // The first round is not counted, so the counts below show only the rounds that follow it.
    openWriteClose();
    CountingFileSystem fs;
    openWriteClose();
    openWriteClose();
    // Two opens, one stat each; the unchanged writes and the closes make no call.
    EXPECT_EQ(fs.calls, (std::vector<std::string>{"stat", "stat"}));
    fs.calls.clear();
    // Unchanged writes through the same handle within the same millisecond make no call at all.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(SetDword(key, "ACKNOWLEDGED", 7), ERROR_SUCCESS);
        ASSERT_EQ(SetString(key, "Name", "abc"), ERROR_SUCCESS);
    }
    EXPECT_TRUE(fs.calls.empty()) << fs.calls.front();
    // A millisecond later the file is looked at once more (an edit by hand shows so).
    clock.Advance(1);
    ASSERT_EQ(SetDword(key, "Acknowledged", 7), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, "Acknowledged", 7), ERROR_SUCCESS);
    EXPECT_EQ(fs.calls, std::vector<std::string>{"stat"});
    RegCloseKey(key);
}

// Process A holds the store's contents; B changes a value behind it within the same
// millisecond; A writing the old value again is a change, not a write to skip.
TEST_F(Registry, AWriteAfterAnotherProcessChangedTheValueIsNotSkipped) {
    // A's clock stays still, so B's change happens within A's millisecond.
    support::FakeClockScope clock;  // A's millisecond never ends
    HKEY key = Create(kVeka);
    ASSERT_EQ(SetDword(key, "Last TSN", 1), ERROR_SUCCESS);
    // The child is process B, with its own copy of the store's state.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HKEY k = nullptr;
        const bool ok =
            RegOpenKeyEx(HKEY_LOCAL_MACHINE, kVeka, 0, KEY_ALL_ACCESS, &k) == ERROR_SUCCESS &&
            SetDword(k, "Last TSN", 2) == ERROR_SUCCESS;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An exit status of 0 means the child's open and write both succeeded.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A's copy still says 1 but the file says 2, so this write must change the file and cannot be
    // skipped.
    ASSERT_EQ(SetDword(key, "Last TSN", 1), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_NE(root.ReadFile("registry/HKEY_LOCAL_MACHINE.reg")->find("\"Last TSN\"=dword:00000001"),
              std::string::npos);
}

namespace {

// Kills its process when the store is about to rename its temporary file over the hive.
class DyingBeforeRename : public RegistryFileSystem {
protected:
    // SIGKILL cannot be caught, so the process ends with its temporary file written and the rename
    // not done.
    void OnCall(std::string_view call) override {
        if (call == "rename") ::raise(SIGKILL);
    }
};

// Lists the files in the registry directory with the .tmp extension.
std::vector<std::string> Temporaries() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(RegistryDir())) {
        if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename());
    }
    return names;
}

}  // namespace

TEST_F(Registry, AWriterKilledBeforeItsRenameLeavesNothingBehind) {
    HKEY key = Create(kVeka);
    // A writer killed with its temporary file written and flushed, before its rename.
    for (int round = 0; round < 3; ++round) {
        // Three rounds, each with a new child that dies before its rename.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Installed only in the child, so the parent's writes are untouched.
            DyingBeforeRename dying;
            SetRegistryFileSystem(&dying);
            (void)SetDword(key, "Count", 100 + round);
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Death by SIGKILL shows that the child reached its rename.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // Each writer removes what the one killed before it left; its own stays.
        ASSERT_EQ(Temporaries().size(), 1u);
    }
    // The next writer that lives removes it too; the file is the last whole one.
    ASSERT_EQ(SetDword(key, "Count", 1), ERROR_SUCCESS);
    // The writer that finishes also removes the temporary file the last killed writer left.
    EXPECT_TRUE(Temporaries().empty());
    // The file holds the last completed write, 1; the killed writes of 100 to 102 never reached
    // it.
    EXPECT_NE(root.ReadFile("registry/HKEY_LOCAL_MACHINE.reg")->find("\"Count\"=dword:00000001"),
              std::string::npos);

    // What a writer killed between its temporary file and the rename leaves.
    root.WriteFile("registry/HKEY_LOCAL_MACHINE.reg.4242.0.tmp", "Windows Registry Editor");
    // Two leftover files with the hive's own name in their names, one for each hive.
    root.WriteFile("registry/HKEY_CLASSES_ROOT.reg.4242.1.tmp", "Windows Registry Editor");
    ASSERT_EQ(SetDword(key, "Count", 2), ERROR_SUCCESS);
    // The writer to HKEY_LOCAL_MACHINE removes that hive's leftover file.
    EXPECT_FALSE(std::filesystem::exists(root / "registry/HKEY_LOCAL_MACHINE.reg.4242.0.tmp"));
    // Another hive's temporaries are that hive's writers' own.
    EXPECT_TRUE(std::filesystem::exists(root / "registry/HKEY_CLASSES_ROOT.reg.4242.1.tmp"));
    RegCloseKey(key);
}

TEST_F(Registry, TwoProcessesWritingAtOnceLoseNothing) {
    // The number of values each process writes.
    constexpr int kEach = 100;
    HKEY key = Create(kVeka);
    RegCloseKey(key);
    // Each writer opens the key afresh for every value, as a second service instance would.
    auto writeAll = [](char who) {
        // Each value is written through a new handle, so each write opens the key again.
        for (int i = 0; i < kEach; ++i) {
            HKEY k = nullptr;
            if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kVeka, 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS)
                return false;
            char name[16];
            // The first letter tells the two processes apart, e.g. "c007" or "p042", so no name is
            // written by both.
            std::snprintf(name, sizeof name, "%c%03d", who, i);
            const LONG rc = SetDword(k, name, static_cast<DWORD>(i));
            RegCloseKey(k);
            if (rc != ERROR_SUCCESS) return false;
        }
        return true;
    };
    // Both processes write at once, child and parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit ends the child with its result, without going on into the parent's test code.
    if (child == 0) ::_exit(writeAll('c') ? 0 : 1);
    const bool parentOk = writeAll('p');
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(parentOk);

    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kVeka, 0, KEY_READ, &key), ERROR_SUCCESS);
    // Counts the values that hold their own index; all 200 must be found, so no writer's rewrite
    // dropped the other's value.
    int found = 0;
    for (char who : {'c', 'p'}) {
        for (int i = 0; i < kEach; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%c%03d", who, i);
            DWORD value = 0xFFFFFFFF;
            DWORD size = 4;
            if (RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                                &size) == ERROR_SUCCESS &&
                value == static_cast<DWORD>(i))
                ++found;
        }
    }
    EXPECT_EQ(found, 2 * kEach);
    RegCloseKey(key);
    // The file left by both writers must still parse as a whole.
    RegistryKey parsed;
    std::string error;
    const auto text = *root.ReadFile("registry/HKEY_LOCAL_MACHINE.reg");
    EXPECT_TRUE(
        RegistryFile::Parse({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                            "HKEY_LOCAL_MACHINE", parsed, error))
        << error;
}

TEST_F(Registry, ThreadsSharingTheStoreSeeEachOthersWrites) {
    constexpr int kThreads = 4;
    constexpr int kEach = 40;
    HKEY key = Create(kVeka);
    RegCloseKey(key);
    std::vector<std::thread> threads;
    // One slot for each thread, written only by that thread.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < kEach; ++i) {
                HKEY k = nullptr;
                if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kVeka, 0, KEY_ALL_ACCESS, &k) !=
                    ERROR_SUCCESS) {
                    ++failures[t];
                    continue;
                }
                // Names are unique for each thread and index, e.g. "T2-17".
                const std::string name = "T" + std::to_string(t) + "-" + std::to_string(i);
                if (SetDword(k, name.c_str(), static_cast<DWORD>(i)) != ERROR_SUCCESS)
                    ++failures[t];
                DWORD value = 0;
                DWORD size = 4;
                // Each thread reads its own write back at once through the same handle.
                if (RegQueryValueEx(k, name.c_str(), nullptr, nullptr,
                                    reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
                    value != static_cast<DWORD>(i))
                    ++failures[t];
                RegCloseKey(k);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kVeka, 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD count = 0;
    char name[32];
    // Counts values by index until the first call that does not succeed; 160 are expected, and
    // 1000 only bounds the loop.
    for (DWORD i = 0; i < 1000; ++i) {
        DWORD length = sizeof name;
        if (RegEnumValue(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        ++count;
    }
    EXPECT_EQ(count, static_cast<DWORD>(kThreads * kEach));
    RegCloseKey(key);
}
