// The abstract device: identity, host messages, connection helpers, state, errors, status
// and statistics. Its worker threads are in DeviceThreads.cpp.
#include "core/Device.h"

#include <cstdio>

#include "TimeText.h"
#include "core/TraceLog.h"
#include "core/VekaStrings.h"
#include "platform/Time.h"

namespace core {

namespace {

// Maps each of the three known states to its trace name; any other value yields nullptr, which
// SetDeviceStateLocked reports as an invalid state.
const char* DeviceStateName(int e) {
    switch (e) {
        case DEVICE_ONLINE_AVAILABLE:
            return "DEVICE_ONLINE_AVAILABLE";
        case DEVICE_ONLINE_BUSY:
            return "DEVICE_ONLINE_BUSY";
        case DEVICE_OFFLINE:
            return "DEVICE_OFFLINE";
        default:
            return nullptr;
    }
}

}  // namespace

CDevice::CDevice() {
    TRACE_FORMAT(0, "CDevice::CDevice():", "Construct");
}

// StopThreads runs in the destructor body, so both worker threads are stopped and joined while the
// members they use still exist.
CDevice::~CDevice() {
    StopThreads();
    TRACE_FORMAT(0, "CDevice::~CDevice():", "Destruct");
}

// Stores the identity and prepares the threads, then adopts the host link unless the type is the
// passport reader type or no host is given; a host that is not adopted is destroyed when this
// returns, and the device then works without one.
void CDevice::PreCreateDevice(const std::string& strDeviceKey, const std::string& strDeviceName,
                              const std::string& strSession, const std::string& strDeviceType,
                              std::unique_ptr<CHostTrevo> pHost) {
    TRACE_FORMAT(0, "CDevice::PreCreateDevice():", "'%s', Type='%s', Name='%s', Session='%s'",
                 strDeviceKey.c_str(), strDeviceType.c_str(), strDeviceName.c_str(),
                 strSession.c_str());
    m_strDeviceKey = strDeviceKey;
    m_strDeviceName = strDeviceName;
    m_strSession = strSession;
    m_strDeviceType = strDeviceType;
    // Each thread starts marked running and asleep, so a loop started later waits in
    // WaitWhileAsleep for a wake-up (the send thread, depending on its style, also for queued
    // data) before its first round.
    m_handOff.SetRunning(eDeviceThread::Send, true);
    SendToDeviceThreadGoToSleep();
    m_handOff.SetRunning(eDeviceThread::Receive, true);
    ReceiveFromDeviceThreadGoToSleep();
    if (m_strDeviceType != LoadVekaString(kPassportReaderTypeId) && pHost) {
        m_pHost = std::move(pHost);
        // The host receives the device's stop event, which ShutDown and StopThreads set, and its
        // hand-off queue; both belong to this device.
        m_pHost->SetShutDownEvent(&m_eventStop);
        m_pHost->AttachHandOff(&m_handOff);
        m_pHost->SetDeviceStatus(UNPROTECTED_MODE);
    }
    // The kind is still being made: its hook is not called.
    platform::Mutex::Guard lock(m_csState);
    // DEVICE_ONLINE_AVAILABLE always has a name, so the returned error text is empty and nothing
    // is lost by discarding it.
    static_cast<void>(SetDeviceStateLocked(DEVICE_ONLINE_AVAILABLE));
}

// --- Host-control events ----------------------------------------------------------------

bool CDevice::ReceiveFromDevice() {
    // Reads nothing and reports success; the receive loop hands this result to ReceiveRoundOver.
    return true;
}

// Each host-control event below goes to the host link when there is one and is dropped without
// one.
void CDevice::OnConnect(long lFlag) {
    if (m_pHost) m_pHost->OnConnect(lFlag);
    // The link is connected: what a connect refused before says no more, here as there.
    if (lFlag) ClearConnectError();
}

void CDevice::OnDisconnect(long lFlag) {
    if (m_pHost) m_pHost->OnDisconnect(lFlag);
}

void CDevice::OnSystemAvailable(long lFlag) {
    if (m_pHost) m_pHost->OnSystemAvailable(lFlag);
}

void CDevice::OnSend(long lFlag) {
    if (m_pHost) m_pHost->OnSend(lFlag);
}

void CDevice::OnResource(long lFlag) {
    if (m_pHost) m_pHost->OnResource(lFlag);
}

void CDevice::OnLock(long lFlag) {
    if (m_pHost) m_pHost->OnLock(lFlag);
}

void CDevice::OnUnLock(long lFlag) {
    if (m_pHost) m_pHost->OnUnLock(lFlag);
}

// --- Host messages ----------------------------------------------------------------------

bool CDevice::TakeHostMessage(const TraceLabel& label, std::string& text) {
    // Without a host link nothing changes but the trace, whereas ReceiveMessageFromHost would mark
    // the device offline.
    if (!m_pHost) {
        TRACE_FORMAT(0, label, "'%s', No host link", m_strDeviceKey.c_str());
        return false;
    }
    m_pHost->ClearResetReceived();
    TRACE_FORMAT(0, label, "'%s'", m_strDeviceKey.c_str());
    return ReceiveMessageFromHost(text);
}

// Reads one host message and asks the host for a verdict; only SEND_BUFFER_TO_DEVICE_AND_ACK_HOST
// queues the text, marked complete or not by the host's view at that moment. A failed read yields
// IGNORE_BUFFER_FROM_HOST, which AnswerHostVerdict turns into DEVICE_ONLINE_AVAILABLE.
eDeviceAction CDevice::ReceiveFromHost() {
    std::string text;
    if (!TakeHostMessage("CDevice::ReceiveFromHost():", text)) return IGNORE_BUFFER_FROM_HOST;
    const eDeviceAction verdict = m_pHost->MsgFromHost(text);
    if (verdict == SEND_BUFFER_TO_DEVICE_AND_ACK_HOST) {
        QueueHostMessage(text, m_pHost->IsCompleteMessage());
    }
    return verdict;
}

// Removes the head buffer from the queue (bRemove is true) and returns its text, with its type in
// iType.
std::string CDevice::TakeHeadText(const char* pszLabel, int& iType) {
    TRACE_FORMAT(0, pszLabel, "'%s'", m_strDeviceKey.c_str());
    std::string text;
    m_handOff.GetHead(text, iType, true);
    TRACE_FORMAT(0, pszLabel, "'%s', %i bytes", m_strDeviceKey.c_str(),
                 static_cast<int>(text.size()));
    return text;
}

// Counts one device message of the buffer's length; type 0 is an intermediate buffer, any other
// the last of a message, matching the 0 or 1 that the queueing code stores for bComplete.
void CDevice::CountWritten(const TraceLabel& label, const CMessageBuffer& head) {
    CountDeviceSent(head.Length());
    TRACE_FORMAT(0, label,
                 head.Type() == 0 ? "'%s', Written intermediate buffer in message:"
                                  : "'%s', Written last buffer in message:",
                 m_strDeviceKey.c_str());
    head.TraceBuffer();
}

void CDevice::QueueHostMessage(const std::string& text, bool bComplete) {
    // The buffer is in the send thread's hands until it is written: "released" goes down as
    // it is queued (and up again once the send thread let go of it). A message that queues
    // nothing leaves it as it was, so a reset after it waits for nothing.
    m_handOff.Queue(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                    bComplete ? 1 : 0, m_pHost->GetHostHeader(), true);
    m_bLastMsgComplete = bComplete;
}

// Unlike QueueHostMessage this works without a host link, queuing the frame with no header, and
// leaves m_bLastMsgComplete unchanged.
void CDevice::QueueHostFrame(std::span<const std::uint8_t> frame, bool bComplete) {
    m_handOff.Queue(frame, bComplete ? 1 : 0,
                    m_pHost ? std::optional(m_pHost->GetHostHeader()) : std::nullopt);
}

// The ack names the header of the buffer last taken from the queue; m_pHost must be non-null,
// which SendWritten and SendFailed check before calling.
std::string CDevice::MsgAckForWritten(char cAckType) {
    return m_pHost->MsgAckToHostCreate(cAckType, m_handOff.TakenHeader());
}

// Each read first marks the device busy and clears the device's and host's last errors and status;
// a failed read leaves the device offline, and only a successful one is counted in the host
// receive statistics.
bool CDevice::ReceiveMessageFromHost(std::string& text) {
    if (!m_pHost) {
        SetDeviceState(DEVICE_OFFLINE);
        return false;
    }
    SetDeviceState(DEVICE_ONLINE_BUSY);
    SetLastError(std::string());
    m_pHost->SetHostState(HOST_AVAIL);
    m_pHost->SetDeviceStatus(NORMAL_STATUS);
    m_pHost->SetLastError(std::string());
    if (!m_pHost->OnReceive(text)) {
        SetDeviceState(DEVICE_OFFLINE);
        return false;
    }
    platform::Mutex::Guard lock(m_csStatistics);
    ++m_Statistics.m_dwHostMsgsRcvd;
    m_Statistics.m_dwHostBytesRcvd += static_cast<std::uint32_t>(text.size());
    return true;
}

// An empty text counts as sent without touching the host, the device state or the statistics.
bool CDevice::SendToHost(const std::string& text) {
    if (text.empty()) return true;
    if (!m_pHost) {
        SetLastError(TRACE_FORMAT(2, "CDevice::SendToHost():", "'%s', No host link",
                                  m_strDeviceKey.c_str()));
        return false;
    }
    // The host control is driven on its own thread; a device thread hands the send over
    // and waits, unless the device is being shut down.
    bool bSent = false;
    // A false return means the send did not run on the control thread; the device then goes
    // offline with the unable-to-send text, whatever bSent holds.
    if (!m_pHost->RunOnControlThread([&] { bSent = SendToHostNow(text); }, &m_eventStop)) {
        SetLastError(LoadVekaString(IDS_UNABLE_TO_SEND_TO_HOST));
        SetDeviceState(DEVICE_OFFLINE);
        return false;
    }
    return bSent;
}

// Sends are serialised by m_csSendToHost; on success the statistics lock is taken inside it, and
// on failure the host's error becomes the device's and the device goes offline.
bool CDevice::SendToHostNow(const std::string& text) {
    platform::Mutex::Guard lock(m_csSendToHost);
    TRACE_FORMAT(0, "CDevice::SendToHost():", "'%s'", m_strDeviceKey.c_str());
    if (!m_pHost->MsgSendToHost(text, true)) {
        SetLastError(m_pHost->GetLastError());
        SetDeviceState(DEVICE_OFFLINE);
        return false;
    }
    platform::Mutex::Guard statistics(m_csStatistics);
    ++m_Statistics.m_dwHostMsgsSent;
    m_Statistics.m_dwHostBytesSent += static_cast<std::uint32_t>(text.size());
    return true;
}

bool CDevice::DoChangeChange() {
    TRACE_FORMAT(0, "CDevice::DoChangeChange()", " calling the m_pHost-ChangeChange to execute :");
    if (m_pHost) m_pHost->IssueChangeChange();
    return true;
}

void CDevice::OnHostReceive() {
    OnHostReceiveCommon();
}

// One host round: read and judge a message, act on the verdict, then trace the statistics.
void CDevice::OnHostReceiveCommon() {
    AnswerHostVerdict(ReceiveFromHost());
}

// Only the send-to-device verdict leaves the device busy (as ReceiveMessageFromHost set it) and
// hands the work to the send thread; the ack, ignore, repeat and host-change verdicts end with
// DEVICE_ONLINE_AVAILABLE. An unknown verdict does nothing, but the statistics are traced in every
// case.
void CDevice::AnswerHostVerdict(eDeviceAction verdict) {
    switch (verdict) {
        case SEND_BUFFER_TO_DEVICE_AND_ACK_HOST:
            VerdictToDevice();
            break;
        case ACK_HOST_ONLY:
            VerdictAckOnly();
            break;
        case IGNORE_BUFFER_FROM_HOST:
            VerdictIgnore();
            break;
        case REPEAT_ACK_TO_HOST:
            VerdictRepeat();
            break;
        case CONTROL_MESSAGE_TO_DEVICE:
            VerdictControl();
            break;
        case DEVICEACTIONONHOST_ACT_ON_CS:
            VerdictChangeHost();
            break;
        default:
            break;
    }
    GetStatisticsForDeviceHost();
}

void CDevice::VerdictToDevice() {
    // The signal is needed so a send thread waiting in WaitWhileAsleep wakes and takes the queued
    // message.
    SendToDeviceThreadWakeUp(true);
}

void CDevice::VerdictAckOnly() {
    // Without a host link no ack is sent, but the device still becomes available.
    if (m_pHost) SendToHost(m_pHost->MsgAckToHostCreate());
    SetDeviceState(DEVICE_ONLINE_AVAILABLE);
}

void CDevice::VerdictIgnore() {
    SetDeviceState(DEVICE_ONLINE_AVAILABLE);
}

void CDevice::VerdictRepeat() {
    if (m_pHost) SendToHost(m_pHost->MsgOutOfSequenceToHostCreate());
    SetDeviceState(DEVICE_ONLINE_AVAILABLE);
}

void CDevice::VerdictChangeHost() {
    DoChangeChange();
    SetDeviceState(DEVICE_ONLINE_AVAILABLE);
}

// The same two steps as VerdictChangeHost in the other order: the device is available before the
// host change is issued.
void CDevice::AvailableThenChangeHost() {
    SetDeviceState(DEVICE_ONLINE_AVAILABLE);
    DoChangeChange();
}

// --- Connection helpers -----------------------------------------------------------------

bool CDevice::CreateHostConnection(CHostCtrl* pHostCtrl, std::uint32_t nControlId,
                                   platform::HWND hParent) {
    // Returns false without setting an error when there is no host link; a host failure copies the
    // host's error.
    if (!m_pHost) return false;
    if (m_pHost->HostConnectionCreate(pHostCtrl, nControlId, hParent)) return true;
    SetLastError(m_pHost->GetLastError());
    return false;
}

// During shutdown no connect is attempted and success is reported; a failure is kept as the
// connect error, which a later successful OnConnect clears.
bool CDevice::HostConnect() {
    if (!m_pHost) return false;
    if (m_bShutDown) return true;
    if (m_pHost->HostConnect(m_strSession)) return true;
    SetConnectError(m_pHost->GetLastError());
    return false;
}

bool CDevice::HostConnectUnlessPending() {
    if (!m_pHost) return false;
    if (m_bShutDown) return true;
    if (m_pHost->HostConnectUnlessPending(m_strSession)) return true;
    SetConnectError(m_pHost->GetLastError());
    return false;
}

// Reports success without a host link or during shutdown, and retries only once the current time
// is strictly past the host's reconnect time: with both at 100 nothing is tried and true is
// returned.
bool CDevice::HostConnectRetry() {
    if (!m_pHost || m_bShutDown) return true;
    const std::int64_t timeCurrent = platform::CurrentTime();
    const std::int64_t timeReconnectAfter = m_pHost->GetReconnectAfter();
    TRACE_FORMAT(0, "CDevice::HostConnectRetry():", "'%s', timeCurrent=%s, timeReconnectAfter=%s",
                 m_strDeviceKey.c_str(), FormatTime(timeCurrent).c_str(),
                 FormatTime(timeReconnectAfter).c_str());
    if (timeCurrent > timeReconnectAfter && !m_pHost->HostConnectRetry(m_strSession)) {
        SetConnectError(m_pHost->GetLastError());
        return false;
    }
    return true;
}

// --- State, errors, status, statistics --------------------------------------------------

void CDevice::SetDeviceState(int eState) {
    // The state changes under m_csState, but the error text is stored and OnDeviceStateSet is
    // called after the lock is released; an invalid value is stored, traced and still passed to
    // the hook.
    std::string error;
    {
        platform::Mutex::Guard lock(m_csState);
        error = SetDeviceStateLocked(eState);
    }
    if (!error.empty()) SetLastError(error);
    OnDeviceStateSet(static_cast<eDeviceState>(eState));
}

void CDevice::SetDeviceStateUnlessOffline(int eState) {
    std::string error;
    {
        platform::Mutex::Guard lock(m_csState);
        // The check and the change share one lock, so a concurrent switch to offline cannot be
        // overwritten between them; an offline device keeps its state and the hook is not called.
        if (m_eDeviceState == DEVICE_OFFLINE) return;
        error = SetDeviceStateLocked(eState);
    }
    if (!error.empty()) SetLastError(error);
    OnDeviceStateSet(static_cast<eDeviceState>(eState));
}

// Caller holds m_csState. Any value is stored; the result is empty for a named state and the
// formatted trace text for any other.
std::string CDevice::SetDeviceStateLocked(int eState) {
    static const char* const kLabel = "CDevice::SetDeviceState():";
    m_eDeviceState = static_cast<eDeviceState>(eState);
    if (const char* name = DeviceStateName(eState)) {
        TRACE_FORMAT(0, kLabel, "'%s', %s", m_strDeviceKey.c_str(), name);
        return {};
    }
    return TRACE_FORMAT(2, kLabel, "'%s', Invalid eDeviceState=%i", m_strDeviceKey.c_str(), eState);
}

eDeviceState CDevice::GetDeviceState() const {
    platform::Mutex::Guard lock(m_csState);
    return m_eDeviceState;
}

void CDevice::SetLastError(const std::string& text) {
    platform::Mutex::Guard lock(m_csLastError);
    StoreLastError(text);
}

// Caller holds m_csLastError; an empty text clears the error and is traced as cleared.
void CDevice::StoreLastError(const std::string& text) {
    m_strLastError = text;
    if (text.empty()) {
        TRACE_FORMAT(0, "CDevice::SetLastError():", "'%s', Cleared", m_strDeviceKey.c_str());
    } else {
        TRACE_FORMAT(0, "CDevice::SetLastError():", "'%s', %s", m_strDeviceKey.c_str(),
                     text.c_str());
    }
}

void CDevice::SetConnectError(const std::string& text) {
    platform::Mutex::Guard lock(m_csLastError);
    StoreLastError(text);
    // Keeping the connect error beside the last error lets ClearConnectError tell whether the last
    // error still is the one the refused connect set.
    m_strConnectError = text;
}

// For example a refused connect stores "E" in both; if SetLastError("F") follows, a later
// successful connect clears only m_strConnectError, and "F" stays as the last error.
void CDevice::ClearConnectError() {
    platform::Mutex::Guard lock(m_csLastError);
    // An error set since the refused connect is another matter and stays.
    if (!m_strConnectError.empty() && m_strLastError == m_strConnectError) StoreLastError({});
    m_strConnectError.clear();
}

void CDevice::SetLastError(std::uint32_t nStringId) {
    const std::string text = LoadVekaString(nStringId);
    platform::Mutex::Guard lock(m_csLastError);
    m_strLastError = text;
    if (text.empty()) {
        TRACE_FORMAT(0, "Cdevice::SetLastError():", "'%s', Cleared", m_strDeviceKey.c_str());
    } else {
        TRACE_FORMAT(0, "CDevice::SetLastError():", "'%s', %s", m_strDeviceKey.c_str(),
                     text.c_str());
    }
}

std::string CDevice::GetLastError() const {
    platform::Mutex::Guard lock(m_csLastError);
    return m_strLastError;
}

void CDevice::SetStatusMessage(std::uint32_t nStringId) {
    const std::string text = LoadVekaString(nStringId);
    platform::Mutex::Guard lock(m_csStatus);
    m_strStatusMessage = text;
    if (text.empty()) {
        TRACE_FORMAT(0, "Cdevice::SetStatusMessage():", "'%s', Cleared", m_strDeviceKey.c_str());
    } else {
        TRACE_FORMAT(0, "CDevice::SetStatusMessage():", "'%s', %s", m_strDeviceKey.c_str(),
                     text.c_str());
    }
}

// Other connection states, or no host link, leave the status message as it was.
void CDevice::SetStatusFromConnection() {
    if (!m_pHost) return;
    switch (m_pHost->GetConnectionState()) {
        case CONNECTION_CONNECTING:
            SetStatusMessage(IDS_TRY_TO_CONNECT);
            break;
        case CONNECTION_DISCONNECTED:
            SetStatusMessage(IDS_GATEWAY_DOWN);
            break;
        case CONNECTION_RECONNECTING:
            SetStatusMessage(IDS_WAIT_TO_CONNECT);
            break;
        case CONNECTION_CONNECTED:
            SetStatusMessage(IDS_WAITING_FOR_MESSAGE);
            break;
    }
}

std::string CDevice::GetStatusMessage() const {
    platform::Mutex::Guard lock(m_csStatus);
    return m_strStatusMessage;
}

void CDevice::GetStatisticsForDeviceHost() {
    static const char* const kLabel = "CDevice::GetStatisticsForDeviceHost():";
    // The host's counters are fetched and traced while m_csStatistics is still held.
    platform::Mutex::Guard lock(m_csStatistics);
    TraceStatistics(kLabel, "", m_Statistics.m_dwHostMsgsRcvd, m_Statistics.m_dwHostBytesRcvd,
                    m_Statistics.m_dwHostMsgsSent, m_Statistics.m_dwHostBytesSent);
    if (!m_pHost) return;
    CHostStatistics host;
    m_pHost->GetHostStatistics(&host);
    TraceHostCounts(kLabel, host);
}

void CDevice::GetStatisticsForDeviceDevice() {
    static const char* const kLabel = "CDevice::GetStatisticsForDeviceDevice():";
    platform::Mutex::Guard lock(m_csStatistics);
    TraceStatistics(kLabel, "Device: ", m_Statistics.m_dwDeviceMsgsRcvd,
                    m_Statistics.m_dwDeviceBytesRcvd, m_Statistics.m_dwDeviceMsgsSent,
                    m_Statistics.m_dwDeviceBytesSent);
    if (!m_pHost) return;
    CHostStatistics device;
    m_pHost->GetDeviceStatistics(&device);
    TraceHostCounts(kLabel, device);
}

void CDevice::TraceStatistics(const char* szLabel, const char* szPrefix, std::uint32_t dwMsgsRcvd,
                              std::uint32_t dwBytesRcvd, std::uint32_t dwMsgsSent,
                              std::uint32_t dwBytesSent) const {
    TRACE_FORMAT(0, szLabel, "'%s', %sMsgsRcvd=%d, BytesRcvd=%d, MsgsSent=%d, BytesSent=%d",
                 m_strDeviceKey.c_str(), szPrefix, static_cast<int>(dwMsgsRcvd),
                 static_cast<int>(dwBytesRcvd), static_cast<int>(dwMsgsSent),
                 static_cast<int>(dwBytesSent));
}

// Prints entries 0 to 8 of m_dwCount, in order, under the names given in the format.
void CDevice::TraceHostCounts(const char* szLabel, const CHostStatistics& counts) const {
    const auto& c = counts.m_dwCount;
    TRACE_FORMAT(0, szLabel,
                 "'%s', ACK=%d, TSN=%d, XMIT=%d, COMM=%d, NAK=%d, WAK=%d, RETRY=%d, UNPROT=%d, "
                 "NODEVICE=%d",
                 m_strDeviceKey.c_str(), static_cast<int>(c[0]), static_cast<int>(c[1]),
                 static_cast<int>(c[2]), static_cast<int>(c[3]), static_cast<int>(c[4]),
                 static_cast<int>(c[5]), static_cast<int>(c[6]), static_cast<int>(c[7]),
                 static_cast<int>(c[8]));
}

// Returned as a copy taken under the lock, so all counters come from the same moment.
CDeviceStatistics CDevice::GetStatistics() const {
    platform::Mutex::Guard lock(m_csStatistics);
    return m_Statistics;
}

void CDevice::CountDeviceSent(std::size_t nBytes) {
    platform::Mutex::Guard lock(m_csStatistics);
    ++m_Statistics.m_dwDeviceMsgsSent;
    m_Statistics.m_dwDeviceBytesSent += static_cast<std::uint32_t>(nBytes);
}

void CDevice::CountDeviceReceived(std::size_t nBytes) {
    platform::Mutex::Guard lock(m_csStatistics);
    ++m_Statistics.m_dwDeviceMsgsRcvd;
    m_Statistics.m_dwDeviceBytesRcvd += static_cast<std::uint32_t>(nBytes);
}

}  // namespace core
