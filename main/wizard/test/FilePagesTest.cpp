// The file device's pages: the file type and folder (checked on this machine, the working
// directory untouched), the single and the multiple file pages' checks in their order, and
// an existing device's values loaded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "WizardFixture.h"
#include "core/Registry.h"
#include "uikit/Dialog.h"
#include "wizard/VekaPrpFile.h"
#include "wizard/VekaPrpFileMult.h"
#include "wizard/VekaPrpFileSngl.h"

using namespace wizardtest;
using wizard::CVekaPrpFile;
using wizard::CVekaPrpFileMult;
using wizard::CVekaPrpFileSngl;

namespace {

// Stands for a Next that keeps the page, compared below against the result of the Shown helper's
// Next; the other expected results are the template numbers of the page reached.
constexpr int kStay = -1;

// Fixture for the file pages: every test starts with an existing C:\temp on the machine root, and
// leaves no folder chooser installed behind it.
class FilePages : public WizardTest {
protected:
    void SetUp() override {
        WizardTest::SetUp();
        // Drives live under the root as drive_<letter>, so "c:\temp" finds this folder while
        // "C:\TEMP" below does not: the drive letter is matched in either case, the folder names
        // only as written.
        std::filesystem::create_directories(root / "drive_c" / "temp");
    }
    void TearDown() override {
        // Cleared before the base teardown because the chooser set in the Browse test captures
        // that test's locals by reference and would otherwise outlive them.
        uikit::SetFolderChooser(nullptr);
        WizardTest::TearDown();
    }
};

// Gives "" when getcwd fails, for example on a path longer than the buffer; used only to compare
// before and after each Next.
std::string WorkingDirectory() {
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

// Row 0 of the type list leads to page 238 and row 1 to 239; a row of -1 selects nothing, so the
// page stays without a box and only logs.
TEST_F(FilePages, TheFolderMustExist) {
    // Only drives C and D exist, so "E:\" is refused as missing while "D:\" passes.
    std::filesystem::create_directories(root / "drive_d");
    const std::string cwd = WorkingDirectory();
    const struct {
        const char* folder;
        int type;  // list row
        int next;
        const char* message;
    } cases[] = {
        {"C:\\", 0, 238, nullptr},
        {"C:", 1, 239, nullptr},
        {"c:\\temp", 0, 238, nullptr},
        {"C:\\TEMP", 0, kStay, "The file location entered does not exist."},
        {"D:\\", 1, 239, nullptr},
        {"E:\\", 0, kStay, "The file location entered does not exist."},
        {"", 0, kStay, "A location for output of file(s) is required."},
        {"C:\\temp", -1, kStay, nullptr},  // no type chosen: logged only
    };
    // Each case gets a fresh page, so no folder or selection carries over from the case before.
    for (const auto& c : cases) {
        boxes.clear();
        Shown<CVekaPrpFile> f;
        f.panel.SetText(CVekaPrpFile::IDC_FILE_LOCATION, c.folder);
        f.panel.Select(CVekaPrpFile::IDC_SELECT_FILE, c.type);
        EXPECT_EQ(f.Next(), c.next) << c.folder;
        EXPECT_EQ(boxes,
                  c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{})
            << c.folder;
        // Checking the folder must not leave the process in another working directory, on success
        // or on refusal.
        EXPECT_EQ(WorkingDirectory(), cwd);
    }
    EXPECT_EQ(LogLines("szFileLocation=E:\\").size(), 1u);
    EXPECT_EQ(LogLines("Selection not valid").size(), 1u);
}

// A new device starts with "Single" and the defaults' folder ("C:\" without one); an
// existing file device shows its own type and folder, any other device nothing of its own.
TEST_F(FilePages, FileTypeAndFolderLoaded) {
    // Device 01 is a file device whose nonzero "Multiple Files" shows as "Multiple"; Device 02 has
    // the same value but is a queue, so its value is not taken.
    PutDevice("Device 01", "File", "Multi");
    PutDword(kApp + "\\Device 01", "Multiple Files", 5);
    PutString(kApp + "\\Device 01", "File Location", "D:\\OUT");
    PutDevice("Device 02", "Queue", "Q");
    PutDword(kApp + "\\Device 02", "Multiple Files", 1);
    const struct {
        const char* key;
        const char* defaults;  // the defaults key's "File Location", if any
        const char* type;
        const char* folder;
    } cases[] = {
        {"", nullptr, "Single", "C:\\"},
        {"\\Device 09", "", "Single", "C:\\"},
        {"\\Device 09", "C:\\SPOOL", "Single", "C:\\SPOOL"},
        {"\\Device 01", "C:\\SPOOL", "Multiple", "D:\\OUT"},
        {"\\Device 02", nullptr, "Single", "C:\\SPOOL"},
    };
    // The defaults key is written only when a case gives one and is never removed, so the last
    // case, with none of its own, still shows the "C:\SPOOL" left by the cases before; an empty
    // default falls back to "C:\", as for a new device.
    for (const auto& c : cases) {
        if (c.defaults) PutString(kApp + "\\Defaults\\Device", "File Location", c.defaults);
        Shown<CVekaPrpFile> f(c.key);
        EXPECT_EQ(f.panel.RowText(CVekaPrpFile::IDC_SELECT_FILE,
                                  f.panel.Selected(CVekaPrpFile::IDC_SELECT_FILE), 0),
                  c.type)
            << c.key;
        EXPECT_EQ(f.panel.GetText(CVekaPrpFile::IDC_FILE_LOCATION), c.folder) << c.key;
    }
    // Rows past the list's end give an empty name and log "Out of bounds" once.
    EXPECT_EQ(CVekaPrpFile::GetFileType(2), "");
    EXPECT_EQ(LogLines("Out of bounds").size(), 1u);
}

// Browse opens where the page's folder points under the machine root; the chosen folder of
// this machine comes back in its Windows form below its drive; one outside every drive root is
// refused as such, one that is gone as no directory; a cancelled choice leaves the text. The
// button is off while the store cannot be written.
TEST_F(FilePages, BrowseGivesTheFolderBelowItsDrive) {
    // The stub chooser records each start folder and returns the case's answer; std::nullopt acts
    // as a cancelled choice.
    std::filesystem::create_directories(root / "drive_d" / "OUT" / "Day 1");
    std::filesystem::create_directories(root / "drive_c" / "temp");
    std::optional<std::string> answer;
    std::vector<std::string> starts;
    uikit::SetFolderChooser([&](const std::string& title, const std::string& start) {
        EXPECT_EQ(title, "");
        starts.push_back(start);
        return answer;
    });
    // Suffix of the box text; the page puts the chosen path in front of it, as checked against
    // boxes[0] below.
    const std::string outside =
        " is on no drive of this machine!\nPlease choose a folder on one "
        "of its drives.";
    const struct {
        std::optional<std::string> chosen;
        const char* folder;
        const char* message;
    } cases[] = {
        {(root / "drive_d" / "OUT" / "Day 1").string(), "D:\\OUT\\Day 1", nullptr},
        {(root / "drive_d").string() + "/", "D:\\", nullptr},
        {std::nullopt, "C:\\temp", nullptr},
        {root.path().string(), "C:\\temp", outside.c_str()},
        {"/", "C:\\temp", outside.c_str()},
        {(root / "drive_d" / "GONE").string(), "C:\\temp",
         " is not a directory!\nPlease specify a valid directory."},
    };
    for (const auto& c : cases) {
        boxes.clear();
        starts.clear();
        answer = c.chosen;
        Shown<CVekaPrpFile> f;
        // Every case starts from "C:\temp", so each Browse opens at root/drive_c/temp whatever the
        // answer; refusals and cancels leave this text as it is.
        f.panel.SetText(CVekaPrpFile::IDC_FILE_LOCATION, "C:\\temp");
        f.page.OnCommand(CVekaPrpFile::IDC_BROWSE, f.panel);
        EXPECT_EQ(f.panel.GetText(CVekaPrpFile::IDC_FILE_LOCATION), c.folder);
        ASSERT_EQ(boxes.size(), c.message ? 1u : 0u);
        if (c.message) {
            // For example, choosing "/" gives "/ is on no drive of this machine!..."; the root
            // itself is also on no drive, since drives are its drive_<letter> subfolders, while
            // "drive_d/" with its trailing slash becomes "D:\".
            EXPECT_EQ(boxes[0], *c.chosen + c.message);
        }
        EXPECT_EQ(starts, std::vector<std::string>{(root / "drive_c" / "temp").string()});
    }
    // A folder that is not there opens the nearest one above it; one on no drive, the root.
    const struct {
        const char* folder;
        std::filesystem::path start;
    } starting[] = {{"D:\\OUT\\Day 1", root / "drive_d" / "OUT" / "Day 1"},
                    {"D:\\OUT\\Day 2\\x", root / "drive_d" / "OUT"},
                    {"Q:\\OUT", root.path()},
                    {"", root.path()}};
    // With a cancelled answer these calls only record where the chooser opens: "D:\OUT\Day 2\x"
    // climbs to the existing "D:\OUT", and an unknown drive or an empty text opens the root.
    answer = std::nullopt;
    for (const auto& s : starting) {
        starts.clear();
        Shown<CVekaPrpFile> f;
        f.panel.SetText(CVekaPrpFile::IDC_FILE_LOCATION, s.folder);
        f.page.OnCommand(CVekaPrpFile::IDC_BROWSE, f.panel);
        EXPECT_EQ(starts, std::vector<std::string>{s.start.string()}) << s.folder;
    }
    // The button is on by default; after the access level drops to read only, a newly shown page
    // turns it off.
    EXPECT_TRUE(Shown<CVekaPrpFile>().panel.IsEnabled(CVekaPrpFile::IDC_BROWSE));
    CRegistryBase::SetAccessLevel(CRegistryBase::ACCESS_READ);
    Shown<CVekaPrpFile> f;
    EXPECT_FALSE(f.panel.IsEnabled(CVekaPrpFile::IDC_BROWSE));
}

// The checks run name, extension, size given, size valid: "T" with no size complains about the
// size, so any extension of one to three characters passes ("A" is accepted) despite the wording
// of its message.
TEST_F(FilePages, SingleFileChecksInOrder) {
    const std::string longName(65, 'N');
    const struct {
        std::string name, extension, size;
        int next;
        const char* message;
    } cases[] = {
        {"", "", "", kStay, "A file name is required."},
        {"VEKA", "", "", kStay, "A 3 character file type is required."},
        {"VEKA", "T", "", kStay, "The maximum size, in characters, for each file is required."},
        {"VEKA", "TX", "0", kStay, "The maximum file size specified is invalid."},
        {"VEKA", "TXT", "-5", kStay, "The maximum file size specified is invalid."},
        {"VEKA", "TXT", "0.5", kStay, "The maximum file size specified is invalid."},
        {"VEKA", "TXT", "x", kStay, "The maximum file size specified is invalid."},
        {"VEKA", "TXT", "9999999999", kStay, "The maximum file size specified is invalid."},
        {"VEKA", "TXT", "4294967295", 106, nullptr},
        {"VEKA", "A", "999", 106, nullptr},
        {longName, "TXT", "1", kStay, "Enter no more than 64 characters."},
        {"VEKA", "TEXT", "1", kStay, "Enter no more than 3 characters."},
        {"VEKA", "TXT", "12345678901", kStay, "Enter no more than 10 characters."},
    };
    for (const auto& c : cases) {
        boxes.clear();
        Shown<CVekaPrpFileSngl> s;
        s.panel.SetText(CVekaPrpFileSngl::IDC_FILE_NAME, c.name);
        s.panel.SetText(CVekaPrpFileSngl::IDC_FILE_EXT, c.extension);
        s.panel.SetText(CVekaPrpFileSngl::IDC_MAX_FILE_SIZE, c.size);
        // 106 is the extended settings page, the same template FindPage(106) locates in the
        // extended page tests.
        EXPECT_EQ(s.Next(), c.next) << c.name << "/" << c.extension << "/" << c.size;
        EXPECT_EQ(boxes,
                  c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{})
            << c.size;
    }
}

// The file count is checked after the name and before the size, and is required even when time
// stamping has turned its edit off.
TEST_F(FilePages, MultipleFileChecksInOrder) {
    const struct {
        std::string name, files, size;
        bool timeStamped;
        int next;
        const char* message;
    } cases[] = {
        {"", "", "", false, kStay, "A file name is required."},
        {"LOG", "", "", false, kStay, "The maximum allowed number of files is required."},
        {"LOG", "", "1", true, kStay, "The maximum allowed number of files is required."},
        {"LOG", "0", "", false, kStay, "The maximum number of files specified is invalid."},
        {"LOG", "-5", "", false, kStay, "The maximum number of files specified is invalid."},
        {"LOG", "999", "", false, kStay,
         "The maximum size, in characters, for each file is required."},
        {"LOG", "1", "0", false, kStay, "The maximum file size specified is invalid."},
        {"LOG", "1", "9999999999", false, kStay, "The maximum file size specified is invalid."},
        {"LOG", "999", "1", false, 106, nullptr},
        {"LOG", "999", "1", true, 106, nullptr},
        {"LOG", "1000", "1", false, kStay, "Enter no more than 3 characters."},
        {"JOURNALS", "1", "1", false, 106, nullptr},
        {"JOURNAL01", "1", "1", false, kStay, "Enter no more than 8 characters."},
    };
    for (const auto& c : cases) {
        boxes.clear();
        Shown<CVekaPrpFileMult> m;
        // The radio sets the extension kind (1 time-stamped, 0 increment) and enables the file
        // count only for increment.
        m.page.OnCommand(
            c.timeStamped ? CVekaPrpFileMult::IDC_TIME_STAMPED : CVekaPrpFileMult::IDC_INCREMENT,
            m.panel);
        EXPECT_EQ(m.panel.IsEnabled(CVekaPrpFileMult::IDC_MAX_FILES), !c.timeStamped);
        m.panel.SetText(CVekaPrpFileMult::IDC_FILE_NAME, c.name);
        m.panel.SetText(CVekaPrpFileMult::IDC_MAX_FILES, c.files);
        m.panel.SetText(CVekaPrpFileMult::IDC_MAX_FILE_SIZE, c.size);
        // Bounds traced by the cases: 999 files passes and "1000" is refused on its 4 characters;
        // an 8 character name passes, a 9 character one is refused.
        EXPECT_EQ(m.Next(), c.next) << c.name << "/" << c.files << "/" << c.size;
        EXPECT_EQ(boxes,
                  c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{})
            << c.files << "/" << c.size;
        // The kind follows the last radio clicked even when Next refuses the page.
        EXPECT_EQ(m.page.GetExtensionKind(), c.timeStamped ? 1 : 0);
    }
}

// New devices get the string table's defaults; an existing file device its own values;
// another type's values are not taken.
TEST_F(FilePages, SingleAndMultipleDefaultsAndExistingDevices) {
    // Device 01's "Single File Append" of 0 shows as "Overwrite" and its "Extn. Type" of 1 as the
    // time-stamped kind; Device 02's "File Name" is ignored because it is a named pipe.
    PutDevice("Device 01", "File", "Journal");
    PutString(kApp + "\\Device 01", "File Name", "JRN");
    PutDword(kApp + "\\Device 01", "Maximum File Size", 2048);
    PutString(kApp + "\\Device 01", "Single File Type", "LOG");
    PutDword(kApp + "\\Device 01", "Single File Append", 0);
    PutDword(kApp + "\\Device 01", "Multiple File Limit", 12);
    PutDword(kApp + "\\Device 01", "Extn. Type", 1);
    PutDevice("Device 02", "Named Pipe", "P");
    PutString(kApp + "\\Device 02", "File Name", "PIPE");
    using S = CVekaPrpFileSngl;
    using M = CVekaPrpFileMult;
    const struct {
        const char* key;
        std::vector<std::string> single;    // name, extension, if existing, size
        std::vector<std::string> multiple;  // name, files, size, kind
    } cases[] = {
        {"", {"VEKA", "000", "Append", "1024000"}, {"VEKA", "999", "1024000", "0"}},
        {"\\Device 02", {"VEKA", "000", "Append", "1024000"}, {"VEKA", "999", "1024000", "0"}},
        {"\\Device 01", {"JRN", "LOG", "Overwrite", "2048"}, {"JRN", "12", "2048", "1"}},
    };
    // Both pages read the same key, so "File Name" and "Maximum File Size" appear on each (JRN and
    // 2048 for Device 01).
    for (const auto& c : cases) {
        Shown<S> s(c.key);
        const int row = s.panel.Selected(S::IDC_IF_EXISTING);
        EXPECT_EQ((std::vector<std::string>{s.panel.GetText(S::IDC_FILE_NAME),
                                            s.panel.GetText(S::IDC_FILE_EXT),
                                            s.panel.RowText(S::IDC_IF_EXISTING, row, 0),
                                            s.panel.GetText(S::IDC_MAX_FILE_SIZE)}),
                  c.single)
            << c.key;
        Shown<M> m(c.key);
        EXPECT_EQ(
            (std::vector<std::string>{
                m.panel.GetText(M::IDC_FILE_NAME), m.panel.GetText(M::IDC_MAX_FILES),
                m.panel.GetText(M::IDC_MAX_FILE_SIZE), std::to_string(m.page.GetExtensionKind())}),
            c.multiple)
            << c.key;
        // Kind 1 checks time-stamped, clears increment and turns the file count off, as a click on
        // that radio does.
        const bool stamped = c.multiple[3] == "1";
        EXPECT_EQ(m.panel.GetCheck(M::IDC_TIME_STAMPED), stamped);
        EXPECT_EQ(m.panel.GetCheck(M::IDC_INCREMENT), !stamped);
        EXPECT_EQ(m.panel.IsEnabled(M::IDC_MAX_FILES), !stamped);
    }
}

}  // namespace
