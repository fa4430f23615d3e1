// A thread that sweeps registered deadlines: once every pass it calls the callback of each
// armed registration whose deadline has come. A registration fires once and stays listed but
// disarmed until it is armed again, or, armed with a period, fires again a period later for as
// long as it stays armed. The passes follow one another at a fixed interval of the current
// clock (platform/Clock.h), so a fake clock drives them.
//
// Callbacks run on the sweeping thread (or on whoever calls Pass) with no lock of the sweeper
// held: they may arm, add and remove registrations, and take any lock of their owner. Remove
// waits until a callback of that registration that runs on another thread has returned, so an
// owner is never called after its registration is gone. Called from inside that very callback
// it does not wait (the callback is still running): the registration is gone at once and the
// callback is never called again, and the callback must not touch its owner once that owner
// removed itself.
//
// Locks: the life lock (Start, Stop) and the table lock are never held together, and nothing
// is called under the table lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "platform/Mutex.h"
#include "platform/Thread.h"
#include "platform/ThreadSafety.h"
#include "platform/Time.h"

namespace platform {

class DeadlineSweeper {
public:
    using Id = std::uint64_t;  // 0 names no registration
    // Called with the tick (CurrentClock().TickCount()) of the pass.
    using Callback = std::function<void(DWORD now)>;

    // name: the thread's name; passMs: the interval between two passes.
    DeadlineSweeper(std::string name, DWORD passMs);
    // Stops the thread. Registrations left do not outlive the sweeper.
    ~DeadlineSweeper();
    DeadlineSweeper(const DeadlineSweeper&) = delete;
    DeadlineSweeper& operator=(const DeadlineSweeper&) = delete;

    // Starts the thread; true when it runs (also when it ran already).
    [[nodiscard]] bool Start() TREVO_EXCLUDES(m_life);
    // Ends the thread and joins it; the registrations stay. Start, Stop and Running belong to
    // the sweeper's owner, never to a callback (the thread cannot join itself).
    void Stop() TREVO_EXCLUDES(m_life);
    [[nodiscard]] bool Running() const TREVO_EXCLUDES(m_life);

    // Lists a callback, not armed.
    [[nodiscard]] Id Add(Callback callback) TREVO_EXCLUDES(m_lock);
    // Arms the registration for the first pass at or after tick `due` (a tick of the current
    // clock; ticks wrap, so a deadline lies less than 2^31 ms ahead). periodMs 0: it fires once
    // and is then disarmed; otherwise it stays armed and fires again periodMs later.
    void Arm(Id id, DWORD due, DWORD periodMs = 0) TREVO_EXCLUDES(m_lock);
    // Moves the deadline of an armed registration; false (nothing changed) when it is not armed.
    bool Postpone(Id id, DWORD due) TREVO_EXCLUDES(m_lock);
    void Disarm(Id id) TREVO_EXCLUDES(m_lock);
    [[nodiscard]] bool Armed(Id id) const TREVO_EXCLUDES(m_lock);
    // Takes the registration off (see the top of this file for when it waits).
    void Remove(Id id) TREVO_EXCLUDES(m_lock);

    // One pass at the current tick, or at `now`; the thread runs Pass() every passMs. For an
    // owner that runs passes itself, as tests with a stopped thread do.
    void Pass() TREVO_EXCLUDES(m_lock);
    void Pass(DWORD now) TREVO_EXCLUDES(m_lock);

private:
    struct Entry {
        std::shared_ptr<const Callback> callback;
        DWORD due = 0;
        DWORD period = 0;
        bool armed = false;
        bool removed = false;
        bool running = false;
        std::thread::id runner;  // the thread running the callback while running
    };

    // The entry to call now, marked running; null when it is not due or went meanwhile.
    std::shared_ptr<const Callback> Claim(Id id, DWORD now) TREVO_EXCLUDES(m_lock);
    void Finish(Id id) TREVO_EXCLUDES(m_lock);

    const std::string m_name;
    const DWORD m_passMs;

    mutable Mutex m_lock;
    std::condition_variable m_finished;  // a callback returned (waited on through the guard)
    std::map<Id, Entry> m_entries TREVO_GUARDED_BY(m_lock);
    Id m_lastId TREVO_GUARDED_BY(m_lock) = 0;

    mutable Mutex m_life;
    std::unique_ptr<Thread> m_thread TREVO_GUARDED_BY(m_life);
};

}  // namespace platform
