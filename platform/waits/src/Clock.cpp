#include "platform/Clock.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "ClockWatch.h"
#include "Futex.h"
#include "platform/Mutex.h"
#include "platform/ProgramEnd.h"
#include "platform/ThreadSafety.h"

namespace platform {

namespace detail {

// What a counted thread does; only touched under the watch lock.
struct PaceRecord {
    bool counted = false;
    bool waiting = false;
    std::uint64_t deadline = kNoDeadline;
    std::vector<pollfd> fds;  // for a wait on descriptors: idle while none is ready
};

}  // namespace detail

namespace {

RealClock g_realClock;
std::atomic<IClock*> g_clock{nullptr};
std::atomic<bool> g_pacing{false};

// The watch lock and its registered watchers; never destroyed, so that threads still waiting
// at exit find them.
struct Watches {
    Mutex mutex;
    std::vector<detail::ClockWatcher*> watchers TREVO_GUARDED_BY(mutex);
    std::size_t timedWaiters TREVO_GUARDED_BY(mutex) = 0;
    std::uint64_t timedWaitsBegun TREVO_GUARDED_BY(mutex) = 0;
    FakeClock* paced TREVO_GUARDED_BY(mutex) = nullptr;  // the clock that auto-advances, if any
    std::vector<detail::PaceRecord*> counted TREVO_GUARDED_BY(mutex);
};

}  // namespace

namespace detail {

class Pacer {
public:
    // Moves the paced clock to the earliest deadline when every counted thread is idle.
    static void JumpIfAllWait(Watches& w) TREVO_REQUIRES(w.mutex);
};

}  // namespace detail

namespace {

Watches& TheWatches() {
    static auto* watches = new Watches;
    return *watches;
}

// A thread's pace record; a counted thread leaves the count when it ends, which may be what
// every other thread waits for.
struct PaceHolder {
    detail::PaceRecord record;
    PaceHolder() = default;
    PaceHolder(const PaceHolder&) = delete;
    PaceHolder& operator=(const PaceHolder&) = delete;
    ~PaceHolder() {
        Watches& w = TheWatches();
        Mutex::Guard lock(w.mutex);
        if (!record.counted) return;
        std::erase(w.counted, &record);
        detail::Pacer::JumpIfAllWait(w);
    }
};

// The calling thread's record, counted (and running).
detail::PaceRecord& CountedRecordLocked(Watches& w) TREVO_REQUIRES(w.mutex) {
    thread_local PaceHolder holder;
    detail::PaceRecord& record = holder.record;
    if (!record.counted) {
        record.counted = true;
        w.counted.push_back(&record);
    }
    record.waiting = false;
    return record;
}

// Runs fn (which moves the time) under the watch lock, then wakes every watcher.
template <typename Fn>
void MoveClock(Fn&& fn) {
    Watches& w = TheWatches();
    Mutex::Guard lock(w.mutex);
    fn();
    for (detail::ClockWatcher* watcher : w.watchers) watcher->OnClockMoved();
}

// A blocked thread's condition as a watcher.
class ConditionWatcher final : public detail::ClockWatcher {
public:
    explicit ConditionWatcher(std::condition_variable_any& cv) : cv_(cv) {}
    void OnClockMoved() noexcept override { cv_.notify_all(); }
    // Woken to look at a deadline the end may have brought nearer: running until it waits
    // again, so that a clock that paces does not jump on by the one it had.
    void OnProgramEndBegun() noexcept override {
        if (pace != nullptr) pace->waiting = false;
        cv_.notify_all();
    }

