// The passport reader end to end: a reader on a pseudo-terminal sends documents, the device
// writes each one's text to its file and types it into the subscribed window.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DeviceHarness.h"
#include "core/OperatorQuestion.h"
#include "devices/DevicePassport.h"
#include "devices/PassportWindowEndpoint.h"
#include "platform/WholeLines.h"
#include "platform/WindowEndpoint.h"
#include "support/OperatorScopes.h"
#include "support/PortPathScope.h"
#include "support/PtyPair.h"

namespace devkinds {
namespace {

// Both lines of the document are 44 characters, each ended by a carriage return, after a leading
// STX byte; OnlyWholeZonesAreHandedOn changes one line at a time to test what happens when a line
// is short or a date is invalid.
const std::string kDocument = std::string("\x02") + "P<UTOSPECIMEN<<TEST" + std::string(25, '<') +
                              "\r" + "X123456780UTO7408120F3012310" + std::string(14, '<') + "00\r";
// The text the window and the file are expected to get for kDocument: document number,
// nationality, the birth date 740812 written as 12AUG74, sex, then surname and given name,
// separated by slashes.
const std::string kText = "P/X12345678/UTO/12AUG74/F-SPECIMEN/TEST";

// A window that takes characters until it is closed.
class TestWindow final : public devices::IPassportWindow {
public:
    // Called from the device's own thread while the test reads Text, so both take m_cs. Returning
    // false once closed is what AGoneWindowIsForgotten relies on to see the window dropped.
    bool SendChar(std::uint8_t ch) override {
        std::lock_guard lock(m_cs);
        if (m_bClosed) return false;
        m_text += static_cast<char>(ch);
        return true;
    }
    std::string Text() const {
        std::lock_guard lock(m_cs);
        return m_text;
    }
    void Close() {
        std::lock_guard lock(m_cs);
        m_bClosed = true;
    }

private:
    mutable std::mutex m_cs;
    std::string m_text;
    bool m_bClosed = false;
};

class PassportReaderTest : public DeviceEndToEnd {
protected:
    void SetUp() override {
        DeviceEndToEnd::SetUp();
        // The window is subscribed before any test calls Make, so the first document already has
        // somewhere to go.
        devices::SetPassportWindow(window);
        root.WriteFile("drive_c/.keep", "");
    }
    void TearDown() override {
        // The device goes first, so none of its work is still running while the subscription and
        // the harness are taken down.
        device.reset();
        devices::SetPassportWindow(nullptr);
        DeviceEndToEnd::TearDown();
    }
    // A vorsHost of 1 gives the raw mode shown in RawModePassesTheFirst250Characters; file is the
    // setting under which each document's text is written.
    void Make(std::uint32_t vorsHost = 0, const char* file = "C:\\PASSPORT.TXT") {
        PutDword("SOFTWARE\\The TREVO Group\\Common TREVO API\\Routes\\Zel Route", "VORS Host",
                 vorsHost);
        const std::string key = DeviceKey();
        PutString(key, "Device Type", "Passport Reader");
        PutString(key, "Device Name", "Reader");
        PutString(key, "Port", "COM7");
        PutDword(key, "Baud Rate", 4800);
        PutDword(key, "Data Bits", 7);
        PutString(key, "Emulation", "");
        PutString(key, "Flow Control", "Xon/Xoff");
        PutString(key, "Parity", "Even");
        PutString(key, "Stop Bits", "1");
        PutString(key, "File Name", file);
        device = std::make_unique<devices::CDevicePassport>("Device 01");
        ASSERT_TRUE(device->IsConnected()) << device->GetLastError();
    }
    bool WaitWindow(const std::string& text) {
        return PumpUntil([&] { return window->Text() == text; });
    }

