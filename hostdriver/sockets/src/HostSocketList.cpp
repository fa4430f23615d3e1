/*
 * A process-wide registry that gives each host and port pair one CHostSocket and identifies it by
 * its position in a vector. GetHostSocket first looks for an existing socket. If none is found, it
 * creates and initialises a new one without holding the lock, then checks again under
 * m_entriesLock, so two callers racing for the same pair end up with one index. Nothing here
 * removes a single entry, so an index stays valid until the registry is destroyed. The bulk
 * queries copy or walk the list under the lock.
 */
#include "hostdriver/HostSocketList.h"

#include "hostdriver/HostSocket.h"
#include "hostdriver/Slots.h"
#include "platform/ProgramEnd.h"
#include "platform/Text.h"

namespace quildrv {

namespace {

// The one registry behind GetSocketRegistry, CurrentSocketRegistry and DestroySocketRegistry at
// the end of this file.
CProcessObject<CHostSocketList> g_registry;

}  // namespace

CHostSocketList::~CHostSocketList() {
    // The entries are swapped out under the lock and destroyed after it is released, so sockets
    // are torn down while m_entriesLock is not held by this thread.
    std::vector<std::unique_ptr<Entry>> entries;
    {
        UTKTools::CGuard guard(m_entriesLock);
        entries.swap(m_entries);
    }
    entries.clear();
}

// Returns the first index whose port matches exactly and whose host matches ignoring case, so
// "Host.A" and "host.a" on port 3000 share one socket.
std::optional<std::uint32_t> CHostSocketList::Find(const char* host, std::uint32_t port) {
    UTKTools::CGuard guard(m_entriesLock);
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        CHostSocket* socket = m_entries[i]->socket.get();
        if (socket->GetPort() == port && platform::EqualsNoCase(socket->GetHostAddress(), host))
            return static_cast<std::uint32_t>(i);
    }
    return std::nullopt;
}

std::uint32_t CHostSocketList::GetHostSocket(const char* host, std::uint32_t port) {
    // A null host gets kNoSocket and creates nothing.
    if (host == nullptr) return kNoSocket;
    if (const auto found = Find(host, port)) return *found;
    // Started without a lock of the registry: starting reads settings through the session at
    // index 0 under its entry lock, which a receive thread holds while its delivery may ask
    // for a socket itself.
    auto entry = std::make_unique<Entry>();
    // A failed allocation is turned into kNoSocket instead of an exception.
    try {
        entry->socket = std::make_unique<CHostSocket>();
    } catch (...) {
        return kNoSocket;
    }
    // If Init fails, the unique_ptr frees the new socket and nothing is registered.
    if (!entry->socket->Init(host, port)) return kNoSocket;
    std::uint32_t index = kNoSocket;
    {
        UTKTools::CGuard guard(m_entriesLock);
        // Checked again because another caller may have registered the same pair while this socket
        // was being initialised.
        if (const auto found = Find(host, port)) {
            index = *found;  // another caller's came first: this one goes below, unlocked
        } else {
            m_entries.push_back(std::move(entry));
            // The entry was appended last, so its index is size minus one.
            return static_cast<std::uint32_t>(m_entries.size() - 1);
        }
    }
    // The losing duplicate is destroyed outside the lock, for the same reason as in the
    // destructor.
    entry.reset();
    return index;
}

CHostSocket* CHostSocketList::SocketAt(std::uint32_t index) {
    UTKTools::CGuard guard(m_entriesLock);
    return index < m_entries.size() ? m_entries[index]->socket.get() : nullptr;
}

std::uint32_t CHostSocketList::IndexOf(const CHostSocket* socket) {
    UTKTools::CGuard guard(m_entriesLock);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i]->socket.get() == socket) return static_cast<std::uint32_t>(i);
    return kNoSocket;
}

std::uint8_t CHostSocketList::TakeFlag(const CHostSocket* socket) {
    UTKTools::CGuard guard(m_entriesLock);
    for (auto& entry : m_entries)
        if (entry->socket.get() == socket) return entry->socket->TakeCloseFlag();
    return 0;
}

void CHostSocketList::WaitForAnswers(platform::DWORD limitMs) {
    // Waited for unlocked: the receive threads that take the answers ask for the registry's
    // close requests.
    std::vector<CHostSocket*> sockets;
    {
        UTKTools::CGuard guard(m_entriesLock);
        for (auto& entry : m_entries) sockets.push_back(entry->socket.get());
    }
    for (CHostSocket* socket : sockets)
        (void)socket->WaitForAnswers(platform::ProgramEndBounded(limitMs));
}

std::size_t CHostSocketList::AwaitedAnswers() {
    UTKTools::CGuard guard(m_entriesLock);
    std::size_t count = 0;
    // Sums the awaited answers over every socket while the lock is held.
    for (auto& entry : m_entries) count += entry->socket->AwaitedAnswers();
    return count;
}

CHostSocketList* GetSocketRegistry() {
    return g_registry.Get();
}

CHostSocketList* CurrentSocketRegistry() {
    return g_registry.Current();
}

void DestroySocketRegistry() {
    g_registry.Destroy();
}

}  // namespace quildrv
