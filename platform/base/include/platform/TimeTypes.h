// The types time is given in, free of any clock: a time-out that never ends and the local
// wall-clock time field by field. The clock (platform/Clock.h) and the calls that read it
// (platform/Time.h) give their readings in them.
#pragma once

#include <cstdint>

#include "platform/Win32Error.h"

namespace platform {

// A wait that never ends by itself.
inline constexpr DWORD INFINITE = 0xFFFFFFFF;

// Local wall-clock time, field by field. wDayOfWeek: 0 Sunday to 6 Saturday; wMonth 1 to 12.
struct SystemTime {
    std::uint16_t wYear = 0;
    std::uint16_t wMonth = 0;
    std::uint16_t wDayOfWeek = 0;
    std::uint16_t wDay = 0;
    std::uint16_t wHour = 0;
    std::uint16_t wMinute = 0;
    std::uint16_t wSecond = 0;
    std::uint16_t wMilliseconds = 0;

    friend bool operator==(const SystemTime&, const SystemTime&) = default;
};

}  // namespace platform
