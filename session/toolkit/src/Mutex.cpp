/*
 * Three lock classes, CMutex, CRecursiveMutex and CCriticalSection, all forward to one owned lock
 * in detail that counts re-entries by the same thread. The owned lock keeps its owner thread id
 * and count under a small state mutex. It touches the underlying lock through Enter, TryEnter and
 * Leave only on a thread's first acquisition and last release. The three Lock methods differ in
 * what they do with a std::system_error from the wait: CMutex swallows it, CRecursiveMutex
 * rethrows it as a CSyncException, and CCriticalSection lets it through.
 */
#include "toolkit/Mutex.h"

#include <system_error>
#include <thread>

#include "platform/Win32Error.h"
#include "toolkit/SyncException.h"

namespace UTKTools {

CLockable::~CLockable() = default;

namespace detail {

// The owner thread only bumps the count. Any other thread blocks in Enter with the state mutex
// released, so the owner can still re-enter or unlock meanwhile, and then records itself as owner
// with count 1.
void OwnedLock::Lock() {
    const std::thread::id self = std::this_thread::get_id();
    {
        platform::Mutex::Guard state(m_stateMutex);
        if (m_owner == self) {
            ++m_count;
            return;
        }
    }
    Enter();
    platform::Mutex::Guard state(m_stateMutex);
    m_owner = self;
    m_count = 1;
}

bool OwnedLock::TryLock() {
    const std::thread::id self = std::this_thread::get_id();
    {
        platform::Mutex::Guard state(m_stateMutex);
        if (m_owner == self) {
            ++m_count;
            return true;
        }
    }
    // TryEnter returns false at once when another thread holds the lock, and then nothing is
    // recorded.
    if (!TryEnter()) return false;
    platform::Mutex::Guard state(m_stateMutex);
    m_owner = self;
    m_count = 1;
    return true;
}

bool OwnedLock::Unlock() {
    platform::Mutex::Guard state(m_stateMutex);
    // A thread that is not the owner, or a count of 0, gets false with nothing changed. After two
    // Locks, the first Unlock leaves the count at 1; the second clears the owner and calls Leave.
    if (m_owner != std::this_thread::get_id() || m_count == 0) {
        return false;
    }
    if (--m_count == 0) {
        m_owner = std::thread::id();
        Leave();
    }
    return true;
}

}  // namespace detail

// ---- CMutex ----

// The three locks below are taken and let go through the owned lock, whose holding outlives
// the call and follows its count: the analysis cannot see that, so their Lock and Unlock go
// unchecked.

CMutex::CMutex(const CMutex& other) : CLockable(other) {
    // Copying is refused with error -1 and this exact text.
    throw CSyncException(-1, "CMutex::CMutex(rho)> copy ctr illegal");
}

CMutex& CMutex::operator=(const CMutex&) {
    throw CSyncException(-1, "CMutex::operator=> illegal");
}

CMutex::~CMutex() = default;

void CMutex::Lock() TREVO_NO_THREAD_SAFETY_ANALYSIS {
    try {
        m_lock.Lock();
    } catch (const std::system_error&) {
        // The result of the wait is not examined.
    }
}

void CMutex::Unlock() TREVO_NO_THREAD_SAFETY_ANALYSIS {
    (void)m_lock.Unlock();
}

// ---- CRecursiveMutex ----

CRecursiveMutex::CRecursiveMutex(const CRecursiveMutex& other) : CLockable(other) {
    throw CSyncException(-1, "CRecursiveMutex::CRecursiveMutex(rho)> copy ctr illegal");
}

CRecursiveMutex& CRecursiveMutex::operator=(const CRecursiveMutex&) {
    throw CSyncException(-1, "CRecursiveMutex::operator=> illegal");
}

CRecursiveMutex::~CRecursiveMutex() = default;

void CRecursiveMutex::Lock() TREVO_NO_THREAD_SAFETY_ANALYSIS {
    try {
        m_lock.Lock();
    } catch (const std::system_error& e) {
        // The errno value is stored as the thread's last error through FromErrno and read back, so
        // the exception carries the converted code.
        platform::SetLastError(platform::FromErrno(e.code().value()));
        const auto error = static_cast<std::int32_t>(platform::GetLastError());
        throw CSyncException(error, "CRecursiveMutex::~Lock> WaitForSingleObject failed: %d",
                             error);
    }
}

bool CRecursiveMutex::TryLock() TREVO_NO_THREAD_SAFETY_ANALYSIS {
    return m_lock.TryLock();
}

void CRecursiveMutex::Unlock() TREVO_NO_THREAD_SAFETY_ANALYSIS {
    (void)m_lock.Unlock();
}

// ---- CCriticalSection ----

CCriticalSection::CCriticalSection(std::int32_t) {}

CCriticalSection::CCriticalSection(const CCriticalSection& other) : CLockable(other) {
    throw CSyncException(-1, "CCriticalSection::CCriticalSection(rho)> copy ctr illegal");
}

CCriticalSection& CCriticalSection::operator=(const CCriticalSection&) {
    throw CSyncException(-1, "CCriticalSection::operator=> illegal");
}

CCriticalSection::~CCriticalSection() = default;

void CCriticalSection::Lock() TREVO_NO_THREAD_SAFETY_ANALYSIS {
    // Unlike CMutex, a std::system_error here is not caught and reaches the caller.
    m_lock.Lock();
}

void CCriticalSection::Unlock() TREVO_NO_THREAD_SAFETY_ANALYSIS {
    (void)m_lock.Unlock();
}

}  // namespace UTKTools
