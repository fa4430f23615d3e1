// One of the lock types themselves: it takes the standard lock behind the waits raw.
#include "platform/Event.h"

#include <mutex>

#include "WaitLock.h"

namespace platform {

void Event::Set() {
    detail::WokenWaiters woken;  // after the lock
    std::lock_guard<std::mutex> lock(detail::WaitLock());
    signalled_ = true;
    WakeWaitersLocked(woken);
}

void Event::Reset() {
    std::lock_guard<std::mutex> lock(detail::WaitLock());
    signalled_ = false;
}

bool Event::IsSet() const {
    std::lock_guard<std::mutex> lock(detail::WaitLock());
    return signalled_;
}

void Event::AcquireLocked() {
    if (!manual_) signalled_ = false;
}

}  // namespace platform
