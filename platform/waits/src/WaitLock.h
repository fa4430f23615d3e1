// The one lock behind every waitable object's state and waiter queue: a standard lock, as the
// lock types are built on it.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <vector>

namespace platform::detail {

struct WaitBlock;

std::mutex& WaitLock() noexcept;

// The program's end has begun: wakes every wait on objects that sleeps on its word with a
// deadline the end may cap, for it to look at its deadline again. Takes the wait lock.
void WakeCappedWaiters();

// The waiters a change of state satisfied, woken when this object goes: after the wait lock,
// so that a waiter does not wake only to block on the lock its waker still holds. Made before
// the lock is taken, in the same scope.
class WokenWaiters {
public:
    WokenWaiters() = default;
    ~WokenWaiters();
    WokenWaiters(const WokenWaiters&) = delete;
    WokenWaiters& operator=(const WokenWaiters&) = delete;

    // Wait lock held: `waiter` is satisfied and out of every queue.
    void AddLocked(WaitBlock* waiter);

private:
    struct Entry {
        WaitBlock* waiter;
        bool watched;  // sleeps on its clock-watched condition
    };
    std::array<Entry, 4> m_first{};
    std::size_t m_count = 0;
    std::vector<Entry> m_more;
};

}  // namespace platform::detail
