/*
 * Terminal front end that keeps several host sessions in m_sessions, one of them active, plus a
 * per-host state table m_hostInfo. An idle timer ends sessions after the IDLETIMEOUT limit unless
 * keep-alive is on. BeginSession uses InitAllHosts to build the registration payload and open a
 * session for each OTHERHOSTS entry and for the active or default host. SendToHost forwards to the
 * active session, and first switches it when a message starts with two 0x7C bytes. Host replies
 * and errors become queued messages that start with the active session's RID bytes; RecvFromHost
 * hands these out one at a time. OnStoreSessionChanges mirrors state, LID and RID into session
 * values.
 */
#include "hostdriver/TerminalMFE.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hostdriver/HostCode.h"
#include "hostdriver/HostErrors.h"
#include "hostdriver/HostSession.h"
#include "hostdriver/HostSessionList.h"
#include "hostdriver/HostSocket.h"
#include "platform/Text.h"

namespace quildrv {

namespace {

constexpr EPRIORITY kError = UTKLogger::CPriority::ERROR;
constexpr EPRIORITY kInfo = UTKLogger::CPriority::INFO;
constexpr EPRIORITY kDebug = UTKLogger::CPriority::DEBUG;

// A null name never matches.
bool SameHost(const std::string& a, const char* b) {
    return b != nullptr && platform::EqualsNoCase(a, b);
}

// 0 or 1 from a state text; anything else 0.
int StateNumber(const std::string& text) {
    return text == "1" ? 1 : 0;
}

}  // namespace

CTerminalMFE::CTerminalMFE() : CMFEBase("CTerminalMFE") {}

CTerminalMFE::~CTerminalMFE() {
    // The idle timer is stopped before the sessions are taken and unlisted.
    StopIdleTimer();
    // TakeAll empties the session list under its lock and moves ownership here; the sessions are
    // destroyed at the clear below, after they are unlisted.
    std::vector<std::unique_ptr<CHostSession>> sessions = m_sessions.TakeAll();
    // Unlisted outside the session-list lock: a delivery that holds a registry entry may be
    // waiting for that lock.
    if (CHostSessionList* registry = CurrentSessionRegistry())
        for (auto& session : sessions) registry->Unregister(session->RegistryIndex());
    sessions.clear();
    m_hostInfo.Clear();
}

// ---- configuration ----------------------------------------------------------------------

int CTerminalMFE::GetPort() {
    // m_port caches the first configured value, with 0 meaning not cached. An empty setting
    // returns 30031 without caching it, so it is looked up again each time. A setting that atoi
    // reads as 0 is never cached and is rejected by BeginSession.
    const int cached = m_port.load();
    if (cached != 0) return cached;
    const std::string text = Config(nullptr, "PORT", 16);
    if (text.empty()) return 30031;
    const int port = std::atoi(text.c_str());
    m_port = port;
    return port;
}

// The limit is read in minutes and converted to milliseconds; digits followed by other text still
// count, so "10x" gives 600000. Empty text, unreadable text, zero, negatives and anything above
// 71582 give kDefaultIdleMs. 71582 × 60000 = 4,294,920,000 still fits in 32 bits, whereas 71583
// would pass 4,294,967,296.
std::uint32_t CTerminalMFE::IdleLimitFromText(const std::string& text) {
    char* end = nullptr;
    const long minutes = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end == text.c_str() || minutes <= 0 || minutes > 71582)
        return kDefaultIdleMs;
    return static_cast<std::uint32_t>(minutes) * 60000u;
}

bool CTerminalMFE::GetKeepAlive() {
    // Keep-alive holds once ForceKeepAlive has run, or when the cached KEEPALIVE number is exactly
    // 1.
    return m_forcedKeepAlive.load() || CachedNumber("KEEPALIVE", 0) == 1;
}

const char* CTerminalMFE::GetConfiguredLNIATA() {
    return ConfiguredLniata();
}

bool CTerminalMFE::OnGetCfgInfo(const char* section, const char* key, char* buffer,
                                unsigned int* length) {
    // Without a driver interface, configuration reads and writes report false.
    CDriverLink* driver = GetHostDrvInterface();
    return driver != nullptr && driver->OnGetCfgInfo(section, key, buffer, length);
}

bool CTerminalMFE::OnStoreCfgInfo(const char* section, const char* key, const char* value,
                                  unsigned int length) {
    CDriverLink* driver = GetHostDrvInterface();
    return driver != nullptr && driver->OnStoreCfgInfo(section, key, value, length);
}

std::string CTerminalMFE::LookupSetting(const char* section, const char* key, unsigned int size) {
    return Config(section, key, size);
}

std::string CTerminalMFE::LookupRouteOrGlobal(const char* key, unsigned int size) {
    return RouteOrGlobal(key, size);
}

void CTerminalMFE::LookupTrace(EPRIORITY priority, const char* method, const char* text) {
    Trace(priority, method, "%s", text);
}

// ---- host list ----------------------------------------------------------------------------

std::string CTerminalMFE::HostOf(CHostSession* session) {
    return session != nullptr ? session->HostSystem() : std::string();
}

bool CTerminalMFE::IsDefaultHost(const std::string& host) {
    return SameHost(host, GetDefaultHost());
}

