/*
 * Tests the scanner that turns host messages (EBCDIC) into ASCII and back, and the helpers that
 * name letters and end-of-message bytes. Each conversion is checked the way callers use it: a
 * length scan sizes the buffer, then the translation fills it. Case tables pin single examples,
 * byte-by-byte tables cover all 256 host bytes, and a long comparison checks that
 * TranslateEbcdicToText gives the same text as the scan, translate and filter sequence. Other
 * tests cover the shift state between messages, writes past a short buffer and messages too long
 * for a 16-bit count.
 */
#include "core/Translation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/Hex.h"

namespace {

using core::CHostLengthScanner;
using support::FromHex;
using support::ToHex;

// Gives the scanner's raw output for one host message. The buffer holds one slot more than the
// length scan reports because the translation may write one more byte. A case without an
// end-of-message byte still gets "\x15" appended.
std::vector<std::uint8_t> ToAscii(const std::vector<std::uint8_t>& in, bool bPassThrough = false,
                                  bool bPlatform = false) {
    CHostLengthScanner scanner(bPassThrough, bPlatform);
    const std::size_t length = scanner.EbcdicToAsciiLength(in);
    std::vector<std::uint8_t> out(length + 1);
    const std::size_t written = scanner.TranslateEbcdicToAscii(in, out);
    // Either count is accepted: the translation writes the scanned length, or that length plus
    // one.
    EXPECT_TRUE(written == length || written == length + 1) << written << " vs " << length;
    // Trims the spare slot when the translation did not use it.
    out.resize(written);
    return out;
}

// Translates toward the host into a buffer of exactly the scanned length. pDropped, when given,
// receives the count of ASCII bytes that have no host byte.
std::vector<std::uint8_t> ToEbcdic(const std::vector<std::uint8_t>& in, bool bPassThrough,
                                   std::size_t* pDropped = nullptr) {
    CHostLengthScanner scanner(bPassThrough, false);
    const std::size_t length = scanner.AsciiToEbcdicLength(in);
    std::vector<std::uint8_t> out(length);
    std::size_t dropped = 0;
    const std::size_t written = scanner.TranslateAsciiToEbcdic(in, out, dropped);
    EXPECT_EQ(written, length);
    if (pDropped) *pDropped = dropped;
    return out;
}

// Raw translator output: C1 C2, the text, and the end-of-message byte.
TEST(HostLengthScannerTest, EbcdicToAsciiCases) {
    struct Case {
        const char* name;
        const char* ebcdic;
        bool bPlatform;
        std::string ascii;
    };
    // Every message starts with two head bytes, which come out as they are. The blank runs count
    // by the letter after 5D 40: "A" gives 4 blanks, "Z" gives 29, and a digit gives one.
    const Case cases[] = {
        {"letters", "C1 C2 C1 C2 C3 4E", false,
         "AB"
         "ABC\x15"},
        {"digits and signs", "C1 C1 F1 F0 4B 6B 60 61 40 4E", false,
         "AA"
         "10.,-/ \x15"},
        {"shift gives small letter", "C1 C1 5D C1 4E", false, "AAa\x15"},
        {"shift shift is a parenthesis", "C1 C1 5D 5D 4E", false, "AA)\x15"},
        {"shift blank A is four blanks", "C1 C1 5D 40 C1 4E", false, "AA    \x15"},
        {"shift blank Z is 29 blanks", "C1 C1 5D 40 E9 4E", false,
         "AA" + std::string(29, ' ') + "\x15"},
        {"shift blank digit is one blank", "C1 C1 5D 40 F1 4E", false, "AA \x15"},
        {"no character is passed over", "C1 C1 5D 00 C2 4E", false, "AAb\x15"},
        {"platform parentheses", "C1 C1 50 5D C1 4E", true,
         "AA(\x29"
         "A\x15"},
        {"no end of message keeps the last character", "C1 C1 C1 C2", false, "AAAB\x15"},
        {"end of message I", "C1 C1 C1 6D", false, "AAA\x14"},
        {"shift before inner end stops, text kept", "C1 C1 C1 5D 4E C2 4E", false, "AAA\x15"},
        {"shift blank before inner end stops", "C1 C1 C1 5D 40 5F C2 4E", false, "AAA\x15"},
        {"shift before inner I keeps it", "C1 C1 C1 5D 6D C2", false, "AAA\x14"},
    };
    for (const Case& c : cases) {
        // Pass-through stays off here, so the head bytes are translated like text.
        const auto out = ToAscii(FromHex(c.ebcdic), false, c.bPlatform);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.ascii) << c.name;
    }
}

