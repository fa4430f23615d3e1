// The driver's millisecond clocks: the tick of the keep-alive and idle timers, and CPerfClock,
// the end-to-end timing clock that counts from 0 and starts again at 0 after 4,000,000 ms.
// Both read the platform's current clock, so tests move them with a fake one.
#pragma once

#include <cstdint>

#include "platform/Mutex.h"
#include "platform/ThreadSafety.h"

namespace quildrv {

// Milliseconds, 32 bits, wrapping.
std::uint32_t GetTickCount() noexcept;

class CPerfClock {
public:
    static constexpr std::uint64_t kRestartAfterMs = 4000000;

    // Milliseconds since the base; the base moves up when more than 4,000,000 ms have passed.
    std::uint32_t Get() TREVO_EXCLUDES(m_mutex);

    static CPerfClock& Instance();

private:
    platform::Mutex m_mutex;
    bool m_initialised TREVO_GUARDED_BY(m_mutex) = false;
    std::uint64_t m_base TREVO_GUARDED_BY(m_mutex) = 0;
};

}  // namespace quildrv
