#include "devices/FileOutput.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FakeReport.h"
#include "platform/Path.h"
#include "platform/Time.h"
#include "support/FailingClose.h"
#include "support/FakeClockScope.h"
#include "support/TempRoot.h"

using devices::CFileOutput;
using devices::CFileSettings;
namespace fs = std::filesystem;

namespace {

CFileSettings Multiple(std::int32_t limit = 999, std::uint32_t extnType = 0) {
    CFileSettings s;
    s.strFileLocation = "C:\\OUT";
    s.strFileName = "T";
    s.bMultipleFiles = true;
    s.iMultipleFileLimit = limit;
    s.dwMaximumFileSize = 1 << 20;
    s.dwExtnType = extnType;
    s.strTempFileName = CFileOutput::TakeTemporaryFileName("");
    return s;
}

CFileSettings Single(bool append, std::uint32_t maxSize = 1 << 20) {
    CFileSettings s;
    s.strFileLocation = "C:\\OUT\\";
    s.strFileName = "LOG";
    s.strSingleFileType = "TXT";
    s.bSingleFileAppend = append;
    s.dwMaximumFileSize = maxSize;
    return s;
}

class FileOutputTest : public support::TempRootTest {
protected:
    void SetUp() override {
        CFileOutput::SetFileNumber(1);
        fs::create_directories(root / "drive_c/OUT");
    }

    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root / "drive_c/OUT"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::optional<std::string> Read(const std::string& name) const {
        return root.ReadFile("drive_c/OUT/" + name);
    }

    FakeReport report;
};

}  // namespace

TEST_F(FileOutputTest, EachMessageBecomesOneNumberedFileOnceWhole) {
    CFileOutput out(report, Multiple());
    ASSERT_TRUE(out.SendToMultipleFiles("one ", false));
    ASSERT_TRUE(out.SendToMultipleFiles("two ", false));
    EXPECT_TRUE(Files().empty());  // nothing under a name until the message is whole
    ASSERT_TRUE(out.SendToMultipleFiles("three", true));
    ASSERT_TRUE(out.SendToMultipleFiles("next", true));
    EXPECT_EQ(Files(), (std::vector<std::string>{"T.001", "T.002"}));
    EXPECT_EQ(Read("T.001"), "one two three");
    EXPECT_EQ(Read("T.002"), "next");
    EXPECT_EQ(report.m_nMessagesSent, 2);
    EXPECT_EQ(report.m_nBytesSent, 17u);
}

TEST_F(FileOutputTest, TheTemporaryFilesFolderIsMadeWhenMissing) {
    CFileSettings s = Multiple();
    s.strTempFileName = "gone/" + s.strTempFileName;
    CFileOutput out(report, s);
    ASSERT_TRUE(out.SendToMultipleFiles("first", true));
    fs::remove_all(root / "gone");
    ASSERT_TRUE(out.SendToMultipleFiles("again", true));
    EXPECT_EQ(Read("T.002"), "again");
}

TEST_F(FileOutputTest, NumbersWrapOnceAtTheLimitThenGiveUp) {
    char name[16];
    for (int i = 1; i <= 3; ++i) {
        std::snprintf(name, sizeof name, "T.%03d", i);
        root.WriteFile(std::string("drive_c/OUT/") + name, "old");
    }
    CFileOutput out(report, Multiple(4));
    ASSERT_TRUE(out.SendToMultipleFiles("wrapped", true));
    EXPECT_EQ(Read("T.000"), "wrapped");

    CFileOutput::SetFileNumber(1);
    EXPECT_FALSE(out.SendToMultipleFiles("no room", true));
    EXPECT_NE(report.LastError().find("m_dwMultipleFileLimit 4 exceeded"), std::string::npos);
    EXPECT_EQ(Files().size(), 4u);
}

