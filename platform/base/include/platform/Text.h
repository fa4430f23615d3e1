// Small text helpers on plain ASCII, the same in every locale: hexadecimal digits, upper and
// lower case, comparisons that ignore case. Bytes from 0x80 up are never letters here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// 0 to 15 for "0"-"9", "A"-"F" and "a"-"f"; -1 for any other character.
constexpr int HexDigitValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// As HexDigitValue, but the small letters "a"-"f" are no digits (-1).
constexpr int UpperHexDigitValue(char c) noexcept {
    return c >= 'a' && c <= 'f' ? -1 : HexDigitValue(c);
}

// Whether every character of the text is a hexadecimal digit (true for an empty text).
constexpr bool IsHexDigits(std::string_view text) noexcept {
    for (const char c : text) {
        if (HexDigitValue(c) < 0) return false;
    }
    return true;
}

// The value of a whole text of 1 to 16 hexadecimal digits; false (value 0) when the text is
// empty, longer, or holds any other character.
constexpr bool ParseHex(std::string_view digits, std::uint64_t& value) noexcept {
    value = 0;
    if (digits.empty() || digits.size() > 16) return false;
    std::uint64_t v = 0;
    for (const char c : digits) {
        const int d = HexDigitValue(c);
        if (d < 0) return false;
        v = v << 4 | static_cast<std::uint64_t>(d);
    }
    value = v;
    return true;
}

// Fills `out` from the first 2 * out.size() characters of `text`, two digits a byte, high
// digit first. False when the text is shorter or one of those characters is no digit; `out`
// is then left as it was.
constexpr bool DecodeHexBytes(std::string_view text, std::span<std::uint8_t> out) noexcept {
    if (text.size() < 2 * out.size()) return false;
    for (std::size_t i = 0; i < 2 * out.size(); ++i) {
        if (HexDigitValue(text[i]) < 0) return false;
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::uint8_t>(HexDigitValue(text[2 * i]) << 4 |
                                           HexDigitValue(text[2 * i + 1]));
    }
    return true;
}

constexpr char ToUpperAscii(char c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char ToLowerAscii(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ToUpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = ToUpperAscii(c);
    return upper;
}

constexpr bool EqualsNoCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
    }
    return true;
}

constexpr bool StartsWithNoCase(std::string_view text, std::string_view prefix) noexcept {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Order without regard to case: byte by byte, small letters taken as capitals' small forms,
// every byte unsigned; a text that is the start of the other comes first.
constexpr bool LessNoCase(std::string_view a, std::string_view b) noexcept {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(ToLowerAscii(a[i]));
        const auto y = static_cast<unsigned char>(ToLowerAscii(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

}  // namespace platform
