/*
 * Reads and writes GUIDs in the braced 38-character form "{8-4-4-4-12}" and hashes them for
 * unordered containers. Parse checks the braces and dash positions, then reads each hex group at a
 * fixed offset into data1, data2, data3 and the eight data4 bytes. ToString writes the same layout
 * in uppercase hex, and GuidHash folds the same fields in the same order through FNV-1a.
 */
#include "platform/Guid.h"

#include <cstdio>

#include "platform/Text.h"

namespace platform {

std::optional<Guid> Guid::Parse(std::string_view text) {
    // {01234567-0123-0123-0123-0123456789AB}
    constexpr std::size_t kLength = 38;
    // The size is tested first, so front() and back() never run on an empty view.
    if (text.size() != kLength || text.front() != '{' || text.back() != '}') return std::nullopt;
    // Dashes must sit at 9, 14, 19 and 24; the hex groups fill 1–8, 10–13, 15–18, 20–23 and 25–36.
    if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-') {
        return std::nullopt;
    }
    Guid id;
    std::uint64_t value = 0;
    if (!ParseHex(text.substr(1, 8), value)) return std::nullopt;
    id.data1 = static_cast<std::uint32_t>(value);
    if (!ParseHex(text.substr(10, 4), value)) return std::nullopt;
    id.data2 = static_cast<std::uint16_t>(value);
    if (!ParseHex(text.substr(15, 4), value)) return std::nullopt;
    id.data3 = static_cast<std::uint16_t>(value);
    for (std::size_t i = 0; i < 8; ++i) {
        // The first two bytes come from 20 and 22 (the fourth group); the last six from 25, 27, …,
        // 35.
        const std::size_t pos = i < 2 ? 20 + 2 * i : 25 + 2 * (i - 2);
        if (!ParseHex(text.substr(pos, 2), value)) return std::nullopt;
        id.data4[i] = static_cast<std::uint8_t>(value);
    }
    return id;
}

std::string Guid::ToString() const {
    // 38 characters plus the NUL that snprintf writes.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(data1), static_cast<unsigned>(data2),
                  static_cast<unsigned>(data3), data4[0], data4[1], data4[2], data4[3], data4[4],
                  data4[5], data4[6], data4[7]);
    return text;
}

std::size_t GuidHash::operator()(const Guid& id) const noexcept {
    // FNV-1a over the sixteen bytes.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // Takes value's bytes least significant first by shifting, so the hash does not depend on the
    // host's byte order.
    auto mix = [&hash](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            hash ^= (value >> (8 * i)) & 0xFF;
            hash *= 0x100000001b3ull;
        }
    };
    mix(id.data1, 4);
    mix(id.data2, 2);
    mix(id.data3, 2);
    for (std::uint8_t b : id.data4) mix(b, 1);
    return static_cast<std::size_t>(hash);
}

}  // namespace platform