// The device's text the long way: the length scan, the translation into a buffer of that
// length and a copy without C1 C2 (kept when passing through), without the last byte and
// without every end-of-message byte and byte without a character.
std::string TextInThreeWalks(const std::vector<std::uint8_t>& in, bool bPassThrough,
                             bool bPlatform) {
    // Does the same work as TranslateEbcdicToText as three separate steps: length scan,
    // translation, then filtering. It is the reference the single-walk version is compared
    // against.
    CHostLengthScanner scanner(bPassThrough, bPlatform);
    std::vector<std::uint8_t> out(scanner.EbcdicToAsciiLength(in) + 1);
    const std::size_t written = scanner.TranslateEbcdicToAscii(in, out);
    std::string text;
    // The start skips the two head bytes unless passing through. "i + 1 < written" drops the final
    // byte, which is the end of message.
    for (std::size_t i = bPassThrough ? 0 : 2; i + 1 < written; ++i) {
        // Zero bytes and the end-of-message bytes from ASCII_EOM_I to ASCII_EOM_PB are left out of
        // the text.
        if (out[i] != 0 && (out[i] < core::ASCII_EOM_I || out[i] > core::ASCII_EOM_PB))
            text.push_back(static_cast<char>(out[i]));
    }
    return text;
}

// The one walk gives the device the same text as the three, whichever tables it reads.
TEST(HostLengthScannerTest, OneWalkGivesTheTextOfThree) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> messages = {
        {"empty", {}},
        {"one byte", FromHex("C1")},
        {"C1 C2 alone", FromHex("C1 C2")},
        {"zero and end-of-message heads", FromHex("00 4E C1 6D")},
        {"end of message I after a shift", FromHex("C1 C1 C1 5D 6D C2 4E")},
        {"end of message C after shift and blank", FromHex("C1 C1 C1 5D 40 4E C2 4E")},
        {"no end of message", FromHex("C1 C1 C1 C2")},
    };
    // Every byte alone, after a shift byte and after a shift byte and a blank.
    for (int b = 0; b < 256; ++b) {
        const auto by = static_cast<std::uint8_t>(b);
        // Each byte is tried three ways: alone, after the shift byte 5D, and after 5D and a blank.
        // This reaches every state the walk can be in when it meets the byte.
        for (const auto& lead : {FromHex(""), FromHex("5D"), FromHex("5D 40")}) {
            std::vector<std::uint8_t> message = FromHex("D4 D4");
            message.insert(message.end(), lead.begin(), lead.end());
            // The trailing C1 4E gives each message a letter and an end-of-message C after the
            // byte under test.
            message.insert(message.end(), {by, 0xC1, 0x4E});
            messages.emplace_back(ToHex(message), message);
        }
    }
    // 10,000 bytes: text with every kind of byte, and runs of blanks that make the text far
    // longer than the message.
    std::vector<std::uint8_t> mixed = FromHex("C1 C1");
    // A fixed seed makes the generator repeat the same 10,000 bytes on every run.
    std::uint32_t seed = 12345;
    while (mixed.size() < 9'999) {
        seed = seed * 1103515245u + 12345u;
        // Bits 16 to 23 of the state become the next byte.
        const auto by = static_cast<std::uint8_t>(seed >> 16);
        // These two end-of-message bytes are skipped so the message is not cut short before its
        // planned end at the last byte.
        if (by == core::EBCDIC_EOM_C || by == core::EBCDIC_EOM_U) continue;  // would stop it
        mixed.push_back(by);
    }
    mixed.push_back(core::EBCDIC_EOM_C);
    messages.emplace_back("10,000 mixed bytes", mixed);
    std::vector<std::uint8_t> runs = FromHex("C2 C2");
    while (runs.size() < 9'998) runs.insert(runs.end(), {0x5D, 0x40, 0xE9});
    runs.insert(runs.end(), {0xC1, core::EBCDIC_EOM_C});
    messages.emplace_back("10,000 bytes of runs", runs);

    for (const auto& [name, message] : messages) {
        for (const bool bPassThrough : {false, true}) {
            for (const bool bPlatform : {false, true}) {
                // A new scanner is made for each combination so that no state carries over between
                // runs.
                CHostLengthScanner scanner(bPassThrough, bPlatform);
                // Both sides are compared as hex, so a failing byte shows up even when it is not
                // printable.
                EXPECT_EQ(ToHex(support::Bytes(scanner.TranslateEbcdicToText(message))),
                          ToHex(support::Bytes(TextInThreeWalks(message, bPassThrough, bPlatform))))
                    << name << (bPassThrough ? ", passing through" : "")
                    << (bPlatform ? ", platform titles" : "");
            }
        }
    }
    CHostLengthScanner scanner(false, false);
    ASSERT_EQ(runs.size(), 10'000u);
    // The head C2 C2 is dropped, 3332 groups times 29 blanks are kept, then the final "A".
    EXPECT_EQ(scanner.TranslateEbcdicToText(runs), std::string(3332 * 29, ' ') + "A");
}

TEST(HostLengthScannerTest, EveryMessageStartsInTheNormalShiftState) {
    CHostLengthScanner scanner(false, false);
    std::vector<std::uint8_t> out(16);
    // Stops right after a shift byte, leaving the walk in the shift state.
    const auto first = FromHex("C1 C1 5D 6D C1");
    ASSERT_GT(scanner.TranslateEbcdicToAscii(first, out), 0u);
    // DLEState reports the shift as state 1.
    ASSERT_EQ(scanner.DLEState(), 1);
    const auto second = FromHex("C1 C1 C1 4E");
    const std::size_t n = scanner.TranslateEbcdicToAscii(second, out);
    // The second message comes out unshifted: its C1 is "A", not "a".
    EXPECT_EQ(ToHex(std::span(out.data(), n)), "41 41 41 15");
    // The length scan and the translation agree even when the scan ended shifted.
    EXPECT_EQ(scanner.EbcdicToAsciiLength(first), 3u);
    EXPECT_EQ(scanner.TranslateEbcdicToAscii(second, out), scanner.EbcdicToAsciiLength(second));
}

TEST(HostLengthScannerTest, WritesStayInsideTheOutput) {
    CHostLengthScanner scanner(false, false);
    const auto blanks = FromHex("C1 C1 5D 40 E9 5D 40 E9 4E");
    // Capacities from zero up to below the full output size; the returned count must never pass
    // the buffer size.
    for (std::size_t capacity : {0u, 1u, 2u, 3u, 10u, 31u, 59u}) {
        std::vector<std::uint8_t> out(capacity);
        EXPECT_LE(scanner.TranslateEbcdicToAscii(blanks, out), capacity);
    }
    std::vector<std::uint8_t> one(1);
    // A one-byte message is shorter than the two-byte head, so nothing is written and the scan
    // reports zero.
    EXPECT_EQ(scanner.TranslateEbcdicToAscii(FromHex("C1"), one), 0u);
    EXPECT_EQ(scanner.EbcdicToAsciiLength(FromHex("C1")), 0u);
    std::size_t dropped = 0;
    std::vector<std::uint8_t> small(2);
    // "abc" needs 5D before each letter plus an end byte, but only the 2 slots given are filled.
    EXPECT_EQ(scanner.TranslateAsciiToEbcdic(support::Bytes("abc"), small, dropped), 2u);
}

TEST(HostLengthScannerTest, LongMessagesDoNotWrap) {
    // 70,000 is beyond what a 16-bit count can hold, so a length kept in 16 bits would show here.
    const std::size_t n = 70'000;
    std::vector<std::uint8_t> ebcdic(n + 3, 0xC1);
    ebcdic.back() = 0x4E;
    const auto ascii = ToAscii(ebcdic);
    ASSERT_EQ(ascii.size(), n + 3);
    // Index n + 1 is the last of the n + 2 letters; the final byte is the end of message.
    EXPECT_EQ(ascii[n + 1], 'A');
    EXPECT_EQ(ascii.back(), 0x15);

    const std::vector<std::uint8_t> text(n, 'a');
    const auto back = ToEbcdic(text, false);
    // Each small letter takes two bytes (5D and the letter) and the end byte adds one: 2n + 1.
    ASSERT_EQ(back.size(), 2 * n + 1);
    EXPECT_EQ(back[2 * n - 2], 0x5D);
    EXPECT_EQ(back[2 * n - 1], 0xC1);
    EXPECT_EQ(back.back(), 0x4E);
}

TEST(HostLengthScannerTest, AsciiToEbcdicCases) {
    struct Case {
        const char* name;
        std::string ascii;
        bool bPassThrough;
        const char* ebcdic;
        std::size_t dropped;
    };
    const Case cases[] = {
        {"small letter is shifted", "a", false, "5D C1 4E", 0},
        {"pass-through never shifts", "a", true, "C1 4E", 0},
        {"acknowledgement", "CA20\x15", false, "C3 C1 F2 F0 4E", 0},
        {"acknowledgement without a TSN",
         "C\x01"
         "20\x15",
         false, "C3 7C F2 F0 4E", 0},
        {"trailing I is the end", "AB\x14", false, "C1 C2 6D", 0},
        {"trailing C is replaced", "AB\x15", false, "C1 C2 4E", 0},
        {"PB goes out as 5B", "A\x17", false, "C1 5B 4E", 0},
        {"shifted signs", "(#)", false, "5D 72 5D 7D 5D 5D 4E", 0},
        {"unmapped byte is dropped, rest goes out",
         "A\x02"
         "B\x7F"
         "C",
         false, "C1 C2 C3 4E", 2},
        {"only unmapped bytes", "\x02", false, "4E", 1},
        {"empty text", "", false, "", 0},
    };
    for (const Case& c : cases) {
        // dropped starts at 99 so the test shows the translation sets it rather than leaving it as
        // it was.
        std::size_t dropped = 99;
        const auto out = ToEbcdic(std::vector<std::uint8_t>(c.ascii.begin(), c.ascii.end()),
                                  c.bPassThrough, &dropped);
        EXPECT_EQ(ToHex(out), c.ebcdic) << c.name;
        EXPECT_EQ(dropped, c.dropped) << c.name;
    }
}

// Every printable character toward the host and back: small letters and the signs of the
// second table go with a shift byte, and the eight characters the host has no byte for are
// left out.
TEST(HostLengthScannerTest, PrintableCharactersGoToTheHostAndBack) {
    std::vector<std::uint8_t> printable;
    // The 95 printable characters from blank through "~".
    for (int c = 0x20; c < 0x7F; ++c) printable.push_back(static_cast<std::uint8_t>(c));
    std::size_t dropped = 0;
    const auto wire = ToEbcdic(printable, false, &dropped);
    EXPECT_EQ(ToHex(wire),
              "40 5D 7A 5D 7D 7D 5D 6F 5D 4C 5D 72 5D 5D 5C 5D 5B 6B 60 4B 61 "  // !#$%&()*+,-./
              "F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 7A 5D 4B 05 5D 4D 4C 6F 5D 7C "     // 0-9:;<=>?@
              "C1 C2 C3 C4 C5 C6 C7 C8 C9 D1 D2 D3 D4 D5 D6 D7 D8 D9 E2 E3 E4 E5 E6 "  // A-W
              "E7 E8 E9 5D 60 5D 05 5D 6B 4D "                                         // X-Z[\]^
              "5D C1 5D C2 5D C3 5D C4 5D C5 5D C6 5D C7 5D C8 5D C9 5D D1 5D D2 "     // a-k
              "5D D3 5D D4 5D D5 5D D6 5D D7 5D D8 5D D9 5D E2 5D E3 5D E4 5D E5 "     // l-v
              "5D E6 5D E7 5D E8 5D E9 4E");                                           // w-z
    // The eight printable characters without a host byte; the other 87 went out.
    EXPECT_EQ(dropped, 8u);  // " ' _ ` { | } ~

    // The wire bytes are put after a two-byte head so they read back as a host message.
    std::vector<std::uint8_t> message = FromHex("C1 C1");
    message.insert(message.end(), wire.begin(), wire.end());
    // What comes back is the printable set minus the eight dropped, followed by the end-of-message
    // C.
    const auto back = ToAscii(message);
    EXPECT_EQ(std::string(back.begin(), back.end()),
              "AA !#$%&()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^"
              "abcdefghijklmnopqrstuvwxyz\x15");
}

// What each host byte gives alone and right after a shift byte, one row per 16 bytes; ".." is
// no character at all.
TEST(HostLengthScannerTest, EveryHostByteAloneAndAfterAShift) {
    const char* const alone[16] = {
        ".. .. .. .. .. 3C .. .. .. .. .. .. .. .. .. ..",  // 00
        ".. .. .. .. .. 0D .. .. .. .. .. .. .. .. .. ..",  // 10
        ".. .. .. .. .. .. .. .. .. .. .. .. .. .. .. ..",  // 20
        ".. .. .. .. .. .. .. .. .. .. .. .. .. .. .. ..",  // 30
        "20 .. .. .. .. .. .. .. .. .. .. 2E 3E 5E 15 0D",  // 40
        "86 .. .. .. .. .. .. .. .. .. .. 23 2A .. .. 16",  // 50
        "2D 2F .. .. .. .. .. .. .. .. .. 2C .. 14 BB 3F",  // 60
        ".. .. 0D .. .. .. .. .. .. .. 3A .. 40 24 17 ..",  // 70
        ".. .. .. .. .. .. .. .. .. .. .. .. .. .. .. ..",  // 80
        ".. .. .. .. .. .. .. .. .. .. .. .. .. .. .. ..",  // 90
        ".. .. .. .. .. .. .. .. .. .. .. .. .. .. .. ..",  // A0
        ".. .. .. .. .. .. .. .. .. .. .. .. .. .. .. ..",  // B0
        ".. 41 42 43 44 45 46 47 48 49 .. .. .. .. .. ..",  // C0
        ".. 4A 4B 4C 4D 4E 4F 50 51 52 .. .. .. .. .. ..",  // D0
        ".. .. 53 54 55 56 57 58 59 5A .. .. .. .. .. ..",  // E0
        "30 31 32 33 34 35 36 37 38 39 .. .. .. .. .. ..",  // F0
    };
    const char* const shifted[16] = {
        ".. .. .. .. .. 5C .. .. .. .. .. .. .. .. .. ..",  // 00
        ".. .. .. .. .. 24 .. .. .. .. .. .. .. .. .. ..",  // 10
        ".. .. .. .. .. .. .. .. .. .. .. .. .. .. .. ..",  // 20
        ".. .. .. .. .. .. .. .. .. .. .. .. .. .. .. ..",  // 30
        ".. .. .. .. .. .. .. .. .. .. .. 3B 26 3D .. 24",  // 40
        "89 .. .. .. .. .. .. .. .. .. .. 2B 00 29 .. ..",  // 50
        "5B 88 .. .. .. .. .. .. .. .. .. 5D .. 14 00 25",  // 60
        ".. .. 28 .. .. .. .. .. .. .. 21 .. 40 23 17 ..",  // 70
        ".. .. .. .. .. .. .. .. .. .. .. .. .. .. .. ..",  // 80
        ".. .. .. .. .. .. .. .. .. .. .. .. .. .. .. ..",  // 90
        ".. .. .. .. .. .. .. .. .. .. .. .. .. .. .. ..",  // A0
        ".. .. .. .. .. .. .. .. .. .. .. .. .. .. .. ..",  // B0
        ".. 61 62 63 64 65 66 67 68 69 .. .. .. .. .. ..",  // C0
        ".. 6A 6B 6C 6D 6E 6F 70 71 72 .. .. .. .. .. ..",  // D0
        ".. .. 73 74 75 76 77 78 79 7A .. .. .. .. .. ..",  // E0
        "85 00 00 80 81 82 83 07 A7 84 .. .. .. .. .. ..",  // F0
    };
    // The one character a message of C1 C2, `lead` and an end of message gives.
    const auto one = [](std::vector<std::uint8_t> lead, bool bPlatform) {
        std::vector<std::uint8_t> message = FromHex("C1 C1");
        message.insert(message.end(), lead.begin(), lead.end());
        message.push_back(core::EBCDIC_EOM_C);
        auto out = ToAscii(message, false, bPlatform);
        // Removes the two head bytes, then below the end-of-message C, leaving at most the one
        // character the lead produced.
        out.erase(out.begin(), out.begin() + 2);
        if (!out.empty() && out.back() == core::ASCII_EOM_C) out.pop_back();
        EXPECT_LE(out.size(), 1u) << ToHex(lead);
        // ".." marks a lead that produced no character.
        return out.empty() ? std::string("..") : ToHex(std::span(out.data(), 1));
    };
    for (int row = 0; row < 16; ++row) {
        std::string gotAlone, gotShifted, gotPlatform;
        for (int col = 0; col < 16; ++col) {
            const auto b = static_cast<std::uint8_t>(row * 16 + col);
            const char* sep = col ? " " : "";
            gotAlone += sep + one({b}, false);
            // The same byte, this time placed right after the shift byte.
            gotShifted += sep + one({core::EBCDIC_SHIFT, b}, false);
            gotPlatform += sep + one({b}, true);
        }
        EXPECT_EQ(gotAlone, alone[row]) << "row " << row;
        EXPECT_EQ(gotShifted, shifted[row]) << "row " << row;
        // Platform titles differ only in their parentheses, where the shift byte was.
        std::string platform = alone[row];
        // In row 5, column 0 (0x50) becomes "(" and column 13 (0x5D) becomes ")". Column 13 starts
        // at offset 39 because each entry takes three characters.
        if (row == 5) platform.replace(0, 2, "28").replace(39, 2, "29");
        EXPECT_EQ(gotPlatform, platform) << "row " << row;
    }
}

// Control and upper-half characters toward the host: the ones with a host byte, each before
// an "A" (so that none is taken for the end of the text).
TEST(HostLengthScannerTest, ControlAndUpperHalfCharactersToTheHost) {
    std::string got;
    for (int c = 0; c < 0x100; ++c) {
        // Printable characters are skipped; the printable test covers them.
        if (c >= 0x20 && c < 0x7F) continue;
        // The trailing "A" keeps the tested character from being the last byte, where 0x14 or 0x15
        // would be taken as the end of message.
        const auto wire = ToEbcdic({static_cast<std::uint8_t>(c), 'A'}, false);
        ASSERT_GE(wire.size(), 2u);
        // Only "A" and the end byte went out, so the character was dropped.
        if (wire.size() == 2) continue;  // no host byte: only "A" and the end went
        char label[8];
        std::snprintf(label, sizeof label, "%s%02X:", got.empty() ? "" : " ", c);
        // The host bytes for the character alone: everything except the final "A" and the end
        // byte.
        got += label + ToHex(std::span(wire.data(), wire.size() - 2));
    }
    EXPECT_EQ(got,
              "00:6C 01:7C 04:4F 07:5D F7 09:05 0A:72 0D:15 0F:0F 14:6D 15:4E 16:5F 17:5B "
              "18:4D 1E:4F 80:50 86:50 87:5B 88:5D 61 89:5D 50 9D:5B A4:7C A5:5B A7:4F AC:4F "
              "C8:40 C9:40 CA:40 CB:40 D8:5B E4:4F FB:5D F8 FE:6C FF:4F");
}

TEST(TranslationHelpersTest, LettersAndEndOfMessageNames) {
    // Letters map to their ASCII values; bytes that are not letters (CA, 81, 7C, E1) give 0x01.
    const std::pair<std::uint8_t, std::uint8_t> letters[] = {
        {0xC1, 'A'}, {0xC9, 'I'},  {0xD1, 'J'},  {0xD9, 'R'},  {0xE2, 'S'},
        {0xE9, 'Z'}, {0xCA, 0x01}, {0x81, 0x01}, {0x7C, 0x01}, {0xE1, 0x01}};
    for (const auto& [ebcdic, ascii] : letters) {
        EXPECT_EQ(core::EbcdicLetterToAscii(ebcdic), ascii) << int(ebcdic);
    }
    // A second argument of 1 names host end-of-message bytes; 0 and 2 name ASCII ones. A byte
    // unknown on that side gives "?".
    EXPECT_EQ(core::GetEOMText(0x4E, 1), "C");
    EXPECT_EQ(core::GetEOMText(0x5F, 1), "U");
    EXPECT_EQ(core::GetEOMText(0x6D, 1), "I");
    EXPECT_EQ(core::GetEOMText(0x7E, 1), "PB");
    EXPECT_EQ(core::GetEOMText(0x15, 1), "?");
    EXPECT_EQ(core::GetEOMText(0x14, 0), "I");
    EXPECT_EQ(core::GetEOMText(0x15, 2), "C");
    EXPECT_EQ(core::GetEOMText(0x16, 0), "U");
    EXPECT_EQ(core::GetEOMText(0x17, 0), "PB");
    EXPECT_EQ(core::GetEOMText(0x4E, 0), "?");
}

}  // namespace
