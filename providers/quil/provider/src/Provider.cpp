// The provider object of both QUIL providers, over the session back end its module gives
// it: the back end's ways say where the two differ (the change-change entry, the report of
// an asked disconnect, a printer route's silence on an unreported end).
#include "quilprov/Provider.h"
#include "quilprov/Errors.h"

#include <cstring>

#include "notify/Notify.h"
#include "platform/Text.h"
#include "quil/RoutePort.h"
#include "quil/Translation.h"
#include "quilprov/NotificationMsg.h"
#include "quilprov/ProviderSession.h"
#include "quilprov/RouteConfig.h"

namespace quilprov {

namespace {

// Status returns this value when no session is active.
constexpr int kNoSessionState = 7;

// Picks the error values for which OnReceive reads and sorts the session's message; for any other
// value the error goes to the owner unread.
bool LooksAtMessage(int error) {
    switch (error) {
        case 0:
        case 1029:
        case 1030:
        case 1031:
        case 1033:
        case 1034:
        case 1035:
            return true;
        default:
            return false;
    }
}

// Copies an answer text with its terminating zero into the caller's buffer.
int CopyOut(int result, const std::string& answer, char* value) {
    // On a failed result the buffer is left untouched; on success it must hold answer.size() plus
    // one bytes for the terminator.
    if (result == 0) {
        std::memcpy(value, answer.data(), answer.size());
        value[answer.size()] = '\0';
    }
    return result;
}

}  // namespace

// m_ways is read from the back end just moved in, so the back end must be non-null and m_backEnd
// must be declared before m_ways in the class.
CProvider::CProvider(IProviderCallbacks& owner, std::unique_ptr<ISessionBackEnd> backEnd)
    : m_owner(owner), m_backEnd(std::move(backEnd)), m_ways(m_backEnd->Ways()) {}

// Teardown runs in a fixed order: the active session leaves the pool, pooled sessions lose this
// owner, the queue is emptied under its lock, then the logger goes before the back end that keeps
// its notifier.
CProvider::~CProvider() {
    QLOG(m_log, kTrace, "Deleting the SPImp object");
    if (m_pActiveSession != nullptr) {
        QLOG(m_log, kTrace, "Calling Remove Session");
        RemoveFromPool(m_pActiveSession);
    }
    // Sessions kept in the pool for later connections report to nobody from now on.
    m_backEnd->ForgetOwner(this);
    QLOG(m_log, kTrace, "Delete receive Queue\n");
    {
        platform::CriticalSection::Guard guard(m_queueLock);
        m_queue.clear();
    }
    // The module's pool and what it keeps for its objects go after this object's logger.
    m_log = Log();
    m_backEnd.reset();
}

// Passes this object as owner of the session found or made for the key; only Connect passes
// isDefault as true.
ISessionBackEnd::Take CProvider::TakeSession(const CPoolKey& key, bool isDefault,
                                             CProviderSession*& session) {
    return m_backEnd->TakeSession(this, key, isDefault, session);
}

// Clears each of the four session pointers that names the session before the back end drops it; a
// null session does nothing.
void CProvider::RemoveFromPool(CProviderSession* session) {
    if (session == nullptr) return;
    if (session == m_default) m_default = nullptr;
    if (session == m_previous) m_previous = nullptr;
    if (session == m_pActiveSession) m_pActiveSession = nullptr;
    if (session == m_disconnectAsked) m_disconnectAsked = nullptr;
    m_backEnd->RemoveSession(*session);
}

// Returns false when the remote address or LNIATA is missing, or when a pooled LNIATA has
// DynamicTA Option 0 and no PooledTA Code. The members are set even then, but Connect stops on
// false.
bool CProvider::GetConfig(const std::string& route) {
    QLOG(m_log, kTrace, "GetConfig() ");
    // A value stored in another type counts as missing for this connect and stays as the
    // person wrote it; the log names it.
    const RouteConfig cfg(route, m_log);
    bool usable = true;
    std::uint32_t work = quil::kNoDynamicTaOption;
    if (auto host = cfg.Text("Remote IP Address")) {
        m_host = platform::ToUpperAscii(*host);
        cfg.SetText("Remote IP Address", m_host);
        work = cfg.Number("DynamicTA Option").value_or(quil::kNoDynamicTaOption);
        const auto segment = cfg.Number("SegmentOverride");
        // Only a stored 1 turns segment override on; without a host this flag keeps its earlier
        // value and work stays kNoDynamicTaOption.
        m_segmentOverride = segment && *segment == 1;
    } else {
        usable = false;
    }
    if (auto lniata = cfg.Text("LNIATA")) {
        m_lniata = *lniata;
    } else {
        usable = false;
    }
    const bool pooled = m_lniata == quil::kPooledLniata;
    if (pooled) {
        const auto code = cfg.Text("PooledTA Code");
        m_pooledTACode = code.value_or("");
        if (work == 0 && !code) usable = false;
        // With the pooled LNIATA, option 0 selects pooled mode and any other value dynamic mode;
        // e.g. option 4 gives kTaDynamic even with no code.
        m_taMode = work == 0 ? kTaPooled : kTaDynamic;
    } else {
        m_taMode = kTaFixed;
    }
    m_printer = cfg.Text("Device").value_or("") == "PRINTER";
    m_port = cfg.NumberOrDefault("Remote Port", quil::DefaultRoutePort(m_lniata, work, m_printer));
    return usable;
}

// Prepares a new session from the route members. poolLog is logged only for the pooled LNIATA, and
// the printer and translate option results are ignored.
void CProvider::ConfigureSession(CProviderSession& session, const char* poolLog) {
    session.SetRouteName(m_route, m_log);
    session.SetTerminalAddress(m_lniata, static_cast<int>(m_taMode));
    session.SetPort(m_port);
    QLOG(m_log, kTrace, "Connect(): Port number: %u", m_port);
    if (m_lniata == quil::kPooledLniata) {
        session.SetPoolName(m_pooledTACode);
        QLOG(m_log, kTrace, "%s", poolLog);
    }
    if (m_printer) {
        QLOG(m_log, kTrace, "Connect(): Calls m_pActiveSession->SetServiceProviderOption(Printer)");
        (void)session.SetServiceProviderOption(3, "PRINTER");
    }
    // The session translates as the creator asked, also when the option came before Connect.
    (void)session.SetOption(2, m_translate ? "TRUE" : "FALSE");
}

int CProvider::Connect(const std::string& route, const std::string& endSystem) {
    // The logger is built once, on the first connect; the back end keeps its notifier, and tracing
    // is on only when Tracing Active reads 1.
    if (!m_log.Enabled()) {
        auto notify = std::make_shared<Notify>(route);
        m_backEnd->KeepLogger(notify);
        // Read with the logger already, so that a tracing switch of another type is named too.
        const auto tracing = RouteConfig(route, Log(notify, false)).Number("Tracing Active");
        m_log = Log(std::move(notify), tracing.value_or(0) == 1);
    }
    QLOG(m_log, kTrace, "Connect Called\n");
    // Route and end system are stored before the config check, so later reconnects from SendMsg
    // and OnConnect reuse them.
    m_endSystem = endSystem;
    m_route = route;
    if (!GetConfig(route)) return kErrConfiguration;

    CProviderSession* session = nullptr;
    const auto result = TakeSession(CPoolKey(m_lniata, m_host), true, session);
    if (result == ISessionBackEnd::Take::Failed || session == nullptr) return kErrSession;
    m_pActiveSession = session;
    if (result == ISessionBackEnd::Take::New) {
        QLOG(m_log, kTrace, "Session is new.\n");
        ConfigureSession(*session, "Connect(): PoolTA");
        const int rc = session->Connect(endSystem);
        // 0 and kErrWaiting both leave the session in the pool and go back to the caller
        // unchanged.
        if (rc == 0 || rc == kErrWaiting) {
            QLOG(m_log, kTrace, "Connect returns BRX_WAITING");
            return rc;
        }
        QLOG(m_log, kTrace, "Calling Remove Session");
        RemoveFromPool(session);
        QLOG(m_log, kError, "Connect returned error");
        return rc;
    }
    QLOG(m_log, kTrace, "Session Already exist.\n");
    // An idle pooled session posts its connected message to its hidden window instead of
    // connecting again, and one still connecting is left to finish; both return 0. Other states
    // connect again.
    const int state = session->State();
    if (state == kStateIdle) session->PostConnected();
    if (state == kStateConnecting || state == kStateIdle) return 0;
    const int rc = session->Connect(endSystem);
    if (rc == 0 || rc == kErrWaiting)
        QLOG(m_log, kTrace, "Connect returns BRX_WAITING");
    else
        QLOG(m_log, kError, "Connect returned error. Try again.");
    return rc;
}

// Always returns 0. The session stays in the pool; only the active pointer is cleared, and
// m_disconnectAsked lets OnDisconnect recognise the end that follows.
int CProvider::Disconnect() {
    QLOG(m_log, kTrace, "Disonnect(): ");
    CProviderSession* session = m_pActiveSession;
    if (session == nullptr) {
        QLOG(m_log, kTrace, "Disonnect(): No active session. No disconnect");
        return 0;
    }
    QLOG(m_log, kTrace, "Disonnect(): Disconnect Active session");
    m_disconnectAsked = session;
    // Where the back end reports it, its end is reported also when the connection was
    // already lost: the creator waits for it.
    (void)session->Disconnect(m_ways.reportsAskedEnd);
    m_pActiveSession = nullptr;
    QLOG(m_log, kTrace,
         session->Pooled() ? "Disconnecting default connection\n"
                           : "Disconnecting non-default connection\n");
    return 0;
}

// Only one entry is kept; a later call replaces an earlier pending one.
void CProvider::KeepPending(std::span<const std::uint8_t> data) {
    m_sendPending = true;
    m_pending.assign(data.begin(), data.end());
}

// When the back end's ways allow it, an entry starting with two marker bytes changes host: 0x01
// 0x01 with translation on, 0x7C 0x7C with it off. E.g. untranslated 7C 7C plus a host name goes
// to ChangeChange.
int CProvider::SendMsg(std::span<const std::uint8_t> data) {
    QLOG(m_log, kTrace, "SendMsg(): Translate option %s", m_translate ? "true" : "false");
    const std::uint8_t marker = m_translate ? 0x01 : 0x7C;
    if (m_ways.switchesHosts && data.size() >= 2 && data[0] == marker && data[1] == marker) {
        QLOG(m_log, kTrace, "SendMsg:ChangeChange() is called \n");
        const int rc = ChangeChange(data);
        switch (rc) {
            case 0:
                QLOG(m_log, kTrace, "SendMsg()::@@ returned no error");
                return 0;
            // A change still connecting reports success now; OnConnect delivers its answer later.
            case kErrWaiting:
                QLOG(m_log, kTrace, "SendMsg()::@@ returned BRX_WAITING");
                return 0;
            case kErrNoHost:
                QLOG(m_log, kTrace, "SendMsg()::@@ returned BRX_NO_HOST_AVAILABLE");
                // With no host reachable, the whole entry, markers included, goes to the current
                // host.
                return SendToCurrentHost(data);
            default:
                QLOG(m_log, kError, "Error Change Change to host %d", rc);
                return rc;
        }
    }
    // Without an initialised active session the entry waits in m_pending and a connect starts;
    // OnConnect sends it on success.
    if (m_pActiveSession == nullptr || !m_pActiveSession->Initialised()) {
        QLOG(m_log, kTrace, " Session is not initialised. Call Connect\n");
        KeepPending(data);
        return Connect(m_route, "TREVO");
    }
    QLOG(m_log, kTrace, "SendMsg():");
    const int rc = m_pActiveSession->SendMsg(data);
    // A lost connection reconnects the same session with the stored end system and keeps the entry
    // for OnConnect to resend.
    if (rc == kErrNoConnect) {
        QLOG(m_log, kTrace, " SendMsg returned BRX_NO_CONNECT error. Call Connect\n");
        KeepPending(data);
        return m_pActiveSession->Connect(m_endSystem);
    }
    return rc;
}

// Gives text in the creator's byte form: with translation off each byte goes through
// quil::ClientToHostByte, with it on the bytes stay as written.
std::vector<std::uint8_t> CProvider::ToCreatorCode(const std::string& text) const {
    std::vector<std::uint8_t> out(text.begin(), text.end());
    if (!m_translate)
        for (auto& b : out) b = quil::ClientToHostByte(b);
    return out;
}

// Unlike SendMsg, this does not check that the session is initialised; a null session or lost
// connection keeps the entry and connects.
int CProvider::SendToCurrentHost(std::span<const std::uint8_t> data) {
    QLOG(m_log, kTrace,
         "SendToCurrentHost():Send the user entry to the host using the active connection");
    if (m_pActiveSession == nullptr) {
        KeepPending(data);
        return Connect(m_route, "TREVO");
    }
    const int rc = m_pActiveSession->SendMsg(data);
    if (rc != kErrNoConnect) return rc;
    KeepPending(data);
    return m_pActiveSession->Connect(m_endSystem);
}

// On a printer route the creator gets a fixed five-byte frame, trailing zero included. A resource
// report for the active terminal address follows, unless a background connect set the one-shot
// suppression, which is cleared instead.
int CProvider::AnswerActiveHost(std::span<const std::uint8_t> data) {
    if (!m_printer) return SendToCurrentHost(data);
    const std::uint8_t frame[] = {0xFF, 0xFF, 0x01, 0x4E, 0x00};
    Deliver(frame, 0);
    if (m_suppressResource) {
        m_suppressResource = false;
    } else if (m_pActiveSession != nullptr) {
        m_owner.OnResource(m_pActiveSession->TerminalAddress(), 1);
    }
    return 0;
}

// Expects the two marker bytes SendMsg checked. The raw host bytes are kept for the success
// answer, while matching and the pool key use client code. Failure restores the previous active
// session and returns kErrNoHost.
int CProvider::ChangeChange(std::span<const std::uint8_t> data) {
    m_chchHostAsSent.assign(data.begin() + 2, data.end());
    std::string host(data.begin() + 2, data.end());
    if (!m_translate) {
        QLOG(m_log, kTrace, "Before Translation. Host %s : Length %zu", host.c_str(), host.size());
        for (auto& c : host)
            c = static_cast<char>(quil::HostToClientByte(static_cast<std::uint8_t>(c)));
        QLOG(m_log, kTrace, "After Translation. Host %s : Length %zu", host.c_str(), host.size());
    }
    // Names resolve as typed: the resolver's search domains complete them.
    m_chchHost = host;

    if (m_pActiveSession != nullptr && platform::EqualsNoCase(m_pActiveSession->Host(), host)) {
        QLOG(m_log, kTrace, "Change Change to active connection %s", host.c_str());
        return AnswerActiveHost(data);
    }
    QLOG(m_log, kTrace, "Change Change to new host %s. Create the session and connection",
         host.c_str());
    m_previous = m_pActiveSession;
    const CPoolKey key(m_lniata, host);
    CProviderSession* session = nullptr;
    const auto result = TakeSession(key, false, session);
    if (result == ISessionBackEnd::Take::Failed || session == nullptr) {
        m_pActiveSession = m_previous;
        m_previous = nullptr;
        return kErrNoHost;
    }
    m_pActiveSession = session;
    // A session taken up again that is still connected needs no new connect.
    if (result == ISessionBackEnd::Take::New && session->State() != kStateIdle) {
        QLOG(m_log, kTrace, "Session is new.\n");
        ConfigureSession(*session, "ChangeChange(): PoolTA");
        const int rc = session->Connect(m_endSystem);
        if (rc == 0 || rc == kErrWaiting) {
            // The answer is deferred to OnConnect; m_previous keeps the old session until then.
            m_outstandingChch = true;
            return rc;
        }
        QLOG(m_log, kTrace, "Calling Remove Session");
        m_pActiveSession = m_previous;
        m_previous = nullptr;
        RemoveFromPool(session);
        return kErrNoHost;
    }
    QLOG(m_log, kTrace, "Session Already exist. It is made as active session");
    m_previous = nullptr;
    return AnswerActiveHost(data);
}

// The entry is queued only while the owner's OnReceive runs. The lock is released for the
// callback, in which the owner reads it through ReceiveMsg, and the front entry is popped
// afterwards.
void CProvider::Deliver(std::span<const std::uint8_t> bytes, int error) {
    {
        platform::CriticalSection::Guard guard(m_queueLock);
        m_queue.emplace_back(bytes);
    }
    m_owner.OnReceive(error);
    platform::CriticalSection::Guard guard(m_queueLock);
    if (!m_queue.empty()) m_queue.pop_front();
}

// A pooled active session becomes the default. Then one of these takes the connect, in order: a
// background connect from a notification, which is swallowed; an outstanding host change, answered
// by a delivery; a pending entry, resent on success; otherwise the owner's OnConnect.
void CProvider::OnConnect(int error) {
    QLOG(m_log, kTrace, "OnConnect(): called with error code %d", error);
    if (m_pActiveSession != nullptr && m_pActiveSession->Pooled()) m_default = m_pActiveSession;
    if (m_background) {
        QLOG(m_log, kTrace, "OnConnect(): Background sesion establishment");
        m_background = false;
        m_suppressResource = true;
        return;
    }
    if (m_outstandingChch) {
        m_outstandingChch = false;
        std::vector<std::uint8_t> answer;
        if (error == 0) {
            QLOG(m_log, kTrace, "OnConnect(): in outstanding chch - no translation %s",
                 m_chchHost.c_str());
            if (m_printer) {
                answer = {0xFF, 0xFF, 0x01, 0x4E};
            } else {
                // The 0x20 byte and host bytes are appended after ToCreatorCode, as the host is
                // already in the form the creator sent.
                answer = ToCreatorCode("7QOK ");
                answer.push_back(0x20);
                answer.insert(answer.end(), m_chchHostAsSent.begin(), m_chchHostAsSent.end());
            }
            m_previous = nullptr;
        } else {
            QLOG(m_log, kError, "OnConnect(): Error in outstanding chch");
            if (m_printer) {
                answer = {0xFF, 0xFF, 0x02, 0x4E};
            } else {
                answer = ToCreatorCode("7Q Error changing to Host : " + m_chchHost);
            }
            QLOG(m_log, kTrace, "Calling Remove Session");
            CProviderSession* failed = m_pActiveSession;
            // The active session falls back to the default, or to null when the default is the
            // session that failed.
            CProviderSession* fallback = m_default != failed ? m_default : nullptr;
            RemoveFromPool(failed);
            m_pActiveSession = fallback;
            m_previous = nullptr;
        }
        QLOG(m_log, kTrace, "OnConnect(): Change Change response :%s",
             std::string(answer.begin(), answer.end()).c_str());
        QLOG(m_log, kTrace, "OnConnect(): outstanding chch Call OnReceive");
        Deliver(answer, 0);
        return;
    }
    if (m_sendPending) {
        QLOG(m_log, kTrace, "OnConnect(): Send buffered ");
        // A failed connect keeps the entry and the flag, and the owner is not told of this
        // connect.
        if (error == 0) {
            m_sendPending = false;
            // The entry is moved out and cleared first because SendMsg may store a new pending
            // entry.
            const std::vector<std::uint8_t> pending = std::move(m_pending);
            m_pending.clear();
            (void)SendMsg(pending);
        }
        return;
    }
    m_owner.OnConnect(error);
}

// A null session means the active one. Only error values LooksAtMessage accepts, with a session to
// read from, have their message read. Kind 1 is a notification; anything else is a response
// delivered when non-empty.
void CProvider::OnReceive(int error, CProviderSession* session) {
    QLOG(m_log, kTrace, "OnReceive() ");
    CProviderSession* from = session != nullptr ? session : m_pActiveSession;
    if (!LooksAtMessage(error) || from == nullptr) {
        m_owner.OnReceive(error);
        return;
    }
    const int kind = from->LastReceivedType();
    QLOG(m_log, kTrace, "OnReceive(): %d", kind);
    std::vector<std::uint8_t> message;
    const bool hasMessage = from->ReceiveMsg(message) == 0 && !message.empty();
    if (kind == 1) {
        const CNotificationMsg notification(message, 1);
        // A notification with a code passes the code on; one without asks for a session to its
        // host and LNIATA and marks the next OnConnect as background.
        if (notification.HasCode()) {
            QLOG(m_log, kTrace, "OnReceive(): Normal UMSG Notification");
            Deliver(notification.Code(), error);
        } else {
            QLOG(m_log, kTrace, "OnReceive(): Direct UMSG Notification");
            CreateNewSession(notification.Host(), notification.Lniata());
            m_background = true;
        }
        return;
    }
    // An empty or unreadable response reaches the owner in no form.
    if (!hasMessage) {
        QLOG(m_log, kTrace, "OnReceive(): Normal Response: Length 0");
        return;
    }
    QLOG(m_log, kTrace, "OnReceive(): Normal Response / Error");
    Deliver(message, error);
}

// Makes a session for a notification's host and LNIATA without making it active. It gets no
// printer or translate option. A failed connect removes it again.
void CProvider::CreateNewSession(const std::string& host, const std::string& lniata) {
    QLOG(m_log, kTrace, "CreateNewSession(): Create a new session");
    CProviderSession* session = nullptr;
    const auto result = TakeSession(CPoolKey(lniata, host), false, session);
    if (result == ISessionBackEnd::Take::Failed || session == nullptr) return;
    QLOG(m_log, kTrace, "CreateNewSession(): Session is received");
    session->SetTerminalAddress(lniata, static_cast<int>(m_taMode));
    session->SetPort(m_port);
    session->SetRouteName(m_route, m_log);
    const int rc = session->Connect(m_endSystem);
    if (rc == 0 || rc == kErrWaiting) {
        QLOG(m_log, kTrace, "CreateNewSession(): Valid session is created");
        return;
    }
    QLOG(m_log, kError, "CreateNewSession(): Error connecting to host. So Cleanup");
    RemoveFromPool(session);
}

void CProvider::OnSend(int error) {
    m_owner.OnSend(error);
}

void CProvider::OnResource(const std::string& lniata, int number) {
    m_owner.OnResource(lniata, number);
}

// Without a session, the end is reported except on printer routes when the back end keeps printer
// losses quiet. On printer routes, a session that is not both default and active yields a fixed
// four-byte frame instead. Otherwise a session that is neither is dropped, and only a default or
// active session's end is reported.
void CProvider::OnDisconnect(int error, CProviderSession* session) {
    if (session == nullptr) {
        if (m_ways.quietPrinterLoss) QLOG(m_log, kTrace, "OnDisconnect(): ");
        QLOG(m_log, kTrace, "OnDisconnect(): No valid session. Inform the App");
        if (!(m_ways.quietPrinterLoss && m_printer)) m_owner.OnDisconnect(error);
        return;
    }
    QLOG(m_log, kTrace, "OnDisconnect(): ");
    if (m_ways.reportsAskedEnd && session == m_disconnectAsked) {
        // The end of a disconnect the creator asked for reaches it on every route, whichever
        // session it was: a creator waits for it before it goes.
        m_disconnectAsked = nullptr;
        QLOG(m_log, kTrace, "OnDisconnect(): Asked for. Inform the App");
        m_owner.OnDisconnect(error);
        return;
    }
    const bool isDefault = session == m_default;
    const bool isActive = session == m_pActiveSession;
    if (m_printer && !(isDefault && isActive)) {
        const std::uint8_t frame[] = {0xFF, 0xFF, 0x03, 0x4E};
        Deliver(frame, 0);
        return;
    }
    if (!isDefault && !isActive) {
        // A session nobody uses now goes; the connection carries on with the default one.
        (void)session->Disconnect(false);
        RemoveFromPool(session);
        if (m_default != nullptr) m_pActiveSession = m_default;
        m_previous = nullptr;
        QLOG(m_log, kTrace, "OnDisconnect(): No need to let the app know.");
        return;
    }
    QLOG(m_log, kTrace, "OnDisconnect(): Default / Active. Inform the App");
    m_owner.OnDisconnect(error);
}

void CProvider::OnHostClosed(int error, CProviderSession* session) {
    // Host closes of sessions other than the active one are dropped; the active one's is reported
    // as a disconnect.
    if (session == nullptr || session != m_pActiveSession) {
        QLOG(m_log, kTrace, "OnHostClosed(): Not the active session. No need to let the app know.");
        return;
    }
    QLOG(m_log, kTrace, "OnHostClosed(): Active session. Inform the App");
    m_owner.OnDisconnect(error);
}

bool CProvider::Carries(const CProviderSession* session) const {
    return session != nullptr && session == m_pActiveSession;
}

// Returns the front entry without removing it; Deliver pops it after the owner's callback. An
// empty queue or a null out-argument gives kErrNoData.
int CProvider::ReceiveMsg(const std::uint8_t** data, int* length) {
    platform::CriticalSection::Guard guard(m_queueLock);
    if (m_queue.empty() || data == nullptr || length == nullptr) return kErrNoData;
    *data = m_queue.front().Data();
    *length = static_cast<int>(m_queue.front().Length());
    QLOG(m_log, kTrace, "ReceiveMsg(char*): %.*s", *length, reinterpret_cast<const char*>(*data));
    return 0;
}

int CProvider::Receive(std::string& data) {
    const std::uint8_t* bytes = nullptr;
    int length = 0;
    const int rc = ReceiveMsg(&bytes, &length);
    if (rc != 0) return rc;
    data.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    QLOG(m_log, kTrace, "ReceiveMsg(CString): ");
    m_log.Dump(kTrace, std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(length)));
    return 0;
}

