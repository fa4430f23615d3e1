// How blocked threads and event loops learn that a manual clock moved.
//
// One process-wide lock (the watch lock) orders every move of a manual clock against the
// threads that wait on it: a waiter reads the clock and registers under the lock, and stays
// registered until its wait has ended; a move changes the time and wakes the registered
// watchers under the same lock. Lock order: a waiter's own lock, then the watch lock.
#pragma once

#include <poll.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/Win32Error.h"

namespace platform {
class IClock;
}  // namespace platform

namespace platform::detail {

inline constexpr std::uint64_t kNoDeadline = UINT64_MAX;

class ClockWatcher {
public:
    // Called with the watch lock held: must not block and must take no other lock of ours.
    virtual void OnClockMoved() noexcept = 0;
    // The same when the program's end began (the clock did not move).
    virtual void OnProgramEndBegun() noexcept { OnClockMoved(); }

protected:
    ~ClockWatcher() = default;
};

void AddClockWatcher(ClockWatcher* watcher);
void RemoveClockWatcher(ClockWatcher* watcher);

// Deadlines are times of the clock in nanoseconds (IClock::NowNs).
//
// The clock's time ms after nowNs (a reading of it), one grain of the clock later: a reading
// may lag the true time by up to a grain, so that a deadline of nowNs + ms could pass before
// ms have really gone by; this one never passes early.
[[nodiscard]] std::uint64_t TimeAfter(const IClock& clock, std::uint64_t nowNs,
                                      std::uint64_t ms) noexcept;
// The deadline ms from now on the current clock (kNoDeadline for INFINITE).
[[nodiscard]] std::uint64_t DeadlineAfter(DWORD ms) noexcept;

// The end's deadline (platform/ProgramEnd.h) as a time of the current clock; kNoDeadline while
// the program is not ending.
[[nodiscard]] std::uint64_t ProgramEndDeadline() noexcept;
// A word that changes (after the deadline is set) each time an end begins: a sleep on the real
// clock that the end may cap sleeps on it (SleepOnClock), and the end wakes every sleeper on it.
[[nodiscard]] const std::atomic<std::uint32_t>& ProgramEndWord() noexcept;
// Wakes every wait registered as a watcher of the clock, for it to look at its deadline again
// (the program's end has begun).
void WakeClockWatchers();

// A wait with a deadline that began before the program's end did (endCaps) ends by the end's
// deadline too, once the end begins (ProgramEndBounded, read when a wait begins, cannot see an
// end that begins during it). The end wakes it to look at its deadline again, without a lock
// that every such wait shares while the program is not ending: on the real clock a sleep
// sleeps on the end's word and a wait on objects is listed under the objects' own wait lock
// (Wait.cpp); on a manual clock either is a watcher of the clock, as every timed wait there is.

// Blocks on cv with `lock` (held on entry and on return) released meanwhile, until cv is
// notified or the current clock reaches deadline. False, without blocking, once the deadline
// has been reached; true otherwise (the caller looks at its condition again; wake-ups may be
// spurious). `lock` is a std::mutex's because Mutex::Guard::WaitOnClock waits with the one
// inside its guard. The end does not cap it.
[[nodiscard]] bool WaitOnClock(std::condition_variable_any& cv, std::unique_lock<std::mutex>& lock,
                               std::uint64_t deadline);

// Sleep's: blocks until the current clock reaches deadline (or, with endCaps, the end's
// deadline); the same results.
[[nodiscard]] bool SleepOnClock(std::uint64_t deadline, bool endCaps);

// The states of a waiter's word (below). A waker makes it kWordSatisfied with the lock held
// and wakes its address after the lock only when it was kWordAsleep: a waiter that had not
// gone to sleep yet finds it satisfied and does not. The end's beginning makes the word of a
// wait it may cap kWordEndBegun the same way (lock held), which the waiter makes kWordAwake
// again when it looks at its deadline.
inline constexpr std::uint32_t kWordAwake = 0;
inline constexpr std::uint32_t kWordSatisfied = 1;
inline constexpr std::uint32_t kWordAsleep = 2;
inline constexpr std::uint32_t kWordEndBegun = 3;

// The same for a waiter that sleeps on the word `plain` while the real clock runs (no lock to
// take again on either side) and on `watched` on a manual clock (but for a wait without a
// time-out while no clock paces); `onWatched` tells a waker
// which of the two it sleeps on (written with `lock` held). `lock` is the objects' raw wait
// lock (Wait.cpp).
[[nodiscard]] bool WaitOnClock(std::atomic<std::uint32_t>& plain,
                               std::condition_variable_any& watched, bool& onWatched,
                               std::unique_lock<std::mutex>& lock, std::uint64_t deadline,
                               bool endCaps);

// --- Auto-advance -------------------------------------------------------------------------
//
// While a FakeClock auto-advances, each counted thread has a record of what it does: it runs,
// or it is blocked in a wait with a deadline (or none) and, for a wait on descriptors, the
// descriptors. Every change of a record and every look at them all is made under the watch
// lock; the look that finds them all idle moves the clock to the earliest deadline at once.

struct PaceRecord;

// True while a clock auto-advances: one relaxed load, so that the real clock's paths pay no
// more than that.
[[nodiscard]] bool Pacing() noexcept;
// The calling thread's record, counted from now on; nullptr when no clock auto-advances.
[[nodiscard]] PaceRecord* ThisThreadPace();
// Marks a thread whose wait another thread has just satisfied as running, before it has
// woken (so that no jump falls between the wake-up and its work). Watch lock not held.
void PaceWoken(PaceRecord* record) noexcept;

// For its lifetime, marks the calling thread as blocked on descriptors (idle while none of
// them is ready) and, if given, on a deadline of the clock; does nothing unless pacing.
class IdleWait {
public:
    IdleWait(const pollfd* fds, std::size_t count, std::uint64_t deadline = kNoDeadline);
    ~IdleWait();
    IdleWait(const IdleWait&) = delete;
    IdleWait& operator=(const IdleWait&) = delete;

private:
    PaceRecord* record_ = nullptr;
};

}  // namespace platform::detail