void CTerminalMFE::SetHostState(int state, const char* host) {
    if (host != nullptr) m_hostInfo.SetState(host, state);
}

int CTerminalMFE::GetHostState(const char* host) {
    // A null host reports kNoCluster, the same as a host missing from the table.
    return host != nullptr ? m_hostInfo.State(host) : CHostInfoTable::kNoCluster;
}

// The table's state wins when it has one. Otherwise a default connection reads the STATE session
// value, and any other session reads the STATE field of its OTHERHOSTS entry. Only the text "1"
// gives 1; everything else, and a null session, host or driver, gives 0.
int CTerminalMFE::GetHostSessionState(const char* host, CHostSession* session) {
    if (session == nullptr || GetHostDrvInterface() == nullptr || host == nullptr) return 0;
    const int state = GetHostState(host);
    if (state != CHostInfoTable::kNoCluster) return state;
    if (session->DefaultFlag() == 1) return StateNumber(SessionValue("STATE", 4));
    const std::string list = SessionValue("OTHERHOSTS", 512);
    const std::optional<std::string> field = EntryField(EntryOf(list, host), "STATE");
    return field ? StateNumber(*field) : 0;
}

void CTerminalMFE::RemoveOtherHost(const std::string& host) {
    StoreSessionValue("OTHERHOSTS", RemoveEntry(SessionValue("OTHERHOSTS", 1024), host));
}

// The host table is updated with the session's low four state bits, LID and RID before its
// OTHERHOSTS entry is rewritten, so both sources agree.
void CTerminalMFE::AddHostToOtherHostList(CHostSession* session) {
    if (session == nullptr || session->DefaultFlag() == 1) {
        Trace(kError, "AddHostToOtherHostList",
              "!pHost || pHost->m_iDefaultConnection == 1. returning");
        return;
    }
    const std::string host = HostOf(session);
    const int state = session->SessionState() & 0x0F;
    const Lid lid = session->LidBytes();
    const Rid rid = session->RidBytes();
    SetHostState(state, host.c_str());
    m_hostInfo.SetDomainLid(host, lid);
    m_hostInfo.SetDomainRid(host, rid);
    const std::string list = SessionValue("OTHERHOSTS", 1024);
    StoreSessionValue("OTHERHOSTS",
                      ReplaceEntry(list, host, OtherHostEntry(host, state, lid, rid)));
    Trace(kInfo, "AddHostToOtherHostList", "OTHERHOSTS stored. returning");
}

// Only DefaultFlag exactly 1 takes the default path; any other value is handled as an OTHERHOSTS
// entry. STATE and LID are matched as prefixes of key, while RID must match exactly. For
// non-default hosts the data is ignored, and the entry is rebuilt from the session itself.
void CTerminalMFE::OnStoreSessionChanges(const char* key, const char* data, unsigned int length,
                                         CHostSession* session) {
    const char* method = "OnStoreSessionChanges";
    if (session == nullptr || key == nullptr) {
        Trace(kError, method, "pParam is NULL! returning.");
        return;
    }
    if (GetHostDrvInterface() == nullptr) {
        Trace(kError, method, "No host driver interface found! returning.");
        return;
    }
    const std::string value = data != nullptr ? std::string(data, length) : std::string();
    if (std::strcmp(key, "ACTIVEHOST") == 0) {
        StoreSessionValue("ACTIVEHOST", value);
        Trace(kInfo, method, "ACTIVEHOST. returning.");
        return;
    }
    const std::string host = HostOf(session);
    const bool isState = std::strncmp(key, "STATE", 5) == 0;
    const bool isLid = std::strncmp(key, "LID", 3) == 0;
    const bool isRid = std::strcmp(key, "RID") == 0;
    if (session->DefaultFlag() == 1) {
        // REMOVE on the default connection clears its LID, RID and ACTIVEHOST, and stores state
        // "0".
        if (std::strcmp(key, "REMOVE") == 0) {
            StoreSessionValue("LID", "");
            StoreSessionValue("RID", "");
            StoreSessionValue("STATE", "0");
            StoreSessionValue("ACTIVEHOST", "");
            Trace(kInfo, method, "REMOVE. returning.");
        } else if (std::strcmp(key, "OTHERHOSTS") == 0) {
            Trace(kInfo, method, "OTHERHOSTS. returning.");
        } else if (isState) {
            const int state = std::atoi(value.c_str());
            SetHostState(state, host.c_str());
            StoreSessionValue("STATE", value);
            SetHostState(state, host.c_str());
            Trace(kInfo, method, "STATE. returning.");
        } else if (isLid && length >= 4) {
            Lid lid{};
            std::memcpy(lid.data(), data, 4);
            m_hostInfo.SetDomainLid(host, lid);
            StoreSessionValue("LID", LidText(lid));
            Trace(kInfo, method, "LID. returning.");
        } else if (isRid && length >= 3) {
            Rid rid{};
            std::memcpy(rid.data(), data, 3);
            m_hostInfo.SetDomainRid(host, rid);
            StoreSessionValue("RID", RidText(rid));
            Trace(kInfo, method, "RID. returning.");
        } else {
            Trace(kInfo, method, "Default connection. returning.");
        }
        return;
    }
    if (std::strcmp(key, "REMOVE") == 0) {
        RemoveOtherHost(host);
        Trace(kInfo, method, "non-default session REMOVE. returning.");
    } else if (isState || isLid || isRid || std::strcmp(key, "OTHERHOSTS") == 0) {
        AddHostToOtherHostList(session);
        Trace(kInfo, method, "non-default session %s. returning.", key);
    } else {
        Trace(kInfo, method, "non-default session. returning.");
    }
}