    support::PtyPair line;
    // Declared after line, and members are built in declaration order, so line.path() is already
    // valid when COM7 is mapped to it.
    support::PortPathScope port{"COM7", line.path()};
    std::shared_ptr<TestWindow> window = std::make_shared<TestWindow>();
    std::unique_ptr<devices::CDevicePassport> device;
};

TEST_F(PassportReaderTest, ADocumentGoesToTheFileAndTheWindow) {
    Make();
    line.Send(kDocument);
    const std::string text = kText;
    ASSERT_TRUE(WaitWindow(text)) << window->Text();
    EXPECT_EQ(root.ReadFile("drive_c/PASSPORT.TXT"), text);

    // Not a document: nothing is handed on.
    root.WriteFile("drive_c/PASSPORT.TXT", "OLD");
    line.Send("\x02" + std::string("P<UTOX<<Y\r") + "X12345678\r");
    // DocumentsRead counts rejected input too, so waiting for 2 proves the device has handled the
    // bad document before the unchanged window and file are checked.
    ASSERT_TRUE(PumpUntil([&] { return device->DocumentsRead() == 2; }));
    EXPECT_EQ(window->Text(), text);
    EXPECT_EQ(root.ReadFile("drive_c/PASSPORT.TXT"), "OLD");
    // A document replaces the file.
    line.Send(kDocument);
    ASSERT_TRUE(WaitWindow(text + text)) << window->Text();
    EXPECT_EQ(root.ReadFile("drive_c/PASSPORT.TXT"), text);
}

// Only a whole zone is handed on, whatever byte the reader starts it with.
TEST_F(PassportReaderTest, OnlyWholeZonesAreHandedOn) {
    Make();
    const std::string line1 = "P<UTOSPECIMEN<<TEST" + std::string(25, '<') + "\r";
    const std::string tail = "0F3012310" + std::string(14, '<') + "00\r";
    // Every case is sent to the same device in turn, so expected gains kText only for the cases
    // that are handed on.
    const struct {
        std::string document;
        bool bHanded;
    } cases[] = {
        {"%" + line1 + "X123456780UTO740812" + tail, true},
        {"\x02" + line1 + "X123456780UTO7408120\r", false},      // a second line of 20
        {"\x02" + line1 + "X123456780UTO741312" + tail, false},  // month 13
    };
    std::string expected;
    int n = 0;
    for (const auto& c : cases) {
        line.Send(c.document);
        ++n;
        ASSERT_TRUE(PumpUntil([&] { return device->DocumentsRead() == n; }));
        if (c.bHanded) expected += kText;
        EXPECT_EQ(window->Text(), expected) << c.document;
    }
}

// A file that cannot be made or written is logged, and shown only where there is a display
// to show it; the window gets the text all the same.
TEST_F(PassportReaderTest, AFileErrorIsLoggedAndTheWindowStillGetsTheText) {
    std::error_code ec;
    // /dev/full opens but fails every write, so a file linked to it reaches the write error rather
    // than the open error.
    std::filesystem::create_symlink("/dev/full", root / "drive_c" / "FULL.TXT", ec);
    const bool bFull = !ec && std::filesystem::exists("/dev/full", ec);
    const struct {
        const char* file;
        bool bDisplay;
        const char* error;
    } cases[] = {
        {"C:\\NO-DIR\\PASSPORT.TXT", false, "Error in Opening the File : C:\\NO-DIR\\PASSPORT.TXT"},
        {"C:\\NO-DIR\\PASSPORT.TXT", true, "Error in Opening the File : C:\\NO-DIR\\PASSPORT.TXT"},
        {"C:\\FULL.TXT", false, "Error in writing the File : C:\\FULL.TXT"},
    };
    for (const auto& c : cases) {
        // Without /dev/full the write-error case cannot be set up and is skipped.
        if (!bFull && c.file == cases[2].file) continue;  // no device that is always full
        SCOPED_TRACE(std::string(c.file) + (c.bDisplay ? ", display" : ", headless"));
        std::mutex cs;
        std::vector<std::string> boxes;
        std::optional<support::OperatorSinkScope> sink;
        if (c.bDisplay) {
            sink.emplace([&](const std::string& text, const std::string& caption, std::uint32_t) {
                std::lock_guard lock(cs);
                boxes.push_back(caption + "|" + text);
                return core::IDOK;
            });
        }
        // A fresh window for each case, so WaitWindow sees only this case's text.
        window = std::make_shared<TestWindow>();
        devices::SetPassportWindow(window);
        Make(0, c.file);
        line.Send(kDocument);
        ASSERT_TRUE(WaitWindow(kText)) << window->Text();
        // The device and the sink are released before the log is read, so the error and any box
        // from this case are already recorded.
        device.reset();
        sink.reset();
        const std::string log =
            platform::WholeLines::Of(root.ReadFile("log/veka.log").value_or(""));
        EXPECT_NE(log.find(c.error), std::string::npos);
        std::lock_guard lock(cs);
        if (c.bDisplay) {
            EXPECT_EQ(boxes, std::vector<std::string>{std::string("Error|") + c.error});
        } else {
            // With no display, the question is not shown; the log records it as answered OK.
            EXPECT_NE(log.find(std::string(c.error) + " (answered OK)"), std::string::npos);
        }
    }
    // A failed open must not create the missing directory.
    EXPECT_FALSE(std::filesystem::exists(root / "drive_c" / "NO-DIR"));
}

TEST_F(PassportReaderTest, RawModePassesTheFirst250Characters) {
    Make(1);
    const std::string long1 = "\x02P<UTO" + std::string(300, 'A') + "\r";
    line.Send(long1);
    // Only 250 characters are passed on: the 6 of "\x02P/UTO" plus 244 'A's. The '<' after the P
    // comes out as '/', and the STX byte is kept.
    const std::string expected = "\x02P/UTO" + std::string(250 - 6, 'A');
    ASSERT_TRUE(WaitWindow(expected)) << window->Text().size();
}

TEST_F(PassportReaderTest, AGoneWindowIsForgotten) {
    Make();
    window->Close();
    line.Send(kDocument);
    // The closed window refuses the first character, after which the device clears the
    // subscription; the file is still written.
    ASSERT_TRUE(PumpUntil([] { return devices::GetPassportWindow() == nullptr; }));
    EXPECT_TRUE(root.ReadFile("drive_c/PASSPORT.TXT").has_value());
}

}  // namespace
}  // namespace devkinds

