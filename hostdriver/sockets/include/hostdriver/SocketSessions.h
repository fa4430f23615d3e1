// The host sessions as their host sockets see them: a socket hands each received record to the
// session its routing option names, reads its settings through the session at index 0,
// once a broken stream is connected again, has every begun session on it send a keep-alive,
// tells every session on it of a connection the host closed, and asks whether any session
// still uses it.
// The session registry (hostdriver/HostSessionList.h) implements CSocketSessions and each host
// session CSocketSession; the registry makes itself known here as it is made and destroyed.
#pragma once

#include <cstdint>

namespace quildrv {

class CHostSocket;

class CSocketSession {
public:
    virtual std::uint16_t SequenceId() const noexcept = 0;
    // One received record, session header first.
    virtual void OnHostData(const std::uint8_t* record, std::uint32_t length) = 0;
    // Reads a setting through the session's front end and driver object into `buffer` (`size`
    // bytes, cut and ended with a zero); null when it was read, else the text of the link that
    // is missing.
    virtual const char* ReadSetting(const char* section, const char* key, char* buffer,
                                    unsigned int size) = 0;

protected:
    ~CSocketSession() = default;
};

class CSocketSessions {
public:
    // The session under the index with its entry locked, or null (an index out of range locks
    // nothing). Every call in range is paired with ReleaseHostSessionEntry.
    virtual CSocketSession* SocketSessionEntry(std::int32_t index) = 0;
    // The same without waiting: false (nothing locked) when the index is out of range or
    // another thread holds the entry; else true with the entry locked and `session` set.
    virtual bool TrySocketSessionEntry(std::int32_t index, CSocketSession*& session) = 0;
    virtual void ReleaseHostSessionEntry(std::int32_t index) = 0;
    // Sends the keep-alive of every registered session on `socket` that the host has begun.
    virtual void SendKeepAliveOn(const CHostSocket* socket) = 0;
    // Tells every registered session on `socket` that its connection is lost: a begun session
    // and one whose begin the host has not answered yet.
    virtual void ConnectionLostOn(const CHostSocket* socket) = 0;
    // Whether a registered session uses `socket`; waits for no session's entry.
    virtual bool AnyOn(const CHostSocket* socket) = 0;

protected:
    ~CSocketSessions() = default;
};

// The session registry when there is one.
CSocketSessions* CurrentSocketSessions();
// Set by the registry as it is made, and back to null as it is destroyed.
void SetCurrentSocketSessions(CSocketSessions* sessions);

}  // namespace quildrv
