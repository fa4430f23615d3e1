// The printer simulator program as a forms printer: the forms library prints a ticket on
// it through the port map, and the program shows every request it took; as a coupon
// printer: it answers the frames of the coupon device on its line and shows each one.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formjet/Formjet.h"
#include "platform/ChildProcess.h"
#include "platform/Registry.h"
#include "printersim/CouponPrinter.h"
#include "support/Hex.h"
#include "support/PortPathScope.h"
#include "support/StoreSeed.h"
#include "support/TempRoot.h"

namespace {

constexpr int kDeadlineMs = 10000;

// Writes the printer's "Port" value as REG_SZ under its own key beneath the Printers key.
void PutPrinter(const char* name, const char* port) {
    support::PutValue(
        std::string("Software\\The TREVO Group\\TREVODeviceManager\\Printers\\") + name, "Port",
        platform::REG_SZ, port);  // without a terminating zero
}

TEST(PrinterSimProgramTest, AFormsPrinterShowsTheRequestsOfATicket) {
    support::TempRoot root;
    platform::ChildProcess program;
    ASSERT_TRUE(program.Start(PRINTERSIM_PROGRAM,
                              {"--stay", "forms", "--stock", "07", "--barcodes", "TKT1,TKT2"}));
    const auto first = program.ReadLine(kDeadlineMs);
    ASSERT_TRUE(first.has_value());
    // The first line is "line /<path>". rfind at position 0 tests the prefix, and substr(5) drops
    // "line " so that only the path is kept.
    ASSERT_EQ(first->rfind("line /", 0), 0u) << *first;
    // COM9 leads to the program's line for as long as this scope lives.
    const support::PortPathScope port("COM9", first->substr(5));
    PutPrinter("QT5200", "COM9");

    FORMJET_HANDLE h = nullptr;
    ASSERT_TRUE(PrinterOpen("QT5200", &h)) << FormjetGetLastError();
    ASSERT_TRUE(PrinterStartSession(h)) << FormjetGetLastError();
    const FORMJET_NAME_RECORD form{"A4 FF Bar"};
    ASSERT_TRUE(PrinterSetForm(h, 1, &form));
    ASSERT_TRUE(PrinterWrite(h, "LINE\r\n", 6));
    // One 200-byte buffer is reused for the stock code and both barcodes.
    char code[200];
    ASSERT_TRUE(PrinterReadStockCode(h, code, sizeof code));
    EXPECT_STREQ(code, "07");
    ASSERT_TRUE(PrinterReadBarCode(h, code, sizeof code));
    EXPECT_STREQ(code, "TKT1");
    // After the eject, the next barcode read gives the second entry of --barcodes, TKT2.
    ASSERT_TRUE(PrinterEjectForm(h));
    ASSERT_TRUE(PrinterReadBarCode(h, code, sizeof code));
    EXPECT_STREQ(code, "TKT2");
    ASSERT_TRUE(PrinterEndSession(h));
    ASSERT_TRUE(PrinterClose(h));

    // Eight lines, one for each call from PrinterStartSession to PrinterEndSession, in call order.
    // Written bytes are shown escaped, so CR LF appears as \x0D\x0A.
    std::vector<std::string> shown;
    for (int i = 0; i < 8; ++i) {
        const auto line = program.ReadLine(kDeadlineMs);
        ASSERT_TRUE(line.has_value()) << i;
        shown.push_back(*line);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "request S ", "request F A4 FF Bar", "request W LINE\\x0D\\x0A",
                         "request K ", "request B ", "request J ", "request B ", "request E "}));
    // The program is still running here, so it is killed, and Kill gives a value once it has
    // ended.
    EXPECT_TRUE(program.Kill().has_value());
}

// Reads `n` bytes from the line, each read waiting at most the deadline; what came.
std::vector<std::uint8_t> ReadReply(int fd, std::size_t n) {
    // At most 100 reads. A poll that times out or fails ends the loop early, and the vector is cut
    // to the bytes that came, so a short reply fails the comparison and shows what arrived. For
    // example, with n = 10, reads of 4 and then 6 bytes finish after two rounds.
    std::vector<std::uint8_t> in(n);
    std::size_t got = 0;
    for (int i = 0; i < 100 && got < n; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kDeadlineMs) <= 0) break;
        const ssize_t r = ::read(fd, in.data() + got, n - got);
        if (r > 0) got += static_cast<std::size_t>(r);
    }
    in.resize(got);
    return in;
}

