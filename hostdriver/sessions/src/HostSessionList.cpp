/*
 * Keeps a process-wide table of host sessions by slot index, where each slot pairs a session
 * pointer with its own lock. Register fills the lowest empty slot or appends one and gives the
 * session that index; Unregister empties a slot only after taking that slot's lock. Readers take a
 * slot with GetHostSessionEntry or TryGetHostSessionEntry and must hand it back with
 * ReleaseHostSessionEntry under the same index, so Unregister and the destructor wait while a
 * caller uses the session. m_array guards the vector and the slot pointers. GetSessionRegistry
 * also hands the registry to the socket layer, and DestroySessionRegistry takes it back before
 * destroying it.
 */
#include "hostdriver/HostSessionList.h"

#include <algorithm>

#include "hostdriver/HostSession.h"
#include "hostdriver/HostSocketList.h"
#include "hostdriver/Slots.h"

namespace quildrv {

namespace {

CProcessObject<CHostSessionList> g_registry;

}  // namespace

// Taking each slot's lock before clearing the slot waits out any caller that still holds that
// slot.
CHostSessionList::~CHostSessionList() {
    for (auto& entry : m_entries) {
        entry->lock.Lock();
        entry->session = nullptr;
        entry->lock.Unlock();
    }
}

// Entries sit on the heap behind unique_ptr and slots are only appended here, so the returned
// Entry stays put when push_back moves the vector; the guard covers only the range check and
// lookup.
CHostSessionList::Entry* CHostSessionList::EntryAt(std::int32_t index) {
    UTKTools::CGuard guard(m_array);
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size()) return nullptr;
    return m_entries[static_cast<std::size_t>(index)].get();
}

bool CHostSessionList::Register(CHostSession* session) {
    if (session == nullptr) return false;
    // No entry lock: a free slot has no delivery to wait for, and a receive thread that holds
    // another entry's lock may be waiting for a lock its caller holds.
    UTKTools::CGuard guard(m_array);
    // Reuses the lowest empty slot: with sessions in slots 0 and 2 a new one gets index 1, and
    // with none empty it gets size().
    std::size_t slot = 0;
    while (slot < m_entries.size() && m_entries[slot]->session != nullptr) ++slot;
    if (slot == m_entries.size()) m_entries.push_back(std::make_unique<Entry>());
    session->SetRegistryIndex(static_cast<std::int32_t>(slot));
    m_entries[slot]->session = session;
    return true;
}

void CHostSessionList::Unregister(std::int32_t index) {
    Entry* entry = EntryAt(index);
    if (entry == nullptr) return;
    UTKTools::CGuard lock(entry->lock);  // waits for a delivery to the session
    UTKTools::CGuard guard(m_array);
    // Clears the slot only when the session in it still reports this index as its own; otherwise
    // the slot is left as it is.
    if (entry->session != nullptr && entry->session.load()->RegistryIndex() == index)
        entry->session = nullptr;
}

// The entry lock is taken here and let go by ReleaseHostSessionEntry, a lock handed between
// two calls that find it by index (and only when the index is in range), which the analysis
// cannot name: both go unchecked.
CHostSession* CHostSessionList::GetHostSessionEntry(std::int32_t index)
    TREVO_NO_THREAD_SAFETY_ANALYSIS {
    // Out of range gives nullptr with no lock taken, but in range the lock is held even when the
    // slot is empty. Callers therefore release after a null result too, and releasing an
    // out-of-range index does nothing to match.
    Entry* entry = EntryAt(index);
    if (entry == nullptr) return nullptr;
    entry->lock.Lock();
    return entry->session;
}

bool CHostSessionList::TryGetHostSessionEntry(std::int32_t index, CHostSession*& session)
    TREVO_NO_THREAD_SAFETY_ANALYSIS {
    Entry* entry = EntryAt(index);
    // On false no lock is held (bad index or slot busy); on true the lock is held and session may
    // be null, so the caller must release it.
    if (entry == nullptr || !entry->lock.TryLock()) return false;
    session = entry->session;
    return true;
}

void CHostSessionList::ReleaseHostSessionEntry(std::int32_t index) TREVO_NO_THREAD_SAFETY_ANALYSIS {
    if (Entry* entry = EntryAt(index)) entry->lock.Unlock();
}

CSocketSession* CHostSessionList::SocketSessionEntry(std::int32_t index)
    TREVO_NO_THREAD_SAFETY_ANALYSIS {
    return GetHostSessionEntry(index);
}

bool CHostSessionList::TrySocketSessionEntry(std::int32_t index, CSocketSession*& session)
    TREVO_NO_THREAD_SAFETY_ANALYSIS {
    CHostSession* entry = nullptr;
    if (!TryGetHostSessionEntry(index, entry)) return false;
    session = entry;
    return true;
}

void CHostSessionList::StartKeepAliveAll() {
    std::size_t count = 0;
    {
        UTKTools::CGuard guard(m_array);
        // The size is read once under m_array, so slots appended later are not visited and no
        // session call runs under m_array.
        count = m_entries.size();
    }
    for (std::size_t i = 0; i < count; ++i) {
        const auto index = static_cast<std::int32_t>(i);
        if (CHostSession* session = GetHostSessionEntry(index)) session->StartKeepAlive();
        ReleaseHostSessionEntry(index);
    }
}

void CHostSessionList::ForEachOn(const CHostSocket* socket,
                                 const std::function<void(CHostSession&)>& act) {
    std::size_t count = 0;
    {
        UTKTools::CGuard guard(m_array);
        count = m_entries.size();
    }
    for (std::size_t i = 0; i < count; ++i) {
        const auto index = static_cast<std::int32_t>(i);
        // act runs with the slot's lock held, so Unregister for that slot waits until act returns.
        if (CHostSession* session = GetHostSessionEntry(index);
            session != nullptr && session->Socket() == socket)
            act(*session);
        ReleaseHostSessionEntry(index);
    }
}

void CHostSessionList::SendKeepAliveOn(const CHostSocket* socket) {
    ForEachOn(socket, [](CHostSession& session) {
        // Only sessions in kMaintain get a keep-alive, and the send result is dropped.
        if (session.SessionState() == CHostSession::kMaintain) (void)session.SendKeepAlive();
    });
}

void CHostSessionList::ConnectionLostOn(const CHostSocket* socket) {
    ForEachOn(socket, [](CHostSession& session) { session.OnConnectionLost(); });
}

bool CHostSessionList::AnyOn(const CHostSocket* socket) {
    CHostSocketList* sockets = CurrentSocketRegistry();
    // With no current socket registry or an unknown socket the index is kNoSocket, and the answer
    // is false.
    const std::uint32_t index = sockets != nullptr ? sockets->IndexOf(socket) : kNoSocket;
    if (index == kNoSocket) return false;
    UTKTools::CGuard guard(m_array);
    // Reads slot pointers under m_array alone, without slot locks, and compares socket indexes
    // rather than socket pointers.
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const auto& entry) {
        const CHostSession* session = entry->session.load();
        return session != nullptr && session->SocketIndex() == index;
    });
}

CHostSessionList* GetSessionRegistry() {
    CHostSessionList* registry = g_registry.Get();
    SetCurrentSocketSessions(registry);
    return registry;
}

CHostSessionList* CurrentSessionRegistry() {
    return g_registry.Current();
}

void DestroySessionRegistry() {
    // The socket layer is detached first, so it does not keep pointing at the list being
    // destroyed.
    SetCurrentSocketSessions(nullptr);
    g_registry.Destroy();
}

}  // namespace quildrv
