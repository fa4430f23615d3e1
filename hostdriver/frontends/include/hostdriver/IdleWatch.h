// CIdleWatch: a terminal front end's idle timer while it has one (none while keep-alive is on)
// and its idle limit. The timer is made, touched and dropped under the watch's lock, and
// destroyed outside it: unlisting waits for a running idle handler, which may drop the timer
// itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "hostdriver/IdleTimer.h"
#include "platform/Mutex.h"

namespace quildrv {

class CIdleWatch {
public:
    CIdleWatch(CIdleOwner* owner, std::uint32_t limitMs) : m_owner(owner), m_limitMs(limitMs) {}
    CIdleWatch(const CIdleWatch&) = delete;
    CIdleWatch& operator=(const CIdleWatch&) = delete;

    // Makes and lists the timer unless there is one.
    void Start() TREVO_EXCLUDES(m_lock);
    // Drops the timer, if any.
    void Stop() TREVO_EXCLUDES(m_lock);
    // Starts the idle time anew.
    void Touch() TREVO_EXCLUDES(m_lock);
    [[nodiscard]] bool Has() TREVO_EXCLUDES(m_lock);

    std::uint32_t LimitMs() const noexcept { return m_limitMs.load(); }
    void SetLimitMs(std::uint32_t ms) noexcept { m_limitMs = ms; }

private:
    CIdleOwner* const m_owner;
    platform::Mutex m_lock;
    std::unique_ptr<CIdleTimer> m_timer TREVO_GUARDED_BY(m_lock);
    std::atomic<std::uint32_t> m_limitMs;
};

}  // namespace quildrv
