#include "platform/ProgramEnd.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "ClockWatch.h"
#include "Futex.h"
#include "WaitLock.h"
#include "platform/Clock.h"

namespace platform {

namespace {

// The deadline in milliseconds of the current clock, plus one so that 0 means no end yet.
std::atomic<std::uint64_t> g_endDeadline{0};
// Changes after g_endDeadline each time an end begins (ClockWatch.h).
std::atomic<std::uint32_t> g_endWord{0};

}  // namespace

void BeginProgramEnd(DWORD waitMs) noexcept {
    const std::uint64_t due = CurrentClock().NowMs() + waitMs + 1;
    std::uint64_t none = 0;
    if (!g_endDeadline.compare_exchange_strong(none, due)) return;
    // The waits that began before it look at their deadlines again: they end by this one too.
    g_endWord.fetch_add(1);
    detail::FutexWakeAll(&g_endWord);  // sleeps on the real clock
    detail::WakeCappedWaiters();       // waits on objects on the real clock
    detail::WakeClockWatchers();       // waits on a manual clock
}

bool ProgramEnding() noexcept {
    return g_endDeadline.load() != 0;
}

DWORD ProgramEndBounded(DWORD limitMs) noexcept {
    const std::uint64_t due = g_endDeadline.load();
    if (due == 0) return limitMs;
    const std::uint64_t now = CurrentClock().NowMs() + 1;
    const std::uint64_t left = due > now ? due - now : 0;
    return static_cast<DWORD>(std::min<std::uint64_t>(left, limitMs));
}

namespace detail {

std::uint64_t ProgramEndDeadline() noexcept {
    const std::uint64_t due = g_endDeadline.load();
    return due == 0 ? kNoDeadline : (due - 1) * IClock::kNsPerMs;
}

const std::atomic<std::uint32_t>& ProgramEndWord() noexcept {
    return g_endWord;
}

}  // namespace detail

void ResetProgramEnd() noexcept {
    g_endDeadline = 0;
}

}  // namespace platform
