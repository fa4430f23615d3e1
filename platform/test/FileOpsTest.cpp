/*
 * Tests that the platform file helpers report their outcome as a bool, with the reason read back
 * through GetLastError, as the Win32 calls they stand in for do. Each test runs in a fresh
 * temporary root from support::TempRootTest, whose WriteFile and ReadFile set files up and read
 * them back straight from disk. That lets the tests check what an operation left on disk, not only
 * what it returned, above all that a refused call leaves existing files as they were.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileOps.h"
#include "platform/SharedFiles.h"
#include "platform/Win32Error.h"
#include "support/TempRoot.h"

using namespace platform;
namespace fs = std::filesystem;

using FileOps = support::TempRootTest;

// CreateDirectory makes one level only: a second call on the same name fails with
// ERROR_ALREADY_EXISTS, and a missing parent fails with ERROR_PATH_NOT_FOUND.
TEST_F(FileOps, CreateDirectoryGivesWin32Results) {
    EXPECT_TRUE(CreateDirectory(root / "a"));
    EXPECT_FALSE(CreateDirectory(root / "a"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectory(root / "missing/b"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    // CreateDirectories succeeds again on a tree that is already there, but fails where a plain
    // file stands at the path or above it.
    EXPECT_TRUE(CreateDirectories(root / "x/y/z"));
    EXPECT_TRUE(CreateDirectories(root / "x/y/z"));
    root.WriteFile("file", "f");
    EXPECT_FALSE(CreateDirectories(root / "file"));
    EXPECT_FALSE(CreateDirectories(root / "file/sub"));
}

TEST_F(FileOps, MayEnterAFolderThatIsThere) {
    ASSERT_TRUE(CreateDirectory(root / "open"));
    EXPECT_TRUE(MayEnter(root / "open"));
    // A missing last component gives ERROR_FILE_NOT_FOUND, while a missing parent gives
    // ERROR_PATH_NOT_FOUND.
    EXPECT_FALSE(MayEnter(root / "missing"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(MayEnter(root / "missing/below"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileOps, MoveFileReplacesOnlyWhenAsked) {
    root.WriteFile("from", "new");
    root.WriteFile("to", "old");
    // Without the replace flag an existing target is refused, and both files keep their contents.
    EXPECT_FALSE(MoveFile(root / "from", root / "to", false));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(root.ReadFile("to"), "old");
    EXPECT_EQ(root.ReadFile("from"), "new");

    EXPECT_TRUE(MoveFile(root / "from", root / "to", true));
    EXPECT_EQ(root.ReadFile("to"), "new");
    EXPECT_FALSE(fs::exists(root / "from"));

    EXPECT_TRUE(MoveFile(root / "to", root / "fresh", false));
    EXPECT_EQ(root.ReadFile("fresh"), "new");
    EXPECT_FALSE(fs::exists(root / "to"));

    // A missing source gives ERROR_FILE_NOT_FOUND and a missing target folder gives
    // ERROR_PATH_NOT_FOUND; in the second case the source stays where it was.
    EXPECT_FALSE(MoveFile(root / "gone", root / "other", true));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(MoveFile(root / "fresh", root / "no/such/folder", true));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(root.ReadFile("fresh"), "new");
}

TEST_F(FileOps, CreateHardLinkNamesTheSameFileAndRefusesATakenName) {
    root.WriteFile("file", "data");
    // The new name comes first and the existing file second. Removing the first name afterwards
    // and still reading the data through the second shows both names led to the same data.
    ASSERT_TRUE(CreateHardLink(root / "second", root / "file"));
    ASSERT_TRUE(fs::remove(root / "file"));
    EXPECT_EQ(root.ReadFile("second"), "data");

    root.WriteFile("taken", "old");
    // Each row is a link that must be refused: the new name, the existing file, and the error
    // expected.
    const struct {
        const char* name;
        const char* existing;
        DWORD error;
    } refused[] = {
        {"taken", "second", ERROR_ALREADY_EXISTS},
        {"no/such/folder", "second", ERROR_PATH_NOT_FOUND},
        {"other", "gone", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(CreateHardLink(root / c.name, root / c.existing));
        EXPECT_EQ(GetLastError(), c.error);
    }
    // The taken name keeps its old contents, and the refused link to a missing file leaves no name
    // behind.
    EXPECT_EQ(root.ReadFile("taken"), "old");
    EXPECT_FALSE(fs::exists(root / "other"));
}

TEST_F(FileOps, ReadWholeFileRefusesFilesAboveTheBound) {
    root.WriteFile("f", std::string(100, 'x'));
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(root / "f", bytes, 100));
    EXPECT_EQ(bytes.size(), 100u);
    // The bound is inclusive: 100 bytes are read under a bound of 100 but refused under 99, with
    // ERROR_INVALID_DATA.
    EXPECT_FALSE(ReadWholeFile(root / "f", bytes, 99));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    EXPECT_FALSE(ReadWholeFile(root / "none", bytes, 99));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    root.WriteFile("empty", "");
    // An empty file under a bound of zero succeeds and leaves the vector empty.
    EXPECT_TRUE(ReadWholeFile(root / "empty", bytes, 0));
    EXPECT_TRUE(bytes.empty());
}

TEST_F(FileOps, ReplaceFileContentsKeepsTheModeAndLeavesNoTemporaryFile) {
    const std::string text = "[s]\nk=v\n";
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    ASSERT_TRUE(ReplaceFileContents(root / "new.ini", bytes));
    EXPECT_EQ(root.ReadFile("new.ini"), text);
    // A file that did not exist before is created with the shared file mode.
    EXPECT_EQ(fs::status(root / "new.ini").permissions(),
              static_cast<fs::perms>(SharedMode(SharedKind::File)));

    // Setting the mode to 0640 first shows that replacing an existing file keeps its mode.
    fs::permissions(root / "new.ini", static_cast<fs::perms>(0640));
    // Shorter contents replace the whole file, so it shrinks to its first 3 bytes.
    ASSERT_TRUE(ReplaceFileContents(root / "new.ini", std::span(bytes).first(3)));
    EXPECT_EQ(root.ReadFile("new.ini"), "[s]");
    EXPECT_EQ(fs::status(root / "new.ini").permissions(), static_cast<fs::perms>(0640));

    EXPECT_FALSE(ReplaceFileContents(root / "no/folder.ini", bytes));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // Only new.ini may remain, so neither the replacements nor the failed call left a temporary
    // file in the folder.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root.path())) ++entries;
    EXPECT_EQ(entries, 1u);
}
