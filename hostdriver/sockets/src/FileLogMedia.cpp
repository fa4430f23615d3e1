/*
 * Writes log text to a file opened for writing. Once the write position reaches the size limit it
 * rewinds to offset 0, so the file grows past the limit by at most one text. With persist mode 1,
 * Close saves the position as 8 bytes, least significant first, in the file named by
 * PersistFileName, and Open seeks back to that position. Every method holds m_lock. The
 * constructor opens the file and the destructor closes it.
 */
#include "hostdriver/FileLogMedia.h"

#include <array>

namespace quildrv {

CFileLogMedia::CFileLogMedia(std::string fileName, std::uint32_t sizeLimit, int persistMode)
    : m_fileName(std::move(fileName)), m_sizeLimit(sizeLimit), m_persistMode(persistMode) {
    (void)Open();
}

CFileLogMedia::~CFileLogMedia() {
    (void)Close();
}

bool CFileLogMedia::Open() {
    UTKTools::CGuard guard(m_lock);
    // A second Open keeps the file already open and returns true.
    if (m_file != nullptr) return true;
    m_file = std::fopen(m_fileName.c_str(), "wb");
    if (m_file == nullptr) return false;
    if (m_persistMode == 1) {
        if (std::FILE* p = std::fopen(PersistFileName().c_str(), "rb")) {
            std::array<unsigned char, 8> bytes{};
            // A missing or short persist file leaves the position at 0.
            if (std::fread(bytes.data(), 1, bytes.size(), p) == bytes.size()) {
                std::uint64_t offset = 0;
                // Reads from the last byte down, which rebuilds the value least significant byte
                // first, matching Close. For example, 10 00 00 00 00 00 00 00 gives 16.
                for (std::size_t i = bytes.size(); i-- > 0;) offset = (offset << 8) | bytes[i];
                if (offset <= static_cast<std::uint64_t>(INT64_MAX))
                    (void)std::fseek(m_file, static_cast<long>(offset), SEEK_SET);
            }
            std::fclose(p);
        }
    }
    return true;
}

bool CFileLogMedia::IsOpen() {
    UTKTools::CGuard guard(m_lock);
    return m_file != nullptr;
}

// Each text is flushed at once. When the position after the write is at or past m_sizeLimit, the
// next write starts at offset 0; for example, with limit 100 a write ending at 120 rewinds. The
// priority is ignored, and a null text or a closed file writes nothing.
void CFileLogMedia::Write(UTKLogger::CPriority::EPRIORITY /*priority*/, const char* text) {
    if (text == nullptr) return;
    UTKTools::CGuard guard(m_lock);
    if (m_file == nullptr) return;
    std::fputs(text, m_file);
    std::fflush(m_file);
    const long position = std::ftell(m_file);
    if (position >= 0 && static_cast<std::uint64_t>(position) >= m_sizeLimit) std::rewind(m_file);
}

bool CFileLogMedia::Close() {
    UTKTools::CGuard guard(m_lock);
    // Returns false when already closed, so a second Close does nothing.
    if (m_file == nullptr) return false;
    if (m_persistMode == 1) {
        // The position is taken before the file is closed. A failing ftell (-1) is saved as 0.
        const long position = std::ftell(m_file);
        if (std::FILE* p = std::fopen(PersistFileName().c_str(), "wb")) {
            std::array<unsigned char, 8> bytes{};
            auto offset = static_cast<std::uint64_t>(position < 0 ? 0 : position);
            // Writes the least significant byte first, the order Open reads back.
            for (auto& b : bytes) {
                b = static_cast<unsigned char>(offset & 0xFF);
                offset >>= 8;
            }
            (void)std::fwrite(bytes.data(), 1, bytes.size(), p);
            std::fclose(p);
        }
    }
    std::fclose(m_file);
    m_file = nullptr;
    return true;
}

}  // namespace quildrv
