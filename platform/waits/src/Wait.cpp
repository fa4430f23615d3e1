// The waits themselves, under the one standard lock behind every waitable object, taken raw
// (the lock types are built here, not on platform::Mutex).
#include "platform/Wait.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>

#include "ClockWatch.h"
#include "Futex.h"
#include "WaitLock.h"
#include "platform/ProgramEnd.h"

namespace platform {

namespace detail {

std::mutex& WaitLock() noexcept {
    static auto* lock = new std::mutex;  // never destroyed: threads may wait during exit
    return *lock;
}

namespace {

// The queued waits with a deadline that the end may cap, under the wait lock: what the end's
// beginning wakes.
WaitBlock* g_capped = nullptr;

}  // namespace

// One blocked wait: the objects it waits for and, once satisfied, its result.
struct WaitBlock {
    std::span<Waitable* const> objects;
    bool all = false;
    bool satisfied = false;
    DWORD result = WAIT_TIMEOUT;
    // Slept on while the real clock runs (kWord...). Its waker wakes the word's address after
    // the lock, which needs nothing of this block.
    std::atomic<std::uint32_t> wakeWord{kWordAwake};
    std::condition_variable_any wakeWatched;  // on a manual clock, or while a clock paces
    bool onWatched = false;                   // which of the two the waiter sleeps on
    PaceRecord* pace = nullptr;               // the waiting thread's, while a clock auto-advances
    // Set while the thread that satisfied a wait on wakeWatched has yet to notify it, after
    // the lock: the waiter does not leave (and take this block with it) before.
    std::atomic<bool> waking{false};
    // In g_capped while queued with endCaps, with its neighbours there.
    bool capped = false;
    WaitBlock* cappedPrev = nullptr;
    WaitBlock* cappedNext = nullptr;

    // Takes what the wait asks for when it can have it now; wait lock held.
    bool TrySatisfyLocked() {
        if (all) {
            for (Waitable* object : objects) {
                if (!object->IsSignalledLocked()) return false;
            }
            for (Waitable* object : objects) object->AcquireLocked();
            result = WAIT_OBJECT_0;
        } else {
            std::size_t i = 0;
            while (i < objects.size() && !objects[i]->IsSignalledLocked()) ++i;
            if (i == objects.size()) return false;
            objects[i]->AcquireLocked();
            result = WAIT_OBJECT_0 + static_cast<DWORD>(i);
        }
        satisfied = true;
        return true;
    }

    // endCaps: the end, once it begins, caps the wait's deadline (ClockWatch.h).
    void EnqueueLocked(bool endCaps) {
        for (Waitable* object : objects) {
            auto& queue = object->waiters_;
            if (std::find(queue.begin(), queue.end(), this) == queue.end()) queue.push_back(this);
        }
        if (!endCaps) return;
        capped = true;
        cappedNext = g_capped;
        if (g_capped != nullptr) g_capped->cappedPrev = this;
        g_capped = this;
    }

