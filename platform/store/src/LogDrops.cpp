/*
 * One process-wide counter of dropped log entries, created on first use.
 */
#include "platform/LogDrops.h"

namespace platform {

std::atomic<std::uint64_t>& DroppedLogEntries() noexcept {
    static std::atomic<std::uint64_t> dropped{0};
    return dropped;
}

}  // namespace platform
