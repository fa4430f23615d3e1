/*
 * Feeds printer answers to the link through MsgFromATB2 and checks the verdict, the buffer as
 * rewritten, the device status, the host state and the last error. It also checks the data field
 * and answer-back that a data message leaves, and how an answer passed on to the host moves the
 * host message sequence. Each case rebuilds the link with Make, so no state carries between cases.
 * The sequence tests mix MsgFromHost, MsgFromATB2 and MsgAckFromDevice in the order a device would
 * call them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "HostTrevoFixture.h"

namespace {

using hosttest::HostLinkTest;

// Adds nothing to the fixture; it only groups the printer tests.
class PrinterAnswerTest : public HostLinkTest {};

TEST_F(PrinterAnswerTest, Verdicts) {
    // bFramed is passed straight to MsgFromATB2, and text is the answer buffer after the call,
    // compared as hex because it may hold control bytes.
    struct Case {
        const char* name;
        std::string answer;
        bool bFramed;
        int verdict;
        std::string text;  // the answer afterwards
        char cStatus;
        core::eHostState hostState;
        const char* lastError;
    };
    // Verdicts 0 and 1 are the ones named SEND_BUFFER_TO_DEVICE_AND_ACK_HOST and ACK_HOST_ONLY in
    // the next test. A status answer such as "CA24" sets the status to '4' and the host state to a
    // permanent hold, and gains a trailing 0x15. A data answer is prefixed with "W*". A framed
    // reset loses its framing bytes. Short answers keep their buffer and get verdict 2. The framed
    // literal is split because "\x02CR" would read as a single hex escape.
    const Case cases[] = {
        {"framed reset",
         "\x02\x02\x02"
         "CR\x03\x11\x22",
         true, 0, "CR\x15", '0', core::HOST_AVAIL, ""},
        {"status 3", "CA23", false, 0, "CA23\x15", '3', core::HOST_AVAIL,
         "Communication link failure."},
        {"status 4", "CA24", false, 0, "CA24\x15", '4', core::HOST_AVAIL_PERM_HOLD,
         "Device is unable to accept data."},
        {"status 5", "CA25", false, 0, "CA25\x15", '5', core::HOST_AVAIL_TEMP_HOLD,
         "Request for temporary hold of output queue."},
        {"unknown status", "CA2X", false, 0, "CA2X\x15", '0', core::HOST_AVAIL,
         "'Device 01', Invalid m_byDeviceDS=X"},
        {"data", "DAAW*PEMRSOK1ASC", false, 1, "W*DAAW*PEMRSOK1ASC\x15", '0', core::HOST_AVAIL, ""},
        {"anything else", "XY", false, 2, "XY\x15", '0', core::HOST_AVAIL,
         "Invalid message from ATB2 ignored"},
        {"status too short", "CA2", false, 2, "CA2", '0', core::HOST_AVAIL,
         "'Device 01', Message from ATB2 of 3 bytes too short, ignored"},
        {"data too short", "DAAW*PEMRS", false, 2, "DAAW*PEMRS", '0', core::HOST_AVAIL,
         "'Device 01', Message from ATB2 of 10 bytes too short, ignored"},
        {"frame too short", "\x02\x02\x03", true, 2, "\x02\x02\x03", '0', core::HOST_AVAIL,
         "'Device 01', Message from ATB2 of 3 bytes too short, ignored"},
        {"empty frame", std::string("\x02\x02\x02\x03\x00\x00", 6), true, 2, "", '0',
         core::HOST_AVAIL, "'Device 01', Message from ATB2 of 0 bytes too short, ignored"},
    };
    // SCOPED_TRACE names the case in any failure, since all cases share one test body.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make({});
        host->SetHostState(core::HOST_AVAIL);
        host->SetDeviceStatus('0');
        std::string answer = c.answer;
        // The answer is passed as a modifiable copy because MsgFromATB2 rewrites it in place.
        EXPECT_EQ(host->MsgFromATB2(answer, c.bFramed), c.verdict);
        EXPECT_EQ(hosttest::Hex(answer), hosttest::Hex(c.text));
        EXPECT_EQ(host->GetDeviceStatus(), c.cStatus);
        EXPECT_EQ(host->GetHostState(), c.hostState);
        EXPECT_EQ(host->GetLastError(), c.lastError);
    }
}

// After a data answer, the data field holds "RSOK", taken from the middle of the answer, and the
// message counts as a device control message. The answer-back drops the leading "DAAW*" and
// appends 0x15. After a status answer the flag is cleared, and an answer-back is ignored.
TEST_F(PrinterAnswerTest, DataFieldAndAnswerBack) {
    Make({});
    std::string answer = "DAAW*PEMRSOK1ASC";
    ASSERT_EQ(host->MsgFromATB2(answer, false), core::ACK_HOST_ONLY);
    EXPECT_EQ(host->GetDeviceData(), "RSOK");
    EXPECT_TRUE(host->IsDeviceControlMessage());
    std::string back = "DAAW*PEMRSOK1ASC";
    EXPECT_EQ(host->MsgFromATB2AnswerBack(back), core::ACK_HOST_ONLY);
    EXPECT_EQ(back, "PEMRSOK1ASC\x15");

    std::string status = "CA20";
    ASSERT_EQ(host->MsgFromATB2(status, false), core::SEND_BUFFER_TO_DEVICE_AND_ACK_HOST);
    EXPECT_FALSE(host->IsDeviceControlMessage());
    std::string other = "DAAW*PEM";
    EXPECT_EQ(host->MsgFromATB2AnswerBack(other), core::IGNORE_BUFFER_FROM_HOST);
}

// The printer's own answer stands for the acknowledgement: each answered message moves the
// sequence on as one built by the link, so every protected message after a reset is taken,
// through the wrap from P to A, and a status 5 answer keeps the TSN and starts the hold.
TEST_F(PrinterAnswerTest, AnAnswerPassedToTheHostMovesTheSequenceOn) {
    // bTempHold is passed to MsgAckFromDevice. verdictOfSecond is what every message after the
    // first must get. hold is the expected TempHold() text at the end.
    struct Case {
        const char* name;
        bool bTempHold;
        const char* status;  // the printer's status character for every message
        int verdictOfSecond;
        const char* hold;
    };
    const Case cases[] = {
        {"ticket printer", true, "0", core::SEND_BUFFER_TO_DEVICE_AND_ACK_HOST,
         "hold=0 ltsn='   '"},
        {"async-mini", false, "0", core::SEND_BUFFER_TO_DEVICE_AND_ACK_HOST, "none"},
        {"hold asked", true, "5", core::ACK_HOST_ONLY, "hold=1 ltsn=0x01"},
    };
    // letters and tsn both have 17 entries and are indexed together; the last entry of each
    // repeats the first, so the final turn checks the wrap.
    const char* const letters = "ABCDEFGHIJKLMNOPA";
    const unsigned char tsn[] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9,
                                 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xC1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's store survives Make, so without this a hold written by the previous case
        // would show in TempHold.
        registry.values.clear();
        Make({});
        // Received through the fixture before the loop, so the loop's first message starts from
        // the state this one leaves.
        Receive("C3 D9 4E");
        // With status '0' all 17 messages run, wrap included. Otherwise 2 are enough, because the
        // held second message ends the loop.
        const int count = c.status[0] == '0' ? 17 : 2;
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            char hex[32];
            // The second byte of each four-byte message is the i-th entry of tsn.
            std::snprintf(hex, sizeof hex, "C2 %02X C8 4E", tsn[i]);
            // MsgFromATB2 may have left status '5' from the previous turn; this resets it so only
            // the sequence decides the verdict.
            host->SetDeviceStatus('0');
            std::string message = hosttest::Msg(hex);
            const int verdict = host->MsgFromHost(message);
            EXPECT_EQ(verdict,
                      i == 0 ? core::SEND_BUFFER_TO_DEVICE_AND_ACK_HOST : c.verdictOfSecond);
            // Reached only in "hold asked", at i == 1, where the second message gets
            // ACK_HOST_ONLY.
            if (verdict != core::SEND_BUFFER_TO_DEVICE_AND_ACK_HOST) break;
            // Builds answers "CA2x", "CB2x" and so on, with the sequence letter in second place;
            // at i == 16 it is "CA2x" again.
            std::string answer = std::string("C") + letters[i] + "2" + c.status;
            ASSERT_EQ(host->MsgFromATB2(answer, false), core::SEND_BUFFER_TO_DEVICE_AND_ACK_HOST);
            // Whether the Temp Hold values are written follows bTempHold: with false, as in
            // "async-mini", TempHold stays "none".
            host->MsgAckFromDevice(c.bTempHold);
        }
        // A ticket printer ends with hold 0 and a TSN of three blanks stored as text; a status 5
        // answer ends with hold 1 and the TSN stored as the number 1.
        EXPECT_EQ(TempHold(), c.hold);
    }
}

// Only an answer moves it: a "CR" or a "D" message from the printer leaves it where it was.
TEST_F(PrinterAnswerTest, APrinterMessageThatIsNoAnswerLeavesTheSequence) {
    // One status-request message and one data message, neither of which is an answer.
    for (const char* printer : {"CR", "DAAW*PEMRSOK1ASC"}) {
        SCOPED_TRACE(printer);
        Make({});
        Receive("C3 D9 4E");
        std::string first = hosttest::Msg("C2 C1 C8 4E");
        ASSERT_EQ(host->MsgFromHost(first), core::SEND_BUFFER_TO_DEVICE_AND_ACK_HOST);
        std::string answer = printer;
        // The verdict is discarded on purpose; only its effect on the sequence matters here.
        static_cast<void>(host->MsgFromATB2(answer, false));
        host->MsgAckFromDevice(true);
        std::string second = hosttest::Msg("C2 C2 C8 4E");
        // The same bytes get SEND_BUFFER_TO_DEVICE_AND_ACK_HOST in the previous test, where an
        // answer moved the sequence; here the sequence stayed, so the message is not passed on.
        EXPECT_EQ(host->MsgFromHost(second), core::ACK_HOST_ONLY);
    }
}

}  // namespace
