// CRegistrationPayload: the client registration a terminal front end sends to each new host
// session (the desktop description and ",BRXAPI.OCX", in host code), and whether the host's
// answer to it is still awaited.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/Mutex.h"

namespace quildrv {

class CRegistrationPayload {
public:
    // Builds it anew and awaits an answer; false (and an empty payload) when the text does not
    // translate to host code.
    bool Build() TREVO_EXCLUDES(m_lock);
    std::vector<std::uint8_t> Bytes() TREVO_EXCLUDES(m_lock);
    // True once for the answer that was awaited.
    bool TakePending() noexcept { return m_pending.exchange(false); }
    void ClearPending() noexcept { m_pending = false; }

private:
    platform::Mutex m_lock;
    std::vector<std::uint8_t> m_bytes TREVO_GUARDED_BY(m_lock);
    std::atomic<bool> m_pending{false};
};

}  // namespace quildrv
