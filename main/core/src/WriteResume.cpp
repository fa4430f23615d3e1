/*
 * Remembers where a write that was cut short stopped, so that the next write of the very same
 * bytes can go on from there. Keep stores a copy of the buffer with its written and remaining
 * counts and marks a resume as due. Begin gives those counts back only when the new buffer matches
 * the copy, and Reset forgets everything.
 */
#include "core/WriteResume.h"

#include <algorithm>

namespace core {

void CWriteResume::Begin(std::span<const std::uint8_t> data, std::uint32_t& nWritten,
                         std::uint32_t& nRemaining) {
    nWritten = 0;
    nRemaining = static_cast<std::uint32_t>(data.size());
    // Every Begin clears the due flag and the copy, matched or not, so one Keep allows at most one
    // resume.
    if (m_bDue.exchange(false) && m_nWritten + m_nRemaining == data.size() &&
        std::equal(data.begin(), data.end(), m_data.begin(), m_data.end())) {
        nWritten = m_nWritten;
        nRemaining = m_nRemaining;
    }
    m_data.clear();
}

void CWriteResume::Keep(std::span<const std::uint8_t> data, std::uint32_t nWritten,
                        std::uint32_t nRemaining) {
    m_nWritten = nWritten;
    m_nRemaining = nRemaining;
    m_data.assign(data.begin(), data.end());
    m_bDue = true;
}

void CWriteResume::Reset() {
    m_bDue = false;
    m_nWritten = m_nRemaining = 0;
    m_data.clear();
}

}  // namespace core
