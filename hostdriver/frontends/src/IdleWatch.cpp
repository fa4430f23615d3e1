/*
 * Keeps at most one idle timer for m_owner, guarded by m_lock. Start creates and registers the
 * timer once, Touch restarts its count, and Has reports whether it exists. Stop drops the timer.
 */
#include "hostdriver/IdleWatch.h"

namespace quildrv {

void CIdleWatch::Start() {
    platform::Mutex::Guard guard(m_lock);
    if (m_timer) return;
    m_timer = std::make_unique<CIdleTimer>(m_owner);
    m_timer->Register();
}

void CIdleWatch::Stop() {
    std::unique_ptr<CIdleTimer> timer;
    {
        platform::Mutex::Guard guard(m_lock);
        timer = std::move(m_timer);
    }
    // The timer is destroyed here, after the lock is released, so its destructor unregisters it
    // from the sweeper without m_lock held.
    timer.reset();
}

void CIdleWatch::Touch() {
    platform::Mutex::Guard guard(m_lock);
    if (m_timer) m_timer->Reset();
}

bool CIdleWatch::Has() {
    platform::Mutex::Guard guard(m_lock);
    return m_timer != nullptr;
}

}  // namespace quildrv
