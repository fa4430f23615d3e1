/*
 * Builds trace entries and hands them to a Notify object for writing. Each trace call first asks
 * Notify whether its level is kept, and only then formats its text. WriteEntry joins the label,
 * the process's processor ticks and the text into a thread-local line of at most kMaxLine
 * characters. Exception traces also pass their text to a notice callback set through
 * SetExceptionNotice, which is copied under a mutex so that it can be replaced while a call is
 * running. TraceLog gives the one shared instance.
 */
#include "core/TraceLog.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "notify/Notify.h"
#include "platform/Win32Error.h"

namespace {

constexpr std::size_t kFormatBuffer = 512;  // a formatted text keeps at most 511 characters
// The longest line WriteEntry builds, label and time included; its buffer has one more byte for
// the terminating zero.
constexpr std::size_t kMaxLine = 510;
constexpr std::size_t kMaxExceptionText = 255;

// The process's processor time in clock ticks, as clock() gives it, read again only when
// the monotonic clock (read without a system call) has moved to another millisecond.
long ProcessorTicks() {
    // Per thread, so no lock is needed; the starting value of -1 forces a read on each thread's
    // first call.
    thread_local std::int64_t t_ms = -1;
    thread_local long t_ticks = 0;
    using namespace std::chrono;
    const std::int64_t ms =
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    if (ms != t_ms) {
        t_ms = ms;
        t_ticks = static_cast<long>(std::clock());
    }
    return t_ticks;
}

// Copies at most the room left of `text` to `out` at `size`; gives back the new size.
std::size_t Put(char* out, std::size_t size, std::size_t room, std::string_view text) {
    // Assumes size never exceeds room, which WriteTo keeps because each call to Put returns at
    // most room.
    const std::size_t n = std::min(text.size(), room - size);
    if (n != 0) std::memcpy(out + size, text.data(), n);
    return size + n;
}

}  // namespace

std::size_t TraceLabel::WriteTo(char* out, std::size_t room) const {
    // A writer's reported size is clamped to room, so a writer that claims more cannot push a
    // caller past its buffer.
    if (m_write) return std::min(m_write(m_context, out, room), room);
    std::size_t size = Put(out, 0, room, m_text);
    if (m_class) {
        size = Put(out, size, room, m_class);
        size = Put(out, size, room, "::");
        size = Put(out, size, room, m_method ? m_method : "");
        size = Put(out, size, room, "():");
    }
    if (m_tail) size = Put(out, size, room, m_tail);
    return size;
}

std::string TraceLabel::Text() const {
    if (m_write) {
        // A label with a writer is cut to kMaxLine characters here; one built from its parts has
        // no limit.
        char buffer[kMaxLine];
        return std::string(buffer, WriteTo(buffer, sizeof buffer));
    }
    std::string text(m_text);
    if (m_class) {
        text.append(m_class).append("::").append(m_method ? m_method : "").append("():");
    }
    if (m_tail) text += m_tail;
    return text;
}

CTraceLog::CTraceLog() : m_notify(std::make_unique<Notify>()) {}

CTraceLog::~CTraceLog() = default;

std::string CTraceLog::WriteEntry(int level, const char* sourceFile, int sourceLine,
                                  const TraceLabel& label, std::string_view text) {
    // The line in the thread's own buffer: label, "  Time = <ticks> " and the text.
    thread_local char t_line[kMaxLine + 1];
    // The label may take up the whole line, leaving t_line[kMaxLine] for the terminating zero.
    std::size_t size = label.WriteTo(t_line, kMaxLine);
    if (!text.empty()) {
        char time[48] = "  Time = ";
        // The digits follow the nine characters of "  Time = ", with one byte kept for the space;
        // ticks of 1234 give "  Time = 1234 ", which is 14 characters.
        char* end = std::to_chars(time + 9, time + sizeof time - 1, ProcessorTicks()).ptr;
        *end++ = ' ';
        // The time is cut when the label has nearly filled the line: after a label of 505
        // characters only "  Tim" fits.
        const std::size_t timeSize =
            std::min(static_cast<std::size_t>(end - time), kMaxLine - size);
        std::memcpy(t_line + size, time, timeSize);
        size += timeSize;
        const std::size_t textSize = std::min(text.size(), kMaxLine - size);
        std::memcpy(t_line + size, text.data(), textSize);
        size += textSize;
    }
    // An empty text writes the label alone, without the time.
    t_line[size] = '\0';
    m_notify->printLog(level, sourceLine, sourceFile, "\n%s\n", t_line);
    // Gives back the caller's text in full, without label or time, even when the line was cut.
    return std::string(text);
}