// What the coupon device writes at a reset (the initialisation string, then the status
// command), a pectab record and a coupon, each answered as the device expects.
TEST(PrinterSimProgramTest, ACouponPrinterAnswersTheFramesOfTheDevice) {
    platform::ChildProcess program;
    ASSERT_TRUE(program.Start(PRINTERSIM_PROGRAM, {"--stay", "coupon"}));
    const auto first = program.ReadLine(kDeadlineMs);
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(first->rfind("line /", 0), 0u) << *first;
    // O_NOCTTY keeps the opened terminal from becoming the test's controlling terminal.
    const int fd = ::open(first->substr(5).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A fixed header, the text, three trailer bytes, then a check that is the XOR of every byte
    // from index 1 onwards, so the first byte is left out. For bytes 02 A B the check is A^B.
    auto frame = [](const std::string& text) {
        std::vector<std::uint8_t> f = support::FromHex("02 73 1B 0B 20 20 0F");
        f.insert(f.end(), text.begin(), text.end());
        for (const std::uint8_t b : {0x1B, 0x12, 0x03}) f.push_back(b);
        std::uint8_t check = 0;
        for (std::size_t i = 1; i < f.size(); ++i) check ^= f[i];
        f.push_back(check);
        return f;
    };
    struct Step {
        std::vector<std::uint8_t> written;
        std::string reply;
    };
    // The initialisation string and the PS frame go out in one write and are answered by one
    // reply.
    std::vector<std::uint8_t> reset = support::FromHex("1B 5B 33 3B 33 2F 7B");
    const std::vector<std::uint8_t> status = frame("PS");
    reset.insert(reset.end(), status.begin(), status.end());
    const Step steps[] = {
        {reset, "0OKPSREADY"},
        {frame("PT01PECTAB"), "0OK0PECTAB"},
        {frame("TKB1AA"), "0OK0000SR1TKT1SC9545000314712"},
        {frame("TKB1AB"), "0OK0000SR1TKT1SC9545000314713"},
    };
    for (const Step& step : steps) {
        ASSERT_EQ(::write(fd, step.written.data(), step.written.size()),
                  static_cast<ssize_t>(step.written.size()));
        // The expected length comes from the encoded reply, so ReadReply waits for exactly that
        // many bytes before the ACK goes out.
        const std::vector<std::uint8_t> expected = printersim::EncodeCouponReply(step.reply);
        EXPECT_EQ(ReadReply(fd, expected.size()), expected) << step.reply;
        ASSERT_EQ(::write(fd, "\x06", 1), 1);  // the device's ACK of the reply
    }
    ::close(fd);
    // Four lines, one per frame. The reset step shows only its PS frame, since the initialisation
    // string gives no line.
    std::vector<std::string> shown;
    for (int i = 0; i < 4; ++i) {
        const auto line = program.ReadLine(kDeadlineMs);
        ASSERT_TRUE(line.has_value()) << i;
        shown.push_back(*line);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"frame PS", "frame PT01PECTAB", "frame TKB1AA",
                                               "frame TKB1AB"}));
    EXPECT_TRUE(program.Kill().has_value());
}

TEST(PrinterSimProgramTest, BadArgumentsAreRefused) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"laser"}, {"forms", "--stock"}, {"atb2", "x"}}) {
        platform::ChildProcess program;
        ASSERT_TRUE(program.Start(PRINTERSIM_PROGRAM, args));
        // Each argument list must end the program with exit code 2 within the deadline. Its usage
        // line is still read after the exit.
        EXPECT_EQ(program.Wait(kDeadlineMs), std::optional<int>(2));
        const auto usage = program.ReadLine(kDeadlineMs);
        ASSERT_TRUE(usage.has_value());
        EXPECT_EQ(usage->rfind("usage: printersim", 0), 0u);
    }
}

}  // namespace
