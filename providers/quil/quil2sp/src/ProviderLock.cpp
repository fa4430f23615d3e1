#include "quil2sp/ProviderLock.h"

#include <condition_variable>
#include <thread>

#include "platform/Mutex.h"
#include "platform/ThreadSafety.h"

namespace quil2sp {

namespace {

// A recursive lock made of a plain mutex and a condition variable, so that every wait in it
// is one the thread checkers understand (a timed try-lock of a recursive mutex is not).
struct State {
    platform::Mutex mutex;
    std::condition_variable freed;  // waited on through the guard of `mutex`
    std::thread::id owner TREVO_GUARDED_BY(mutex);
    unsigned depth TREVO_GUARDED_BY(mutex) = 0;
};

State& Shared() {
    static State state;
    return state;
}

// How often (ms) a waiting worker looks at its stop flag.
constexpr int kStopLookMs = 5;

// Takes the lock for this thread when it is free or already this thread's.
bool TakeLocked(State& s) TREVO_REQUIRES(s.mutex) {
    const std::thread::id self = std::this_thread::get_id();
    if (s.depth > 0 && s.owner != self) return false;
    s.owner = self;
    ++s.depth;
    return true;
}

}  // namespace

void ProviderLock::Lock() {
    State& s = Shared();
    platform::Mutex::Guard guard(s.mutex);
    guard.Wait(s.freed, [&]() TREVO_REQUIRES(s.mutex) { return TakeLocked(s); });
}

void ProviderLock::Unlock() {
    State& s = Shared();
    platform::Mutex::Guard guard(s.mutex);
    if (s.depth == 0 || s.owner != std::this_thread::get_id()) return;
    if (--s.depth > 0) return;
    s.owner = {};
    // Every waiter looks: one that gives up (its stop flag) must not swallow the wake-up.
    s.freed.notify_all();
}

bool ProviderLock::LockUnless(const std::atomic<bool>& stop) {
    State& s = Shared();
    platform::Mutex::Guard guard(s.mutex);
    while (!stop.load()) {
        if (guard.WaitFor(s.freed, kStopLookMs,
                          [&]() TREVO_REQUIRES(s.mutex) { return TakeLocked(s); }))
            return true;
    }
    return false;
}

}  // namespace quil2sp
