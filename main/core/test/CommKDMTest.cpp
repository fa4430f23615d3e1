// The printer-session access against a simulated forms printer on a pseudo-terminal: a
// session's road, its failures, and what the wait for an answer says after a write.
#include "core/CommKDM.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/Registry.h"
#include "printersim/FormPrinter.h"
#include "support/PortPathScope.h"
#include "support/StoreSeed.h"
#include "support/TempRoot.h"

namespace core {
namespace {

using printersim::FormAnswer;
using printersim::FormRequest;

class CommKDMTest : public support::TempRootTest {
protected:
    // The fixture starts the simulated printer and maps COM9 to its line. It also stores Port=COM9
    // under the QT5200 printer key, which is how a session for "QT5200" finds its port.
    void SetUp() override {
        ASSERT_TRUE(printer.Start());
        port.emplace("COM9", printer.LinePath());
        ASSERT_EQ(support::WriteStoreValue(
                      "Software\\The TREVO Group\\TREVODeviceManager\\Printers\\QT5200", "Port",
                      platform::REG_SZ, "COM9"),
                  platform::ERROR_SUCCESS);
    }
    static CMessageBuffer Buffer(const std::string& text) {
        CMessageBuffer b;
        b.SetData(text);
        return b;
    }
    // The printer gives `answer` to requests with this letter; every other request gets nullopt
    // from the script.
    void Refuse(char letter, FormAnswer answer) {
        printer.SetScript([letter, answer](const FormRequest& r) {
            return r.letter == letter ? std::optional<FormAnswer>(answer) : std::nullopt;
        });
    }

    printersim::FormPrinter printer;
    // This is optional so that it can be made only after printer.Start, once the line path exists.
    std::optional<support::PortPathScope> port;
};

TEST_F(CommKDMTest, ASessionSelectsItsFormWritesReadsAndEnds) {
    for (int mode : {1, CCommKDM::kModeHostName}) {
        SCOPED_TRACE(mode);
        CCommKDM comm("A4 FF Bar", "QT5200", mode);
        EXPECT_EQ(comm.ClosePort(), 1);  // closed: nothing to do
        ASSERT_EQ(comm.OpenPort(), 1) << comm.GetLastError();
        EXPECT_EQ(comm.GetPortState(), PORT_OPEN);
        ASSERT_EQ(comm.ConfigurePort(), 1);
        EXPECT_EQ(comm.GetPortState(), PORT_AVAILABLE);
        EXPECT_EQ(comm.ReadPortWaitForReceive(1500), 1);  // nothing written yet
        ASSERT_EQ(comm.WritePort(Buffer("LINE")), 1);
        // After a write the wait returns 0 even before the printer has queued any answer.
        EXPECT_EQ(comm.ReadPortWaitForReceive(1500), 0);
        printer.QueueForRead("ANSWER");
        CMessageBuffer in;
        ASSERT_EQ(comm.ReadPort(in), 1);
        EXPECT_EQ(std::string(in.Data().begin(), in.Data().end()), "ANSWER");
        EXPECT_EQ(comm.ReadPort(in), 0);  // no more bytes
        ASSERT_EQ(comm.ClosePort(), 1);
        EXPECT_EQ(comm.GetPortState(), PORT_CLOSED);
        EXPECT_FALSE(comm.IsOpen());
    }
    // The printer needing the host name gets it and no form.
    EXPECT_EQ(printer.Letters(), "SFWRRESHWRRE");
    EXPECT_EQ(printer.Host(), "Trevo Air");
}

TEST_F(CommKDMTest, FailuresLeaveNoHalfOpenPrinter) {
    // No store key exists for this printer name, so OpenPort fails with error 1801.
    CCommKDM unknown("A4 FF Bar", "NOSUCH", 1);
    EXPECT_EQ(unknown.OpenPort(), 0);
    EXPECT_EQ(unknown.GetLastError(), "Error = 1801(The printer name is invalid.)");

    // In host-name mode a refusal of either S or H makes OpenPort fail, and the port is left
    // closed with no open handle.
    for (char letter : {'S', 'H'}) {
        Refuse(letter, {FormAnswer::Kind::Refused, "", 9});
        CCommKDM comm("A4 FF Bar", "QT5200", CCommKDM::kModeHostName);
        EXPECT_EQ(comm.OpenPort(), 0) << letter;
        EXPECT_FALSE(comm.IsOpen());
        EXPECT_EQ(comm.GetPortState(), PORT_CLOSED);
    }
    // A refused F lets OpenPort succeed but makes ConfigurePort fail, so the state stays at
    // PORT_OPEN rather than PORT_AVAILABLE.
    Refuse('F', {FormAnswer::Kind::Refused, "", 4});
    CCommKDM comm("A4 FF Bar", "QT5200", 1);
    ASSERT_EQ(comm.OpenPort(), 1);
    EXPECT_EQ(comm.ConfigurePort(), 0);
    EXPECT_EQ(comm.GetPortState(), PORT_OPEN);
}

TEST_F(CommKDMTest, ABusyPrinterTakesNothingAndTheWriteStaysPending) {
    CCommKDM comm("A4 FF Bar", "QT5200", 1);
    ASSERT_EQ(comm.OpenPort(), 1);
    ASSERT_EQ(comm.ConfigurePort(), 1);
    // A busy answer to W makes the write return 0 with the pending text. After it, the wait
    // returns 1 with a limit of 1500 and 0 with a limit of 0.
    Refuse('W', {FormAnswer::Kind::Busy, "", 0});
    EXPECT_EQ(comm.WritePort(Buffer("LINE")), 0);
    EXPECT_EQ(comm.GetLastError(), "IO_PENDING, QT5200");
    EXPECT_EQ(comm.ReadPortWaitForReceive(1500), 1);
    EXPECT_EQ(comm.ReadPortWaitForReceive(0), 0);
    // Once the script is cleared the same write goes through, and the printer's document holds the
    // line once.
    printer.SetScript({});
    EXPECT_EQ(comm.WritePort(Buffer("LINE")), 1);
    EXPECT_EQ(printer.CurrentDocument(), "LINE");
    EXPECT_EQ(comm.WritePort(CMessageBuffer{}), 1);  // nothing to write
}

}  // namespace
}  // namespace core
