// Host notifications: any bytes, in both parsing modes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "quilprov/NotificationMsg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    // Each of modes 0, 1 and 2 parses the same bytes afresh.
    for (int mode = 0; mode <= 2; ++mode) {
        const quilprov::CNotificationMsg msg(bytes, mode);
        // An LNIATA longer than six characters traps.
        if (msg.Lniata().size() > 6) __builtin_trap();
        // A code traps outside mode 1, and in mode 1 unless it begins with '/'.
        if (msg.HasCode() && (mode != 1 || msg.Code()[0] != '/')) __builtin_trap();
    }
    return 0;
}
