/*
 * Queues the worker's events, one queue per kind, and stamps each event with a rising post number
 * under m_lock. Post appends an event and wakes one waiter. Take waits up to the limit for any
 * event, then returns a connect ahead of the head receive if that connect was posted earlier;
 * otherwise it takes the oldest event of the first non-empty queue in index order. Pending counts
 * the queued events of one kind.
 */
#include "quil2sp/WorkerEvents.h"

namespace QUIL2SessionNS {

void WorkerEvents::Post(EWorkerEvent index, int value, std::string text) {
    // An index out of range is dropped without notice.
    if (index < 0 || index >= kEventCount) return;
    {
        platform::Mutex::Guard guard(m_lock);
        m_pending[index].push_back(WorkerEvent{index, value, std::move(text), ++m_posts});
    }
    m_posted.notify_one();
}

std::optional<WorkerEvent> WorkerEvents::Take(std::chrono::milliseconds limit) {
    platform::Mutex::Guard guard(m_lock);
    const auto any = [this]() TREVO_REQUIRES(m_lock) {
        for (const auto& queue : m_pending)
            if (!queue.empty()) return true;
        return false;
    };
    // If the limit passes with every queue empty, no event is returned.
    if (!guard.WaitFor(m_posted, static_cast<int>(limit.count()), any)) return std::nullopt;
    auto& receives = m_pending[kEventReceive];
    auto& connects = m_pending[kEventConnect];
    // Keeps a receive from overtaking a connect posted before it, even though index order alone
    // could put the receive first.
    if (!receives.empty() && !connects.empty() && connects.front().order < receives.front().order) {
        WorkerEvent event = std::move(connects.front());
        connects.pop_front();
        return event;
    }
    for (auto& queue : m_pending) {
        if (queue.empty()) continue;
        WorkerEvent event = std::move(queue.front());
        queue.pop_front();
        return event;
    }
    return std::nullopt;
}

std::size_t WorkerEvents::Pending(EWorkerEvent index) {
    platform::Mutex::Guard guard(m_lock);
    return index >= 0 && index < kEventCount ? m_pending[index].size() : 0;
}

}  // namespace QUIL2SessionNS