// ---- RID, LID and PAIDs ----------------------------------------------------------------------

unsigned char* CTerminalMFE::GetRID(const char* host) {
    const char* method = "GetRID";
    std::optional<Rid> rid;
    const char* from = "";
    if (host != nullptr && (rid = m_hostInfo.DomainRid(host))) {
        from = "Got Rid from Domain.";
    } else if (host != nullptr && !IsDefaultHost(host)) {
        const std::string list = SessionValue("OTHERHOSTS", 1024);
        if (auto field = EntryField(EntryOf(list, host), "RID")) rid = RidFromText(*field);
        from = "Got Rid from from non-default host.";
    } else {
        rid = RidFromText(SessionValue("RID", 10));
        from = "Got Rid from default host.";
        if (!rid) Trace(kInfo, method, "Got Empty Rid from default host. returning NULL!");
    }
    if (!rid) {
        Trace(kInfo, method, "returning NULL!");
        return nullptr;
    }
    auto* out = static_cast<unsigned char*>(std::malloc(3));
    if (out == nullptr) {
        Trace(kError, method, "Unable to allocate memory for RID. returning NULL!");
        return nullptr;
    }
    std::memcpy(out, rid->data(), 3);
    Trace(kInfo, method, "%s returning %s!", from, RidText(*rid).c_str());
    return out;
}

// Looks up the LID in the same order: host table, then the LID session value for a null or default
// host, then the OTHERHOSTS entry for any other host. If all fail, one LID is made from the
// LNIATA, cached in m_generatedLid, and returned for every later fallback.
std::uint32_t CTerminalMFE::GetLID(const char* host) {
    const char* method = "GetLID";
    if (host != nullptr) {
        if (auto lid = m_hostInfo.DomainLid(host)) {
            Trace(kInfo, method, "!ClientPooled GetDomainLID. returning %s", LidText(*lid).c_str());
            return LidNumber(*lid);
        }
    }
    if (host == nullptr || IsDefaultHost(host)) {
        if (auto lid = LidFromText(SessionValue("LID", 10))) {
            Trace(kInfo, method, "Default host. OnGetSessionData. returning %s",
                  LidText(*lid).c_str());
            return LidNumber(*lid);
        }
    } else {
        const std::string list = SessionValue("OTHERHOSTS", 1024);
        if (auto field = EntryField(EntryOf(list, host), "LID"))
            if (auto lid = LidFromText(*field)) {
                Trace(kInfo, method, "OTHERHOSTS LID. returning %s", LidText(*lid).c_str());
                return LidNumber(*lid);
            }
    }
    // ConfiguredLniata takes m_lniataLock itself, so its text is copied before this method takes
    // the same lock.
    const std::string lniata = ConfiguredLniata();
    platform::Mutex::Guard lock(m_lniataLock);
    if (!m_generatedLid) m_generatedLid = NewLid(lniata.c_str());
    Trace(kInfo, method, "LID generated. returning %8.8X", *m_generatedLid);
    return *m_generatedLid;
}

// The LNIATA is read from configuration once it is first needed; an empty value is looked up again
// on the next call.
const char* CTerminalMFE::ConfiguredLniata() {
    platform::Mutex::Guard lock(m_lniataLock);
    if (m_lniata.empty()) m_lniata = Config(nullptr, "LNIATA", 7);
    return m_lniata.c_str();
}

// ---- Init and sessions -----------------------------------------------------------------------

bool CTerminalMFE::Init() {
    // The port is read first so a configured value sits in m_port before any session begins.
    // Connection verification turns on only for DEFAULTCONXVERIFY equal to TRUE in any case, and
    // DEVSET only for exactly "1".
    const char* method = "Init";
    (void)GetPort();
    m_registry = GetSessionRegistry();
    if (m_registry == nullptr) {
        Trace(kError, method, "Could not allocate CHostSessionList. returning false");
        return false;
    }
    m_conxVerify = platform::EqualsNoCase(RouteOrGlobal("DEFAULTCONXVERIFY", 10).c_str(), "TRUE");
    m_devSet = Config(nullptr, "DEVSET", 2) == "1";
    m_hostLookup.Load();
    return true;
}