TEST_F(FileOutputTest, TimeStampedNamesWaitForTheClockWithOneLookPerName) {
    support::FakeClockScope clock;
    CFileOutput out(report, Multiple(999, 1));
    const platform::SystemTime t = platform::GetLocalTime();
    char expected[64];
    std::snprintf(expected, sizeof expected, "T%04d%02d%02d%02d%02d%02d%03d.TXT", t.wYear, t.wMonth,
                  t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    const std::uint64_t looks = CFileOutput::Looks();
    ASSERT_TRUE(out.SendToMultipleFiles("stamped", true));
    EXPECT_EQ(Files(), std::vector<std::string>{expected});

    // Another name in the same millisecond, by the same device and then by another one (which
    // finds the first device's file): each waits for the clock, looking nowhere meanwhile.
    FakeReport own;
    CFileOutput other(own, Multiple(999, 1));
    const struct {
        CFileOutput* device;
        std::uint64_t looksWhileWaiting;
    } cases[] = {{&out, 1}, {&other, 3}};
    for (const auto& c : cases) {
        std::thread writer([&] { EXPECT_TRUE(c.device->SendToMultipleFiles("later", true)); });
        const bool bWaited = clock.WaitForTimedWaiters(1);
        EXPECT_EQ(CFileOutput::Looks() - looks, c.looksWhileWaiting);
        clock.Advance(1);
        writer.join();
        ASSERT_TRUE(bWaited) << "the device never waited for the clock";
        EXPECT_EQ(CFileOutput::Looks() - looks, c.looksWhileWaiting + 1);
    }
    EXPECT_EQ(Files().size(), 3u);
}

TEST_F(FileOutputTest, AFailedMessageNeitherLeavesAFileNorJoinsTheNext) {
    CFileSettings s = Multiple();
    s.dwMaximumFileSize = 10;
    CFileOutput out(report, s);
    // Too big: the first buffers fail, and so do the rest of that message.
    ASSERT_TRUE(out.SendToMultipleFiles("0123456", false));
    EXPECT_FALSE(out.SendToMultipleFiles("789ABCDEF", true));
    EXPECT_NE(report.LastError().find("Reached maximum file size 10"), std::string::npos);
    ASSERT_TRUE(out.SendToMultipleFiles("small", true));
    EXPECT_EQ(Files(), std::vector<std::string>{"T.001"});
    EXPECT_EQ(Read("T.001"), "small");

    // A name taken by someone else while the message was gathered: the message fails
    // and the other file stays as it was.
    ASSERT_TRUE(out.SendToMultipleFiles("mine ", false));
    root.WriteFile("drive_c/OUT/T.002", "theirs");
    EXPECT_FALSE(out.SendToMultipleFiles("end", true));
    EXPECT_EQ(Read("T.002"), "theirs");

    // A released message is dropped whole.
    ASSERT_TRUE(out.SendToMultipleFiles("never ends", false));
    out.FileRelease();
    ASSERT_TRUE(out.SendToMultipleFiles("fresh", true));
    EXPECT_EQ(Read("T.003"), "fresh");
    EXPECT_EQ(Files().size(), 3u);
}

// A close that the system reports as failed fails the message, whether it is the close of the
// message's own file or of the empty file that proves a new folder takes the name, and so does
// a failed flush of the message's file before it is named: it leaves no file under a name, and
// the next message is written whole. Each case runs in a process of its own, whose close() or
// flush of one descriptor fails.
TEST_F(FileOutputTest, AFailedCloseOrFlushFailsTheMessageAndLeavesNoFile) {
    enum class Fails { ProbeClose, MessageClose, MessageFlush };
    const struct {
        const char* name;
        Fails fails;
    } cases[] = {{"probe", Fails::ProbeClose},
                 {"message", Fails::MessageClose},
                 {"flush", Fails::MessageFlush}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root / "drive_c/OUT");
        fs::create_directories(root / "drive_c/OUT");
        EXPECT_TRUE(support::PassesInChild([&] {
            const auto check = [&](bool ok, const char* what) {
                if (!ok) std::fprintf(stderr, "%s: %s\n", c.name, what);
                return ok;
            };
            CFileOutput out(report, Multiple());
            // Whatever opens once for good has opened by the end of the first message; then
            // the next open's descriptor is the message's file's.
            if (!check(out.SendToMultipleFiles("first", true), "first message")) return false;
            const int fd = support::LowestFreeDescriptor();
            if (fd < 0) return false;
            if (c.fails == Fails::ProbeClose) {
                // The probe comes after the message's file, among the next few descriptors;
                // whatever else is closed among them stays open, which this process can bear.
                fs::remove_all(root / "drive_c/OUT");
                for (int i = 1; i <= 8; ++i)
                    if (!support::FailCloseOf(fd + i, EIO)) return false;
            }
            const bool bFirst = out.SendToMultipleFiles("lost ", false);
            if (c.fails != Fails::ProbeClose) {
                if (!check(bFirst, "first buffer")) return false;
                const bool bRule = c.fails == Fails::MessageClose ? support::FailCloseOf(fd, EIO)
                                                                  : support::FailFlushOf(fd, EIO);
                if (!bRule) return false;
            }
            const bool bSent = out.SendToMultipleFiles("message", true);
            // The file whose flush failed was closed: its number, whose flushes still fail,
            // is kept from the next message's files.
            if (c.fails == Fails::MessageFlush && std::fopen("/dev/null", "r") == nullptr)
                return false;
            // The probe's case took the first message's folder away, and its file with it.
            const bool bProbe = c.fails == Fails::ProbeClose;
            const std::vector<std::string> left =
                bProbe ? std::vector<std::string>{} : std::vector<std::string>{"T.001"};
            return check(!bFirst || !bSent, "the message did not fail") &&
                   check(report.LastError().rfind("(31) ", 0) == 0, "the error") &&
                   check(Files() == left, "a file was left") &&
                   check(out.SendToMultipleFiles("next", true), "next message") &&
                   check(Read(bProbe ? "T.001" : "T.002") == "next", "next file");
        }));
    }
}

