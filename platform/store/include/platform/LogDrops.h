// The count of the entries the process's log could not write (a full disk, a log that cannot
// be opened) since it last wrote one. One count for the whole process: every copy of the
// logging code that the process's modules hold counts into it, so what was dropped is told
// once and counted once.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

std::atomic<std::uint64_t>& DroppedLogEntries() noexcept;

}  // namespace platform
