/*
 * Opens a file whose name is mapped through platform::MapPath, writes bytes to it in a loop, and
 * flushes and closes it on destruction. A null name, an empty mapped path or a failed open leaves
 * m_pFile null, and writes then return false.
 */
#include "toolkit/FileHandler.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/Path.h"
#include "platform/SharedFiles.h"

namespace UTKLogger {

CFileHandler::CFileHandler(const char* fileName, bool createAlways) {
    if (fileName == nullptr) {
        return;
    }
    const std::filesystem::path path = platform::MapPath(fileName);
    if (path.empty()) {
        return;
    }
    bool created = false;
    if (!createAlways) {
        m_pFile = std::fopen(path.c_str(), "r+b");
    }
    // Without createAlways, a new file is made only when opening failed because it did not exist
    // (ENOENT); other open errors leave m_pFile null.
    if (m_pFile == nullptr && (createAlways || errno == ENOENT)) {
        m_pFile = std::fopen(path.c_str(), "w+b");
        created = m_pFile != nullptr;
    }
    // Only a file this constructor created is shared, and the result is ignored.
    if (created) {
        // For every account that uses the system.
        static_cast<void>(platform::ShareNew(::fileno(m_pFile), platform::SharedKind::File));
    }
}

CFileHandler::~CFileHandler() {
    FileFlush();
    FileClose();
}

bool CFileHandler::FileWrite(const void* bytes, std::uint32_t count) {
    if (count == 0) {
        return true;
    }
    if (m_pFile == nullptr || bytes == nullptr) {
        return false;
    }
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::uint32_t done = 0;
    // fwrite may write fewer bytes than asked, so the loop carries on from done; a return of 0
    // ends with false.
    while (done < count) {
        const std::size_t n = std::fwrite(p + done, 1, count - done, m_pFile);
        if (n == 0) {
            return false;
        }
        done += static_cast<std::uint32_t>(n);
    }
    return true;
}

void CFileHandler::FileFlush() {
    if (m_pFile != nullptr) {
        std::fflush(m_pFile);
    }
}

void CFileHandler::FileClose() {
    if (m_pFile != nullptr) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
}

}  // namespace UTKLogger
