// Where a port's write that was cut short stopped, so that the next write of the same bytes
// goes on from there instead of writing them twice. The word that says a resume is due is
// atomic, since another thread may forget it; the rest belongs to the writing thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace core {

class CWriteResume {
public:
    // Where a write of data begins: where the last one stopped when a resume is due and
    // that write had the same bytes, otherwise at the start. The kept place is used up.
    void Begin(std::span<const std::uint8_t> data, std::uint32_t& nWritten,
               std::uint32_t& nRemaining);
    // A write of data stopped with nWritten bytes written: the next write of the same
    // bytes resumes there.
    void Keep(std::span<const std::uint8_t> data, std::uint32_t nWritten, std::uint32_t nRemaining);
    // Forgets the place kept, and any resume due.
    void Reset();
    // The next write starts at the beginning of its buffer.
    void Forget() noexcept { m_bDue = false; }
    const std::atomic<bool>& Due() const noexcept { return m_bDue; }

private:
    std::atomic<bool> m_bDue{false};
    std::uint32_t m_nWritten = 0;
    std::uint32_t m_nRemaining = 0;
    std::vector<std::uint8_t> m_data;
};

}  // namespace core
