// A QUIL session as the provider object works on it, whichever way it reaches the host. What
// both providers' sessions do alike lives here: the options, the collection of host segments
// into the message for the creator, and what an entry becomes on its way to the host (its
// payload, the stream header, the session header's flags). The back end connects, sends,
// receives, ends the session and runs its timers: QUILSP's session over sockets of its own,
// QUIL2SP's over the Session library. Results are provider error codes kept as the last
// error; nothing is thrown.
//
// States: 0 not connected, 1 connecting, 2 idle, 4 a send waits for the socket, 5 a read
// failed, 6 disconnecting (a back end uses those it needs).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quil/QUILBuffer.h"
#include "quil/SessionHeader.h"
#include "quil/StreamHeader.h"
#include "quil/Translation.h"
#include "quilprov/HiddenSessionWindow.h"
#include "quilprov/Log.h"
#include "quilprov/PoolKey.h"
#include "quilprov/SessionStates.h"

namespace quilprov {

class ISessionOwner;

class CProviderSession {
public:
    CProviderSession(ISessionOwner* owner, const CPoolKey& key, bool pooled);
    virtual ~CProviderSession();
    CProviderSession(const CProviderSession&) = delete;
    CProviderSession& operator=(const CProviderSession&) = delete;

    ISessionOwner* Owner() const noexcept { return m_owner; }
    void SetOwner(ISessionOwner* owner) noexcept { m_owner = owner; }
    bool Pooled() const noexcept { return m_pooled; }
    const CPoolKey& Key() const noexcept { return m_key; }
    std::string Host() const { return m_key.Host(); }
    std::uint32_t Port() const noexcept { return m_port; }

    // Configuration from the provider object: the route, and the log its lines go to.
    virtual void SetRouteName(const std::string& route, Log log) = 0;
    void SetPort(std::uint32_t port) noexcept { m_port = port; }
    virtual void SetTerminalAddress(const std::string& lniata, int poolingKind) = 0;
    virtual std::string TerminalAddress() const = 0;
    void SetPoolName(std::string name) { m_poolName = std::move(name); }

    [[nodiscard]] int Connect(const std::string& endSystem);
    // For a connect that found the session connected already (a pooled session an earlier
    // connection of the route left): its owner hears of the connection, from the loop, as a
    // connect's report, since a creator waits for one.
    void PostConnected();
    // Ends the session. With `reportEnd` the owner hears of the end (OnDisconnect) also when
    // there was no connection left to end; a back end whose ends are all reported by what it
    // drives has no use for it.
    [[nodiscard]] virtual int Disconnect(bool reportEnd) = 0;

    [[nodiscard]] int SetOption(int option, const char* value);
    [[nodiscard]] int SetServiceProviderOption(int option, const char* value);
    [[nodiscard]] int GetOption(int option, std::string& value) const;
    [[nodiscard]] int GetServiceProviderOption(int option, std::string& value) const;

    [[nodiscard]] virtual int SendMsg(std::span<const std::uint8_t> data) = 0;
    // The message collected so far; 1011 when there is none. The next segment starts afresh.
    [[nodiscard]] virtual int ReceiveMsg(std::vector<std::uint8_t>& message) = 0;
    // The message type of the last record received.
    std::uint8_t LastReceivedType() const noexcept { return m_lastType; }

    int LastError() const noexcept { return m_lastError; }
    int ProtocolError() const noexcept { return m_protocolError; }
    const std::string& ProtocolErrorText() const noexcept { return m_protocolErrorText; }
    int State() const noexcept { return m_state; }
    bool Initialised() const noexcept { return m_initialised; }
    int DeviceType() const noexcept { return m_deviceType; }
    bool Translating() const noexcept { return m_translate; }
    const std::string& EndSystem() const noexcept { return m_endSystem; }

    // Timers and posted reports (from the hidden window).
    virtual void StartTimer(unsigned id) = 0;
    virtual void StopTimer(unsigned id) = 0;
    virtual void OnKeepAliveIdle() = 0;
    virtual void OnKeepAliveOverdue() = 0;
    virtual void ReportConnectFailure() = 0;
    virtual void ReportSessionLost() = 0;
    virtual void OnDisconnectDone() = 0;
    // The report PostConnected posts; a back end whose connection may be gone meanwhile
    // connects again instead.
    virtual void ReportConnected();

protected:
    // The back end's connect, after the first one has initialised the session, for a session
    // that is not connected (Connect answers in any other state itself).
    virtual int DoConnect() = 0;
    // What a send meets in the session's state: 0 when idle, else the error it returns
    // (logged; kErrNoConnect, when not connected, is also kept as the last error).
    [[nodiscard]] int SendStateError();
    void Initialise();
    // The entry's payload as it goes to the host (in host code when translated).
    std::vector<std::uint8_t> OutgoingPayload(std::span<const std::uint8_t> data, bool translate);
    bool PrepareStreamHeader(std::size_t payloadLength);
    void SetSessionHeaderFlags(std::uint8_t messageType);
    void AddDataToReceiveBuffer(std::span<const std::uint8_t> payload, bool translate);
    int HandOutMessage(std::vector<std::uint8_t>& message);

    ISessionOwner* m_owner;
    CPoolKey m_key;
    bool m_pooled;
    Log m_log;

    quil::CQUILBuffer m_buffer;  // the packet going out
    quil::CSessionHeader m_header;
    quil::CStreamHeader m_stream;
    quil::HostToClientTranslator m_toClient;

    std::string m_endSystem;
    std::uint32_t m_port = 0;
    std::string m_poolName;
    std::array<std::uint8_t, quil::kMaxOptionBytes> m_options{};
    std::size_t m_optionBytes = 0;

    bool m_active = false;
    bool m_translate = true;
    bool m_noTranslation = false;
    bool m_option1 = true;
    int m_deviceType = kDeviceTerminal;
    bool m_initialised = false;

    int m_lastError = 0;
    int m_protocolError = 0;
    std::string m_protocolErrorText;
    int m_state = kStateNotConnected;

    std::vector<std::uint8_t> m_message;
    bool m_freshMessage = true;
    bool m_complete = true;
    bool m_dropTwo = false;
    std::uint8_t m_lastType = 0;

    // The session's timers and posted reports, on the thread that made it.
    CHiddenSessionWindow m_window{this};
    bool m_hasWindow = false;
};

}  // namespace quilprov