// The host is chosen in order: the given name, then the stored active host, then the default host.
// An existing session for it becomes active. A new one is initialised, registered, added and begun
// on the configured port, and is only made active if that succeeds. The session-list lock is held
// throughout and is taken again when callers already hold it.
CHostSession* CTerminalMFE::GetSessionObject(const char* host) {
    const char* method = "GetSessionObject";
    std::string name;
    if (host != nullptr) {
        name = host;
    } else if (char* active = GetActiveHost()) {
        name = active;
        std::free(active);
    } else {
        name = GetDefaultHost();
    }
    if (name.empty()) {
        Trace(kError, method, "Could not get active or default host! returning NULL");
        return nullptr;
    }
    UTKTools::CGuard guard(m_sessions.Lock());
    if (CHostSession* found = m_sessions.Find(name)) {
        m_sessions.SetActive(found);
        Trace(kInfo, method, "returning m_pActiveHostSession(%p)", static_cast<void*>(found));
        return found;
    }
    auto session = std::make_unique<CHostSession>(this);
    if (!session->Init()) {
        Trace(kError, method,
              "Unable to initialize the active host session! returning "
              "m_pActiveHostSession(NULL)");
        return nullptr;
    }
    CHostSession* raw = session.get();
    // A session that fails to register is destroyed here without being added to the list.
    if (m_registry == nullptr || !m_registry->Register(raw)) return nullptr;
    m_sessions.Add(std::move(session));
    if (raw->BeginSession(name.c_str(), static_cast<std::uint32_t>(GetPort())) != COMM_NO_ERROR) {
        m_registry->Unregister(raw->RegistryIndex());
        // DropLast removes this session, since the list lock has been held since it was added.
        m_sessions.DropLast();
        Trace(kError, method, "Unable to begin session! returning m_pActiveHostSession(NULL)");
        return nullptr;
    }
    // Writes the new session's OTHERHOSTS entry when it is not the default connection; for the
    // default connection the call only traces.
    OnStoreSessionChanges("OTHERHOSTS", "", 0, raw);
    m_sessions.SetActive(raw);
    Trace(kInfo, method, "returning m_pActiveHostSession(%p)", static_cast<void*>(raw));
    return raw;
}

void CTerminalMFE::BuildRegistrationPayload() {
    if (m_registration.Build())
        Trace(kInfo, "InitAllHosts", "Client Registration Payload generated");
    else
        Trace(kError, "InitAllHosts",
              "Client Registration Payload translation error, setting payload to NULL");
}

void CTerminalMFE::SendPayload(CHostSession* session) {
    // A copy is taken under the payload's lock. After a failed Build the payload is empty and goes
    // out as a zero-length send.
    const std::vector<std::uint8_t> payload = m_registration.Bytes();
    (void)session->SendToHost(payload.data(), static_cast<std::uint32_t>(payload.size()));
}

int CTerminalMFE::RecordSessionState(CHostSession* session, const std::string& host,
                                     bool intoSession) {
    const int state = GetHostSessionState(host.c_str(), session);
    SetHostState(state, host.c_str());
    if (intoSession) session->SetSessionState(static_cast<std::uint16_t>(state));
    return state;
}

void CTerminalMFE::NotifyRegistered(CHostSession* session) {
    // Clearing the pending mark stops the next host reply from being dropped as a registration
    // response. OnConnect then reaches the driver only for a connection with a nonzero DefaultFlag
    // while m_connectPending is set.
    m_registration.ClearPending();
    OnResource(session->LNIATA());
    OnConnect(COMM_NO_ERROR, session->DefaultFlag() != 0);
}

// Builds the payload, which marks it pending, and opens a session for every OTHERHOSTS host. Each
// such host gets the payload when its state is 0, or always when the port is not 30031.
// m_connectPending is then set for the OnConnect that follows. Next the active host, or the
// default host when no active host is stored, is set up. The method returns false only when that
// last session cannot be opened.
bool CTerminalMFE::InitAllHosts() {
    const char* method = "InitAllHosts";
    BuildRegistrationPayload();
    const int port = GetPort();
    for (const std::string& host : EntryHosts(SessionValue("OTHERHOSTS", 2048))) {
        CHostSession* session = GetSessionObject(host.c_str());
        if (session == nullptr) continue;
        const int state = GetHostSessionState(host.c_str(), session);
        SetHostState(state, host.c_str());
        if (state == 0 || port != 30031) SendPayload(session);
    }
    m_connectPending = true;
    const std::string defaultHost = GetDefaultHost();
    std::string activeHost;
    if (char* active = GetActiveHost()) {
        activeHost = active;
        std::free(active);
    }
    // With no active host, the default session's state goes into the table but not into the
    // session. The table's LID and RID are seeded from the session, and the payload is sent only
    // when the state is 0.
    if (activeHost.empty()) {
        CHostSession* session = GetSessionObject(defaultHost.c_str());
        if (session == nullptr) {
            Trace(kError, method, "Could not find the active host session! returning false");
            return false;
        }
        const int state = RecordSessionState(session, defaultHost, false);
        m_hostInfo.SetDomainLid(defaultHost, session->LidBytes());
        m_hostInfo.SetDomainRid(defaultHost, session->RidBytes());
        if (state == 0) SendPayload(session);
        return true;
    }
    // The match is a prefix test: an active host "ABC1" with default host "ABC" is handled as the
    // default host.
    const bool isDefault = platform::StartsWithNoCase(activeHost, defaultHost);
    const std::string& host = isDefault ? defaultHost : activeHost;
    CHostSession* session = GetSessionObject(host.c_str());
    if (session == nullptr) {
        Trace(kError, method,
              isDefault ? "Could not find the default host session! returning false"
                        : "Could not find the active host session! returning false");
        return false;
    }
    // State 0 means the host needs the registration payload. Any other state counts as already
    // registered, so the resource and the connect are reported at once.
    if (RecordSessionState(session, host, true) == 0)
        SendPayload(session);
    else
        NotifyRegistered(session);
    Trace(kInfo, method, "returning true");
    return true;
}

