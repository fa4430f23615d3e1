#include "shell/ConnectSequence.h"

#include <algorithm>
#include <utility>

#include "core/TraceLog.h"

namespace shell {

CConnectSequence::CConnectSequence(platform::EventLoop& loop) : m_hWnd(loop.AddTarget(*this)) {}

CConnectSequence::~CConnectSequence() {
    if (m_hWnd) platform::RemoveTarget(m_hWnd);
}

bool CConnectSequence::Add(std::size_t slot, Turn turn) {
    if (m_bStopped || Waiting(slot)) return false;
    m_waiting.push_back({slot, std::move(turn)});
    RunDueTurns();
    return true;
}

bool CConnectSequence::Waiting(std::size_t slot) const {
    if (m_running == slot) return true;
    return std::any_of(m_waiting.begin(), m_waiting.end(),
                       [slot](const Waiter& waiter) { return waiter.slot == slot; });
}

std::size_t CConnectSequence::WaitingCount() const noexcept {
    return m_waiting.size() + (m_running ? 1 : 0);
}

void CConnectSequence::Stop() {
    m_bStopped = true;
    m_waiting.clear();
    if (m_bPausing) static_cast<void>(platform::KillTimer(m_hWnd, kTimerId));
    m_bPausing = false;
}

platform::LRESULT CConnectSequence::OnMessage(platform::UINT msg, platform::WPARAM wParam,
                                              platform::LPARAM) {
    if (msg != platform::WM_TIMER || wParam != kTimerId) return 0;
    static_cast<void>(platform::KillTimer(m_hWnd, kTimerId));
    m_bPausing = false;
    RunDueTurns();
    return 0;
}

void CConnectSequence::RunDueTurns() {
    if (m_running) return;  // the running turn's loop goes on once it returns
    while (!m_bPausing && !m_bStopped && !m_waiting.empty()) {
        // The turn is taken out first: a stop while it runs drops the others, not this one.
        Waiter waiter = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_running = waiter.slot;
        const bool bConnecting = waiter.turn();
        m_running.reset();
        if (!bConnecting || m_bStopped) continue;
        if (platform::SetTimer(m_hWnd, kTimerId, kPauseMs)) {
            m_bPausing = true;
        } else {
            // Without its timer the sequence goes on at once rather than never.
            TRACE_LAST_ERROR("CConnectSequence::RunDueTurns(): SetTimer()");
        }
    }
}

}  // namespace shell
