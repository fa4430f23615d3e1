#include "platform/Text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

using namespace platform;

namespace {

// Every byte: the digits and letters that count, and nothing at the edges of their ranges
// ("/" ":" "@" "G" "`" "g") or from 0x80 up.
TEST(Text, HexDigitValueOfEveryByte) {
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        int expected = -1;
        if (b >= '0' && b <= '9') expected = b - '0';
        if (b >= 'A' && b <= 'F') expected = b - 'A' + 10;
        const int expectedUpper = expected;
        if (b >= 'a' && b <= 'f') expected = b - 'a' + 10;
        EXPECT_EQ(HexDigitValue(c), expected) << b;
        EXPECT_EQ(UpperHexDigitValue(c), expectedUpper) << b;
    }
}

TEST(Text, IsHexDigitsLooksAtEveryCharacter) {
    EXPECT_TRUE(IsHexDigits(""));
    EXPECT_TRUE(IsHexDigits("09afAF"));
    EXPECT_FALSE(IsHexDigits("09afAFg"));
    EXPECT_FALSE(IsHexDigits("x9af"));
    EXPECT_FALSE(IsHexDigits(std::string_view("0\0", 2)));
}

TEST(Text, ParseHexTakesOnlyWholeTextsOfDigits) {
    struct Case {
        const char* text;
        bool ok;
        std::uint64_t value;
    };
    const Case cases[] = {
        {"0", true, 0},
        {"1f", true, 0x1F},
        {"DeadBeef", true, 0xDEADBEEF},
        {"FFFFFFFFFFFFFFFF", true, 0xFFFFFFFFFFFFFFFF},
        {"10000000000000000", false, 0},  // 17 digits
        {"", false, 0},
        {"12G4", false, 0},
        {" 12", false, 0},
        {"12 ", false, 0},
        {"-1", false, 0},
        {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        std::uint64_t value = 99;
        EXPECT_EQ(ParseHex(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(Text, DecodeHexBytesReadsPairsAndLeavesTheOutputOnFailure) {
    struct Case {
        const char* text;
        bool ok;
        std::array<std::uint8_t, 3> bytes;
    };
    const std::array<std::uint8_t, 3> kBefore = {0xAA, 0xBB, 0xCC};
    const Case cases[] = {
        {"00A1fF", true, {0x00, 0xA1, 0xFF}},
        {"1234567", true, {0x12, 0x34, 0x56}},  // what follows is not read
        {"12345", false, kBefore},              // too short
        {"1234G6", false, kBefore},             // a bad digit in the last byte
        {"", false, kBefore},
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, 3> bytes = kBefore;
        EXPECT_EQ(DecodeHexBytes(c.text, bytes), c.ok) << c.text;
        EXPECT_EQ(bytes, c.bytes) << c.text;
    }
    std::array<std::uint8_t, 0> none{};
    EXPECT_TRUE(DecodeHexBytes("", none));
}

// Only the 26 letters change case; bytes from 0x80 up (which a locale may take for letters)
// and the neighbours of the letter ranges stay as they are.
TEST(Text, CaseOfEveryByte) {
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const bool small = b >= 'a' && b <= 'z';
        const bool capital = b >= 'A' && b <= 'Z';
        EXPECT_EQ(ToUpperAscii(c), small ? static_cast<char>(b - 32) : c) << b;
        EXPECT_EQ(ToLowerAscii(c), capital ? static_cast<char>(b + 32) : c) << b;
    }
    EXPECT_EQ(ToUpperAscii(std::string_view("com1 \xe9t\xc9", 9)),
              std::string("COM1 \xe9T\xc9", 9));
}

TEST(Text, ComparisonsIgnoringCase) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
        bool aStartsWithB;
        bool less;  // a before b
    };
    const Case cases[] = {
        {"GLOBAL", "global", true, true, false},
        {"Route1", "ROUTE1", true, true, false},
        {"", "", true, true, false},
        {"abc", "", false, true, false},
        {"ab", "abc", false, false, true},
        {"abc", "AB", false, true, false},
        {"apple", "Banana", false, false, true},  // by letter, not by byte ('B' < 'a')
        {"Zeta", "alpha", false, false, false},
        {"a_", "A[", false, false, false},      // '_' 0x5F after '[' 0x5B
        {"\xe9", "\xc9", false, false, false},  // no letters from 0x80 up
        {"\x7f", "\x80", false, false, true},   // bytes compare unsigned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal);
        EXPECT_EQ(EqualsNoCase(c.b, c.a), c.equal);
        EXPECT_EQ(StartsWithNoCase(c.a, c.b), c.aStartsWithB);
        EXPECT_EQ(LessNoCase(c.a, c.b), c.less);
    }
    EXPECT_FALSE(EqualsNoCase(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));
}

}  // namespace