int CTerminalMFE::BeginSession() {
    const char* method = "BeginSession";
    Trace(kDebug, method, "called!");
    const int port = GetPort();
    // EndSession clears m_registry, so a later BeginSession fetches the registry again.
    if (m_registry == nullptr) m_registry = GetSessionRegistry();
    ForgetCachedTexts();
    // The idle limit is read again on each begin, and the timer runs only while keep-alive is off.
    if (!GetKeepAlive()) {
        m_idle.SetLimitMs(IdleLimitFromText(Config(nullptr, "IDLETIMEOUT", 10)));
        StartIdleTimer();
    }
    Trace(kDebug, method, "calling GetActiveHost()");
    std::string host;
    if (char* active = GetActiveHost()) {
        host = active;
        std::free(active);
    }
    if (host.empty()) host = GetDefaultHost();
    if (host.empty()) {
        Trace(kError, method, "No default host found: returning COMM_ERR_BADAPIOPTION!");
        return COMM_ERR_BADAPIOPTION;
    }
    if (port == 0) {
        Trace(kError, method, "Invalid port found: returning COMM_ERR_BADAPIOPTION!");
        return COMM_ERR_BADAPIOPTION;
    }
    (void)InitAllHosts();
    // The active host is read again after InitAllHosts; if none is stored yet, the host chosen
    // above is kept.
    if (char* active = GetActiveHost()) {
        host = active;
        std::free(active);
    }
    CHostSession* session = GetSessionObject(host.c_str());
    if (session == nullptr) {
        Trace(kError, method, "returning COMM_CONNECT_FAILED!");
        return COMM_CONNECT_FAILED;
    }
    session->SetActive(true);
    // The result is COMM_NO_ERROR only when the host table already holds state 1 for this host;
    // otherwise the caller waits for OnConnect.
    const int rc = GetHostState(host.c_str()) == 1 ? COMM_NO_ERROR : COMM_WAITING;
    StoreSessionValue("ACTIVEHOST", HostOf(session));
    Trace(rc == 0 ? kInfo : kError, method, "returning %d!", rc);
    return rc;
}

// Takes every session and, for each one, ends it or drops its stored values, then unregisters it.
// A default connection also resets its DEBUG and ENDTOENDLOGGING settings to "0". Hosts whose
// table state is not 0 are ended with a true argument. Their stored values are removed unless the
// session's state is still 1 afterwards. Hosts at state 0 are removed without an end call.
int CTerminalMFE::EndSession() {
    StopIdleTimer();
    // Ended outside the session-list lock (see the destructor).
    std::vector<std::unique_ptr<CHostSession>> sessions = m_sessions.TakeAll();
    for (auto& session : sessions) {
        if (session->DefaultFlag() == 1) {
            (void)OnStoreCfgInfo(nullptr, "DEBUG", "0", 1);
            (void)OnStoreCfgInfo(nullptr, "ENDTOENDLOGGING", "0", 1);
        }
        const std::string host = HostOf(session.get());
        if (GetHostState(host.c_str()) != 0) {
            (void)session->EndSession(true);
            if (session->SessionState() != 1) OnStoreSessionChanges("REMOVE", "", 0, session.get());
        } else {
            OnStoreSessionChanges("REMOVE", "", 0, session.get());
        }
        if (m_registry != nullptr) m_registry->Unregister(session->RegistryIndex());
    }
    sessions.clear();
    m_registry = nullptr;
    Trace(kInfo, "EndSession", "returning 0!");
    return COMM_NO_ERROR;
}

// ---- idle time-out and keep-alive --------------------------------------------------------------

void CTerminalMFE::IdleTimeoutExpired() {
    // Sessions still in kBegin are left alone. The timer is stopped afterwards, and the next
    // SendToHost starts it again unless keep-alive is on.
    m_sessions.ForEach([](CHostSession& session) {
        if (session.SessionState() != CHostSession::kBegin) (void)session.EndSession(false);
    });
    Trace(kInfo, "IdleTimeoutExpired", "idle sessions ended");
    StopIdleTimer();
}

// After this, GetKeepAlive reports true, so neither BeginSession nor SendToHost restarts the idle
// timer. Every registered session starts keep-alive.
void CTerminalMFE::ForceKeepAlive() {
    m_forcedKeepAlive = true;
    StopIdleTimer();
    if (CHostSessionList* registry = CurrentSessionRegistry()) registry->StartKeepAliveAll();
}

// ---- traffic --------------------------------------------------------------------------------

std::vector<std::uint8_t> CTerminalMFE::AddressBytes() {
    // Every queued message starts with these three bytes: the active session's RID, or three zeros
    // when no session is active.
    UTKTools::CGuard guard(m_sessions.Lock());
    CHostSession* active = m_sessions.Active();
    if (active == nullptr) return {0, 0, 0};
    const Rid rid = active->RidBytes();
    return {rid.begin(), rid.end()};
}

