/*
 * Drives host connections for a terminal or printer device. Connect and ConnectEndSystem resolve
 * an application's session, end system and route, then open one connection, which waits in
 * m_PendingHost until the callbacks finish it. OnConnect and OnResource move a pending connection
 * into the host table, keyed by end system, and make it current (m_pConn). OnDisconnect removes a
 * connection and promotes the table's first entry. Connections leave only through Park or
 * FreeConnection into m_retirer, a pending one given up and the rest ended as usual. Operations
 * and callbacks leave their outcome in m_nLastError and m_strLastError.
 */
#include "hostcontrol/TREVODevice.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "hostcontrol/DeviceErrors.h"
#include "hostcontrol/Lookups.h"
#include "platform/EventLoop.h"
#include "platform/Text.h"

namespace hostcontrol {
namespace {

// Option numbers passed to the connection's SetOption. The device type option carries its value as
// the pointer itself; the other two carry TRUE or FALSE text.
constexpr int kAccumulateOption = 1;
constexpr int kTranslateOption = 2;
constexpr int kDeviceTypeOption = 3;
// Longest time WaitForConnectSuccess pumps the loop for a pending connect.
constexpr platform::DWORD kConnectWaitMs = 30000;
// Shown as the Resource from a started connect until OnResource names the host's resource.
constexpr char kNoResource[] = "000000";

using End = CConnectionRetirer::End;

// A provider that says it is ending the line: the connection library's state for it, or the
// device's disconnecting state, which some providers answer in its place.
bool EndingTheLine(BRXState state) {
    return state == BRX_DISCONNECTING_SESSION ||
           CTREVODevice::GetDevState(state) == DEV_DISCONNECTING;
}

}  // namespace

// ---- the device ----

CTREVODevice::CTREVODevice() {
    // Decided once, at construction, for the substitution TakeFrom applies to received text.
    FindLocaleInfo();
}

CTREVODevice::~CTREVODevice() {
    // A connect still pending is given up: nobody waits for its end. The connections of the
    // table and the parked one end as usual.
    FreeConnection(std::exchange(m_PendingHost.conn, nullptr), End::GivenUp);
    // Each table entry is removed before its connection is retired. The parked connection may also
    // sit in the table, so it is skipped here and retired once below.
    _HOSTTABLE* entry = nullptr;
    while (m_HostTable.GetFirst(entry)) {
        CConnImp* conn = entry->conn;
        static_cast<void>(m_HostTable.RemoveKey(entry->endSystem));
        if (conn != m_pParkedConn) FreeConnection(conn, End::AsUsual);
    }
    FreeConnection(std::exchange(m_pParkedConn, nullptr), End::AsUsual);
}

void CTREVODevice::FreeConnection(CConnImp* conn, CConnectionRetirer::End end) {
    // Ownership of conn passes to the retirer, so the device must not use the pointer afterwards.
    m_retirer.Retire(std::unique_ptr<CConnImp>(conn), end);
}

void CTREVODevice::SetError(int code) {
    // The code is narrowed to 16 bits; whether GetErrorText found a text is ignored.
    m_nLastError = static_cast<std::int16_t>(code);
    static_cast<void>(GetErrorText(code, m_strLastError));
}

void CTREVODevice::SetResult(BRXError code, CConnImp* conn) {
    m_nLastError = static_cast<std::int16_t>(code);
    // The device's own text for the code comes first. Failing that, the connection's message is
    // used only when its last error is this same code; otherwise the library's generic text is
    // used.
    if (GetErrorText(code, m_strLastError)) return;
    if (conn && conn->LastError() == code) {
        conn->LastErrorMessage(m_strLastError);
    } else {
        m_strLastError = BRXErrorText(code);
    }
}

void CTREVODevice::RecordFailure(BRXError code, CConnImp* conn) {
    // The connection's own error state is preferred. The given code is recorded instead when there
    // is no connection or the connection reports success, so a failure never reads as success.
    if (!UpdateErrorStates(conn) || m_nLastError == BRX_SUCCESS) SetResult(code, conn);
}

void CTREVODevice::RecordConnect(BRXError error) {
    if (error != BRX_SUCCESS) {
        RecordFailure(error, m_PendingHost.conn);
    } else {
        SetResult(BRX_SUCCESS, nullptr);
    }
}

void CTREVODevice::Park(CConnImp* conn) {
    // One connection is parked at a time. Parking a new one retires the previous one, while
    // parking the same pointer again keeps it.
    if (m_pParkedConn != conn) FreeConnection(m_pParkedConn, End::AsUsual);
    m_pParkedConn = conn;
}

std::string CTREVODevice::Resolve(const std::string& name) const {
    // Home, in any letter case, stands for the end system that first joined the table (set in
    // OnResource).
    return platform::EqualsNoCase(name, "Home") ? m_strHomeEndSystem : name;
}

bool CTREVODevice::Connect(const std::string& appName, const std::string& session) {
    // Any connection parked by an earlier failure or disconnect is retired before a new connect.
    FreeConnection(std::exchange(m_pParkedConn, nullptr), End::AsUsual);
    if (appName.empty()) {
        SetError(DEV_NO_APPLICATION);
        return false;
    }
    if (!ApplicationExists(appName)) {
        SetError(DEV_BAD_APPLICATION);
        return false;
    }
    m_strAppName = appName;
    // An empty session means the application's default session; a named one must exist.
    std::string useSession = session;
    if (!useSession.empty()) {
        if (!SessionExists(useSession)) {
            SetError(DEV_BAD_SESSION);
            return false;
        }
    } else {
        useSession = DefaultSessionOf(appName);
        if (useSession.empty()) {
            SetError(DEV_NO_DEFAULT_SESSION);
            return false;
        }
    }
    m_strSession = useSession;
    const std::string endSystem = DefaultEndSystemOf(useSession);
    if (endSystem.empty()) {
        SetError(DEV_NO_DEFAULT_END_SYSTEM);
        return false;
    }
    const std::string route = RouteOf(useSession, endSystem);
    if (route.empty()) {
        SetError(DEV_NO_ROUTE);
        return false;
    }
    // Only this full connect sets the device type on the new connection; ConnectEndSystem opens
    // without it.
    return Open(route, endSystem, true);
}

bool CTREVODevice::ConnectEndSystem(const std::string& endSystem) {
    const std::string route = RouteOf(m_strSession, endSystem);
    bool result = false;
    if (route.empty()) {
        SetError(DEV_NO_ROUTE);
    } else {
        result = Open(route, endSystem, false);
    }
    // Set whether or not the open started. OnConnect then leaves the device state alone on
    // failure, and on success makes m_strChangeTarget current.
    m_bChangePending = 1;
    return result;
}

bool CTREVODevice::Open(const std::string& route, const std::string& endSystem,
                        bool setDeviceType) {
    auto* conn = new (std::nothrow) CConnImp(this);
    if (!conn) {
        SetError(DEV_NO_CONNECTION_OBJECT);
        return false;
    }
    conn->m_EndSystem = endSystem;
    // The address starts at zero until the host names one.
    conn->m_Lniata.SetLnIaTa(0);
    PrepareConnection(*conn, setDeviceType);
    // An attempt still pending is given up either way, and a given-up connection's provider
    // is gone before another connects (a pooled session of its module is free again).
    FreeConnection(std::exchange(m_PendingHost.conn, nullptr), End::GivenUp);
    m_retirer.FreeDelivered();
    const BRXError rc = conn->Connect(route.c_str(), endSystem.c_str());
    // Waiting counts as started, and the outcome arrives later through OnConnect. Any other code
    // retires the new connection and leaves no connect pending.
    if (rc != BRX_SUCCESS && rc != BRX_WAITING) {
        RecordFailure(rc, conn);
        FreeConnection(conn, End::AsUsual);
        m_PendingHost = _HOSTTABLE{};
        m_bConnectPending = 0;
        return false;
    }
    // The new attempt takes the pending slot, and the Resource reads kNoResource until OnResource
    // names one.
    SetResult(rc, conn);
    m_PendingHost.lniata.SetLnIaTa(0);
    m_PendingHost.endSystem = endSystem;
    m_PendingHost.conn = conn;
    m_bConnectPending = 1;
    m_strResource = kNoResource;
    return true;
}

void CTREVODevice::PrepareConnection(CConnImp& conn, bool setDeviceType) {
    if (setDeviceType) {
        // The device type is passed as the pointer's own value, not as text it points to.
        static_cast<void>(conn.SetOption(
            kDeviceTypeOption, reinterpret_cast<char*>(static_cast<std::intptr_t>(m_nDeviceType))));
    }
}

void CTREVODevice::DropPendingConnect() {
    CConnImp* conn = m_PendingHost.conn;
    // Both the pending connect and any change of end system are cleared before the connection is
    // given up.
    m_PendingHost = _HOSTTABLE{};
    m_bConnectPending = 0;
    m_bChangePending = 0;
    m_strChangeTarget.clear();
    FreeConnection(conn, End::GivenUp);
    // With no current connection left, the device is back to not connected.
    if (!m_pConn) {
        m_bConnected = 0;
        m_nState = DEV_NOT_CONNECTED;
    } else if (m_nState == DEV_CONNECTING) {
        // The connecting was the dropped connect's, whether a change of end system whose
        // connect the host accepted (and named no resource yet) or a connect the host never
        // answered: the current connection is as it was, idle, and can be disconnected.
        m_nState = DEV_IDLE;
    }
}

void CTREVODevice::BeginDisconnect(CConnImp& conn) {
    // Cleared here and set again by OnDisconnect when the end arrives.
    m_bDisconnected = 0;
    const BRXError result = conn.Disconnect();
    // A provider that answers an error but says it is ending the line still reports the end
    // (one answers every disconnect so); waiting, as for a connect, means it goes on too.
    conn.SetDisconnectRefused(result != BRX_SUCCESS && result != BRX_WAITING &&
                              !EndingTheLine(conn.Status()));
    // The device reads as disconnecting whatever the provider answered; OnDisconnect moves it on.
    SetResult(result, &conn);
    m_nState = DEV_DISCONNECTING;
}

bool CTREVODevice::Disconnect() {
    const bool pending = m_PendingHost.conn != nullptr;
    // A pending connect is dropped first, so a disconnect during a connect ends both the attempt
    // and the current connection.
    if (pending) DropPendingConnect();
    if (m_pConn) {
        BeginDisconnect(*m_pConn);
    } else {
        // A connect given up is what was asked: no error.
        SetError(pending ? DEV_NO_ERROR : DEV_NO_CONNECTION);
    }
    // Returns true in every case; the outcome is left in the last error.
    return true;
}

bool CTREVODevice::DisconnectEndSystem(const std::string& endSystem) {
    _HOSTTABLE* entry = nullptr;
    // Home resolves to the first end system; any other name must be a key of the table.
    if (!m_HostTable.Lookup(Resolve(endSystem), entry)) {
        SetError(DEV_NO_CONNECTION);
        return false;
    }
    BeginDisconnect(*entry->conn);
    return true;
}

bool CTREVODevice::ChangeSystem(const std::string& endSystem) {
    // Only an end system of the current session is accepted. One already in the table becomes
    // current at once, with no new connect.
    if (!EndSystemOfSession(m_strSession, endSystem)) return false;
    if (IsHostConnected(endSystem)) return ActivateConnection(endSystem);
    m_strChangeTarget = endSystem;
    return ConnectEndSystem(endSystem);
}

bool CTREVODevice::DoChangeSystem(const std::string& data) const {
    // Only a terminal takes the change command: two change characters followed by the end system's
    // name, which Send passes on without them.
    return m_nDeviceType == DEVICE_TERMINAL && data.size() >= 2 && data[0] == CHANGE_CHANGE_CHAR &&
           data[1] == CHANGE_CHANGE_CHAR;
}

DevState CTREVODevice::GetStatus() {
    return m_pConn ? GetDevState(m_pConn->Status()) : DEV_NOT_CONNECTED;
}

bool CTREVODevice::Send(std::string* data) {
    // Sending needs a current connection in a settled state, read from that connection's library
    // state.
    switch (GetStatus()) {
        case DEV_NOT_CONNECTED:
            SetError(DEV_LINE_DOWN);
            return false;
        case DEV_CONNECTING:
            SetError(DEV_CONNECT_IN_PROGRESS);
            return false;
        case DEV_DISCONNECTING:
            SetError(DEV_DISCONNECT_IN_PROGRESS);
            return false;
        default:
            break;
    }
    if (!data || data->empty()) {
        SetError(DEV_QUEUE_EMPTY);
        return false;
    }
    if (!m_pConn) {
        SetError(DEV_NO_CONNECTION);
        return false;
    }
    // A change command naming a usable end system is not sent to the host. If the change fails,
    // the data goes on to the host as it stands.
    if (DoChangeSystem(*data) && ChangeSystem(data->substr(2))) {
        SetError(DEV_CHANGED_SYSTEM);
        return true;
    }
    const BRXError rc = m_pConn->Send(*data);
    if (rc != BRX_SUCCESS) {
        RecordFailure(rc, m_pConn);
        return false;
    }
    SetResult(rc, m_pConn);
    return true;
}

bool CTREVODevice::Receive(std::string* out) {
    return TakeFrom(m_ReceiveQueue, out, true);
}

bool CTREVODevice::TakeFrom(CDeviceMessageQueue& queue, std::string* out, bool substitute) {
    if (queue.IsEmpty()) {
        SetError(DEV_QUEUE_EMPTY);
        return false;
    }
    const std::string* head = nullptr;
    if (!queue.PeekHead(head)) {
        SetError(DEV_QUEUE_ERROR);
        return false;
    }
    std::string copy = *head;
    // With a Japanese locale and translation off, one byte value is replaced by another in every
    // character but the last. A message of one character is left as it is.
    if (substitute && m_bJapan == 1 && m_bTranslate == 0 && copy.size() > 1) {
        std::replace(copy.begin(), copy.end() - 1, '\x15', '\x4F');
    }
    // The message is put in front of whatever out already holds; a null out drops it.
    if (out) out->insert(0, copy);
    if (!queue.RemoveHead()) {
        SetError(DEV_DEVICE_ERROR);
        return false;
    }
    // More data tells the caller that another Receive will succeed.
    SetError(queue.IsEmpty() ? DEV_NO_ERROR : DEV_MORE_DATA);
    return true;
}

bool CTREVODevice::ReleaseMessageQueue() {
    while (!m_ReceiveQueue.IsEmpty()) {
        const std::string* head = nullptr;
        // Draining stops with false if the head cannot be read.
        if (!m_ReceiveQueue.PeekHead(head)) return false;
        static_cast<void>(m_ReceiveQueue.RemoveHead());
    }
    // With no current connection, only the local queue is drained and the call succeeds.
    return !m_pConn || m_pConn->ReleaseWaitingMessages() == BRX_SUCCESS;
}

bool CTREVODevice::UpdateErrorStates(CConnImp* conn) {
    if (!conn) return false;
    // Overwrites all four of the device's error values with the connection's own.
    m_nLastError = static_cast<std::int16_t>(conn->LastError());
    m_nLastProtocolError = static_cast<std::int16_t>(conn->ProtocolLastError());
    conn->LastErrorMessage(m_strLastError);
    conn->ProtocolLastErrorMessage(m_strLastProtocolError);
    return true;
}

std::int16_t CTREVODevice::GetLastError() {
    // -1 stands for no current connection.
    return m_pConn ? static_cast<std::int16_t>(m_pConn->LastError()) : -1;
}

std::int16_t CTREVODevice::GetProtocolLastError() {
    return m_pConn ? static_cast<std::int16_t>(m_pConn->ProtocolLastError()) : -1;
}

void CTREVODevice::LastErrorMessage(std::string& text) {
    text.clear();
    if (m_pConn) m_pConn->LastErrorMessage(text);
}

void CTREVODevice::ProtocolLastErrorMessage(std::string& text) {
    text.clear();
    if (m_pConn) m_pConn->ProtocolLastErrorMessage(text);
}

bool CTREVODevice::SetOption(int option, int value) {
    // Options go only to a current connection while the device is connected.
    if (m_bConnected != 1 || !m_pConn) return false;
    char text[100];
    char* pointer = text;
    if (option == kDeviceTypeOption) {
        pointer = reinterpret_cast<char*>(static_cast<std::intptr_t>(value));
    } else {
        // Any value but 1 is sent as FALSE.
        std::snprintf(text, sizeof text, "%s", value == 1 ? "TRUE" : "FALSE");
    }
    return m_pConn->SetOption(option, pointer) == BRX_SUCCESS;
}

bool CTREVODevice::AccumulateMsg(int accumulate) {
    if (!SetOption(kAccumulateOption, accumulate)) return false;
    // The device's flag changes only when the connection took the option.
    m_bAccumulate = accumulate;
    return true;
}

bool CTREVODevice::TranslateMsg(int translate) {
    if (!SetOption(kTranslateOption, translate)) return false;
    m_bTranslate = translate;
    return true;
}

bool CTREVODevice::SetDeviceType(DEVICETYPE type) {
    return SetOption(kDeviceTypeOption, type);
}

// ---- host table ----

bool CTREVODevice::AddHost(const std::string* name, _HOSTTABLE* entry) {
    // Refuses a null argument, an entry whose name differs from the key, one with no connection,
    // or an end system already in the table, so each end system holds one connection. The stored
    // copy has no resource address; the connection keeps its own.
    if (!name || !entry || entry->endSystem != *name || !entry->conn || IsHostConnected(*name))
        return false;
    _HOSTTABLE stored;
    stored.endSystem = *name;
    stored.conn = entry->conn;
    return m_HostTable.SetAt(*name, stored);
}

bool CTREVODevice::RemoveHost(const _HOSTTABLE& entry) {
    if (!IsHostConnected(entry.endSystem)) return false;
    return m_HostTable.RemoveKey(entry.endSystem);
}

bool CTREVODevice::IsHostConnected(const std::string& name) const {
    _HOSTTABLE* entry = nullptr;
    return m_HostTable.Lookup(name, entry);
}

bool CTREVODevice::UpDateHost(const std::string& name, const _HOSTTABLE* entry) {
    _HOSTTABLE* stored = nullptr;
    if (!entry || !m_HostTable.Lookup(name, stored)) return false;
    // Keeps the stored end system name, takes the connection and address from entry, and replaces
    // the entry by removing and inserting it.
    _HOSTTABLE updated;
    updated.endSystem = stored->endSystem;
    updated.conn = entry->conn;
    updated.lniata = entry->lniata;
    static_cast<void>(m_HostTable.RemoveKey(name));
    return m_HostTable.SetAt(name, updated);
}

bool CTREVODevice::ActivateConnection(const std::string& name) {
    _HOSTTABLE* entry = nullptr;
    if (!m_HostTable.Lookup(Resolve(name), entry)) return false;
    // Makes the named connection current and shows its address; the device state is left as it is.
    m_strResource = entry->conn->m_Lniata.GetString();
    m_pConn = entry->conn;
    return true;
}

bool CTREVODevice::GetConnection(CConnImp*, const std::string& name) {
    _HOSTTABLE* entry = nullptr;
    if (!m_HostTable.Lookup(Resolve(name), entry)) {
        SetError(DEV_NO_CONNECTION);
        return false;
    }
    // Shows the named connection's address without making it current.
    m_strResource = entry->conn->m_Lniata.GetString();
    return true;
}

bool CTREVODevice::WaitForConnectSuccess() {
    platform::EventLoop* loop = platform::EventLoop::Current();
    // With no connect pending, the loop is not pumped. With no event loop, a pending connect
    // counts as timed out at once.
    const bool connected =
        m_bConnectPending != 1 ||
        (loop && loop->PumpUntil([this] { return m_bConnectPending != 1; }, kConnectWaitMs));
    if (!connected) SetError(DEV_TIMED_OUT);
    return false;
}

void CTREVODevice::FindLocaleInfo() {
    m_bJapan = IsJapaneseLocale() ? 1 : 0;
}

// ---- callbacks ----

void CTREVODevice::OnConnect(BRXError error) {
    // The outcome is recorded first, against the pending connection.
    RecordConnect(error);
    if (error != BRX_SUCCESS) {
        // A failed attempt's connection is parked, to be retired by the next Park or connect.
        if (m_PendingHost.conn) Park(m_PendingHost.conn);
        m_PendingHost = _HOSTTABLE{};
        m_bConnectPending = 0;
        // During a change of end system the current state stands, and the device stays connected
        // while any table entry remains.
        if (!m_bChangePending) m_nState = DEV_NOT_CONNECTED;
        m_bConnected = m_HostTable.IsEmpty() ? 0 : 1;
        return;
    }
    // Success only means the host accepted. The connect stays pending, in the connecting state,
    // until OnResource names a resource.
    m_nState = DEV_CONNECTING;
    m_bConnected = 1;
    m_bConnectPending = 1;
    if (m_bChangePending) static_cast<void>(ActivateConnection(m_strChangeTarget));
}

void CTREVODevice::OnResource(CConnImp* conn, std::string lniata, int isNew) {
    // The first resource named for the pending connection completes it. The connection joins the
    // table and becomes current, and if it is the only entry it becomes Home.
    if (isNew == 1 && m_bConnectPending && conn && conn == m_PendingHost.conn) {
        static_cast<void>(m_PendingHost.lniata.SetString(lniata));
        static_cast<void>(AddHost(&m_PendingHost.endSystem, &m_PendingHost));
        if (m_HostTable.GetCount() == 1) m_strHomeEndSystem = m_PendingHost.endSystem;
        m_pConn = m_PendingHost.conn;
        static_cast<void>(m_pConn->m_Lniata.SetString(lniata));
        m_PendingHost = _HOSTTABLE{};
        m_bConnectPending = 0;
        m_nState = DEV_IDLE;
        m_strResource = lniata;
        return;
    }
    // A new resource for the current connection updates the connection, the Resource and its table
    // entry. For any other connection, only that connection's own address changes.
    if (conn && conn == m_pConn) {
        static_cast<void>(conn->m_Lniata.SetString(lniata));
        m_strResource = conn->m_Lniata.GetString();
        _HOSTTABLE* entry = nullptr;
        if (m_HostTable.Lookup(conn->m_EndSystem, entry)) {
            _HOSTTABLE updated = *entry;
            updated.lniata = conn->m_Lniata;
            static_cast<void>(UpDateHost(conn->m_EndSystem, &updated));
        }
        m_nState = DEV_IDLE;
    } else if (conn) {
        static_cast<void>(conn->m_Lniata.SetString(lniata));
    }
}

void CTREVODevice::OnDisconnect(CConnImp* conn, BRXError) {
    // Losing the current connection removes it from the table and parks it, then makes the first
    // remaining entry current, if any.
    if (conn && conn == m_pConn) {
        _HOSTTABLE gone;
        gone.endSystem = conn->m_EndSystem;
        static_cast<void>(RemoveHost(gone));
        m_pConn = nullptr;
        Park(conn);
        _HOSTTABLE* first = nullptr;
        if (!m_HostTable.GetFirst(first)) {
            m_bConnected = 0;
            m_nState = DEV_NOT_CONNECTED;
        } else {
            // The Resource property tells the address of the connection now current.
            m_pConn = first->conn;
            m_strResource = m_pConn->m_Lniata.GetString();
            m_bConnected = 1;
            m_nState = DEV_IDLE;
        }
        m_bDisconnected = 1;
    } else if (conn && conn == m_PendingHost.conn) {
        // A connection lost before it became current ends its attempt, so that a new
        // connect is not refused as pending for ever.
        Park(conn);
        m_PendingHost = _HOSTTABLE{};
        m_bConnectPending = 0;
        if (!m_pConn) {
            m_bConnected = 0;
            m_nState = DEV_NOT_CONNECTED;
        }
    } else if (conn && m_pConn) {
        _HOSTTABLE gone;
        gone.endSystem = conn->m_EndSystem;
        static_cast<void>(RemoveHost(gone));
        Park(conn);
        m_bConnected = 1;
        m_nState = DEV_IDLE;
        m_bDisconnected = 1;
    } else {
        // An unknown connection while none is current leaves the device not connected.
        m_bConnected = 0;
        m_nState = DEV_NOT_CONNECTED;
    }
}

void CTREVODevice::OnSend(CConnImp* conn, BRXError error) {
    // Send results from other connections are ignored.
    if (conn && conn == m_pConn) SetResult(error, conn);
}

void CTREVODevice::OnReceive(CConnImp* conn, BRXError error, std::string* text) {
    // Every receive result is recorded, but only non-empty, successful text from the current
    // connection is queued.
    SetResult(error, conn);
    if (error == BRX_SUCCESS && conn && conn == m_pConn && text && !text->empty()) {
        static_cast<void>(m_ReceiveQueue.Add(*text));
    }
}

void CTREVODevice::OnSystemAvailable(int available) {
    SetError(available ? DEV_NO_ERROR : DEV_HOST_UNAVAILABLE);
}

// Only the first of LC_ALL, LC_CTYPE and LANG that is set and non-empty is looked at. After its
// first underscore it must have JP, either ending the value or followed by a dot or an at sign.
// For example, ja_JP.UTF-8 has its underscore at 2, JP at 3 and a dot at 5, so true; ja_JP ends
// after JP, so true; C has no underscore, so false.
bool IsJapaneseLocale() {
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        const std::string locale(value);
        const std::size_t underscore = locale.find('_');
        if (underscore == std::string::npos) return false;
        return locale.compare(underscore + 1, 2, "JP") == 0 &&
               (locale.size() == underscore + 3 || locale[underscore + 3] == '.' ||
                locale[underscore + 3] == '@');
    }
    return false;
}

}  // namespace hostcontrol