namespace devkinds {
namespace {

// The subscriber is a window of another program: the characters arrive there as WM_CHAR
// letters through the window endpoints; once that window is gone it is forgotten.
TEST_F(PassportReaderTest, ADocumentIsTypedIntoAWindowOfAnotherProgram) {
    // The sender is shared with the device's endpoint, which posts through it; reader stands for
    // the other program's window.
    auto sender = std::make_shared<platform::WindowEndpoint>();
    platform::WindowEndpoint reader;
    ASSERT_TRUE(sender->Bind());
    ASSERT_TRUE(reader.Bind());
    devices::SetPassportWindow(
        std::make_shared<devices::CPassportWindowEndpoint>(sender, reader.Handle()));
    Make();
    line.Send(kDocument);
    const std::string text = kText;
    std::string typed;
    ASSERT_TRUE(PumpUntil([&] {
        platform::WindowFrame f;
        static_cast<void>(sender->Receive(f));  // lets waiting letters go out
        while (reader.Receive(f)) {
            // Each character arrives as its own WM_CHAR letter: the character is in wParam, lParam
            // is 0, and the sender is the shared endpoint.
            EXPECT_EQ(f.number, devices::CPassportWindowEndpoint::WM_CHAR);
            EXPECT_EQ(f.lParam, 0);
            EXPECT_EQ(f.sender, sender->Handle());
            typed += static_cast<char>(f.wParam);
        }
        return typed.size() >= text.size();
    }));
    EXPECT_EQ(typed, text);

    // Once the reader is closed, letters to it fail and the next document makes the device forget
    // the subscription.
    reader.Close();
    line.Send(kDocument);
    ASSERT_TRUE(PumpUntil([] { return devices::GetPassportWindow() == nullptr; }));
}

}  // namespace
}  // namespace devkinds
