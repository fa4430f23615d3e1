/*
 * Lets one owner at a time, compared by pointer, hold a process-wide printer token; Take waits for
 * it, and Give frees it and wakes the waiters.
 */
#include "devices/PrinterSessionToken.h"

namespace devices {

CPrinterSessionToken& CPrinterSessionToken::Shared() {
    static CPrinterSessionToken token;
    return token;
}

bool CPrinterSessionToken::Take(const void* owner, const std::function<bool()>& stop) {
    platform::Mutex::Guard lock(m_cs);
    const auto free = [&]() TREVO_REQUIRES(m_cs) { return !m_owner || m_owner == owner; };
    while (!free()) {
        if (stop && stop()) return false;
        // Waits in 100 ms slices so that stop is checked between them; taking again as the current
        // owner returns at once.
        static_cast<void>(lock.WaitFor(m_free, 100, free));
    }
    m_owner = owner;
    return true;
}

bool CPrinterSessionToken::Give(const void* owner) {
    {
        platform::Mutex::Guard lock(m_cs);
        if (m_owner != owner) return false;
        m_owner = nullptr;
    }
    m_free.notify_all();
    return true;
}

bool CPrinterSessionToken::HeldBy(const void* owner) const {
    platform::Mutex::Guard lock(m_cs);
    return m_owner == owner;
}

}  // namespace devices
