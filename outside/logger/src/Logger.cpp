/*
 * Appends printf-formatted lines, each led by the logger's prefix, to a file named at construction
 * under the machine root. Each call formats the text, then opens the file for appending, writes
 * and closes it under a process-wide mutex, so lines from several threads do not interleave.
 */
#include "logger/Logger.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/MachineRoot.h"
#include "platform/Mutex.h"

namespace {

// One line at a time into the file from this process's threads.
platform::Mutex& fileLock() {
    static platform::Mutex lock;
    return lock;
}

}  // namespace

// Null arguments are taken as empty strings.
Logger::Logger(const char* fileName, const char* prefix)
    : m_fileName(fileName ? fileName : ""), m_prefix(prefix ? prefix : "") {}

Logger::~Logger() = default;

std::string Logger::path() const {
    // Computed on every call, so a change of machine root takes effect at the next line.
    return (platform::MachineRoot() / m_fileName).string();
}

void Logger::logPrint(const char* format, ...) {
    if (!format) return;
    std::string line = m_prefix;
    char small[512];
    va_list args;
    va_start(args, format);
    va_list again;
    // The copy is needed because the first vsnprintf consumes args. A 600-character text gives n =
    // 600, too long for the 512-byte buffer, so it is formatted again into 601 bytes.
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
        line.append(small, static_cast<std::size_t>(n));
    } else if (n > 0) {
        std::vector<char> big(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), format, again);
        line.append(big.data(), static_cast<std::size_t>(n));
    }
    va_end(again);

    const std::string file = path();
    platform::Mutex::Guard hold(fileLock());
    std::FILE* f = std::fopen(file.c_str(), "ab");
    // When the open fails, the parent directories are created (errors ignored) and the open is
    // tried once more. If that fails too, the line is dropped.
    if (!f) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
        f = std::fopen(file.c_str(), "ab");
        if (!f) return;
    }
    // No line break is added; the format must carry its own.
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
}