std::string CTraceLog::TraceFormat(int level, const char* sourceFile, int sourceLine,
                                   const TraceLabel& label, const char* format, ...) {
    // When the level is not kept, nothing is formatted and an empty string is returned.
    if (!m_notify->Keeps(level)) return {};
    char buffer[kFormatBuffer];
    buffer[0] = '\0';
    if (format) {
        va_list args;
        va_start(args, format);
        // Output longer than 511 characters is cut; a null format leaves an empty text, which
        // WriteEntry writes as the label alone.
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
    }
    return WriteEntry(level, sourceFile, sourceLine, label, buffer);
}

std::string CTraceLog::TraceString(int level, const char* sourceFile, int sourceLine,
                                   const TraceLabel& label, const std::string& text) {
    if (!m_notify->Keeps(level)) return {};
    return WriteEntry(level, sourceFile, sourceLine, label, text);
}

std::string CTraceLog::TraceLastError(const char* sourceFile, int sourceLine,
                                      const TraceLabel& label) {
    // Read first, before any other call can change the thread's last error.
    const std::uint32_t code = platform::GetLastError();
    return FormatErrorText(sourceFile, sourceLine, label, code);
}

std::string CTraceLog::FormatErrorText(const char* sourceFile, int sourceLine,
                                       const TraceLabel& label, std::uint32_t errorCode) {
    if (!m_notify->Keeps(LEVEL_ERROR)) return {};
    return WriteEntry(LEVEL_ERROR, sourceFile, sourceLine, label,
                      platform::FormatErrorCode(errorCode));
}

std::string CTraceLog::TraceException(const char* sourceFile, int sourceLine,
                                      const std::exception& e, const TraceLabel& label,
                                      const std::string& text) {
    std::string message;
    if (const char* what = e.what()) message = what;
    // Cut to 255 characters before being joined to the caller's text.
    if (message.size() > kMaxExceptionText) message.resize(kMaxExceptionText);
    // The user is told even when the level is not written.
    std::string result = text + " " + message;
    if (m_notify->Keeps(LEVEL_EXCEPTION))
        result = WriteEntry(LEVEL_EXCEPTION, sourceFile, sourceLine, label, result);
    ExceptionNotice notice;
    {
        const platform::Mutex::Guard guard(m_noticeLock);
        notice = m_notice;
    }
    // The notice runs on the copy without the lock held, so the callback may itself call
    // SetExceptionNotice without blocking.
    if (notice) {
        try {
            notice(result);
        } catch (...) {
            // The entry is written; a failing notice must not fail the caller.
        }
    }
    return result;
}

void CTraceLog::TraceMessage(int level, const std::string& text) {
    // Text longer than kMaxLine is cut to 510 characters; it is written whatever the level, with
    // no check for whether it is kept.
    const int length = static_cast<int>(std::min(text.size(), kMaxLine));
    m_notify->printLog(level, text.data(), length, CHAR_ASCII);
}

void CTraceLog::TraceData(int level, const std::uint8_t* data, int length) {
    // A null pointer is sent with length zero.
    m_notify->printLog(level, reinterpret_cast<const char*>(data), data ? length : 0, CHAR_ASCII);
}

int CTraceLog::LowestLevelKept() const noexcept {
    return m_notify->LowestLevel();
}

void CTraceLog::SetExceptionNotice(ExceptionNotice notice) {
    const platform::Mutex::Guard guard(m_noticeLock);
    m_notice = std::move(notice);
}

CTraceLog& TraceLog() {
    // Built on first use and never deleted, so traces from other statics' destructors at exit
    // still find it.
    static CTraceLog* const log = new CTraceLog;
    return *log;
}
