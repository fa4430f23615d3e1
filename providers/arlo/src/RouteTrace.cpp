/*
 * Traces lines for one route, or for the library as a whole, to a file set up in the configuration
 * store. The constructor opens either the "\\Trace" key or "\\Routes\\<route>" below the Common
 * TREVO API key and reads Tracing Active and Trace File Name; a file is opened only when tracing
 * is active and a name is given, and lines go to stderr otherwise. Every line carries a time stamp
 * and a level name, is written under m_cs and is flushed at once. When the file position reaches
 * kTraceWrapAt the file is rewound, so it is reused from its start. brxbt::TransportTrace sends
 * transport tracing into the library-wide trace.
 */
#include "arlo/RouteTrace.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "brxbt/TransportLog.h"
#include "platform/Clock.h"
#include "platform/Path.h"
#include "platform/StoreKey.h"

namespace arlo {
namespace {

constexpr char kApiKey[] = "Software\\The TREVO Group\\Common TREVO API";

// Levels above 3 are also named "Fatal", and negative levels are named "UNKNOWN".
const char* LevelName(int level) {
    switch (level) {
        case 0:
            return "Info";
        case 1:
            return "Warning";
        case 2:
            return "Error";
        case 3:
            return "Fatal";
        default:
            return level < 0 ? "UNKNOWN" : "Fatal";
    }
}

std::string Stamp() {
    const std::time_t t = static_cast<std::time_t>(platform::CurrentClock().WallMs() / 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%m/%d/%Y %H:%M:%S", &tm);
    return buf;
}

// Lines longer than 4095 characters are cut short. vsnprintf consumes args, so the caller's
// va_list cannot be used again afterwards.
__attribute__((format(printf, 1, 0))) std::string Format(const char* format, std::va_list args) {
    char line[4096];
    std::vsnprintf(line, sizeof line, format, args);
    return line;
}

}  // namespace

CRouteTrace::CRouteTrace() {
    Open("\\Trace");
}

CRouteTrace::CRouteTrace(const std::string& route) {
    Open("\\Routes\\" + route);
}

CRouteTrace::~CRouteTrace() {
    // The trace file, when one was opened, is closed; otherwise stderr is flushed.
    if (m_file) {
        std::fclose(m_file);
    } else {
        std::fflush(stderr);
    }
}

void CRouteTrace::Open(const std::string& subKey) {
    using namespace platform;
    const std::string path = std::string(kApiKey) + subKey;
    StoreKey key;
    const LONG opened = key.Open(HKEY_LOCAL_MACHINE, path, StoreKey::Access::Write);
    // A missing key is created empty, and Open returns before m_tracingActive and m_opened are
    // set.
    if (opened == ERROR_FILE_NOT_FOUND) {
        // Made for whoever sets the trace up (a store that refuses it stays as it is); a new
        // key traces nothing.
        [[maybe_unused]] const LONG made = key.Create(HKEY_LOCAL_MACHINE, path);
        return;
    }
    // Any other failure to open the key also leaves both fields unset.
    if (opened != ERROR_SUCCESS) return;
    std::uint32_t active = 0;
    REGTYPE type = REG_NONE;
    std::vector<std::uint8_t> data;
    // A value of any type: its first bytes, at most 4.
    if (key.GetValue("Tracing Active", type, data) == ERROR_SUCCESS && !data.empty() &&
        data.size() <= sizeof active)
        std::memcpy(&active, data.data(), data.size());
    // The file is opened only for a trace that writes: a name of at most 512 bytes, up to its
    // first zero.
    constexpr std::size_t kMaxName = 512;
    if (active != 0 && key.GetValue("Trace File Name", type, data) == ERROR_SUCCESS &&
        data.size() <= kMaxName) {
        // For example, stored bytes "trace.log\0junk" give the name "trace.log".
        const std::string name(data.begin(), std::find(data.begin(), data.end(), std::uint8_t{0}));
        if (!name.empty()) {
            const auto file = MapPath(name);
            if (!file.empty()) {
                platform::Mutex::Guard lock(m_cs);
                // "r+b" keeps an existing trace, and the writer continues at its end; "w+b"
                // creates the file when it is missing.
                m_file = std::fopen(file.c_str(), "r+b");
                if (!m_file) m_file = std::fopen(file.c_str(), "w+b");
                if (m_file) std::fseek(m_file, 0, SEEK_END);
            }
        }
    }
    // This is set even when the file could not be opened, so an active trace then writes to
    // stderr.
    m_tracingActive = active;
    m_opened = true;
}

void CRouteTrace::Write(int level, const std::string& where, const char* text) {
    platform::Mutex::Guard lock(m_cs);
    std::FILE* out = m_file ? m_file : stderr;
    std::fprintf(out, "%s %s %s%s\n", Stamp().c_str(), LevelName(level), where.c_str(), text);
    std::fflush(out);
    // The wrap check comes after the write, so one line may pass kTraceWrapAt. Later lines
    // overwrite from the start, and older text beyond them stays in the file.
    if (m_file && std::ftell(m_file) >= kTraceWrapAt) std::fseek(m_file, 0, SEEK_SET);
}

void CRouteTrace::VTraceLine(int level, const char* format, std::va_list args) {
    if (!IsActive()) return;
    Write(level, "", Format(format, args).c_str());
}

void CRouteTrace::TraceLine(int level, const char* format, ...) {
    if (!IsActive()) return;
    std::va_list args;
    va_start(args, format);
    VTraceLine(level, format, args);
    va_end(args);
}

void CRouteTrace::TraceLineAt(int level, int line, const char* file, const char* format, ...) {
    // Unlike TraceLine, negative levels are dropped here. The where text has the form "file(line)
    // ".
    if (!IsActive() || level < 0) return;
    std::va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    Write(level, std::string(file) + "(" + std::to_string(line) + ") ", text.c_str());
}

// Mode 1 is a hex dump of 16 bytes per row: " XX" for each byte, then "|" and the bytes as
// characters, with '.' for anything outside 0x20 to 0x7E. Rows are separated by newlines, with
// none after the last. For example, 41 42 0A gives " 41 42 0A|AB.". Mode 0 writes the bytes as
// text, which Write ends at the first zero byte; any other mode writes a fixed notice.
void CRouteTrace::TraceData(int level, const std::uint8_t* data, std::size_t length, int mode) {
    if (!IsActive() || (mode == 1 && length == 0)) return;
    std::string text;
    if (mode == 1) {
        for (std::size_t row = 0; row < length; row += 16) {
            std::string chars;
            for (std::size_t i = row; i < row + 16 && i < length; ++i) {
                char hex[4];
                std::snprintf(hex, sizeof hex, " %02X", data[i]);
                text += hex;
                chars += (data[i] >= 0x20 && data[i] < 0x7F) ? static_cast<char>(data[i]) : '.';
            }
            text += "|" + chars + (row + 16 < length ? "\n" : "");
        }
    } else if (mode == 0) {
        text.assign(reinterpret_cast<const char*>(data), length);
    } else {
        text = " Octal Not Supported, Yet.";
    }
    Write(level, "", text.c_str());
}

CRouteTrace& LibraryTrace() {
    // Built on first use from the "\\Trace" key and shared by every caller in the process.
    static CRouteTrace trace;
    return trace;
}

}  // namespace arlo

// The binary transport of this library writes the library's trace.
void brxbt::TransportTrace(int level, const char* format, ...) {
    // Activity is checked before va_start, so no formatting is done when tracing is off.
    arlo::CRouteTrace& trace = arlo::LibraryTrace();
    if (!trace.IsActive()) return;
    std::va_list args;
    va_start(args, format);
    trace.VTraceLine(level, format, args);
    va_end(args);
}
