// A waitable object like the lock types: it takes the standard lock behind the waits, and its
// own for the start, raw.
#include "platform/Thread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cassert>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>

#include "ClockWatch.h"
#include "WaitLock.h"

namespace platform {

DWORD GetCurrentThreadId() noexcept {
    return static_cast<DWORD>(::syscall(SYS_gettid));
}

Thread::Thread(std::string name) : name_(std::move(name)) {}

Thread::~Thread() {
    Stop();
    const bool joined = Join();
    assert(joined && "a thread object destroyed by its own thread");
    (void)joined;
}

bool Thread::Start(std::function<void()> body) {
    if (started_ || !body) {
        SetLastError(started_ ? ERROR_ALREADY_EXISTS : ERROR_INVALID_PARAMETER);
        return false;
    }
    // The new thread records its id before Start returns, so Id() is valid at once. The
    // hand-shake lives on the heap, not in Start's frame: a race detector never sees a
    // standard lock end, and one left behind in a frame would later be taken for whatever lock
    // comes to use that stack address, with lock orders that never were.
    struct Handshake {
        std::mutex mutex;
        std::condition_variable running;
        bool idKnown = false;
    };
    auto handshake = std::make_shared<Handshake>();
    try {
        thread_ = std::thread([this, body = std::move(body), handshake]() mutable {
            if (!name_.empty()) {
                const std::string shortName = name_.substr(0, 15);
                pthread_setname_np(pthread_self(), shortName.c_str());
            }
            // A clock that auto-advances counts the thread from its first step, before Start
            // returns: no jump falls into the work it does before its first wait.
            (void)detail::ThisThreadPace();
            {
                std::lock_guard<std::mutex> lock(handshake->mutex);
                id_ = GetCurrentThreadId();
                handshake->idKnown = true;
                handshake->running.notify_one();
            }
            handshake.reset();
            body();
            // The body and what it holds go before the thread counts as ended: a waiter may
            // then unload the code they came from.
            body = nullptr;
            detail::WokenWaiters woken;  // after the lock
            std::lock_guard<std::mutex> lock(detail::WaitLock());
            finished_ = true;
            WakeWaitersLocked(woken);
        });
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    started_ = true;
    std::unique_lock<std::mutex> lock(handshake->mutex);
    handshake->running.wait(lock, [&] { return handshake->idKnown; });
    return true;
}

bool Thread::Join() {
    if (!thread_.joinable()) return true;
    if (thread_.get_id() == std::this_thread::get_id()) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return false;
    }
    thread_.join();
    return true;
}

}  // namespace platform
