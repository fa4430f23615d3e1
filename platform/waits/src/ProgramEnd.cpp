#include "platform/ProgramEnd.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "ClockWatch.h"
#include "platform/Clock.h"

namespace platform {

namespace {

// The deadline in milliseconds of the current clock, plus one so that 0 means no end yet.
std::atomic<std::uint64_t> g_endDeadline{0};

}  // namespace

void BeginProgramEnd(DWORD waitMs) noexcept {
    const std::uint64_t due = CurrentClock().NowMs() + waitMs + 1;
    std::uint64_t none = 0;
    // The waits that began before it look at their deadlines again: they end by this one too.
    if (g_endDeadline.compare_exchange_strong(none, due)) detail::WakeClockWatchers();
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

}  // namespace detail

void ResetProgramEnd() noexcept {
    g_endDeadline = 0;
}

}  // namespace platform