    detail::PaceRecord* pace = nullptr;  // the waiting thread's, while a clock paces

private:
    std::condition_variable_any& cv_;
};

// Holds a waiter's own lock and the watch lock together, so that a condition variable
// releases both in one step and no move of the clock falls between the waiter's look at the
// clock and its sleep. The analysis cannot follow it: the condition variable lets both go and
// takes both again inside one wait, while the waiter's guards go on holding them.
class BothLocks {
public:
    BothLocks(std::unique_lock<std::mutex>& own, Mutex& watch) : own_(own), watch_(watch) {}
    void lock() TREVO_NO_THREAD_SAFETY_ANALYSIS {
        own_.lock();
        watch_.Lock();
    }
    void unlock() TREVO_NO_THREAD_SAFETY_ANALYSIS {
        watch_.Unlock();
        own_.unlock();
    }

private:
    std::unique_lock<std::mutex>& own_;  // the waiter's own lock (see ClockWatch.h)
    Mutex& watch_;
};

}  // namespace

SystemTime IClock::LocalTime() const {
    const std::int64_t wall = WallMs();
    std::int64_t seconds = wall / 1000;
    std::int64_t ms = wall % 1000;
    if (ms < 0) {
        ms += 1000;
        --seconds;
    }
    const time_t t = static_cast<time_t>(seconds);
    struct tm parts {};
    localtime_r(&t, &parts);
    SystemTime st;
    st.wYear = static_cast<std::uint16_t>(parts.tm_year + 1900);
    st.wMonth = static_cast<std::uint16_t>(parts.tm_mon + 1);
    st.wDayOfWeek = static_cast<std::uint16_t>(parts.tm_wday);
    st.wDay = static_cast<std::uint16_t>(parts.tm_mday);
    st.wHour = static_cast<std::uint16_t>(parts.tm_hour);
    st.wMinute = static_cast<std::uint16_t>(parts.tm_min);
    st.wSecond = static_cast<std::uint16_t>(std::min(parts.tm_sec, 59));
    st.wMilliseconds = static_cast<std::uint16_t>(ms);
    return st;
}

std::uint64_t RealClock::NowMs() const {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint64_t RealClock::NowNs() const {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint64_t RealClock::GrainNs() const {
    // A reading is the time cut to the steady clock's tick.
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        std::max<std::int64_t>(1, duration_cast<nanoseconds>(steady_clock::duration(1)).count()) -
        1);
}

std::int64_t RealClock::WallMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void FakeClock::Advance(std::uint64_t ms) {
    MoveClock([&] {
        now_.fetch_add(ms);
        wall_.fetch_add(static_cast<std::int64_t>(ms));
    });
}

std::size_t FakeClock::TimedWaiters() {
    Watches& w = TheWatches();
    Mutex::Guard lock(w.mutex);
    return w.timedWaiters;
}

void FakeClock::SetAutoAdvance(bool on) {
    Watches& w = TheWatches();
    Mutex::Guard lock(w.mutex);
    if (on) {
        w.paced = this;
        g_pacing.store(true, std::memory_order_relaxed);
        (void)CountedRecordLocked(w);
        return;
    }
    if (w.paced != this) return;
    w.paced = nullptr;
    g_pacing.store(false, std::memory_order_relaxed);
    for (detail::PaceRecord* record : w.counted) record->counted = false;
    w.counted.clear();
}

void FakeClock::CountThisThread() {
    (void)detail::ThisThreadPace();
}

std::uint64_t FakeClock::TimedWaitsBegun() {
    Watches& w = TheWatches();
    Mutex::Guard lock(w.mutex);
    return w.timedWaitsBegun;
}

IClock& CurrentClock() noexcept {
    IClock* clock = g_clock.load(std::memory_order_acquire);
    return clock != nullptr ? *clock : g_realClock;
}

void SetClock(IClock* clock) noexcept {
    // Waiters and loops look at the clock again: their next deadline is on the new one.
    MoveClock([&] { g_clock.store(clock, std::memory_order_release); });
}

void ResetClock() noexcept {
    SetClock(nullptr);
}

namespace detail {

void WakeClockWatchers() {
    Watches& w = TheWatches();
    Mutex::Guard lock(w.mutex);
    for (ClockWatcher* watcher : w.watchers) watcher->OnProgramEndBegun();
}

void AddClockWatcher(ClockWatcher* watcher) {
    Watches& w = TheWatches();
    Mutex::Guard lock(w.mutex);
    w.watchers.push_back(watcher);
}

void RemoveClockWatcher(ClockWatcher* watcher) {
    Watches& w = TheWatches();
    Mutex::Guard lock(w.mutex);
    std::erase(w.watchers, watcher);
}

std::uint64_t TimeAfter(const IClock& clock, std::uint64_t nowNs, std::uint64_t ms) noexcept {
    const std::uint64_t after = ms * IClock::kNsPerMs + clock.GrainNs();
    // A time past the clock's range is no deadline (a manual clock set near its end).
    return nowNs < kNoDeadline - after ? nowNs + after : kNoDeadline;
}

std::uint64_t DeadlineAfter(DWORD ms) noexcept {
    if (ms == INFINITE) return kNoDeadline;
    const IClock& clock = CurrentClock();
    return TimeAfter(clock, clock.NowNs(), ms);
}

bool Pacing() noexcept {
    return g_pacing.load(std::memory_order_relaxed);
}

PaceRecord* ThisThreadPace() {
    if (!Pacing()) return nullptr;
    Watches& w = TheWatches();
    Mutex::Guard lock(w.mutex);
    return &CountedRecordLocked(w);
}

void PaceWoken(PaceRecord* record) noexcept {
    Watches& w = TheWatches();
    Mutex::Guard lock(w.mutex);
    record->waiting = false;
}

IdleWait::IdleWait(const pollfd* fds, std::size_t count, std::uint64_t deadline) {
    if (!Pacing()) return;
    Watches& w = TheWatches();
    Mutex::Guard lock(w.mutex);
    record_ = &CountedRecordLocked(w);
    record_->fds.assign(fds, fds + count);
    record_->deadline = deadline;
    record_->waiting = true;
    Pacer::JumpIfAllWait(w);
}

IdleWait::~IdleWait() {
    if (record_ == nullptr) return;
    Watches& w = TheWatches();
    Mutex::Guard lock(w.mutex);
    record_->waiting = false;
    record_->fds.clear();
}

void Pacer::JumpIfAllWait(Watches& w) {
    FakeClock* clock = w.paced;
    if (clock == nullptr || g_clock.load(std::memory_order_acquire) != clock) return;
    const std::uint64_t now = clock->NowNs();
    std::uint64_t earliest = kNoDeadline;
    for (PaceRecord* record : w.counted) {
        if (!record->waiting) return;
        if (record->deadline != kNoDeadline) {
            if (record->deadline <= now) return;  // due: about to run
            earliest = std::min(earliest, record->deadline);
        }
        // A descriptor that is ready (or a look that fails) ends the wait at once.
        if (!record->fds.empty() && ::poll(record->fds.data(), record->fds.size(), 0) != 0) return;
    }
    if (earliest == kNoDeadline) return;
    const std::uint64_t ms = (earliest - now + IClock::kNsPerMs - 1) / IClock::kNsPerMs;
    clock->now_.fetch_add(ms);
    clock->wall_.fetch_add(static_cast<std::int64_t>(ms));
    for (ClockWatcher* watcher : w.watchers) watcher->OnClockMoved();
}

namespace {

// Whether a wait until deadline on `clock` is a watcher of the clock: on a manual clock, but for
// a wait without a time-out while no clock paces (which nothing on the clock needs to wake).
bool Watched(const IClock& clock, std::uint64_t deadline) {
    return clock.IsManual() && (deadline != kNoDeadline || Pacing());
}

// The time on the steady clock (the real clock's, which the futex sleeps on) at which `clock`
// reaches due, in *until (kNoDeadline for none); false once it has. The caller reads the clock
// again when it wakes, so an early wake-up ends nothing.
bool SleepUntil(const IClock& clock, std::uint64_t due, std::uint64_t* until) {
    *until = kNoDeadline;
    if (due == kNoDeadline) return true;
    const std::uint64_t now = clock.NowNs();
    if (now >= due) return false;
    const std::uint64_t monotonic = g_realClock.NowNs();
    if (due - now < kNoDeadline - monotonic) *until = monotonic + (due - now);
    return true;
}

// A wait as a watcher of the clock, which its moves and the end's beginning wake.
bool WaitWatched(std::condition_variable_any& cv, std::unique_lock<std::mutex>& lock,
                 std::uint64_t deadline, bool endCaps) {
    const bool capped = endCaps && deadline != kNoDeadline;
    Watches& w = TheWatches();
    Mutex::Guard watchLock(w.mutex);
    const std::uint64_t due = capped ? std::min(deadline, ProgramEndDeadline()) : deadline;
    const bool timed = due != kNoDeadline;
    const bool manual = CurrentClock().IsManual();
    if (timed && CurrentClock().NowNs() >= due) return false;
    ConditionWatcher watcher(cv);
    if (timed) {
        w.watchers.push_back(&watcher);
        if (manual) {
            ++w.timedWaiters;
            ++w.timedWaitsBegun;
        }
    }
    PaceRecord* pace = nullptr;
    if (Pacing()) {
        pace = &CountedRecordLocked(w);
        pace->deadline = due;
        pace->waiting = true;
        watcher.pace = pace;
        Pacer::JumpIfAllWait(w);
    }
    // The jump this wait allowed may have reached its own deadline.
    const std::uint64_t now = CurrentClock().NowNs();
    const bool sleep = !timed || now < due;
    if (sleep) {
        BothLocks both(lock, w.mutex);
        if (manual || !timed) {
            cv.wait(both);  // holds both again when it returns
        } else {
            cv.wait_until(both,
                          std::chrono::steady_clock::now() + std::chrono::nanoseconds(due - now));
        }
    }
    if (pace != nullptr) pace->waiting = false;
    if (timed) {
        if (manual) --w.timedWaiters;
        std::erase(w.watchers, static_cast<ClockWatcher*>(&watcher));
    }
    return sleep;
}

}  // namespace

bool WaitOnClock(std::condition_variable_any& cv, std::unique_lock<std::mutex>& lock,
                 std::uint64_t deadline) {
    IClock& clock = CurrentClock();
    if (Watched(clock, deadline)) return WaitWatched(cv, lock, deadline, false);
    if (deadline == kNoDeadline) {
        cv.wait(lock);
        return true;
    }
    const std::uint64_t now = clock.NowNs();
    if (now >= deadline) return false;
    cv.wait_until(lock,
                  std::chrono::steady_clock::now() + std::chrono::nanoseconds(deadline - now));
    return true;
}

bool SleepOnClock(std::uint64_t deadline, bool endCaps) {
    IClock& clock = CurrentClock();
    if (Watched(clock, deadline)) {
        std::mutex mutex;
        std::condition_variable_any nobody;  // never notified: the clock ends the wait
        std::unique_lock<std::mutex> lock(mutex);
        return WaitWatched(nobody, lock, deadline, endCaps);
    }
    // Sleeps on the end's word, read before the look at the end's deadline: an end that begins
    // after that look has changed the word, so that the sleep does not begin or is woken.
    const std::atomic<std::uint32_t>& endWord = ProgramEndWord();
    const std::uint32_t seen = endWord.load();
    const bool capped = endCaps && deadline != kNoDeadline;
    std::uint64_t until = kNoDeadline;
    if (!SleepUntil(clock, capped ? std::min(deadline, ProgramEndDeadline()) : deadline, &until))
        return false;
    FutexWait(endWord, seen, until);
    return true;
}

bool WaitOnClock(std::atomic<std::uint32_t>& plain, std::condition_variable_any& watched,
                 bool& onWatched, std::unique_lock<std::mutex>& lock, std::uint64_t deadline,
                 bool endCaps) {
    IClock& clock = CurrentClock();
    if (Watched(clock, deadline)) {
        onWatched = true;
        const bool waited = WaitWatched(watched, lock, deadline, endCaps);
        onWatched = false;
        return waited;
    }
    onWatched = false;
    // Read with the wait lock held, which the end's beginning takes after it set its deadline
    // and before it wakes the waits it may cap: an end that begins after this look finds the
    // wait listed and changes its word (Wait.cpp).
    const bool capped = endCaps && deadline != kNoDeadline;
    std::uint64_t until = kNoDeadline;
    if (!SleepUntil(clock, capped ? std::min(deadline, ProgramEndDeadline()) : deadline, &until))
        return false;
    lock.unlock();
    std::uint32_t awake = kWordAwake;
    if (plain.compare_exchange_strong(awake, kWordAsleep)) FutexWait(plain, kWordAsleep, until);
    lock.lock();
    // Still not satisfied (a waker would have made it so), maybe woken by the end's beginning:
    // awake for the next look. Another thread changes the word only with the lock held.
    if (plain.load() != kWordSatisfied) plain.store(kWordAwake);
    return true;
}

}  // namespace detail

bool Mutex::Guard::WaitOnClock(std::condition_variable_any& cv, std::uint64_t deadlineNs) {
    return detail::WaitOnClock(cv, m_lock, deadlineNs);
}

}  // namespace platform
