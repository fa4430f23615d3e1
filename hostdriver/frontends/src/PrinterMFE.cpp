/*
 * Printer front end that keeps one host session per host system. The sessions are owned in
 * m_sessions and listed in the shared session registry, and m_current points at the one in use.
 * OnHostData drops traffic from inactive sessions, tracks printer readiness from six-byte control
 * replies, and either queues the message for RecvFromHost or, with auto-bid on, switches hosts
 * through WorkHostQueue using names collected in the PTRURLLIST session value by OnURLAddress.
 * m_queueLock guards the sessions, the queue and the switching. BeginSession must run first, since
 * it arms m_started for the one OnConnect report passed to the driver.
 */
#include "hostdriver/PrinterMFE.h"

#include <cstdlib>
#include <cstring>

#include "hostdriver/HostCode.h"
#include "hostdriver/HostSession.h"
#include "hostdriver/HostSessionList.h"
#include "hostdriver/HostSocket.h"
#include "hostdriver/HostTexts.h"
#include "platform/Text.h"

namespace quildrv {

namespace {

constexpr EPRIORITY kError = UTKLogger::CPriority::ERROR;
constexpr EPRIORITY kWarn = UTKLogger::CPriority::WARN;
constexpr EPRIORITY kInfo = UTKLogger::CPriority::INFO;

// Sent each time a session is activated, after its C20-outstanding flag is set; OnHostData clears
// that flag on the session's next reply.
constexpr std::uint8_t kStatusRequest[] = {0xC3, 0x6F, 0xF2, 0xF0, 0x4E};  // "C20"
// Sent to a session that is being left for a URL host, and to a default connection that delivers
// data while inactive.
constexpr std::uint8_t kHold[] = {0xC3, 0x6F, 0xF2, 0xF5, 0x4E};
// Sent back in OnHostData when a six-byte control reply with 0xE3 in byte 4 arrives and auto-bid
// is on.
constexpr std::uint8_t kReadyAnswer[] = {0xC3, 0x7C, 0xF2, 0xF0, 0x4E};
// Appended after the current RID bytes (or three zero bytes) to form the message queued by
// OnURLAddress when the printer is ready and auto-bid is off.
constexpr std::uint8_t kReadyNotice[] = {0xC3, 0xE2, 0x4E};
// Size limit handed to AddListName for PTRURLLIST; the list is stored back only when AddListName
// reports success.
constexpr std::size_t kUrlListLimit = 1022;

}  // namespace

CPrinterMFE::CPrinterMFE() : CMFEBase("CPrinterMFE") {}

CPrinterMFE::~CPrinterMFE() {
    // Sessions are moved into this local vector so they stay alive until after they are unlisted
    // from the registry, and are destroyed when it goes out of scope.
    std::vector<std::unique_ptr<CHostSession>> sessions;
    {
        UTKTools::CGuard guard(m_queueLock);
        m_current = nullptr;
        sessions = std::move(m_sessions);
    }
    // Unlisted outside the queue lock: a delivery that holds a registry entry may be waiting
    // for that lock.
    if (CHostSessionList* registry = CurrentSessionRegistry())
        for (auto& session : sessions) registry->Unregister(session->RegistryIndex());
}

// Keeps the bytes before the first '/' found at index 1 or later, so a leading byte is never taken
// as the separator. Example: "h.x/p" gives "h.x".
std::string CPrinterMFE::UrlHost(std::span<const std::uint8_t> url) {
    std::size_t end = 1;
    while (end < url.size() && url[end] != '/') ++end;
    // For a zero-byte url, end starts at 1; the min brings it back to 0, giving an empty host.
    end = std::min(end, url.size());
    std::string host(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(end));
    // Truncates at the first NUL byte, so embedded zeros in the url end the host name.
    host.resize(::strnlen(host.c_str(), host.size()));
    return host;
}

// ---- configuration ------------------------------------------------------------------------

int CPrinterMFE::GetPort() {
    // An empty PORT setting gives kDefaultPort. Text that atoi cannot read gives 0, which
    // BeginSession rejects.
    const std::string text = Config(nullptr, "PORT", 16);
    return text.empty() ? kDefaultPort : std::atoi(text.c_str());
}

// The LNIATA is cached under m_queueLock. The LNIATA session value is used only when it is exactly
// six characters; otherwise the configuration value is used. An empty result is looked up again on
// the next call.
const char* CPrinterMFE::GetConfiguredLNIATA() {
    UTKTools::CGuard guard(m_queueLock);
    if (m_lniata.empty()) {
        std::string value = SessionValue("LNIATA", 16);
        if (value.size() != 6) value = Config(nullptr, "LNIATA", 7);
        m_lniata = value;
    }
    return m_lniata.c_str();
}

// A named host that is not the default host takes the LID field of its OTHERHOSTS entry. A null or
// default host takes the LID session value. Every case that finds no readable LID ends in NewLid
// from the configured LNIATA.
std::uint32_t CPrinterMFE::GetLID(const char* host) {
    const std::string name = host != nullptr ? host : "";
    if (!name.empty() && !platform::EqualsNoCase(name, GetDefaultHost())) {
        const std::string entry(EntryOf(SessionValue("OTHERHOSTS", 1024), name));
        if (auto field = EntryField(entry, "LID"))
            if (auto lid = LidFromText(*field)) return LidNumber(*lid);
        // A non-default host with no OTHERHOSTS entry at all gets LID 0 when the port is 30050; an
        // entry without a readable LID still falls through to NewLid.
        if (entry.empty() && GetPort() == 30050) return 0;
    } else if (auto lid = LidFromText(SessionValue("LID", 10))) {
        return LidNumber(*lid);
    }
    return NewLid(GetConfiguredLNIATA());
}

// The host argument is ignored and the RID always comes from the session value. The three returned
// bytes are malloc'd for the caller to free; the result is null when there is no readable RID or
// the allocation fails.
unsigned char* CPrinterMFE::GetRID(const char* /*host*/) {
    const std::optional<Rid> rid = RidFromText(SessionValue("RID", 10));
    if (!rid) return nullptr;
    auto* out = static_cast<unsigned char*>(std::malloc(3));
    if (out != nullptr) std::memcpy(out, rid->data(), 3);
    return out;
}

// ---- sessions -------------------------------------------------------------------------------

bool CPrinterMFE::Init() {
    // Init fails only when no session registry can be had; m_lidText starts as six zero
    // characters.
    m_registry = GetSessionRegistry();
    if (m_registry == nullptr) {
        Trace(kError, "Init", "Unable to allocate CHostSessionList. returning false!");
        return false;
    }
    m_lidText = "000000";
    return true;
}

std::string CPrinterMFE::HostOf(CHostSession* session) {
    return session != nullptr ? session->HostSystem() : std::string();
}

// GetActiveHost hands back a malloc'd string, which is copied and freed here; without one the
// default host is used.
std::string CPrinterMFE::HomeHost() {
    if (char* active = GetActiveHost()) {
        std::string host = active;
        std::free(active);
        return host;
    }
    return GetDefaultHost();
}

// Reuses a session whose host matches case-insensitively, moving a terminated one back to kBegin
// without beginning it again. Otherwise a new session is made: it is initialised, registered,
// stored, then begun on the configured port. This method is also entered with m_queueLock already
// held from WorkHostQueue and OnHandleError, so the same thread takes that lock again.
CHostSession* CPrinterMFE::MakeSession(const std::string& host) {
    if (host.empty() || m_registry == nullptr) return nullptr;
    UTKTools::CGuard guard(m_queueLock);
    for (auto& session : m_sessions)
        if (platform::EqualsNoCase(session->HostSystem(), host)) {
            if (session->SessionState() == CHostSession::kTerminate)
                session->SetSessionState(CHostSession::kBegin);
            return session.get();
        }
    auto session = std::make_unique<CHostSession>(this);
    // If Init or Register fails, the unique_ptr destroys the session and nothing is listed.
    if (!session->Init() || !m_registry->Register(session.get())) return nullptr;
    CHostSession* raw = session.get();
    m_sessions.push_back(std::move(session));
    // The session is stored before it begins. On failure the element popped is this one, because
    // the lock has been held since it was pushed.
    if (raw->BeginSession(host.c_str(), static_cast<std::uint32_t>(GetPort())) != COMM_NO_ERROR) {
        m_registry->Unregister(raw->RegistryIndex());
        m_sessions.pop_back();
        return nullptr;
    }
    return raw;
}

// Checks host and port, opens or reuses the home host's session, makes it current, and sends the
// begin. The method returns COMM_WAITING whatever the send returned; the real outcome reaches the
// driver through OnConnect.
int CPrinterMFE::BeginSession() {
    const char* method = "BeginSession";
    ForgetCachedTexts();
    const std::string host = HomeHost();
    if (host.empty()) {
        m_lastError = COMM_ERR_BADAPIOPTION;
        Trace(kError, method, "Host not found. returning COMM_ERR_BADAPIOPTION!");
        return COMM_ERR_BADAPIOPTION;
    }
    if (GetPort() == 0) {
        m_lastError = COMM_ERR_BADAPIOPTION;
        Trace(kError, method, "port not found. returning COMM_ERR_BADAPIOPTION!");
        return COMM_ERR_BADAPIOPTION;
    }
    // AUTOBID is off only when its first character is '0'. An empty or missing setting gives ""
    // and turns auto-bid on.
    m_autoBid = Config(nullptr, "AUTOBID", 2).substr(0, 1) != "0";
    CHostSession* session = MakeSession(host);
    if (session == nullptr) {
        m_lastError = COMM_CONNECT_FAILED;
        Trace(kError, method, "returning COMM_CONNECT_FAILED!");
        return COMM_CONNECT_FAILED;
    }
    session->SetActive(true);
    m_current = session;
    // Goes through the ACTIVEHOST path of OnStoreSessionChanges, which stores the value for either
    // kind of session.
    OnStoreSessionChanges("ACTIVEHOST", host.c_str(), static_cast<unsigned>(host.size()), session);
    // Set before the begin goes out: its answer may come back before the send returns.
    m_started = true;
    (void)SendToHost(nullptr, 0);
    m_lastError = COMM_WAITING;
    Trace(kInfo, method, "returning %d!", COMM_WAITING);
    return COMM_WAITING;
}

// Ends only the current session; other sessions in m_sessions stay as they are.
int CPrinterMFE::EndSession() {
    CHostSession* session = m_current.load();
    return session != nullptr ? session->EndSession(true) : COMM_NO_ERROR;
}

int CPrinterMFE::SendToHost(const unsigned char* data, unsigned int length) {
    CHostSession* session = m_current.load();
    return session != nullptr ? session->SendToHost(data, length) : COMM_CONNECT_FAILED;
}

// Marks the printer not ready until a reply says otherwise, then sends the status request. A null
// session changes nothing.
void CPrinterMFE::Activate(CHostSession* session) {
    if (session == nullptr) return;
    m_current = session;
    session->SetActive(true);
    session->SetC20Outstanding(true);
    m_printerReady = false;
    (void)session->SendToHost(kStatusRequest, sizeof kStatusRequest);
}

// Ends the current session before connecting elsewhere. A host that cannot be reached falls back
// to the default host. If that also fails, Activate ignores the null and m_current keeps its old
// value.
void CPrinterMFE::MoveTo(const std::string& host) {
    if (CHostSession* current = m_current.load()) {
        current->SetActive(false);
        (void)current->EndSession(false);
    }
    CHostSession* next = MakeSession(host);
    if (next == nullptr) {
        Trace(kWarn, "WorkHostQueue",
              "Failed to connect to \"%s\" so we will go back to our default host", host.c_str());
        next = MakeSession(GetDefaultHost());
    }
    Activate(next);
}

// Takes the first name from PTRURLLIST; the shortened list is stored only when a name was actually
// taken.
std::optional<std::string> CPrinterMFE::TakeUrl() {
    std::string list = SessionValue("PTRURLLIST", 1024);
    std::optional<std::string> first = TakeFirstName(list);
    if (first) StoreSessionValue("PTRURLLIST", list);
    return first;
}

// A URL is taken from the list before any branch, so each call consumes one when there is one. At
// home without a URL nothing happens; at home with one, the current session is put on hold and
// left for the URL host. Away from home, no URL means going back to the default host. The same
// host as the current one means activating it again. Any other URL means moving there.
void CPrinterMFE::WorkHostQueue() {
    const char* method = "WorkHostQueue";
    UTKTools::CGuard guard(m_queueLock);
    CHostSession* current = m_current.load();
    const bool atHome = current == nullptr || platform::EqualsNoCase(HostOf(current), HomeHost());
    const std::optional<std::string> url = TakeUrl();
    if (atHome) {
        if (!url) return;
        Trace(kInfo, method, "Have a url in cache for host: \"%s\" active host is: %s",
              url->c_str(), HomeHost().c_str());
        if (current != nullptr) {
            Trace(kError, method, "Putting %s On Temp Hold", HostOf(current).c_str());
            (void)current->SendToHost(kHold, sizeof kHold);
        }
        MoveTo(*url);
        return;
    }
    if (!url)
        MoveTo(GetDefaultHost());
    else if (platform::EqualsNoCase(*url, HostOf(current)))
        Activate(current);
    else
        MoveTo(*url);
}

// ---- host traffic -----------------------------------------------------------------------------

void CPrinterMFE::Enqueue(std::vector<std::uint8_t> message) {
    UTKTools::CGuard guard(m_queueLock);
    m_queue.push_back(std::move(message));
}

// Takes ownership of data: it is copied and freed before anything else; a null pointer returns at
// once. A message counts as a control reply when it is six bytes long with 0xC3 in byte 3. A reply
// with 0xE2 or 0xE3 in byte 4 marks the printer ready; with auto-bid on, that reply is not queued
// and WorkHostQueue runs instead. Any other message clears readiness and is queued for
// RecvFromHost.
void CPrinterMFE::OnHostData(unsigned char* data, unsigned int length, CHostSession* session) {
    const char* method = "OnHostData";
    if (data == nullptr) return;
    Trace(kInfo, method, "Printer %u bytes of data received as shown below:", length);
    LogEBCDIC(kInfo, "CPrinterMFE::OnHostData", length, data);
    std::vector<std::uint8_t> message(data, data + length);
    std::free(data);
    UTKTools::CGuard guard(m_queueLock);
    if (session == nullptr) return;
    session->SetC20Outstanding(false);
    // Data from an inactive session is dropped. A default connection is put on hold, while any
    // other session is ended and marked inactive.
    if (!session->IsActive()) {
        if (session->DefaultFlag() != 0) {
            (void)session->SendToHost(kHold, sizeof kHold);
        } else {
            (void)session->EndSession(false);
            session->SetActive(false);
        }
        return;
    }
    const bool control = message.size() == 6 && message[3] == 0xC3;
    if (control && message[4] == 0xE2) {
        m_printerReady = true;
        if (m_autoBid) {
            WorkHostQueue();
            return;
        }
    } else if (control && message[4] == 0xE3) {
        m_printerReady = true;
        if (m_autoBid) {
            (void)session->SendToHost(kReadyAnswer, sizeof kReadyAnswer);
            WorkHostQueue();
            return;
        }
    } else {
        m_printerReady = false;
    }
    Enqueue(std::move(message));
    OnReceive(COMM_NO_ERROR);
}

// Adds the URL's host to PTRURLLIST and tells the driver. If the printer is ready, auto-bid moves
// hosts, or else a ready notice is queued for the application. When not ready, only the list
// changes. Every exception is caught and traced, so none leaves this callback.
void CPrinterMFE::OnURLAddress(const unsigned char* data, unsigned int length) {
    const char* method = "OnURLAddress";
    try {
        UTKTools::CGuard guard(m_queueLock);
        std::string host = UrlHost({data, data != nullptr ? length : 0});
        Trace(kInfo, method, "Received a PTR URL for %s. Adding to our URLList", host.c_str());
        std::string list = SessionValue("PTRURLLIST", 1024);
        if (AddListName(list, host, kUrlListLimit)) StoreSessionValue("PTRURLLIST", list);
        if (CDriverLink* driver = GetHostDrvInterface())
            driver->OnURLNotification(host.data(), static_cast<int>(host.size()));
        if (m_printerReady && m_autoBid) {
            WorkHostQueue();
        } else if (m_printerReady) {
            CHostSession* current = m_current.load();
            std::vector<std::uint8_t> notice;
            if (current != nullptr) {
                const Rid rid = current->RidBytes();
                notice.assign(rid.begin(), rid.end());
            } else {
                notice.assign(3, 0);
            }
            notice.insert(notice.end(), std::begin(kReadyNotice), std::end(kReadyNotice));
            Enqueue(std::move(notice));
            OnReceive(COMM_NO_ERROR);
        }
        Trace(kInfo, method, "returning!");
    } catch (...) {
        Trace(kError, method, "exception caught!");
    }
}

// Only the first report with flag set after BeginSession reaches the driver, because the exchange
// clears m_started. A report with flag false leaves m_started armed.
void CPrinterMFE::OnConnect(int code, bool flag) {
    if (!flag || !m_started.exchange(false)) return;
    CDriverLink* driver = GetHostDrvInterface();
    if (driver == nullptr) return;
    try {
        if (code == COMM_NO_ERROR) {
            // On success the status request goes out, with the C20 flag set, before the driver
            // hears that the host is available.
            if (CHostSession* current = m_current.load()) current->SetC20Outstanding(true);
            (void)SendToHost(kStatusRequest, sizeof kStatusRequest);
        }
        driver->OnHostAvailable(code == COMM_NO_ERROR);
        driver->OnConnect(code);
    } catch (...) {
        Trace(kError, "OnConnect", "exception caught!");
    }
}

// Rebuilds this host's OTHERHOSTS entry from the session's own values, keeping only the low four
// bits of its state. Sessions with DefaultFlag 1 are skipped.
void CPrinterMFE::WriteOtherHostRecord(CHostSession* session) {
    if (session == nullptr || session->DefaultFlag() == 1) return;
    const std::string host = HostOf(session);
    const std::string entry = OtherHostEntry(host, session->SessionState() & 0x0F,
                                             session->LidBytes(), session->RidBytes());
    StoreSessionValue("OTHERHOSTS", ReplaceEntry(SessionValue("OTHERHOSTS", 1024), host, entry));
}

// ACTIVEHOST is stored for any session. For other keys, DefaultFlag 0 means a non-default host
// kept as an OTHERHOSTS entry; any other flag value takes the default path, which writes plain
// LID, RID and STATE values. Calls with no session, no key, or no driver interface are ignored.
void CPrinterMFE::OnStoreSessionChanges(const char* key, const char* data, unsigned int length,
                                        CHostSession* session) {
    if (session == nullptr || key == nullptr || GetHostDrvInterface() == nullptr) return;
    const std::string value = data != nullptr ? std::string(data, length) : std::string();
    if (std::strcmp(key, "ACTIVEHOST") == 0) {
        StoreSessionValue(key, value);
        return;
    }
    const bool record = std::strcmp(key, "STATE") == 0 || std::strcmp(key, "LID") == 0 ||
                        std::strcmp(key, "RID") == 0 || std::strcmp(key, "OTHERHOSTS") == 0;
    // For a non-default host, STATE, LID, RID and OTHERHOSTS all rebuild the entry from the
    // session, ignoring data; REMOVE deletes the entry; any other key is dropped.
    if (session->DefaultFlag() == 0) {
        if (std::strcmp(key, "REMOVE") == 0)
            StoreSessionValue("OTHERHOSTS",
                              RemoveEntry(SessionValue("OTHERHOSTS", 1024), HostOf(session)));
        else if (record)
            WriteOtherHostRecord(session);
        return;
    }
    if (std::strcmp(key, "REMOVE") == 0) {
        StoreSessionValue("LID", "");
        StoreSessionValue("RID", "");
        StoreSessionValue("STATE", "0");
    } else if (std::strcmp(key, "OTHERHOSTS") == 0) {
        return;
    } else if (std::strcmp(key, "LID") == 0 && length >= 4) {
        Lid lid{};
        std::memcpy(lid.data(), data, 4);
        StoreSessionValue("LID", LidText(lid));
    } else if (std::strcmp(key, "RID") == 0 && length >= 3) {
        Rid rid{};
        std::memcpy(rid.data(), data, 3);
        {
            UTKTools::CGuard guard(m_queueLock);
            // m_lidText holds the RID's text form and is written under m_queueLock.
            m_lidText = RidText(rid);
        }
        StoreSessionValue("RID", RidText(rid));
    } else {
        StoreSessionValue(key, value);
    }
}

// Sets the session's new state from the error text and its current state, then stores that state
// through the STATE path. The method always returns true, and a null session just returns true. A
// failed translation gives an empty text, which matches none of the listed prefixes.
bool CPrinterMFE::OnHandleError(CHostSession* session, const unsigned char* data,
                                unsigned int length) {
    const char* method = "OnHandleError";
    if (session == nullptr) {
        Trace(kError, method, " No host session! returning true!");
        return true;
    }
    const std::span<const std::uint8_t> bytes(data, data != nullptr ? length : 0);
    const std::string text = ToClientText(bytes).value_or("");
    Trace(kError, method, "Received a NARLO Protocol Error %s", text.c_str());
    int state = session->SessionState();
    switch (state) {
        // From kBegin, either staging or OAA message puts the state at 1; every other error puts
        // it at 0.
        case CHostSession::kBegin:
            state = platform::StartsWithNoCase(
                        text, "7QS07- STAGING IN EFFECT FOR THIS SESSION SERVICE WILL") ||
                            platform::StartsWithNoCase(
                                text, "7QS11- OAA IN PROGRESS DUE TO PROTOCOL CHANGE")
                        ? 1
                        : 0;
            break;
        case CHostSession::kMaintain:
            if (platform::StartsWithNoCase(text, "7QS02- UNABLE TO ACCESS HOST SESSION")) {
                state = 0;
            } else if (platform::StartsWithNoCase(text,
                                                  "7QS04- UNABLE TO READ HOST SESSION RECORD")) {
                const std::string host = HostOf(session);
                (void)session->EndSession(false);
                session->SetSessionState(CHostSession::kBegin);
                (void)session->BeginSession(host.c_str(), static_cast<std::uint32_t>(GetPort()));
                session->SetC20Outstanding(true);
                session->SetActive(true);
                (void)session->SendToHost(kStatusRequest, sizeof kStatusRequest);
                return true;
            } else if (session->DefaultFlag() == 0) {
                UTKTools::CGuard guard(m_queueLock);
                session->SetActive(false);
                m_printerReady = false;
                CHostSession* home = MakeSession(HomeHost());
                if (home != nullptr) {
                    m_current = home;
                    home->SetActive(true);
                    home->SetC20Outstanding(true);
                    (void)SendToHost(kStatusRequest, sizeof kStatusRequest);
                }
                OnReceive(COMM_NO_ERROR);
                Trace(kInfo, method, "returning true!");
            }
            break;
        default: {
            static constexpr const char* kStay[] = {"7QC02- HOST UNAVAILABLE",
                                                    "7QC04- PROXY INTERNAL ERROR", "7QS06- RA8S",
                                                    "7QC06- RA8S", "7QC01- CENTRAL SITE OUTAGE"};
            // The raw bytes are compared with kHostUnreachable before the translated text is
            // checked against the kStay prefixes. A match on either sets state 1 and retry word 1;
            // otherwise both are 0.
            bool stay = bytes.size() >= sizeof kHostUnreachable &&
                        std::memcmp(bytes.data(), kHostUnreachable, sizeof kHostUnreachable) == 0;
            for (const char* listed : kStay)
                stay = stay || platform::StartsWithNoCase(text, listed);
            state = stay ? 1 : 0;
            session->SetRetryWord(stay ? 1 : 0);
            break;
        }
    }
    session->SetSessionState(static_cast<std::uint16_t>(state));
    // Example: state 1 becomes the one-character text "1". An unchanged kMaintain state is written
    // as '0' plus its value.
    const char digit[2] = {static_cast<char>('0' + state), 0};
    OnStoreSessionChanges("STATE", digit, 1, session);
    return true;
}

bool CPrinterMFE::AgreesToStopKeepAlive(CHostSession* session) {
    // Only an inactive session with DefaultFlag 0 lets its keep-alive stop.
    return session != nullptr && !session->IsActive() && session->DefaultFlag() == 0;
}

// ---- the application's side -------------------------------------------------------------------

int CPrinterMFE::RecvFromHost(unsigned char** data, unsigned int* length) {
    // Hands out the oldest queued message as a calloc'd block one byte longer than the message, so
    // it ends in a zero byte; the caller frees it. If allocation fails, the message stays queued.
    // m_lastError is set only when the queue is empty.
    if (data == nullptr || length == nullptr) return COMM_ERR_BADINPUT;
    UTKTools::CGuard guard(m_queueLock);
    if (m_queue.empty()) {
        m_lastError = COMM_NO_RECV_DATA;
        return COMM_NO_RECV_DATA;
    }
    const std::vector<std::uint8_t>& message = m_queue.front();
    auto* block = static_cast<unsigned char*>(std::calloc(message.size() + 1, 1));
    if (block == nullptr) return COMM_ERR_OUTOFMEMORY;
    std::memcpy(block, message.data(), message.size());
    *data = block;
    *length = static_cast<unsigned int>(message.size());
    m_queue.pop_front();
    return COMM_NO_ERROR;
}

// Queues the current RID bytes followed by data for RecvFromHost; nothing is sent to the host.
// With no current session, nothing is queued.
int CPrinterMFE::AddBufferToChain(const unsigned char* data, unsigned int length) {
    CHostSession* session = m_current.load();
    if (session == nullptr) {
        Trace(kError, "EnqueueDataToChain", "No host session. returning COMM_ERR_UNKNOWN!");
        return COMM_ERR_UNKNOWN;
    }
    const Rid rid = session->RidBytes();
    std::vector<std::uint8_t> message(rid.begin(), rid.end());
    if (data != nullptr) message.insert(message.end(), data, data + length);
    Enqueue(std::move(message));
    return COMM_NO_ERROR;
}

int CPrinterMFE::BackGroundConnect(unsigned char* /*host*/) {
    // Background connects are not offered by this front end, so every call gets
    // COMM_ERR_BADAPIOPTION.
    return COMM_ERR_BADAPIOPTION;
}

bool CPrinterMFE::SetDrvOptions(int option, int value) {
    {
        UTKTools::CGuard guard(m_queueLock);
        // Every session receives the option before it is checked, including unknown options and an
        // option 4 value the switch then refuses.
        for (auto& session : m_sessions) (void)session->SetSessionOptions(option, value);
    }
    switch (option) {
        case 2:
            SetCachedNumber("ENDTOENDLOGGING", value);
            return true;
        case 3:
            SetCachedNumber("DEBUG", value);
            return true;
        case 4:
            if (value != 0 && value != 1) return false;
            SetCachedNumber("SEGMENTOVERRIDE", value);
            return true;
        default:
            return false;
    }
}

const char* CPrinterMFE::GetSessionData() {
    CHostSession* session = m_current.load();
    // With no current session, a fixed protocol text is returned.
    return session != nullptr ? session->GetSessionData() : "PROTOCOL=QUIL";
}

bool CPrinterMFE::IsHostAvailable() {
    CHostSession* session = m_current.load();
    // These queries read m_current without taking m_queueLock.
    CHostSocket* socket = session != nullptr ? session->Socket() : nullptr;
    return socket != nullptr && socket->IsHostAvailable();
}

bool CPrinterMFE::IsConnected() {
    CHostSession* session = m_current.load();
    CHostSocket* socket = session != nullptr ? session->Socket() : nullptr;
    return socket != nullptr && socket->IsConnected();
}

const char* CPrinterMFE::GetLNIATA() {
    CHostSession* session = m_current.load();
    return session != nullptr ? session->LNIATA() : nullptr;
}

QUILOptionsState* CPrinterMFE::GetElementState(int element, QUILOptionsState* state) {
    CHostSession* session = m_current.load();
    return session != nullptr ? session->GetElementState(element, state) : nullptr;
}

bool CPrinterMFE::SetElementState(int element, void* data) {
    CHostSession* session = m_current.load();
    return session != nullptr && session->SetElementState(element, data);
}

}  // namespace quildrv