// The name's folder is made when it is missing, one level only; a message that cannot be
// named leaves nothing behind, neither under the name nor its temporary file.
TEST_F(FileOutputTest, TheNamesFolderIsMadeOneLevelDeepWhenMissing) {
    const struct {
        const char* name;
        const char* location;
        bool written;
    } cases[] = {{"one level", "C:\\NEW", true}, {"two levels", "C:\\NEW2\\DEEP", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFileSettings s = Multiple();
        s.strFileLocation = c.location;
        CFileOutput out(report, s);
        EXPECT_EQ(out.SendToMultipleFiles("data", true), c.written);
        const fs::path named = platform::MapPath(std::string(c.location) + "\\T.001");
        EXPECT_EQ(fs::exists(named), c.written);
        if (c.written) {
            EXPECT_EQ(root.ReadFile(named.lexically_relative(root.path()).string()), "data");
        }
        EXPECT_FALSE(fs::exists(root / s.strTempFileName));
        EXPECT_TRUE(Files().empty());
    }
}

TEST_F(FileOutputTest, SingleFileIsAppendedToOrOverwrittenPerMessage) {
    const struct {
        bool append;
        const char* after;
    } cases[] = {{true, "oldfirst-a first-b second"}, {false, "second"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.append);
        root.WriteFile("drive_c/OUT/LOG.TXT", "old");
        CFileOutput out(report, Single(c.append));
        ASSERT_TRUE(out.SendToSingleFile("first-a ", false));
        ASSERT_TRUE(out.SendToSingleFile("first-b ", true));
        ASSERT_TRUE(out.SendToSingleFile("second", true));
        EXPECT_EQ(Read("LOG.TXT"), c.after);
    }
}

TEST_F(FileOutputTest, SingleFileOverItsMaximumKeepsTheDataButFails) {
    CFileOutput out(report, Single(true, 8));
    ASSERT_TRUE(out.SendToSingleFile("12345", true));
    ASSERT_TRUE(out.SendToSingleFile("678", true)) << "exactly the maximum";
    EXPECT_FALSE(out.SendToSingleFile("9", true));
    EXPECT_EQ(Read("LOG.TXT"), "123456789");
    EXPECT_NE(report.LastError().find("Reached maximum file size 8"), std::string::npos);
}

TEST_F(FileOutputTest, TheWriterReportsEachResultAndATimeOut) {
    CFileSettings s = Multiple();
    s.dwMaximumFileSize = 4;
    CFileOutput out(report, s);
    ASSERT_TRUE(out.StartWriter());
    EXPECT_EQ(out.HandOver("ok", true), CFileOutput::eHandOver::WRITTEN);
    EXPECT_EQ(out.HandOver("far too long", true), CFileOutput::eHandOver::FAILED);
    EXPECT_EQ(Read("T.001"), "ok");
    out.StopWriter();

    support::FakeClockScope clock;
    CFileOutput idle(report, Multiple());  // its writer never runs
    std::thread sender(
        [&] { EXPECT_EQ(idle.HandOver("late", true), CFileOutput::eHandOver::TIMED_OUT); });
    ASSERT_TRUE(clock.WaitForTimedWaiters(1));
    clock.Advance(CFileOutput::kHandOverWaitMs);
    sender.join();
}

// The writer makes each next temporary file as soon as a message is done. The message uses it
// while it is still there and writes one of its own when someone took it away; a release or
// the device going away deletes one made ahead and not used.
TEST_F(FileOutputTest, TheNextTemporaryFileIsMadeAheadAndNeverLeftBehind) {
    const CFileSettings s = Multiple();
    const fs::path temporary = root / s.strTempFileName;
    {
        CFileOutput out(report, s);
        ASSERT_TRUE(out.StartWriter());
        ASSERT_EQ(out.HandOver("one", true), CFileOutput::eHandOver::WRITTEN);
        ASSERT_TRUE(out.TemporaryReady());
        EXPECT_EQ(root.ReadFile(s.strTempFileName), "");

        ASSERT_TRUE(fs::remove(temporary));  // someone tidies the machine root
        EXPECT_EQ(out.HandOver("two", true), CFileOutput::eHandOver::WRITTEN);
        ASSERT_TRUE(out.TemporaryReady());
        EXPECT_EQ(out.HandOver("thr", false), CFileOutput::eHandOver::WRITTEN);
        EXPECT_EQ(out.HandOver("ee", true), CFileOutput::eHandOver::WRITTEN);

        ASSERT_TRUE(out.TemporaryReady());
        out.FileRelease();
        EXPECT_FALSE(out.TemporaryReady());
        EXPECT_FALSE(fs::exists(temporary));
        EXPECT_EQ(out.HandOver("four", true), CFileOutput::eHandOver::WRITTEN);
        ASSERT_TRUE(out.TemporaryReady());
    }
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(Files(), (std::vector<std::string>{"T.001", "T.002", "T.003", "T.004"}));
    const char* const texts[] = {"one", "two", "three", "four"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Read("T.00" + std::to_string(i + 1)), texts[i]);
    EXPECT_EQ(report.m_nMessagesSent, 4);
}

TEST_F(FileOutputTest, DevicesSharingAFolderNeverShareAName) {
    constexpr int kDevices = 4;
    constexpr int kMessages = 25;
    std::vector<std::thread> threads;
    for (int d = 0; d < kDevices; ++d) {
        threads.emplace_back([d] {
            FakeReport own;
            CFileOutput out(own, Multiple(100000));
            for (int m = 0; m < kMessages; ++m) {
                const std::string text = std::to_string(d) + "/" + std::to_string(m);
                EXPECT_TRUE(out.SendToMultipleFiles(text.substr(0, 1), false));
                EXPECT_TRUE(out.SendToMultipleFiles(text.substr(1), true));
            }
        });
    }
    for (auto& t : threads) t.join();
    const auto names = Files();
    ASSERT_EQ(names.size(), static_cast<std::size_t>(kDevices * kMessages));
    std::vector<std::string> contents;
    for (const auto& n : names) contents.push_back(*Read(n));
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(std::unique(contents.begin(), contents.end()), contents.end());
}
