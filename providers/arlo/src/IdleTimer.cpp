/*
 * Runs the idle time-outs of all connections on one process-wide DeadlineSweeper that passes every
 * 1000 ms. Each registered CIdleTimer owns a callback that, once its deadline passes, marks the
 * timer inactive and calls its owner's OnDisconnect(0). The deadline is always the start tick plus
 * the current interval, so RestartTimer and SetShortInterval postpone it, while SetTimerActive
 * arms or disarms it. The sweeper's thread is shared by reference count through AcquireTimerThread
 * and ReleaseTimerThread.
 */
#include "arlo/IdleTimer.h"

#include "platform/Clock.h"
#include "platform/DeadlineSweeper.h"
#include "platform/Mutex.h"

namespace arlo {

namespace {

constexpr platform::DWORD kPassMs = 1000;

platform::DeadlineSweeper& Service() {
    static platform::DeadlineSweeper service("arlo-idle", kPassMs);
    return service;
}

// The connections that hold the service's thread.
struct ThreadUsers {
    platform::Mutex lock;
    int count TREVO_GUARDED_BY(lock) = 0;
};

ThreadUsers& Users() {
    static ThreadUsers users;
    return users;
}

std::uint32_t Now() {
    return platform::CurrentClock().TickCount();
}

}  // namespace

CIdleTimer::~CIdleTimer() {
    (void)UnregisterTimer();
}

bool CIdleTimer::RegisterTimer() {
    // Registering is idempotent, and a second call keeps the first start tick.
    if (m_id != 0) return true;
    m_start = Now();
    // The callback captures this; the destructor unregisters it so it cannot run after the timer
    // is gone.
    m_id = Service().Add([this](platform::DWORD) { Fire(); });
    // A timer made active before it was registered is armed now.
    if (m_active) Service().Arm(m_id, m_start + m_interval);
    return true;
}

bool CIdleTimer::UnregisterTimer() {
    if (m_id != 0) Service().Remove(m_id);
    m_id = 0;
    return true;
}

void CIdleTimer::Fire() {
    m_active = false;
    m_owner.OnDisconnect(0);
}

void CIdleTimer::RestartTimer() {
    m_start = Now();
    if (m_id != 0) (void)Service().Postpone(m_id, m_start + m_interval);
}

void CIdleTimer::SetTimerActive(bool active) {
    m_active = active;
    if (m_id == 0) return;
    if (active)
        Service().Arm(m_id, m_start + m_interval);
    else
        Service().Disarm(m_id);
}

void CIdleTimer::SetShortInterval(bool shortInterval) {
    // Changing the interval keeps the start tick, so switching to the short interval can move the
    // deadline closer.
    m_interval = shortInterval ? kIdleShortInterval : kIdleLongInterval;
    if (m_id != 0) (void)Service().Postpone(m_id, m_start + m_interval);
}

void CheckIdleTimers(std::uint32_t now) {
    Service().Pass(now);
}

bool StartTimerThread() {
    return Service().Start();
}

void StopTimerThread() {
    Service().Stop();
}

bool AcquireTimerThread() {
    ThreadUsers& users = Users();
    platform::Mutex::Guard guard(users.lock);
    // Start is called under the lock on every acquire, and the count grows only when Start
    // succeeds.
    if (!Service().Start()) return false;
    ++users.count;
    return true;
}

void ReleaseTimerThread() {
    ThreadUsers& users = Users();
    platform::Mutex::Guard guard(users.lock);
    // The thread stops only when the last user releases it; a release without a matching acquire
    // is ignored.
    if (users.count > 0 && --users.count == 0) Service().Stop();
}

}  // namespace arlo