bool CTerminalMFE::Enqueue(std::vector<std::uint8_t> message) {
    platform::Mutex::Guard lock(m_queueLock);
    m_queue.push_back(std::move(message));
    return true;
}

void CTerminalMFE::QueueMessage(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> message = AddressBytes();
    message.insert(message.end(), data.begin(), data.end());
    Enqueue(std::move(message));
}

void CTerminalMFE::QueueErrorMessage(std::span<const std::uint8_t> data) {
    // Example: host bytes a b c d e are queued as RID, then a b 0x5B c d 0x5B e.
    QueueMessage(ErrorMessage(data));
}

void CTerminalMFE::QueueReplacementMessage(std::span<const std::uint8_t> text,
                                           std::span<const std::uint8_t> replaced) {
    QueueMessage(ReplacementMessage(text, replaced));
}

// Setting m_clientHasSent first lets later host replies and error texts be queued; before the
// first send they are dropped. A message starting with two 0x7C bytes switches sessions. The bytes
// after that prefix, minus the last byte, are translated into a paid. Example: a 7-byte message
// translates bytes 2 to 5. The whole message, prefix included, then goes to the chosen session.
int CTerminalMFE::SendToHost(const unsigned char* data, unsigned int length) {
    const char* method = "SendToHost";
    m_clientHasSent = true;
    if (!GetKeepAlive() && !HasIdleTimer()) StartIdleTimer();
    const bool switching = data != nullptr && length >= 2 && data[0] == 0x7C && data[1] == 0x7C;
    // Each plain send restarts the idle count and sends through the active session while holding
    // the session-list lock.
    const auto sendActive = [&](const char* text) {
        TouchIdleTimer();
        UTKTools::CGuard guard(m_sessions.Lock());
        CHostSession* active = m_sessions.Active();
        const int rc = active != nullptr ? active->SendToHost(data, length) : COMM_CONNECT_FAILED;
        Trace(rc == 0 ? kInfo : kError, method, "%s %d", text, rc);
        return rc;
    };
    if (!switching) return sendActive("returning");
    if (length == 2) return sendActive("@@ with no PAID returning");
    const std::optional<std::string> paid = ToClientText({data + 2, length >= 3 ? length - 3 : 0});
    if (!paid) {
        Trace(kError, method, "@@ translation failed");
        Trace(kError, method, "returning COMM_ERR_TRANLATION_FAILED!");
        return COMM_ERR_TRANLATION_FAILED;
    }
    std::optional<std::string> host;
    // Under DEVSET, a dotted address is used directly as the host; otherwise the paid is resolved
    // with GetDomainName.
    if (m_devSet && CHostSocket::IsDottedAddress(paid->c_str()))
        host = *paid;
    else
        host = GetDomainName(paid->c_str());
    if (!host) {
        if (!m_devSet) Trace(kError, method, "pDomainName is NULL! returning!");
        // An unresolved paid is not an error: the message is sent unchanged to the active session.
        return sendActive("@@ with unresolved domain name sent to host. returning");
    }
    UTKTools::CGuard guard(m_sessions.Lock());
    CHostSession* previous = m_sessions.Active();
    CHostSession* session = GetSessionObject(host->c_str());
    // If the host cannot be reached, the previous active session is restored and the caller gets
    // COMM_NO_ERROR. The unreachable text is queued for RecvFromHost instead.
    if (session == nullptr) {
        m_sessions.SetActive(previous);
        QueueMessage(kHostUnreachable);
        OnReceive(COMM_NO_ERROR);
        return COMM_NO_ERROR;
    }
    session->SetActive(true);
    StoreSessionValue("ACTIVEHOST", *host);
    TouchIdleTimer();
    const int rc = session->SendToHost(data, length);
    Trace(rc == 0 ? kInfo : kError, method, "@@ returning %d!", rc);
    return rc;
}

// Takes ownership of data and frees it on every path that has it; a null pointer returns at once.
// A six-byte reply with 0xF9 0x6C in bytes 3 and 4 forces keep-alive and is still handled like any
// other reply. While the registration payload is marked pending, a reply is dropped as its
// response. Replies that arrive before the client has sent anything are also dropped.
void CTerminalMFE::OnHostData(unsigned char* data, unsigned int length, CHostSession* /*session*/) {
    const char* method = "OnHostData";
    TouchIdleTimer();
    if (data == nullptr) return;
    if (length == 6 && data[3] == 0xF9 && data[4] == 0x6C) ForceKeepAlive();
    if (m_registration.TakePending()) {
        Trace(kInfo, method,
              "Client Registration BEGIN Packet payload response received for LNIATA (%s)",
              ConfiguredLniata());
        std::free(data);
        return;
    }
    if (!m_clientHasSent) {
        std::free(data);
        Trace(kInfo, method, "returning! message not sent!");
        return;
    }
    Enqueue(std::vector<std::uint8_t>(data, data + length));
    std::free(data);
    OnReceive(COMM_NO_ERROR);
}

