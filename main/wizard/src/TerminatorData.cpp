#include "wizard/TerminatorData.h"

#include <algorithm>

#include "platform/Text.h"

namespace wizard {

namespace {

// The extended settings page takes 0 to 60 final line feeds.
constexpr std::uint32_t kMaxFinalLineFeeds = 60;

}  // namespace

std::string DecodeTerminatorField(const std::string& field) {
    std::string bytes;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '~') {
            bytes += field[i];
            continue;
        }
        if (i + 1 >= field.size()) break;  // a lone "~" at the end
        // Only "0"-"9" and "A"-"F" are digits; any other character, and the end, count 0.
        const int high = std::max(platform::UpperHexDigitValue(field[i + 1]), 0);
        const int low =
            i + 2 < field.size() ? std::max(platform::UpperHexDigitValue(field[i + 2]), 0) : 0;
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return bytes;
}

std::string MakeTerminatorData(int terminatorType, std::uint32_t finalLineFeeds,
                               const std::string& terminatorField) {
    switch (terminatorType) {
        case 1:
            return "\r\f";
        case 2:
            return "\r";
        case 3:
            return "\r" + std::string(std::min(finalLineFeeds, kMaxFinalLineFeeds), '\n');
        case 4:
            return DecodeTerminatorField(terminatorField);
        default:
            return {};
    }
}

}  // namespace wizard
