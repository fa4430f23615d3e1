/*
 * Keeps one process-wide CSessionPool. The first AcquirePool creates it, each ReleasePool lowers
 * the use count, and the one that brings the count to zero deletes it; Instance reads the pointer
 * without counting a use. Inside the pool, m_lock guards a map from key to an owned CSession.
 * FindOrCreateSession hands out an existing or new session, RemoveSession and the destructor
 * destroy sessions, and ForgetOwner detaches a provider from the sessions it owns. Each
 * AcquirePool needs exactly one matching ReleasePool.
 */
#include "quil2sp/SessionPool.h"

#include "platform/Mutex.h"
#include "platform/ThreadSafety.h"
#include "quil2sp/Session.h"

namespace quil2sp {

namespace {

platform::Mutex g_useLock;
CSessionPool* g_pool TREVO_GUARDED_BY(g_useLock) = nullptr;
int g_useCount TREVO_GUARDED_BY(g_useLock) = 0;

}  // namespace

CSessionPool* CSessionPool::AcquirePool() {
    platform::Mutex::Guard lock(g_useLock);
    if (g_pool == nullptr) {
        g_pool = new CSessionPool();
        g_useCount = 0;
    }
    ++g_useCount;
    return g_pool;
}

void CSessionPool::ReleasePool() {
    CSessionPool* gone = nullptr;
    {
        platform::Mutex::Guard lock(g_useLock);
        // A release with no use outstanding does nothing, so an extra call cannot drive the count
        // below zero.
        if (g_useCount == 0) return;
        if (--g_useCount == 0) {
            gone = g_pool;
            g_pool = nullptr;
        }
    }
    // The delete runs after g_useLock is released, so the pool's sessions are torn down without
    // that lock held.
    delete gone;
}

CSessionPool* CSessionPool::Instance() {
    platform::Mutex::Guard lock(g_useLock);
    return g_pool;
}

CSessionPool::~CSessionPool() {
    // The sessions are swapped into this local, which is declared before the guard and so
    // destroyed after it: each CSession destructor runs after m_lock is released.
    std::map<std::string, std::unique_ptr<CSession>> sessions;
    UTKTools::CGuard guard(m_lock);
    sessions.swap(m_sessions);
}

// Returns true when the session is taken up as new: either just created, or found and not InUse.
// Returns false when the found session is in use, or when creation failed, in which case session
// is null. A found session is re-initialized with this provider even while another provider uses
// it.
bool CSessionPool::FindOrCreateSession(ISessionOwner* provider, const std::string& key,
                                       bool isDefault, CSession*& session) {
    UTKTools::CGuard guard(m_lock);
    session = nullptr;
    if (const auto it = m_sessions.find(key); it != m_sessions.end()) {
        session = it->second.get();
        const bool free = !session->InUse();
        session->Initialize(provider, isDefault);
        return free;
    }
    try {
        auto created = std::make_unique<CSession>(provider, CPoolKey(key), isDefault);
        session = created.get();
        m_sessions.emplace(key, std::move(created));
    } catch (...) {
        session = nullptr;
        return false;
    }
    return true;
}

bool CSessionPool::RemoveSession(const std::string& key) {
    // Declared before the guard, so the removed session is destroyed after m_lock is released.
    std::unique_ptr<CSession> gone;
    UTKTools::CGuard guard(m_lock);
    const auto it = m_sessions.find(key);
    if (it == m_sessions.end()) return false;
    gone = std::move(it->second);
    m_sessions.erase(it);
    return true;
}

void CSessionPool::ForgetOwner(const ISessionOwner* owner) {
    UTKTools::CGuard guard(m_lock);
    for (auto& [key, session] : m_sessions)
        if (session->Owner() == owner) session->SetOwner(nullptr);
}

std::size_t CSessionPool::Size() {
    UTKTools::CGuard guard(m_lock);
    return m_sessions.size();
}

}  // namespace quil2sp