// Hands out the oldest message as a calloc'd block with one extra zero byte, which the caller
// frees. If allocation fails, the message stays queued and the caller gets COMM_ERR_UNKNOWN.
int CTerminalMFE::RecvFromHost(unsigned char** data, unsigned int* length) {
    const char* method = "RecvFromHost";
    if (data == nullptr || length == nullptr) return COMM_ERR_BADINPUT;
    platform::Mutex::Guard lock(m_queueLock);
    if (m_queue.empty()) {
        m_lastError = COMM_NO_RECV_DATA;
        Trace(kInfo, method, "returning COMM_NO_RECV_DATA!");
        return COMM_NO_RECV_DATA;
    }
    const std::vector<std::uint8_t>& message = m_queue.front();
    auto* block = static_cast<unsigned char*>(std::calloc(message.size() + 1, 1));
    if (block == nullptr) {
        Trace(kError, method, "returning COMM_ERR_UNKNOWN!");
        return COMM_ERR_UNKNOWN;
    }
    std::memcpy(block, message.data(), message.size());
    *data = block;
    *length = static_cast<unsigned int>(message.size());
    m_queue.pop_front();
    return COMM_NO_ERROR;
}

int CTerminalMFE::AddBufferToChain(const unsigned char* data, unsigned int length) {
    // Queues locally, with nothing sent to the host: RID bytes, then data, then one zero byte.
    // This works even with no active session, using three zero bytes for the RID.
    std::vector<std::uint8_t> message = AddressBytes();
    if (data != nullptr) message.insert(message.end(), data, data + length);
    message.push_back(0);
    Enqueue(std::move(message));
    return COMM_NO_ERROR;
}

void CTerminalMFE::OnURLAddress(const unsigned char* /*data*/, unsigned int /*length*/) {
    // The URL data is ignored. Keep-alive is forced, and a fixed three-byte notice behind the RID
    // is queued for the application.
    ForceKeepAlive();
    static constexpr std::uint8_t kKeepAliveAsked[] = {0xF9, 0x6C, 0x4E};
    QueueMessage(kKeepAliveAsked);
    OnReceive(COMM_NO_ERROR);
}

void CTerminalMFE::OnConnect(int code, bool flag) {
    // Only one report passes the driver for each setting of m_connectPending, which InitAllHosts
    // and BackGroundConnect set.
    if (!flag || !m_connectPending.exchange(false)) return;
    CDriverLink* driver = GetHostDrvInterface();
    if (driver == nullptr) return;
    try {
        // Without connection verification on port 30031, the driver is always told the host is
        // available and connected, whatever code arrived.
        if (!m_conxVerify && GetPort() == 30031) {
            driver->OnHostAvailable(true);
            driver->OnConnect(COMM_NO_ERROR);
        } else {
            driver->OnHostAvailable(code == COMM_NO_ERROR);
            driver->OnConnect(code);
        }
    } catch (...) {
        Trace(kError, "OnConnect", "exception caught!");
    }
}

// A null host falls back to the stored active host or the default host, as in GetSessionObject. If
// no session can be had, the previous active session is restored. On success the zero-length
// send's result is returned, and m_connectPending lets the resulting connect through to the
// driver.
int CTerminalMFE::BackGroundConnect(unsigned char* host) {
    const char* method = "BackGroundConnect";
    UTKTools::CGuard guard(m_sessions.Lock());
    CHostSession* previous = m_sessions.Active();
    CHostSession* session = GetSessionObject(reinterpret_cast<const char*>(host));
    if (session == nullptr) {
        m_sessions.SetActive(previous);
        Trace(kError, method, "Invalid Active Host Session: returning COMM_CONNECT_FAILED!");
        return COMM_CONNECT_FAILED;
    }
    session->SetActive(true);
    StoreSessionValue("ACTIVEHOST", HostOf(session));
    TouchIdleTimer();
    m_connectPending = true;
    return session->SendToHost(nullptr, 0);
}

// Every session gets the option first. Only option 4 with a value other than 0 or 1 returns false;
// unknown options return true. Option 5 turns error-text replacement on for value 1 and off for
// anything else.
bool CTerminalMFE::SetDrvOptions(int option, int value) {
    m_sessions.ForEach(
        [&](CHostSession& session) { (void)session.SetSessionOptions(option, value); });
    switch (option) {
        case 2:
            SetCachedNumber("ENDTOENDLOGGING", value);
            break;
        case 3:
            SetCachedNumber("DEBUG", value);
            break;
        case 4:
            if (value != 0 && value != 1) return false;
            SetCachedNumber("SEGMENTOVERRIDE", value);
            break;
        case 5:
            m_replaceErrors = value == 1;
            break;
        default:
            break;
    }
    return true;
}

