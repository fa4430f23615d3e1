// A 32-bit word a thread sleeps on until another changes it and wakes the sleepers of its
// address. The wake takes only the address and touches no memory: it may be given after the
// word's owner has gone (the kernel then wakes nobody, or some later sleeper on the same
// address, which looks at its own state again).
#pragma once

#include <atomic>
#include <cstdint>

namespace platform::detail {

// Sleeps while word holds `expected`, until woken, interrupted or the monotonic clock (the
// steady clock the real clock reads) reaches deadlineNs (UINT64_MAX: no deadline). The caller
// looks at its own state afterwards: every return may be early.
void FutexWait(const std::atomic<std::uint32_t>& word, std::uint32_t expected,
               std::uint64_t deadlineNs) noexcept;

// Wakes one sleeper on the word at `address`.
void FutexWakeOne(const void* address) noexcept;
// Wakes every sleeper on the word at `address`.
void FutexWakeAll(const void* address) noexcept;

}  // namespace platform::detail
