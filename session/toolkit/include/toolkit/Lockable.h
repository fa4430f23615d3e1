// UTKTools::CLockable, the abstract lock of the toolkit, and CGuard, which holds one for
// its own lifetime.
#pragma once

#include "platform/ThreadSafety.h"
#include "toolkit/ToolkitApi.h"

namespace UTKTools {

class UTK_API TREVO_CAPABILITY("mutex") CLockable {
public:
    virtual ~CLockable();
    virtual void Lock() TREVO_ACQUIRE() = 0;
    virtual void Unlock() TREVO_RELEASE() = 0;

protected:
    CLockable() = default;
    CLockable(const CLockable&) = default;
    CLockable& operator=(const CLockable&) = default;
};

class UTK_API TREVO_SCOPED_CAPABILITY CGuard {
public:
    explicit CGuard(CLockable& lock) TREVO_ACQUIRE(lock) : m_lock(lock) { m_lock.Lock(); }
    virtual ~CGuard() TREVO_RELEASE() { m_lock.Unlock(); }
    CGuard(const CGuard&) = delete;
    CGuard& operator=(const CGuard&) = delete;

private:
    CLockable& m_lock;
};

}  // namespace UTKTools
