/*
 * Keeps one process-wide pool of sessions, keyed by the string of a pool key. The pool is created
 * on the first Attach and deleted when Detach balances the last Attach. The pool pointer and the
 * attach count sit under a global mutex, while each pool's session map and default key sit under
 * its own critical section. GetSession hands back a stored session or builds and stores a new one.
 * ChangeKey moves a session to a new key, and ForgetOwner clears owner pointers so that a later
 * GetSession adopts the session.
 */
#include "quilsp/SessionPool.h"

#include "platform/Mutex.h"
#include "platform/ThreadSafety.h"
#include "quilsp/Session.h"

namespace quilsp {

namespace {

platform::Mutex g_attachLock;
CSessionPool* g_pool TREVO_GUARDED_BY(g_attachLock) = nullptr;
int g_attached TREVO_GUARDED_BY(g_attachLock) = 0;

}  // namespace

CSessionPool::CSessionPool() = default;

CSessionPool::~CSessionPool() {
    // Sessions are moved out under the lock and destroyed when this local map goes out of scope,
    // after the guard is released, so no session destructor runs while m_lock is held.
    std::map<std::string, std::unique_ptr<CSession>> sessions;
    {
        platform::CriticalSection::Guard guard(m_lock);
        sessions.swap(m_sessions);
    }
}

CSessionPool* CSessionPool::Attach() {
    platform::Mutex::Guard lock(g_attachLock);
    if (g_pool == nullptr) g_pool = new CSessionPool();
    ++g_attached;
    return g_pool;
}

void CSessionPool::Detach() {
    CSessionPool* gone = nullptr;
    {
        platform::Mutex::Guard lock(g_attachLock);
        // A Detach without a matching Attach does nothing, so the count never goes below zero.
        if (g_attached == 0) return;
        if (--g_attached == 0) {
            gone = g_pool;
            g_pool = nullptr;
        }
    }
    // The pool is deleted after g_attachLock is released, so its destructor never runs under the
    // global mutex.
    delete gone;
}

// Returns null when nobody is attached, so every caller must check the result before using it.
CSessionPool* CSessionPool::Instance() noexcept {
    platform::Mutex::Guard lock(g_attachLock);
    return g_pool;
}

CSessionPool::Result CSessionPool::GetSession(ISessionOwner* owner, const CPoolKey& key,
                                              bool isDefault, CSession*& session) {
    platform::CriticalSection::Guard guard(m_lock);
    session = nullptr;
    const auto it = m_sessions.find(key.Key());
    if (it != m_sessions.end()) {
        session = it->second.get();
        // A session whose owner has gone reports to the one that takes it now.
        if (session->Owner() == nullptr) session->SetOwner(owner);
        // A pooled session is reused as it stands. One that is not pooled is reinitialised for the
        // new owner and reported as New, just like a freshly built one.
        if (session->Pooled()) return Result::Existing;
        session->Reinitialise(owner, isDefault);
        return Result::New;
    }
    // If building or inserting throws, the caller gets Failed with a null session and the map is
    // left as it was.
    try {
        auto created = std::make_unique<CSession>(owner, key, isDefault);
        session = created.get();
        m_sessions.emplace(key.Key(), std::move(created));
    } catch (...) {
        session = nullptr;
        return Result::Failed;
    }
    if (isDefault) m_defaultKey = key.Key();
    return Result::New;
}

CSession* CSessionPool::Find(const CPoolKey& key) {
    platform::CriticalSection::Guard guard(m_lock);
    const auto it = m_sessions.find(key.Key());
    return it == m_sessions.end() ? nullptr : it->second.get();
}

bool CSessionPool::RemoveSession(const CPoolKey& key) {
    std::unique_ptr<CSession> gone;
    {
        platform::CriticalSection::Guard guard(m_lock);
        const auto it = m_sessions.find(key.Key());
        if (it == m_sessions.end()) return false;
        gone = std::move(it->second);
        m_sessions.erase(it);
    }
    return true;
}

bool CSessionPool::ChangeKey(const CPoolKey& oldKey, const CPoolKey& newKey, bool isDefault) {
    platform::CriticalSection::Guard guard(m_lock);
    // With equal keys nothing moves: the call only reports whether that key is stored, and it may
    // still record it as the default key.
    if (oldKey.Key() == newKey.Key()) {
        if (m_sessions.count(oldKey.Key()) == 0) return false;
    } else {
        // extract keeps the session's node, so the CSession object and every pointer callers hold
        // to it stay the same while only its key changes.
        auto node = m_sessions.extract(oldKey.Key());
        if (node.empty()) return false;
        std::unique_ptr<CSession> displaced;
        if (auto it = m_sessions.find(newKey.Key()); it != m_sessions.end()) {
            // A session already under the new key gives way; it is deleted outside the map.
            displaced = std::move(it->second);
            m_sessions.erase(it);
        }
        node.key() = newKey.Key();
        node.mapped()->SetKey(newKey);
        m_sessions.insert(std::move(node));
    }
    if (isDefault) m_defaultKey = newKey.Key();
    return true;
}

// Every session owned by the given owner is left with no owner, so the next GetSession for its key
// adopts that session.
void CSessionPool::ForgetOwner(const ISessionOwner* owner) {
    platform::CriticalSection::Guard guard(m_lock);
    for (auto& [key, session] : m_sessions)
        if (session->Owner() == owner) session->SetOwner(nullptr);
}

std::string CSessionPool::DefaultKey() {
    platform::CriticalSection::Guard guard(m_lock);
    return m_defaultKey;
}

std::size_t CSessionPool::Size() {
    platform::CriticalSection::Guard guard(m_lock);
    return m_sessions.size();
}

}  // namespace quilsp