    void DequeueLocked() {
        for (Waitable* object : objects) std::erase(object->waiters_, this);
        if (!capped) return;
        capped = false;
        (cappedPrev != nullptr ? cappedPrev->cappedNext : g_capped) = cappedNext;
        if (cappedNext != nullptr) cappedNext->cappedPrev = cappedPrev;
        cappedPrev = cappedNext = nullptr;
    }
};

void WakeCappedWaiters() {
    std::lock_guard<std::mutex> lock(WaitLock());
    for (WaitBlock* waiter = g_capped; waiter != nullptr; waiter = waiter->cappedNext) {
        // One on its watched condition is a watcher of the clock, which the end wakes as such.
        if (!waiter->onWatched && waiter->wakeWord.exchange(kWordEndBegun) == kWordAsleep)
            FutexWakeOne(&waiter->wakeWord);
    }
}

namespace {

// Wakes a waiter its waker satisfied; `waiter` is read only for a wait on a watched condition,
// whose waiter stays until `waking` is cleared.
void Wake(WaitBlock* waiter, bool watched) {
    if (!watched) {
        FutexWakeOne(&waiter->wakeWord);
        return;
    }
    waiter->wakeWatched.notify_one();
    waiter->waking.store(false, std::memory_order_release);
}

}  // namespace

WokenWaiters::~WokenWaiters() {
    for (std::size_t i = 0; i < m_count; ++i) Wake(m_first[i].waiter, m_first[i].watched);
    for (const Entry& entry : m_more) Wake(entry.waiter, entry.watched);
}

void WokenWaiters::AddLocked(WaitBlock* waiter) {
    const Entry entry{waiter, waiter->onWatched};
    if (entry.watched) {
        waiter->waking.store(true, std::memory_order_relaxed);
    } else if (waiter->wakeWord.exchange(kWordSatisfied) != kWordAsleep) {
        return;  // not asleep: it finds the word satisfied and does not go to sleep
    }
    if (m_count < m_first.size()) {
        m_first[m_count++] = entry;
        return;
    }
    try {
        m_more.push_back(entry);
    } catch (const std::bad_alloc&) {
        // Woken at once instead, under the lock: it cannot leave before the lock is let go.
        Wake(waiter, entry.watched);
    }
}

}  // namespace detail

Waitable::~Waitable() {
    std::lock_guard<std::mutex> lock(detail::WaitLock());
    assert(waiters_.empty() && "a waitable object destroyed while a thread waits on it");
}

void Waitable::WakeWaitersLocked(detail::WokenWaiters& woken) {
    std::size_t i = 0;
    while (i < waiters_.size() && IsSignalledLocked()) {
        detail::WaitBlock* waiter = waiters_[i];
        if (waiter->TrySatisfyLocked()) {
            waiter->DequeueLocked();  // also takes it out of waiters_ at i
            if (waiter->pace != nullptr) detail::PaceWoken(waiter->pace);
            woken.AddLocked(waiter);
        } else {
            ++i;
        }
    }
}

DWORD WaitForSingleObject(Waitable& object, DWORD ms) {
    Waitable* objects[] = {&object};
    return WaitForMultipleObjects(std::span<Waitable* const>(objects), false, ms);
}

DWORD WaitForMultipleObjects(std::initializer_list<Waitable*> objects, bool waitAll, DWORD ms) {
    return WaitForMultipleObjects(std::span<Waitable* const>(objects.begin(), objects.size()),
                                  waitAll, ms);
}

DWORD WaitForMultipleObjects(std::span<Waitable* const> objects, bool waitAll, DWORD ms) {
    bool valid = !objects.empty() && objects.size() <= MAXIMUM_WAIT_OBJECTS;
    for (std::size_t i = 0; valid && i < objects.size(); ++i) {
        valid = objects[i] != nullptr &&
                !(waitAll && std::find(objects.begin(), objects.begin() + static_cast<long>(i),
                                       objects[i]) != objects.begin() + static_cast<long>(i));
    }
    if (!valid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }

    // A wait that begins before the program's end ends by the end's deadline once it begins.
    const bool endCaps = !ProgramEnding();
    const std::uint64_t deadline = detail::DeadlineAfter(ms);
    std::unique_lock<std::mutex> lock(detail::WaitLock());
    detail::WaitBlock waiter;
    waiter.objects = objects;
    waiter.all = waitAll;
    if (waiter.TrySatisfyLocked()) return waiter.result;
    if (ms == 0) return WAIT_TIMEOUT;

    waiter.EnqueueLocked(endCaps && ms != INFINITE);
    waiter.pace = detail::ThisThreadPace();
    while (!waiter.satisfied) {
        if (!detail::WaitOnClock(waiter.wakeWord, waiter.wakeWatched, waiter.onWatched, lock,
                                 deadline, endCaps))
            break;
    }
    if (!waiter.satisfied) {
        waiter.DequeueLocked();
        return WAIT_TIMEOUT;
    }
    lock.unlock();
    // Satisfied on a watched condition, maybe before its waker has notified it: that comes at
    // once, after the waker let the lock go.
    while (waiter.waking.load(std::memory_order_acquire)) std::this_thread::yield();
    return waiter.result;
}

}  // namespace platform