// Sets the new state from the error kind and the session's current state, and stores it in the
// session, the host table and the STATE values. Once the client has sent something, a message is
// then queued for the application. The method returns false only for a null session.
bool CTerminalMFE::OnHandleError(CHostSession* session, const unsigned char* data,
                                 unsigned int length) {
    const char* method = "OnHandleError";
    if (session == nullptr) {
        Trace(kError, method, "!pHostSess. returning false!");
        return false;
    }
    const std::span<const std::uint8_t> message(data, data != nullptr ? length : 0);
    const HostErrorClass error = ClassifyHostError(message);
    const std::string host = HostOf(session);
    const int port = static_cast<int>(session->Port());
    int state = session->SessionState();
    switch (state) {
        // From kBegin, kinds 8 and 12 count as connected. Any other kind resets the socket and
        // gives state 0.
        case CHostSession::kBegin:
            if (error.kind == 8 || error.kind == 12) {
                state = 1;
            } else {
                session->ResetSocket();
                state = 0;
            }
            break;
        case CHostSession::kMaintain:
            // From kMaintain, kind 3 resets the socket. On port 30030 it also clears a default
            // connection's stored RID and LID. Kind 5 restarts the session and sends a zero-length
            // begin. Other kinds keep the current state.
            if (error.kind == 3) {
                session->ResetSocket();
                state = 0;
                if (port == 30030 && session->DefaultFlag() == 1) {
                    StoreSessionValue("RID", "");
                    StoreSessionValue("LID", "");
                }
            } else if (error.kind == 5) {
                session->SetReplacementMark(0);
                (void)session->EndSession(false);
                session->SetSessionState(CHostSession::kBegin);
                SetHostState(0, host.c_str());
                (void)session->SendToHost(nullptr, 0);
                state = 0;
            }
            break;
        default: {
            static constexpr int kStayKinds[] = {7, 13, 14, 16, 18, 19};
            state = 0;
            for (const int kind : kStayKinds)
                if (error.kind == kind) state = 1;
            break;
        }
    }
    session->SetSessionState(static_cast<std::uint16_t>(state));
    SetHostState(state, host.c_str());
    const char digit[2] = {static_cast<char>('0' + state), 0};
    OnStoreSessionChanges("STATE", digit, 1, session);
    if (!m_clientHasSent) return true;
    // In replacement mode, a session whose ReplacementMark is not 0xFF gets the host-session
    // replacement text; otherwise the error message is queued with its markers.
    if (m_replaceErrors) {
        if (session->ReplacementMark() != 0xFF)
            QueueReplacementMessage(kHostSessionErrorText, message);
        else
            QueueErrorMessage(message);
    } else {
        switch (error.kind) {
            case 3:
                if (port == 30030 || port == 30032)
                    QueueReplacementMessage(kSignInText, message);
                else
                    QueueErrorMessage(message);
                break;
            case 7:
            case 18:
                QueueReplacementMessage(kRa8sText, message);
                break;
            case 8:
                // Example: a 10-byte message keeps bytes 0 and 1, then bytes 5 to 9, giving 7
                // bytes before ErrorMessage adds its markers. Messages under 8 bytes are left
                // whole.
                if (message.size() >= 8) {
                    std::vector<std::uint8_t> cut(message.begin(), message.begin() + 2);
                    cut.insert(cut.end(), message.begin() + 5, message.end());
                    QueueErrorMessage(cut);
                } else {
                    QueueErrorMessage(message);
                }
                break;
            case 13:
                QueueReplacementMessage(kCentralSiteOutageText, message);
                break;
            case 14:
                QueueReplacementMessage(kSystemUnavailableText, message);
                break;
            default:
                QueueErrorMessage(message);
                break;
        }
    }
    OnReceive(COMM_NO_ERROR);
    Trace(kInfo, method, "kind %d (%d). returning true!", error.kind, error.code);
    return true;
}

// ---- queries on the active session ---------------------------------------------------------

const char* CTerminalMFE::GetSessionData() {
    // These queries hold the session-list lock while reading the active session. With no active
    // session they return null, false or a fixed protocol text.
    UTKTools::CGuard guard(m_sessions.Lock());
    CHostSession* active = m_sessions.Active();
    return active != nullptr ? active->GetSessionData() : "PROTOCOL=QUIL";
}

bool CTerminalMFE::IsHostAvailable() {
    UTKTools::CGuard guard(m_sessions.Lock());
    CHostSession* active = m_sessions.Active();
    CHostSocket* socket = active != nullptr ? active->Socket() : nullptr;
    return socket != nullptr && socket->IsHostAvailable();
}

bool CTerminalMFE::IsConnected() {
    UTKTools::CGuard guard(m_sessions.Lock());
    CHostSession* active = m_sessions.Active();
    CHostSocket* socket = active != nullptr ? active->Socket() : nullptr;
    return socket != nullptr && socket->IsConnected();
}

const char* CTerminalMFE::GetLNIATA() {
    UTKTools::CGuard guard(m_sessions.Lock());
    CHostSession* active = m_sessions.Active();
    return active != nullptr ? active->LNIATA() : nullptr;
}

QUILOptionsState* CTerminalMFE::GetElementState(int element, QUILOptionsState* state) {
    UTKTools::CGuard guard(m_sessions.Lock());
    CHostSession* active = m_sessions.Active();
    if (active == nullptr) {
        Trace(kError, "GetElementState", "No active host session. returning NULL!");
        return nullptr;
    }
    return active->GetElementState(element, state);
}

bool CTerminalMFE::SetElementState(int element, void* data) {
    UTKTools::CGuard guard(m_sessions.Lock());
    CHostSession* active = m_sessions.Active();
    if (active == nullptr) {
        Trace(kError, "SetElementState", "No active host session. returning FALSE!");
        return false;
    }
    return active->SetElementState(element, data);
}

}  // namespace quildrv
