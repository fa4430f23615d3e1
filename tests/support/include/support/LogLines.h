// Lines of a log or a trace that contain a text: the way a test looks for what the code
// under test wrote, without depending on what else was written around it. Header only, so
// that any test helper may use it without linking more.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// The lines of `text` (split at line breaks) that contain `part`, in order.
inline std::vector<std::string> LinesContaining(std::string_view text, std::string_view part) {
    std::vector<std::string> found;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (line.find(part) != std::string_view::npos) found.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return found;
}

// Whether any of `lines` contains `part`.
inline bool AnyLineContains(const std::vector<std::string>& lines, std::string_view part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(part) != std::string::npos;
    });
}

}  // namespace support
