#include "hostdriver/IdleTimer.h"

#include "hostdriver/PerfClock.h"
#include "platform/DeadlineSweeper.h"

namespace quildrv {

namespace {

platform::DeadlineSweeper& Sweeper() {
    static platform::DeadlineSweeper sweeper("quildrv-idle", CIdleTimer::kCycleMs);
    return sweeper;
}

}  // namespace

CIdleTimer::~CIdleTimer() {
    Unregister();
}

void CIdleTimer::Register() {
    if (m_id != 0) return;
    m_start = GetTickCount();
    m_id = Sweeper().Add([this](platform::DWORD now) { OnPass(now); });
    Sweeper().Arm(m_id, m_start);
}

void CIdleTimer::Unregister() {
    if (m_id != 0) Sweeper().Remove(m_id);
    m_id = 0;
}

void CIdleTimer::Reset() {
    m_start = GetTickCount();
}

bool CIdleTimer::Listed() const {
    return m_id != 0;
}

// Looked at on every pass, the limit read each time. The owner's handler may unlist this
// timer: nothing of it is used after the call.
void CIdleTimer::OnPass(std::uint32_t now) {
    Sweeper().Arm(m_id, now);
    if (now - m_start.load() >= m_owner->IdleLimitMs()) m_owner->OnIdle();
}

bool StartIdleThread() {
    return Sweeper().Start();
}

void StopIdleThread() {
    Sweeper().Stop();
}

void RunIdlePass() {
    Sweeper().Pass();
}

bool IdleThreadRunning() {
    return Sweeper().Running();
}

}  // namespace quildrv
