#include "platform/Time.h"

#include <sys/prctl.h>
#include <time.h>

#include "ClockWatch.h"
#include "platform/Clock.h"
#include "platform/ProgramEnd.h"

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
    return wall >= 0 ? wall / 1000 : (wall - 999) / 1000;
}

void Sleep(DWORD ms) {
    if (ms == 0) {
        // A sleep of no length: the thread leaves the processor to whatever is ready there and
        // is ready again at once, in its place. A yield (sched_yield) would put it behind every
        // thread ready on its processor for the rest of their time slices, milliseconds on a
        // busy machine. The thread's timer slack (50 us by default) would make this sleep that
        // long: it is cut to the least once per thread.
        static thread_local const bool exact = ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
        static_cast<void>(exact);
        const timespec none{0, 0};
        static_cast<void>(::nanosleep(&none, nullptr));
        return;
    }
    // A sleep that begins before the program's end ends by the end's deadline once it begins.
    const bool endCaps = !ProgramEnding();
    const std::uint64_t deadline = detail::DeadlineAfter(ms);
    while (detail::SleepOnClock(deadline, endCaps)) {
    }
}

}  // namespace platform
