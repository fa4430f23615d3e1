// The session registry: every live host session of the process under the index that travels in
// its routing option. A reader takes a session with GetHostSessionEntry, which holds the entry's
// lock until ReleaseHostSessionEntry, so the session cannot be unregistered (and freed) while a
// received message is delivered to it.
//
// Lock order: an entry lock, then the array lock; nothing is locked under the array lock, and
// registering takes no entry lock (a receive thread holds one while it delivers, and the
// front end it delivers to may take locks that a registering caller holds).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "hostdriver/SocketSessions.h"
#include "toolkit/Mutex.h"

namespace quildrv {

class CHostSession;

class CHostSessionList final : public CSocketSessions {
public:
    CHostSessionList() = default;
    ~CHostSessionList();
    CHostSessionList(const CHostSessionList&) = delete;
    CHostSessionList& operator=(const CHostSessionList&) = delete;

    // Places the session in the lowest free slot (or a new one) and sets its registry index.
    [[nodiscard]] bool Register(CHostSession* session);
    void Unregister(std::int32_t index);
    // The session under the index with its entry locked, or null (an index out of range locks
    // nothing). Every call in range is paired with ReleaseHostSessionEntry.
    CHostSession* GetHostSessionEntry(std::int32_t index);
    // The same without waiting: false (nothing locked) when the index is out of range or
    // another thread holds the entry (a delivery to the session); else true with the entry
    // locked and `session` set (null for a free slot), to be let go by
    // ReleaseHostSessionEntry.
    [[nodiscard]] bool TryGetHostSessionEntry(std::int32_t index, CHostSession*& session);
    void ReleaseHostSessionEntry(std::int32_t index) override;
    // Starts keep-alive on every registered session, each under its entry lock.
    void StartKeepAliveAll();
    // Sends the keep-alive of every registered session on `socket` that the host has begun,
    // now, each under its entry lock.
    void SendKeepAliveOn(const CHostSocket* socket) override;
    // Has every registered session on `socket` report its lost connection (a begun session's
    // client hears of the loss, a begin not yet answered fails its connect), each under its
    // entry lock.
    void ConnectionLostOn(const CHostSocket* socket) override;
    // Whether a registered session uses `socket`, looked at under the array lock alone (a
    // session is freed only once unregistered, which takes that lock).
    bool AnyOn(const CHostSocket* socket) override;
    // The same entries as the host sockets see them.
    CSocketSession* SocketSessionEntry(std::int32_t index) override;
    bool TrySocketSessionEntry(std::int32_t index, CSocketSession*& session) override;

private:
    struct Entry {
        std::atomic<CHostSession*> session{nullptr};
        UTKTools::CRecursiveMutex lock;
    };
    Entry* EntryAt(std::int32_t index);
    // Acts on every registered session on `socket`, each under its entry lock.
    void ForEachOn(const CHostSocket* socket, const std::function<void(CHostSession&)>& act);

    UTKTools::CRecursiveMutex m_array;
    std::vector<std::unique_ptr<Entry>> m_entries TREVO_GUARDED_BY(m_array);  // entries never move
};

// The process's registry, made on the first call (and made known to the host sockets).
CHostSessionList* GetSessionRegistry();
// The registry when there is one, without making it.
CHostSessionList* CurrentSessionRegistry();
void DestroySessionRegistry();

}  // namespace quildrv
