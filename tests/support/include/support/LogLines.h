// Lines of a log or a trace that contain a text: the way a test looks for what the code
// under test wrote, without depending on what else was written around it. Header only, so
// that any test helper may use it without linking more.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>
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

// Returns once the wall clock, which times the log's entries, reads a later millisecond than
// it did at the call: the log looks at its file again (whether it was removed or moved away)
// at the first entry of each millisecond, so an entry made after this sees what was done to
// the file before it. False when the clock did not move for a second.
inline bool NextLogMillisecond() {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    const auto then = floor<milliseconds>(system_clock::now());
    while (floor<milliseconds>(system_clock::now()) <= then) {
        if (steady_clock::now() - start > seconds(1)) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace support
