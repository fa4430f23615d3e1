#include "platform/ProgramEnd.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/Clock.h"

namespace platform {

namespace {

// The deadline in milliseconds of the current clock, plus one so that 0 means no end yet.
std::atomic<std::uint64_t> g_endDeadline{0};

}  // namespace

void BeginProgramEnd(DWORD waitMs) noexcept {
    const std::uint64_t due = CurrentClock().NowMs() + waitMs + 1;
    std::uint64_t none = 0;
    static_cast<void>(g_endDeadline.compare_exchange_strong(none, due));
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

void ResetProgramEnd() noexcept {
    g_endDeadline = 0;
}

}  // namespace platform
