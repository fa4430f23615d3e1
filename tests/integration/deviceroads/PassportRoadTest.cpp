// The passport reader through veka: a document read on its port is handed to its file.
#include <gtest/gtest.h>

#include <string>

#include "DeviceRoad.h"
#include "support/FakeClockScope.h"
#include "support/PortPathScope.h"
#include "support/PtyPair.h"

namespace deviceroads {
namespace {

// The reader's line is a pseudo-terminal named COM7, set to 4800 baud, seven data bits, even
// parity and Xon/Xoff, and what the program reads from it goes to C:\PASSPORT.TXT.
class PassportRoad : public DeviceRoad {};

TEST_F(PassportRoad, ADocumentReadOnItsPortReachesItsFile) {
    support::PtyPair line;
    const support::PortPathScope port("COM7", line.path());
    const std::string key = AppKey(kDevice);
    PutString(key, "Device Type", "Passport Reader");
    PutString(key, "Device Name", "Reader");
    PutDword(key, "Enabled", 1);
    PutString(key, "Host", "None");
    PutString(key, "Port", "COM7");
    PutDword(key, "Baud Rate", 4800);
    PutDword(key, "Data Bits", 7);
    PutString(key, "Emulation", "");
    PutString(key, "Flow Control", "Xon/Xoff");
    PutString(key, "Parity", "Even");
    PutString(key, "Stop Bits", "1");
    PutString(key, "File Name", "C:\\PASSPORT.TXT");
    // An empty file gives drive_c before the program starts, as the folder of the output file.
    root.WriteFile("drive_c/.keep", "");
    ASSERT_TRUE(StartProgram());

    // STX, then two 44-character lines, each ended by CR; the file gets fields taken from them in
    // another order, so the birth date 740812 shows as 12AUG74 and the names come last.
    const std::string document = std::string("\x02") + "P<UTOSPECIMEN<<TEST" +
                                 std::string(25, '<') + "\r" + "X123456780UTO7408120F3012310" +
                                 std::string(14, '<') + "00\r";
    line.Send(document);
    const std::string text = "P/X12345678/UTO/12AUG74/F-SPECIMEN/TEST";
    // Polled, since the file is written some time after the send; its whole content must match.
    EXPECT_TRUE(support::Eventually([&] {
        return root.ReadFile("drive_c/PASSPORT.TXT").value_or("") == text;
    })) << root.ReadFile("drive_c/PASSPORT.TXT").value_or("<none>");
}

}  // namespace
}  // namespace deviceroads
