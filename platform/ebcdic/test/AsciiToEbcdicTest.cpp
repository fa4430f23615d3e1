// Every sender toward a host reads the same ASCII to EBCDIC table and the same shift class:
// the host link of the main program and the QUIL wire library, checked against the bytes the
// hosts expect, written out here once.
#include "ebcdic/AsciiToEbcdic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/Translation.h"
#include "quil/Translation.h"
#include "support/Hex.h"

namespace {

// The EBCDIC bytes for the ASCII bytes 00 to FF, a row of 16 a line.
constexpr const char* kExpectedRows[16] = {
    "6C 7C 00 00 4F 00 00 F7 00 05 72 00 00 15 00 0F",
    "00 00 00 00 6D 4E 5F 5B 4D 00 00 00 00 00 4F 00",
    "40 7A 00 7D 7D 6F 4C 00 72 5D 5C 5B 6B 60 4B 61",
    "F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 7A 4B 05 4D 4C 6F",
    "7C C1 C2 C3 C4 C5 C6 C7 C8 C9 D1 D2 D3 D4 D5 D6",
    "D7 D8 D9 E2 E3 E4 E5 E6 E7 E8 E9 60 05 6B 4D 00",
    "00 C1 C2 C3 C4 C5 C6 C7 C8 C9 D1 D2 D3 D4 D5 D6",
    "D7 D8 D9 E2 E3 E4 E5 E6 E7 E8 E9 00 00 00 00 00",
    "50 00 00 00 00 00 50 5B 61 50 00 00 00 00 00 00",
    "00 00 00 00 00 00 00 00 00 00 00 00 00 5B 00 00",
    "00 00 00 00 7C 5B 00 4F 00 00 00 00 4F 00 00 00",
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
    "00 00 00 00 00 00 00 00 40 40 40 40 00 00 00 00",
    "00 00 00 00 00 00 00 00 5B 00 00 00 00 00 00 00",
    "00 00 00 00 4F 00 00 00 00 00 00 00 00 00 00 00",
    "00 00 00 00 00 00 00 00 00 00 00 F8 00 00 6C 4F",
};

std::vector<std::uint8_t> Expected() {
    std::vector<std::uint8_t> bytes;
    for (const char* row : kExpectedRows) {
        const auto part = support::FromHex(row);
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

// The characters sent behind the shift byte: 07 21 23 25 26 28 29 2B 3B 3D 40 5B 5C 5D 61-7A
// 88 89 FB.
bool ExpectedShifted(int b) {
    constexpr int kSigns[] = {0x07, 0x21, 0x23, 0x25, 0x26, 0x28, 0x29, 0x2B, 0x3B,
                              0x3D, 0x40, 0x5B, 0x5C, 0x5D, 0x88, 0x89, 0xFB};
    for (int s : kSigns) {
        if (s == b) return true;
    }
    return b >= 0x61 && b <= 0x7A;
}

struct User {
    const char* name;
    std::function<std::uint8_t(std::uint8_t)> ebcdic;
    std::function<bool(std::uint8_t)> shifted;
};

TEST(AsciiToEbcdicTest, EverySenderSendsTheHostsBytes) {
    const User users[] = {
        {"shared table", [](std::uint8_t b) { return ebcdic::kAsciiToEbcdic[b]; },
         [](std::uint8_t b) { return ebcdic::IsShiftMarked(b); }},
        {"host link", [](std::uint8_t b) { return core::g_abyAsciiToEbcdic[b]; },
         [](std::uint8_t b) { return (core::g_abyAsciiCodeFlags[b] & 0x40) != 0; }},
        {"QUIL wire", [](std::uint8_t b) { return quil::ClientToHostByte(b); },
         [](std::uint8_t b) { return quil::InShiftClass(b); }},
    };
    const std::vector<std::uint8_t> expected = Expected();
    ASSERT_EQ(expected.size(), 256u);
    for (const User& user : users) {
        for (int b = 0; b < 256; ++b) {
            const auto by = static_cast<std::uint8_t>(b);
            EXPECT_EQ(user.ebcdic(by), expected[by]) << user.name << " byte " << b;
            EXPECT_EQ(user.shifted(by), ExpectedShifted(b)) << user.name << " byte " << b;
        }
    }
}

}  // namespace
