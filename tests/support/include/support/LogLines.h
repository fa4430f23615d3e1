// Lines of a log or a trace that contain a text: the way a test looks for what the code
// under test wrote, without depending on what else was written around it. Header only, so
// that any test helper may use it without linking more.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <optional>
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

// The time at the head of a log line ("2026-12-10T12:57:25.123Z ..."), which the log tells
// in UTC; nothing for a line that does not begin with one.
inline std::optional<std::chrono::system_clock::time_point> LogLineTime(std::string_view line) {
    constexpr std::size_t kLength = 24;
    if (line.size() < kLength || line[kLength - 1] != 'Z') return std::nullopt;
    const std::string head(line.substr(0, kLength));
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    if (std::sscanf(head.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &y, &mo, &d, &h, &mi, &s, &ms) !=
        7)
        return std::nullopt;
    using namespace std::chrono;
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)},
                              day{static_cast<unsigned>(d)}};
    if (!date.ok()) return std::nullopt;
    return sys_days{date} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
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
