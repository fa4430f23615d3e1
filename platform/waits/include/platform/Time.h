// Time as the rest of the system reads it: a 32-bit millisecond tick that wraps after about
// 49.7 days, a 64-bit monotonic millisecond count, the local wall-clock time broken into its
// fields, the wall-clock time in whole seconds, and Sleep. Every one of them reads the
// process-wide current clock (platform/Clock.h), so a test that injects a FakeClock controls
// them all.
#pragma once

#include <cstdint>

#include "platform/TimeTypes.h"
#include "platform/Win32Error.h"

namespace platform {

// Milliseconds since an arbitrary start, truncated to 32 bits (wraps).
DWORD GetTickCount() noexcept;
// Milliseconds since an arbitrary start; never wraps, never goes back.
std::uint64_t GetTickCount64() noexcept;
// The local wall-clock time.
SystemTime GetLocalTime() noexcept;
// Seconds since 1970-01-01 00:00:00 UTC, as time() gives them.
std::int64_t CurrentTime() noexcept;
// Blocks the calling thread for ms milliseconds of the current clock. Sleep(0) is a sleep of
// no length on the real clock: it gives the processor to another ready thread and the caller
// is ready again at once (it does not queue behind that thread's time slice); Sleep(INFINITE)
// never returns.
void Sleep(DWORD ms);

}  // namespace platform
