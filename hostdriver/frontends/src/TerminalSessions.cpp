/*
 * Keeps the host sessions in one list guarded by m_lock, which every method takes, and hands out
 * raw pointers to sessions the list still owns.
 */
#include "hostdriver/TerminalSessions.h"

#include "hostdriver/HostSession.h"
#include "platform/Text.h"

namespace quildrv {

CTerminalSessions::CTerminalSessions() = default;
CTerminalSessions::~CTerminalSessions() = default;

std::size_t CTerminalSessions::Count() {
    UTKTools::CGuard guard(m_lock);
    return m_sessions.size();
}

CHostSession* CTerminalSessions::Find(const std::string& host) {
    UTKTools::CGuard guard(m_lock);
    // Host names compare without regard to case, and the earliest added session that matches wins.
    for (auto& session : m_sessions)
        if (platform::EqualsNoCase(session->HostSystem(), host)) return session.get();
    return nullptr;
}

CHostSession* CTerminalSessions::Add(std::unique_ptr<CHostSession> session) {
    UTKTools::CGuard guard(m_lock);
    m_sessions.push_back(std::move(session));
    // The returned pointer stays usable only while the list owns this session, so not after
    // DropLast pops it or TakeAll hands it out.
    return m_sessions.back().get();
}

void CTerminalSessions::DropLast() {
    UTKTools::CGuard guard(m_lock);
    if (!m_sessions.empty()) m_sessions.pop_back();
}

std::vector<std::unique_ptr<CHostSession>> CTerminalSessions::TakeAll() {
    UTKTools::CGuard guard(m_lock);
    // m_active is cleared in the same locked step as the sessions leave this list.
    m_active = nullptr;
    return std::move(m_sessions);
}

}  // namespace quildrv
