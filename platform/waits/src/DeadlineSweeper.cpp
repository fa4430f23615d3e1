/*
 * Runs callbacks once a tick count reaches each one's due time, on one background thread that
 * makes a pass every m_passMs. Entries live in m_entries under m_lock: Add registers a callback,
 * Arm sets its due tick and period, and Postpone, Disarm and Remove change it later. Each pass
 * collects the due ids under the lock, then for each one Claim checks it again and marks it
 * running, the callback runs without the lock, and Finish clears the mark. m_life guards only the
 * thread's start and stop. Remove waits on m_finished when another thread is running the entry's
 * callback.
 */
#include "platform/DeadlineSweeper.h"

#include <vector>

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/Wait.h"

namespace platform {

namespace {

// True once tick `now` has reached `due` (ticks wrap after 2^32 ms).
bool Reached(DWORD now, DWORD due) {
    // The signed difference survives the wrap: with due 0xFFFFFFF0 and now 5, now - due is 21, so
    // the tick is reached. This holds while the two are less than 2^31 ms apart.
    return static_cast<std::int32_t>(now - due) >= 0;
}

}  // namespace

DeadlineSweeper::DeadlineSweeper(std::string name, DWORD passMs)
    : m_name(std::move(name)), m_passMs(passMs) {}

DeadlineSweeper::~DeadlineSweeper() {
    Stop();
}

bool DeadlineSweeper::Start() {
    Mutex::Guard guard(m_life);
    if (m_thread) return true;
    auto thread = std::make_unique<Thread>(m_name);
    Event& stop = thread->StopEvent();
    // A pass runs each time the wait times out, and the loop ends on the first other result.
    if (!thread->Start([this, &stop] {
            while (WaitForSingleObject(stop, m_passMs) == WAIT_TIMEOUT) Pass();
        }))
        return false;
    m_thread = std::move(thread);
    return true;
}

void DeadlineSweeper::Stop() {
    Mutex::Guard guard(m_life);
    m_thread.reset();  // asks the thread to end and joins it
}

bool DeadlineSweeper::Running() const {
    Mutex::Guard guard(m_life);
    return m_thread != nullptr;
}

DeadlineSweeper::Id DeadlineSweeper::Add(Callback callback) {
    // The allocation is made outside the lock, and Claim hands out a shared copy that the pass
    // holds while the callback runs.
    auto shared = std::make_shared<const Callback>(std::move(callback));
    Mutex::Guard guard(m_lock);
    const Id id = ++m_lastId;
    m_entries[id].callback = std::move(shared);
    return id;
}

void DeadlineSweeper::Arm(Id id, DWORD due, DWORD periodMs) {
    Mutex::Guard guard(m_lock);
    const auto it = m_entries.find(id);
    // An entry that is being removed can't be armed again while its callback is still running.
    if (it == m_entries.end() || it->second.removed) return;
    it->second.due = due;
    it->second.period = periodMs;
    it->second.armed = true;
}

bool DeadlineSweeper::Postpone(Id id, DWORD due) {
    Mutex::Guard guard(m_lock);
    const auto it = m_entries.find(id);
    // Returns false for an unknown or disarmed entry. Only the due tick moves, and the period
    // stays.
    if (it == m_entries.end() || !it->second.armed) return false;
    it->second.due = due;
    return true;
}

void DeadlineSweeper::Disarm(Id id) {
    Mutex::Guard guard(m_lock);
    const auto it = m_entries.find(id);
    if (it != m_entries.end()) it->second.armed = false;
}

bool DeadlineSweeper::Armed(Id id) const {
    Mutex::Guard guard(m_lock);
    const auto it = m_entries.find(id);
    return it != m_entries.end() && it->second.armed;
}

void DeadlineSweeper::Remove(Id id) {
    Mutex::Guard guard(m_lock);
    auto it = m_entries.find(id);
    if (it == m_entries.end() || it->second.removed) return;
    Entry& entry = it->second;
    entry.removed = true;
    entry.armed = false;
    // If no pass is running it, the entry goes at once.
    if (!entry.running) {
        m_entries.erase(it);
        return;
    }
    // Its own callback: the pass that runs it erases it once it returns.
    if (entry.runner == std::this_thread::get_id()) return;
    // Another thread runs it: wait until it has returned (the pass then erases it).
    guard.Wait(m_finished, [&]() TREVO_REQUIRES(m_lock) { return m_entries.count(id) == 0; });
}

void DeadlineSweeper::Pass() {
    Pass(CurrentClock().TickCount());
}

void DeadlineSweeper::Pass(DWORD now) {
    std::vector<Id> due;
    {
        Mutex::Guard guard(m_lock);
        // Only the ids are gathered under the lock. The callbacks run after it is released, so
        // they can call Arm, Disarm or Remove on this sweeper.
        for (const auto& [id, entry] : m_entries)
            if (entry.armed && Reached(now, entry.due)) due.push_back(id);
    }
    // Each is looked at again when its turn comes: an earlier callback may have removed,
    // disarmed or moved it.
    for (const Id id : due) {
        const std::shared_ptr<const Callback> callback = Claim(id, now);
        if (!callback) continue;
        (*callback)(now);
        Finish(id);
    }
}

std::shared_ptr<const DeadlineSweeper::Callback> DeadlineSweeper::Claim(Id id, DWORD now) {
    Mutex::Guard guard(m_lock);
    const auto it = m_entries.find(id);
    if (it == m_entries.end()) return nullptr;
    Entry& entry = it->second;
    // The running flag keeps a callback from running twice at once when Pass is also called from
    // another thread.
    if (!entry.armed || entry.running || !Reached(now, entry.due)) return nullptr;
    if (entry.period == 0) {
        entry.armed = false;
    } else {
        entry.due += entry.period;
        // Period 100, due 1000, now 1350: due becomes 1100, which is still reached, so it is set
        // to 1450 and the callback runs once instead of four times.
        if (Reached(now, entry.due)) entry.due = now + entry.period;  // no catching up
    }
    entry.running = true;
    entry.runner = std::this_thread::get_id();
    return entry.callback;
}

void DeadlineSweeper::Finish(Id id) {
    {
        Mutex::Guard guard(m_lock);
        const auto it = m_entries.find(id);
        if (it == m_entries.end()) return;
        it->second.running = false;
        it->second.runner = {};
        // This completes a Remove that happened while the callback was running.
        if (it->second.removed) m_entries.erase(it);
    }
    // This wakes a Remove that is waiting for this entry to be erased. It comes after the lock is
    // released.
    m_finished.notify_all();
}

}  // namespace platform
