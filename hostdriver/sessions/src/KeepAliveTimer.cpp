/*
 * Sends keep-alive probes for a process-wide list of timers, swept by one DeadlineSweeper
 * registration that fires every half cycle and alternates two passes. The first pass probes each
 * active timer whose interval has run out and records it in lastPass, or logs and restarts one
 * whose probe went unanswered. The second pass asks the owners of those just-probed timers whether
 * keep-alive may stop. Timer state and both lists are touched only under the list's recursive
 * lock, and the owner callbacks run under it too.
 */
#include "hostdriver/KeepAliveTimer.h"

#include <atomic>

#include "hostdriver/PerfClock.h"
#include "hostdriver/Slots.h"
#include "platform/DeadlineSweeper.h"
#include "toolkit/Mutex.h"

namespace quildrv {

class CKeepAliveList {
public:
    static CKeepAliveList& Instance() {
        static CKeepAliveList list;
        return list;
    }

    // Recursive, so an owner callback made from FirstHalf or SecondHalf, which hold it, can call
    // Reset or SetActive on the same thread.
    UTKTools::CRecursiveMutex lock;
    std::vector<CKeepAliveTimer*> timers TREVO_GUARDED_BY(lock);  // an unlisted timer leaves null
    // Timers probed by the latest first half, checked by the next second half; Unregister nulls
    // its own entries here so SecondHalf skips a removed timer.
    std::vector<CKeepAliveTimer*> lastPass TREVO_GUARDED_BY(lock);
    // The thread: one registration called every half cycle, the halves taking turns.
    platform::DeadlineSweeper sweeper{"quildrv-keepalive", CKeepAliveTimer::kHalfCycleMs};
    platform::DeadlineSweeper::Id cycle = sweeper.Add([this](platform::DWORD) { NextHalf(); });
    std::atomic<bool> firstHalfNext{true};

    void NextHalf();
    void FirstHalf();
    void SecondHalf();
};

CKeepAliveTimer::~CKeepAliveTimer() {
    Unregister();
}

void CKeepAliveTimer::Register() {
    CKeepAliveList& list = CKeepAliveList::Instance();
    UTKTools::CGuard guard(list.lock);
    // Registering a listed timer again keeps its slot.
    if (m_slot >= 0) return;
    m_slot = TakeFreeSlot(list.timers, this);
}

void CKeepAliveTimer::Unregister() {
    CKeepAliveList& list = CKeepAliveList::Instance();
    UTKTools::CGuard guard(list.lock);
    FreeSlot(list.timers, m_slot);
    for (auto& t : list.lastPass)
        if (t == this) t = nullptr;
}

void CKeepAliveTimer::SetActive(bool active) {
    UTKTools::CGuard guard(CKeepAliveList::Instance().lock);
    m_active = active;
}

void CKeepAliveTimer::Reset() {
    UTKTools::CGuard guard(CKeepAliveList::Instance().lock);
    // Restarts the interval from now and drops any awaited answer.
    m_start = GetTickCount();
    m_awaiting = false;
}

bool CKeepAliveTimer::Listed() const {
    UTKTools::CGuard guard(CKeepAliveList::Instance().lock);
    return m_slot >= 0;
}

bool CKeepAliveTimer::Active() const {
    UTKTools::CGuard guard(CKeepAliveList::Instance().lock);
    return m_active;
}

bool CKeepAliveTimer::Awaiting() const {
    UTKTools::CGuard guard(CKeepAliveList::Instance().lock);
    return m_awaiting;
}

void CKeepAliveList::FirstHalf() {
    UTKTools::CGuard guard(lock);
    const std::uint32_t now = GetTickCount();
    for (CKeepAliveTimer* timer : timers) {
        if (timer == nullptr || !timer->m_active) continue;
        // Unsigned subtraction keeps elapsed right across the tick counter's wrap: start
        // 0xFFFFFFF0 and now 5 give 21.
        const std::uint32_t elapsed = now - timer->m_start;
        if (timer->m_awaiting) {
            // The answer is awaited from the keep-alive on; one that stays unanswered for 20 s
            // is logged and the timer starts again, so the next follows 50 s later, not at once.
            if (now - timer->m_sent < CKeepAliveTimer::kAnswerMs) continue;
            timer->m_owner->LogKeepAliveUnanswered(timer->m_start, now);
            timer->m_start = now;
            timer->m_awaiting = false;
            continue;
        }
        if (elapsed < CKeepAliveTimer::kIntervalMs) continue;
        // m_start is left unchanged, so in the second half the timer still counts as overdue
        // unless Reset ran in between.
        timer->m_sent = now;
        timer->m_awaiting = true;
        timer->m_owner->SendKeepAliveProbe();
        lastPass.push_back(timer);
    }
}

void CKeepAliveList::SecondHalf() {
    UTKTools::CGuard guard(lock);
    const std::uint32_t now = GetTickCount();
    for (CKeepAliveTimer* timer : lastPass) {
        if (timer == nullptr || !timer->m_active) continue;
        // A timer Reset since its probe has a fresh m_start and stays active; one still overdue is
        // stopped only if its owner agrees.
        if (now - timer->m_start < CKeepAliveTimer::kIntervalMs) continue;
        if (timer->m_owner->MayStopKeepAlive()) timer->m_active = false;
    }
    lastPass.clear();
}

void CKeepAliveList::NextHalf() {
    // The first call after StartKeepAliveThread runs FirstHalf, and later calls alternate.
    const bool first = firstHalfNext;
    firstHalfNext = !first;
    if (first)
        FirstHalf();
    else
        SecondHalf();
}

bool StartKeepAliveThread() {
    CKeepAliveList& list = CKeepAliveList::Instance();
    if (list.sweeper.Running()) return true;
    // A start always begins with a first half, due one half cycle from now and repeating every
    // half cycle; a sweeper already running is left as it is, phase included.
    list.firstHalfNext = true;
    list.sweeper.Arm(list.cycle, GetTickCount() + CKeepAliveTimer::kHalfCycleMs,
                     CKeepAliveTimer::kHalfCycleMs);
    return list.sweeper.Start();
}

void StopKeepAliveThread() {
    CKeepAliveList& list = CKeepAliveList::Instance();
    list.sweeper.Stop();
    list.sweeper.Disarm(list.cycle);
}

void RunKeepAliveHalf(bool firstHalf) {
    // Runs one pass directly without flipping firstHalfNext, so the sweep's own alternation is
    // unchanged.
    if (firstHalf)
        CKeepAliveList::Instance().FirstHalf();
    else
        CKeepAliveList::Instance().SecondHalf();
}

bool KeepAliveThreadRunning() {
    return CKeepAliveList::Instance().sweeper.Running();
}

}  // namespace quildrv
