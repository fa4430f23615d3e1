/*
 * Win32 time calls that read the process's CurrentClock. Sleep waits against that clock's deadline
 * instead of a notification.
 */
#include "platform/Time.h"

#include <condition_variable>
#include <thread>

#include "ClockWatch.h"
#include "platform/Clock.h"
#include "platform/Mutex.h"

namespace platform {

DWORD GetTickCount() noexcept {
    return CurrentClock().TickCount();
}

std::uint64_t GetTickCount64() noexcept {
    return CurrentClock().NowMs();
}

SystemTime GetLocalTime() noexcept {
    return CurrentClock().LocalTime();
}

std::int64_t CurrentTime() noexcept {
    const std::int64_t wall = CurrentClock().WallMs();
    // Rounds toward minus infinity, so -1 ms gives -1 s, not 0.
    return wall >= 0 ? wall / 1000 : (wall - 999) / 1000;
}

void Sleep(DWORD ms) {
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    Mutex mutex;
    std::condition_variable_any nobody;  // never notified: the clock ends the wait
    Mutex::Guard lock(mutex);
    const std::uint64_t deadline = detail::DeadlineAfter(ms);
    while (lock.WaitOnClock(nobody, deadline)) {
    }
}

}  // namespace platform
