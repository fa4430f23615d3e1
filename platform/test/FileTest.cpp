/*
 * Tests the File wrapper: opening with dispositions that behave like CreateFile's, writing,
 * reading and seeking, resizing, whole-file locks, and closing. Results come back as bools or byte
 * counts, with the reason read through GetLastError. The last test runs in a child process in
 * which closing the file's descriptor is made to fail.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/File.h"
#include "platform/SharedFiles.h"
#include "platform/Win32Error.h"
#include "support/FailingClose.h"
#include "support/TempRoot.h"

using namespace platform;
namespace fs = std::filesystem;

using FileTest = support::TempRootTest;

TEST_F(FileTest, DispositionsActAsCreateFileDoes) {
    using D = File::Disposition;
    // Each case gives the disposition, whether a file holding "old" exists beforehand, whether
    // Open succeeds, the last error afterwards, and the contents left once the file is closed. As
    // with CreateFile, a successful open of an existing file under CreateAlways or OpenAlways
    // still sets ERROR_ALREADY_EXISTS.
    const struct {
        D disposition;
        bool present;
        bool opens;
        DWORD error;
        const char* contentAfter;  // nullptr: no file
    } cases[] = {
        {D::CreateAlways, true, true, ERROR_ALREADY_EXISTS, ""},
        {D::CreateAlways, false, true, ERROR_SUCCESS, ""},
        {D::OpenAlways, true, true, ERROR_ALREADY_EXISTS, "old"},
        {D::OpenAlways, false, true, ERROR_SUCCESS, ""},
        {D::OpenExisting, true, true, ERROR_SUCCESS, "old"},
        {D::OpenExisting, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {D::CreateNew, true, false, ERROR_FILE_EXISTS, "old"},
        {D::CreateNew, false, true, ERROR_SUCCESS, ""},
    };
    // The counter gives each case its own file, f0 to f7, so no case sees a file made by another.
    int n = 0;
    for (const auto& c : cases) {
        std::string name = "f";
        name += std::to_string(n++);
        SCOPED_TRACE(name);
        if (c.present) root.WriteFile(name, "old");
        File file;
        EXPECT_EQ(file.Open(root / name, c.disposition), c.opens);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(file.IsOpen(), c.opens);
        if (c.opens) {
            // existed() is only checked after a successful open.
            EXPECT_EQ(file.existed(), c.present);
        }
        file.Close();
        const auto content = root.ReadFile(name);
        if (c.contentAfter == nullptr) {
            EXPECT_FALSE(content.has_value());
        } else {
            EXPECT_EQ(content, c.contentAfter);
        }
        // Only a file that Open created gets the shared mode; an existing file keeps its own.
        if (c.opens && !c.present) {
            EXPECT_EQ(fs::status(root / name).permissions(),
                      static_cast<fs::perms>(SharedMode(SharedKind::File)));
        }
    }
    File file;
    // A missing folder gives ERROR_PATH_NOT_FOUND even under a disposition that would create the
    // file.
    EXPECT_FALSE(file.Open(root / "missing/folder/x", D::OpenAlways));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(file.Open(root / "missing/folder/x", D::OpenExisting));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileTest, WritesReadsAndResizes) {
    File file;
    ASSERT_TRUE(file.Open(root / "log", File::Disposition::OpenAlways));
    const std::string text = "line one\r\n";
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    ASSERT_TRUE(file.Write(bytes));
    // An empty write succeeds. After the flush the size is 10, the length of "line one\r\n".
    ASSERT_TRUE(file.Write({}));
    ASSERT_TRUE(file.Flush());
    EXPECT_EQ(file.Size(), 10);

    // OpenAlways does not truncate, and SeekToEnd puts the second write after the first, making 20
    // bytes.
    File again;
    ASSERT_TRUE(again.Open(root / "log", File::Disposition::OpenAlways));
    ASSERT_TRUE(again.SeekToEnd());
    ASSERT_TRUE(again.Write(bytes));
    EXPECT_EQ(root.ReadFile("log"), text + text);

    // From offset 5 the 32-byte buffer gets the remaining 15 of the 20 bytes, and the next read,
    // at the end, gets 0.
    ASSERT_TRUE(again.Seek(5));
    std::uint8_t buffer[32];
    EXPECT_EQ(again.Read(buffer), 15);
    EXPECT_EQ(again.Read(buffer), 0);
    ASSERT_TRUE(again.Resize(4));
    EXPECT_EQ(root.ReadFile("log"), "line");

    again.Close();
    // Once the file is closed, Write fails with ERROR_INVALID_HANDLE and Read returns -1.
    EXPECT_FALSE(again.Write(bytes));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(again.Read(buffer), -1);
}

TEST_F(FileTest, LockIsSharedByEveryOpenOfTheFile) {
    File first;
    File second;
    ASSERT_TRUE(first.Open(root / "q", File::Disposition::OpenAlways));
    ASSERT_TRUE(second.Open(root / "q", File::Disposition::OpenExisting));
    ASSERT_TRUE(first.Lock(0));
    // Two opens of one file share the lock: while first holds it, second fails with
    // ERROR_LOCK_VIOLATION.
    EXPECT_FALSE(second.Lock(20));
    EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
    first.Unlock();
    EXPECT_TRUE(second.Lock(0));
    second.Close();  // closing lets go of the lock too
    EXPECT_TRUE(first.Lock(0));
    File closed;
    EXPECT_FALSE(closed.Lock(0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A close that the system reports as failed is a failure; the file is let go all the same.
TEST_F(FileTest, AFailedCloseIsReported) {
    const fs::path path = root / "closing";
    EXPECT_TRUE(support::PassesInChild([&] {
        // The descriptor is taken before Open because open hands out the lowest free descriptor,
        // so the file gets exactly the number whose close was set to fail with EIO.
        const int fd = support::LowestFreeDescriptor();  // the file's, once opened
        if (fd < 0 || !support::FailCloseOf(fd, EIO)) return false;
        File file;
        if (!file.Open(path, File::Disposition::CreateAlways)) return false;
        // The failed close must report ERROR_GEN_FAILURE. A second Close then succeeds, which
        // shows the first one still let the file go.
        const bool bFailed = !file.Close() && GetLastError() == ERROR_GEN_FAILURE;
        return bFailed && file.Close();  // nothing left to close
    }));
}
