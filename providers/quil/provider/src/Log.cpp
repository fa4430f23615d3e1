/*
 * Writes formatted lines and byte dumps to the Notify logger, only at the levels the log keeps.
 */
#include "quilprov/Log.h"

#include <cstdarg>
#include <cstdio>

#include "notify/Notify.h"

namespace quilprov {

void Log::Line(int level, const char* file, int line, const char* format, ...) const noexcept {
    if (!Keeps(level)) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer text is cut at 1023 characters, since vsnprintf ends the buffer with a zero.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_notify->printLog(level, line, file, "%s", text);
}

void Log::Dump(int level, std::span<const std::uint8_t> bytes) const noexcept {
    if (!Keeps(level)) return;
    m_notify->printLog(level, reinterpret_cast<const char*>(bytes.data()),
                       static_cast<int>(bytes.size()), CHAR_ASCII);
}

}  // namespace quilprov
