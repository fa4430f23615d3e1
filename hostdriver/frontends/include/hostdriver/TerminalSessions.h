// CTerminalSessions: the host sessions of a terminal front end, one per host, and which of them
// is active. The list and the active session change under one recursive lock; a caller takes it
// (Lock) round a step that must see both stay put, and may call the front end's own methods
// meanwhile.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/Mutex.h"

namespace quildrv {

class CHostSession;

class CTerminalSessions {
public:
    CTerminalSessions();
    ~CTerminalSessions();
    CTerminalSessions(const CTerminalSessions&) = delete;
    CTerminalSessions& operator=(const CTerminalSessions&) = delete;

    UTKTools::CRecursiveMutex& Lock() noexcept { return m_lock; }

    std::size_t Count();
    // The session whose host is `host` (compared without regard to case), or null.
    CHostSession* Find(const std::string& host);
    CHostSession* Add(std::unique_ptr<CHostSession> session);
    // Takes off the session added last (one whose begin failed).
    void DropLast();
    // Empties the list and clears the active session.
    std::vector<std::unique_ptr<CHostSession>> TakeAll();

    CHostSession* Active() const noexcept { return m_active.load(); }
    void SetActive(CHostSession* session) noexcept { m_active = session; }

    // Calls f(session) for every session, under the lock.
    template <class F>
    void ForEach(F&& f) {
        UTKTools::CGuard guard(m_lock);
        for (auto& session : m_sessions) f(*session);
    }

private:
    UTKTools::CRecursiveMutex m_lock;
    std::vector<std::unique_ptr<CHostSession>> m_sessions TREVO_GUARDED_BY(m_lock);
    std::atomic<CHostSession*> m_active{nullptr};
};

}  // namespace quildrv