// Option 2 sets m_translate before any check, so the choice holds for later connects even when
// this call returns kErrSession. Only options 1 and 2 reach the session.
int CProvider::SetOption(int option, char* value) {
    if (option == 2 && value != nullptr) m_translate = platform::EqualsNoCase(value, "TRUE");
    if (m_pActiveSession == nullptr) return kErrSession;
    if (value == nullptr || option < 1 || option > 2) return kErrInvalidOption;
    return m_pActiveSession->SetOption(option, value);
}

int CProvider::SetServiceProviderOption(int option, char* value) {
    if (option == 2 && value != nullptr) m_translate = platform::EqualsNoCase(value, "TRUE");
    if (m_pActiveSession == nullptr) return kErrSession;
    if (value == nullptr || option < 1 || option > 6) return kErrInvalidOption;
    return m_pActiveSession->SetServiceProviderOption(option, value);
}

int CProvider::GetOption(int option, char* value) {
    if (m_pActiveSession == nullptr) return kErrSession;
    if (value == nullptr || option < 1 || option > 8) return kErrInvalidOption;
    std::string answer;
    return CopyOut(m_pActiveSession->GetOption(option, answer), answer, value);
}

int CProvider::GetServiceProviderOption(int option, char* value) {
    if (m_pActiveSession == nullptr) return kErrSession;
    if (value == nullptr || option < 1 || option > 6) return kErrInvalidOption;
    std::string answer;
    return CopyOut(m_pActiveSession->GetServiceProviderOption(option, answer), answer, value);
}

int CProvider::Status() {
    return m_pActiveSession == nullptr ? kNoSessionState : m_pActiveSession->State();
}

// Without an active session, the value last read from a session is returned; the two
// protocol-error readers below do the same.
int CProvider::LastError() {
    if (m_pActiveSession != nullptr) m_lastError = m_pActiveSession->LastError();
    return m_lastError;
}

int CProvider::ProtocolLastError() {
    if (m_pActiveSession != nullptr) m_protocolError = m_pActiveSession->ProtocolError();
    return m_protocolError;
}

void CProvider::ProtocolLastErrorMessage(std::string& text) {
    if (m_pActiveSession != nullptr) m_protocolErrorText = m_pActiveSession->ProtocolErrorText();
    text = m_protocolErrorText;
}

}  // namespace quilprov
