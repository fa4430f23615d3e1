// A machine whose kernel ticks every TREVO_COARSE_TICK_MS milliseconds, for a program started
// with this library preloaded (LD_PRELOAD): the coarse clocks move in steps of that size, as
// they do on kernels that tick every 4, 10 or 20 ms, and clock_getres says so. Every other
// clock reads as it does. Code that lets the coarse clock decide when something happens shows
// its fault here on any machine.
#include <dlfcn.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>

namespace {

using ClockGetTime = int (*)(clockid_t, timespec*);

ClockGetTime Next() {
    static const auto next = reinterpret_cast<ClockGetTime>(::dlsym(RTLD_NEXT, "clock_gettime"));
    return next;
}

// The tick in nanoseconds; 0 when the variable names none.
std::int64_t TickNs() {
    static const std::int64_t tick = [] {
        const char* value = std::getenv("TREVO_COARSE_TICK_MS");
        const long ms = value ? std::strtol(value, nullptr, 10) : 0;
        return ms > 0 && ms <= 1000 ? static_cast<std::int64_t>(ms) * 1000000 : 0;
    }();
    return tick;
}

// The precise clock a coarse one follows.
bool Precise(clockid_t coarse, clockid_t& precise) {
    if (coarse == CLOCK_MONOTONIC_COARSE) {
        precise = CLOCK_MONOTONIC;
        return true;
    }
    if (coarse == CLOCK_REALTIME_COARSE) {
        precise = CLOCK_REALTIME;
        return true;
    }
    return false;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int clock_gettime(clockid_t id, timespec* now) {
    ClockGetTime next = Next();
    if (!next) return -1;
    clockid_t precise{};
    const std::int64_t tick = TickNs();
    if (tick == 0 || !Precise(id, precise)) return next(id, now);
    const int result = next(precise, now);
    if (result != 0) return result;
    const std::int64_t ns = static_cast<std::int64_t>(now->tv_sec) * 1000000000 + now->tv_nsec;
    const std::int64_t floored = ns - ns % tick;
    now->tv_sec = static_cast<time_t>(floored / 1000000000);
    now->tv_nsec = static_cast<long>(floored % 1000000000);
    return 0;
}

extern "C" __attribute__((visibility("default"))) int clock_getres(clockid_t id, timespec* res) {
    clockid_t precise{};
    const std::int64_t tick = TickNs();
    if (tick == 0 || !Precise(id, precise)) {
        static const auto next =
            reinterpret_cast<int (*)(clockid_t, timespec*)>(::dlsym(RTLD_NEXT, "clock_getres"));
        return next ? next(id, res) : -1;
    }
    if (res) {
        res->tv_sec = static_cast<time_t>(tick / 1000000000);
        res->tv_nsec = static_cast<long>(tick % 1000000000);
    }
    return 0;
}
