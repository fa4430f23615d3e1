// The end of the program. Once it has begun, every wait that the end makes (a host's answer
// to the end of its session, a control's wait for its disconnect, the view's pause, ...)
// waits at most until the end's deadline, so that the process is gone within its bound
// whatever its peers answer or don't. A wait with a time-out (a wait on the layer's objects, a
// Sleep) that is running when the end begins ends by the end's deadline too, whatever it
// waits for: the end holds at every moment, also while a thread is in a wait that is no part
// of it. A wait begun after the end keeps its own limit, unless it asks ProgramEndBounded;
// a wait without a time-out is never cut short.
//
// The deadline lies on the current clock (platform/Clock.h): a test that jumps its fake
// clock past it ends every such wait. The state is the process's own, one for every module
// loaded into it.
#pragma once

#include "platform/TimeTypes.h"

namespace platform {

// How long the end's waits may take in all, from the moment the end begins.
inline constexpr DWORD kProgramEndWaitMs = 2000;

// Begins the end: its deadline lies waitMs from now. Only the first call counts; a later one
// neither moves the deadline nor restarts it.
void BeginProgramEnd(DWORD waitMs = kProgramEndWaitMs) noexcept;
// True once the end has begun.
[[nodiscard]] bool ProgramEnding() noexcept;
// The time a wait of limitMs may take: limitMs while the program is not ending, else no more
// than what is left until the end's deadline (0 once it has passed). INFINITE is a limit too.
[[nodiscard]] DWORD ProgramEndBounded(DWORD limitMs) noexcept;
// Forgets the end, for a test that begins another; nothing may be waiting on it meanwhile.
void ResetProgramEnd() noexcept;

}  // namespace platform
