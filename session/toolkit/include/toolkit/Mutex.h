// The toolkit's mutual-exclusion locks. All three may be taken again by the thread that
// holds them and must be released as often; a release by a thread that does not hold the
// lock is refused and changes nothing. None of them can be copied: the copy constructor
// and the assignment throw CSyncException with code -1.
#pragma once

#include <cstdint>
#include <thread>

#include "platform/Mutex.h"
#include "platform/ThreadSafety.h"
#include "toolkit/Lockable.h"
#include "toolkit/ToolkitApi.h"

namespace UTKTools {

namespace detail {
// A lock with an owner: taken again by its owner, released only by its owner.
class OwnedLock {
public:
    void Lock();
    // Takes the lock when it is free or the caller's; false (nothing changes) when another
    // thread holds it.
    bool TryLock();
    // False (nothing changes) when the calling thread does not hold the lock.
    bool Unlock();

private:
    // The outer lock stays held from the first Lock to the last Unlock, past the end of both
    // calls and only when the count says so, which the analysis cannot follow: these two
    // take and let it go unchecked.
    void Enter() TREVO_NO_THREAD_SAFETY_ANALYSIS { m_mutex.Lock(); }
    bool TryEnter() TREVO_NO_THREAD_SAFETY_ANALYSIS { return m_mutex.TryLock(); }
    void Leave() TREVO_NO_THREAD_SAFETY_ANALYSIS { m_mutex.Unlock(); }

    platform::Mutex m_mutex;
    platform::Mutex m_stateMutex;
    std::thread::id m_owner TREVO_GUARDED_BY(m_stateMutex);
    std::uint32_t m_count TREVO_GUARDED_BY(m_stateMutex) = 0;
};
}  // namespace detail

class UTK_API TREVO_CAPABILITY("mutex") CMutex : public CLockable {
public:
    CMutex() = default;
    CMutex(const CMutex& other);
    CMutex& operator=(const CMutex& other);
    ~CMutex() override;
    void Lock() override TREVO_ACQUIRE();
    void Unlock() override TREVO_RELEASE();

private:
    detail::OwnedLock m_lock;
};

class UTK_API TREVO_CAPABILITY("mutex") CRecursiveMutex : public CLockable {
public:
    CRecursiveMutex() = default;
    CRecursiveMutex(const CRecursiveMutex& other);
    CRecursiveMutex& operator=(const CRecursiveMutex& other);
    ~CRecursiveMutex() override;
    void Lock() override TREVO_ACQUIRE();
    // Lock without waiting: false when another thread holds the mutex.
    [[nodiscard]] bool TryLock() TREVO_TRY_ACQUIRE(true);
    void Unlock() override TREVO_RELEASE();

private:
    detail::OwnedLock m_lock;
};

class UTK_API TREVO_CAPABILITY("mutex") CCriticalSection : public CLockable {
public:
    // The value has no effect.
    explicit CCriticalSection(std::int32_t spinCount = 0);
    CCriticalSection(const CCriticalSection& other);
    CCriticalSection& operator=(const CCriticalSection& other);
    ~CCriticalSection() override;
    void Lock() override TREVO_ACQUIRE();
    void Unlock() override TREVO_RELEASE();

private:
    detail::OwnedLock m_lock;
};

}  // namespace UTKTools
