/*
 * Thin wrappers over the futex system call for process-private words. A wait sleeps on a 32-bit
 * atomic word until an absolute monotonic deadline, and a wake names only the address, waking one
 * sleeper or all of them.
 */
#include "Futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>
#include <limits>

namespace platform::detail {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the kernel sleeps on the word itself");

void FutexWait(const std::atomic<std::uint32_t>& word, std::uint32_t expected,
               std::uint64_t deadlineNs) noexcept {
    timespec until{};
    const timespec* timeout = nullptr;
    if (deadlineNs != std::numeric_limits<std::uint64_t>::max()) {
        // The deadline is split into seconds and nanoseconds: 2,500,000,000 ns becomes 2 s and
        // 500,000,000 ns.
        until.tv_sec = static_cast<time_t>(deadlineNs / 1000000000ULL);
        until.tv_nsec = static_cast<long>(deadlineNs % 1000000000ULL);
        timeout = &until;
    }
    // An absolute time on the monotonic clock; EAGAIN (the word changed first), EINTR and
    // ETIMEDOUT all come back to the caller alike.
    static_cast<void>(::syscall(SYS_futex, &word, FUTEX_WAIT_BITSET_PRIVATE, expected, timeout,
                                nullptr, FUTEX_BITSET_MATCH_ANY));
}

void FutexWakeOne(const void* address) noexcept {
    // A count of 1 wakes at most one sleeper.
    static_cast<void>(::syscall(SYS_futex, address, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0));
}

void FutexWakeAll(const void* address) noexcept {
    // INT_MAX as the count wakes every sleeper on the address.
    static_cast<void>(::syscall(SYS_futex, address, FUTEX_WAKE_PRIVATE,
                                std::numeric_limits<int>::max(), nullptr, nullptr, 0));
}

}  // namespace platform::detail
