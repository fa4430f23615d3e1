/*
 * Formats a count of seconds since the epoch as local time in the form HH:MM:SS, with calls to
 * localtime serialised by a mutex because its result is shared; a time that localtime cannot
 * convert gives an empty string.
 */
#include "TimeText.h"

#include <ctime>

#include "platform/Mutex.h"

namespace core {

std::string FormatTime(std::int64_t seconds) {
    static platform::Mutex s_cs;  // localtime's result is shared
    const std::time_t t = static_cast<std::time_t>(seconds);
    char text[16] = "";
    platform::Mutex::Guard lock(s_cs);
    if (const std::tm* tm = std::localtime(&t)) std::strftime(text, sizeof text, "%H:%M:%S", tm);
    return text;
}

}  // namespace core
