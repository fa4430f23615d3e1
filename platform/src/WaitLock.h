// The one lock behind every waitable object's state and waiter queue: a standard lock, as the
// lock types are built on it.
#pragma once

#include <mutex>

namespace platform::detail {

std::mutex& WaitLock() noexcept;

}  // namespace platform::detail
