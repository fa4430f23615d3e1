// The host link's connection: connect, reconnect after a random delay, disconnect, the
// control's events, taking a message out of the control, and the fall-back to another host
// of the route's host list.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "HostTrevoInternal.h"
#include "TimeText.h"
#include "core/HostCtrl.h"
#include "core/HostTrevo.h"
#include "core/TraceLog.h"
#include "core/Translation.h"
#include "platform/Text.h"
#include "platform/Time.h"

namespace core {

using namespace hostlink;

namespace {

// Null means std::rand is used. The atomic lets SetReconnectDelayDraw install a draw while another
// thread reconnects.
std::atomic<ReconnectDelayDraw> g_reconnectDelayDraw{nullptr};

// Returns a value in [0, bound); bound must be positive, and HostStartReconnect never passes less
// than 20.
int DrawReconnectDelay(int bound) {
    const ReconnectDelayDraw draw = g_reconnectDelayDraw.load();
    return draw ? draw(bound) : std::rand() % bound;
}

// The ASCII text of EBCDIC bytes (no message framing: every byte is text).
std::string EbcdicTextToAscii(const std::string& ebcdic, bool bPassThrough, bool bPlatformTitle) {
    CHostLengthScanner scanner(bPassThrough, bPlatformTitle);
    const auto in = Bytes(ebcdic);
    // One byte beyond the scanner's length is allocated, but only the written bytes are read.
    std::vector<std::uint8_t> out(scanner.EbcdicToAsciiLength(in) + 1);
    const std::size_t written = scanner.TranslateEbcdicToAscii(in, out);
    std::string text;
    for (std::size_t i = 0; i < written; ++i) {
        const std::uint8_t b = out[i];
        // Zero bytes and the end-of-message codes ASCII_EOM_I to ASCII_EOM_PB are dropped from the
        // text.
        if (b == 0 || (b >= ASCII_EOM_I && b <= ASCII_EOM_PB)) continue;
        text.push_back(static_cast<char>(b));
    }
    return text;
}

// Whether a host list "A/B/" holds the name as one of its entries.
bool ListHolds(const std::string& list, const std::string& host) {
    // Compares whole '/'-separated entries. With "A/B/" and "B", the entry "A" fails, then "B" at
    // [2,3) matches. With "AB/" and "A", nothing matches, and a final entry without '/' is still
    // checked.
    std::size_t begin = 0;
    while (begin < list.size()) {
        std::size_t end = list.find('/', begin);
        if (end == std::string::npos) end = list.size();
        if (list.compare(begin, end - begin, host) == 0) return true;
        begin = end + 1;
    }
    return false;
}

}  // namespace

// --- The terminal address --------------------------------------------------------------

void CHostTrevo::SetLNIATA(const std::string& strLNIATA) {
    // Upper-cased before the lock is taken, so the conversion runs outside m_csState.
    const std::string upper = platform::ToUpperAscii(strLNIATA);
    platform::CriticalSection::Guard lock(m_csState);
    m_strLNIATA = upper;
}

std::string CHostTrevo::GetLNIATA() const {
    platform::CriticalSection::Guard lock(m_csState);
    return m_strLNIATA;
}

void SetReconnectDelayDraw(ReconnectDelayDraw draw) {
    g_reconnectDelayDraw = draw;
}

std::int64_t CHostTrevo::GetReconnectAfter() const {
    platform::CriticalSection::Guard lock(m_csState);
    return m_timeReconnectAfter;
}

int CHostTrevo::GetConnectionRetries() const {
    platform::CriticalSection::Guard lock(m_csState);
    return m_nConnectionRetries;
}

std::string CHostTrevo::GetCurrentHost() const {
    platform::CriticalSection::Guard lock(m_csState);
    return m_strCurrentHost;
}

std::string CHostTrevo::GetPrimaryHost() const {
    platform::CriticalSection::Guard lock(m_csState);
    return m_strPrimaryHost;
}

bool CHostTrevo::IsConnectPending() const {
    platform::CriticalSection::Guard lock(m_csState);
    return m_bConnectPending;
}

// --- The control ------------------------------------------------------------------------

bool CHostTrevo::HostConnectionCreate(CHostCtrl* pHostCtrl, std::uint32_t nControlId,
                                      platform::HWND hParent) {
    static const char* const kLabel = "CHostTrevo::HostConnectionCreate(): m_pHostCtrl->Create():";
    // The control id is stored even when no control is given.
    m_nControlID = nControlId;
    if (!pHostCtrl) {
        SetLastError(TRACE_FORMAT(2, kLabel, "'%s', No control slot", m_strDeviceName.c_str()));
        return false;
    }
    // The control is kept even when Create fails, so later calls still reach it.
    m_pHostCtrl = pHostCtrl;
    if (!pHostCtrl->Create(hParent, nControlId)) {
        SetLastError(pHostCtrl->CreateErrorText());
        return false;
    }
    return true;
}

// Returns true when there is no control or the control reports a non-zero code, and false for code
// 0; ErrorLine turns this into trace level 2 or 0.
bool CHostTrevo::SetLastErrorFromHostCtrl() {
    if (!m_pHostCtrl) {
        SetLastError(TRACE_FORMAT(2, "CHostTrevo::SetLastErrorFromHostCtrl():",
                                  "'%s', No host control", m_strDeviceName.c_str()));
        return true;
    }
    bool bCode = false;
    SetLastError(ControlErrorText(bCode));
    return bCode;
}

// Needs a control. For a non-zero code the text becomes "(code) message", for example "(5)
// Timeout", cut to 599 characters; for code 0 it is just the message.
std::string CHostTrevo::ControlErrorText(bool& bCode) const {
    const std::int16_t code = m_pHostCtrl->GetLastError();
    const std::string message = m_pHostCtrl->GetLastErrorMessage();
    bCode = code != 0;
    if (!bCode) return message;
    char text[600];
    std::snprintf(text, sizeof text, "(%d) %s", static_cast<int>(code), message.c_str());
    return text;
}

void CHostTrevo::ErrorLine(const char* pszLabel) {
    const bool bCode = SetLastErrorFromHostCtrl();
    TRACE_FORMAT(bCode ? 2 : 0, pszLabel, "'%s', %s", m_strDeviceName.c_str(),
                 GetLastError().c_str());
}

void CHostTrevo::TraceOrErrorLine(const char* pszLabel, long lFlag, const char* pszDone) {
    // A non-zero flag means the event succeeded and is traced with pszDone; zero takes the
    // control's error as the last error.
    if (lFlag) {
        TRACE_FORMAT(0, pszLabel, "'%s', %s", m_strDeviceName.c_str(), pszDone);
    } else {
        ErrorLine(pszLabel);
    }
}

bool CHostTrevo::RunOnControlThread(const std::function<void()>& work,
                                    platform::Waitable* pCancel) {
    if (!m_pHostCtrl) {
        // Without a control, the work runs on the caller's thread and always counts as run.
        work();
        return true;
    }
    return m_pHostCtrl->RunOnControlThread(work, pCancel);
}

void CHostTrevo::MsgTranslateAtHost(bool bEbcdic) {
    static const char* const kLabel = "CHostTrevo::MsgTranslateAtHost():";
    // The control translates messages only when bEbcdic is false, and its result is ignored.
    if (m_pHostCtrl) static_cast<void>(m_pHostCtrl->TranslateMessages(!bEbcdic));
    TRACE_FORMAT(0, kLabel, bEbcdic ? "'%s', EBCDIC" : "'%s', ASCII", m_strDeviceName.c_str());
}

bool CHostTrevo::OnReceive(std::string& text) {
    // Translation at the host is switched off before every read, so the control delivers
    // untranslated bytes.
    MsgTranslateAtHost(true);
    if (!m_pHostCtrl) return false;
    if (!m_bPreventUnicodeConversion) {
        text = m_pHostCtrl->ReceiveString();
    } else if (!m_pHostCtrl->ReceiveBString(text)) {
        // Every byte of the array is kept, zeros included: they are the host's data.
        text.clear();
    }
    // True whenever a control exists, even when the text read is empty.
    return true;
}

// --- Connect and disconnect -------------------------------------------------------------

void CHostTrevo::LogConnecting(const char* pszLabel, bool bReconnecting,
                               const std::string& strSession, const char* pszSuffix) {
    TRACE_FORMAT(0, pszLabel,
                 bReconnecting ? "'%s', CONNECTION_RECONNECTING, AppName='%s', Session='%s'%s"
                               : "'%s', CONNECTION_CONNECTING, AppName='%s', Session='%s'%s",
                 m_strDeviceName.c_str(), kAppName, strSession.c_str(), pszSuffix);
}

void CHostTrevo::StartConnecting(const char* pszLabel, bool bReconnecting,
                                 const std::string& strSession) {
    // A reconnect keeps its RECONNECTING state; only a fresh attempt becomes CONNECTING.
    if (!bReconnecting) SetConnectionState(CONNECTION_CONNECTING);
    LogConnecting(pszLabel, bReconnecting, strSession, "");
}

void CHostTrevo::ClearConnectPending() {
    platform::CriticalSection::Guard lock(m_csState);
    m_bConnectPending = false;
}

bool CHostTrevo::HostConnect(const std::string& strSession) {
    static const char* const kLabel = "CHostTrevo::HostConnect():";
    // Whether the link was connected is taken before anything changes, and it decides both the log
    // wording and how a refusal is treated.
    const bool bConnected = GetConnectionState() == CONNECTION_CONNECTED;
    if (!bConnected) {
        // Any half-open connection is dropped before a new attempt, and the return is ignored.
        if (m_pHostCtrl) static_cast<void>(m_pHostCtrl->DisconnectFromHost());
        SetConnectionState(CONNECTION_CONNECTING);
        // (While connected, the control keeps the connection it has: so does the route.)
        TakeChangedRoute(kLabel);
    }
    {
        platform::CriticalSection::Guard lock(m_csState);
        m_bConnectPending = true;
    }
    // If the link was not connected, the state was just set to CONNECTING, so the log says
    // CONNECTING; a connected link is logged as RECONNECTING with its state left alone.
    const eConnectionState state = GetConnectionState();
    StartConnecting(kLabel, state == CONNECTION_RECONNECTING || state == CONNECTION_CONNECTED,
                    strSession);
    const bool bOpening = m_pHostCtrl && m_pHostCtrl->ConnectToHost(kAppName, strSession, false);
    if (!bOpening && bConnected && m_pHostCtrl) {
        // The control keeps the connection it has and refuses a second one: the link is
        // connected as before, and the refusal is no error of it.
        ClearConnectPending();
        bool bCode = false;
        TRACE_FORMAT(0, kLabel, "'%s' CONNECTION_CONNECTED, %s", m_strDeviceName.c_str(),
                     ControlErrorText(bCode).c_str());
        return true;
    }
    if (!bOpening) return ConnectRefused(false);
    // Opened but not locked: ConnectRefused(true) also disconnects what was opened.
    if (!m_pHostCtrl->Lock()) return ConnectRefused(true);
    return true;
}

bool CHostTrevo::HostConnectUnlessPending(const std::string& strSession) {
    static const char* const kLabel = "CHostTrevo::HostConnectUnlessPending():";
    {
        // Testing and setting pending in one lock lets only one caller start an attempt; others
        // return true and wait for OnConnect.
        platform::CriticalSection::Guard lock(m_csState);
        if (m_bConnectPending) {
            LogConnecting(kLabel, true, strSession, ", Waiting for OnConnect():");
            return true;
        }
        m_bConnectPending = true;
    }
    TakeChangedRoute(kLabel);
    StartConnecting(kLabel, GetConnectionState() == CONNECTION_RECONNECTING, strSession);
    if (!m_pHostCtrl || !m_pHostCtrl->ConnectToHost(kAppName, strSession, false))
        return ConnectRefused(false);
    if (!m_pHostCtrl->Lock()) return ConnectRefused(true);
    return true;
}

bool CHostTrevo::ConnectRefused(bool bOpened) {
    // ConnectRefused always returns false. The last error is taken from the control before the
    // disconnect can change it.
    static_cast<void>(SetLastErrorFromHostCtrl());
    if (bOpened) static_cast<void>(m_pHostCtrl->DisconnectFromHost());
    // The attempt is given up, so no OnConnect is waited for: the link goes on as after a
    // failed one, or it would stay CONNECTING with no try to come.
    ClearConnectPending();
    ConnectFailed();
    return false;
}

bool CHostTrevo::HostConnectRetry(const std::string& strSession) {
    int nRetries;
    {
        platform::CriticalSection::Guard lock(m_csState);
        // The retry is counted even when an attempt is already pending. ConnectFailed changes the
        // host only once the count exceeds 3.
        nRetries = ++m_nConnectionRetries;
    }
    TRACE_FORMAT(
        0, "CHostTrevo::HostConnectRetry():", "'%s', ConnectionRetries=%i, DeviceSession='%s'",
        m_strDeviceName.c_str(), nRetries, strSession.c_str());
    return HostConnectUnlessPending(strSession);
}

bool CHostTrevo::HostDisconnect() {
    return m_pHostCtrl && m_pHostCtrl->DisconnectFromHost();
}

void CHostTrevo::HostStartReconnect() {
    static const char* const kLabel = "CHostTrevo::HostStartReconnect():";
    // Only picks the time after which the next attempt is due; no connection is tried here.
    SetConnectionState(CONNECTION_RECONNECTING);
    TRACE_FORMAT(0, kLabel, "'%s', CONNECTION_RECONNECTING", m_strDeviceName.c_str());
    std::int64_t timeCurrent;
    std::int64_t timeReconnectAfter;
    int nDelay;
    {
        platform::CriticalSection::Guard lock(m_csState);
        // The bound grows by 5 with each retry and is capped at 90. For example, 0 retries gives a
        // delay in 0..19, 3 gives 0..34, and 14 or more gives 0..89.
        const int nBound = std::min((m_nConnectionRetries + 4) * 5, 90);
        nDelay = DrawReconnectDelay(nBound);
        timeCurrent = platform::CurrentTime();
        m_timeReconnectAfter = timeCurrent + nDelay;
        timeReconnectAfter = m_timeReconnectAfter;
    }
    TRACE_FORMAT(0, kLabel, "'%s', timeCurrent=%s m_timeReconnectAfter=%s timeDelay=%02i",
                 m_strDeviceName.c_str(), FormatTime(timeCurrent).c_str(),
                 FormatTime(timeReconnectAfter).c_str(), nDelay);
}

// --- The control's events ---------------------------------------------------------------

void CHostTrevo::OnConnect(long lFlag) {
    static const char* const kLabel = "CHostTrevo::OnConnect():";
    // A non-zero flag is success: pending and the error are cleared, and the retry count is reset
    // once the state is CONNECTED.
    if (lFlag) {
        ClearConnectPending();
        SetConnectionState(CONNECTION_CONNECTED);
        SetLastError(std::string());
        TRACE_FORMAT(0, kLabel, "'%s' CONNECTION_CONNECTED", m_strDeviceName.c_str());
        platform::CriticalSection::Guard lock(m_csState);
        m_nConnectionRetries = 0;
        return;
    }
    // A failed connect is handled like a refused attempt: the error is traced, then the host
    // changes or a reconnect delay is drawn.
    ClearConnectPending();
    ErrorLine(kLabel);
    ConnectFailed();
}

void CHostTrevo::ConnectFailed() {
    std::string strFailedHost;
    bool bChangeHost;
    {
        platform::CriticalSection::Guard lock(m_csState);
        // The host changes only with control frames, more than 3 retries and a current host other
        // than the primary. For example, 4 retries on "B" with primary "A" changes the host.
        bChangeHost = m_judge.m_settings.m_bControlFrames && m_nConnectionRetries > 3 &&
                      m_strPrimaryHost != m_strCurrentHost;
        strFailedHost = m_strCurrentHost;
        // Setting the signal lets IssueChangeChange proceed, and it clears the signal again.
        if (bChangeHost) m_judge.m_bControlSignalPending = true;
    }
    if (bChangeHost) {
        IssueChangeChange();
        // The failed host is appended after IssueChangeChange has taken the next entry, so it goes
        // to the end of the queue.
        AppendToHostListInRegistry(strFailedHost);
    } else {
        HostStartReconnect();
    }
}

void CHostTrevo::OnDisconnect(long lFlag) {
    static const char* const kLabel = "CHostTrevo::OnDisconnect():";
    // Both outcomes end DISCONNECTED; only an unsuccessful flag starts a reconnect delay.
    SetConnectionState(CONNECTION_DISCONNECTED);
    if (lFlag) {
        SetLastError(std::string());
        TRACE_FORMAT(0, kLabel, "'%s', Disconnected", m_strDeviceName.c_str());
        return;
    }
    ErrorLine(kLabel);
    HostStartReconnect();
}

void CHostTrevo::OnSystemAvailable(long lFlag) {
    static const char* const kLabel = "CHostTrevo::OnSystemAvailable():";
    if (lFlag) {
        SetHostState(HOST_AVAIL);
        TRACE_FORMAT(0, kLabel, "'%s', HOST_AVAILABLE", m_strDeviceName.c_str());
        return;
    }
    // A host that is not available goes offline, and the control's error is recorded as well.
    SetHostState(HOST_OFFLINE);
    TRACE_FORMAT(0, kLabel, "'%s', HOST_OFFLINE", m_strDeviceName.c_str());
    ErrorLine(kLabel);
}

void CHostTrevo::OnLock(long lFlag) {
    TraceOrErrorLine("CHostTrevo::OnLock():", lFlag, "Locked");
}

void CHostTrevo::OnUnLock(long lFlag) {
    TraceOrErrorLine("CHostTrevo::OnUnLock():", lFlag, "Unlocked");
}

void CHostTrevo::OnSend(long lFlag) {
    TraceOrErrorLine("CHostTrevo::OnSend():", lFlag, "Sent");
}

void CHostTrevo::OnResource(long lFlag) {
    static const char* const kLabel = "CHostTrevo::OnResource():";
    if (lFlag) {
        // The new resource becomes the terminal address, upper-cased; without a control it is
        // emptied.
        SetLNIATA(m_pHostCtrl ? m_pHostCtrl->GetResource() : std::string());
        TRACE_FORMAT(0, "CVekaHostTrevo::OnResource():", "'%s', New resource: szLNIATA='%s'",
                     m_strDeviceName.c_str(), GetLNIATA().c_str());
        if (m_pHostCtrl) static_cast<void>(m_pHostCtrl->TranslateMessages(false));
    } else {
        ErrorLine(kLabel);
    }
    // This runs whatever the flag was: with control frames, the current host becomes the last good
    // one and status '0' is sent.
    bool bControlFrames;
    {
        platform::CriticalSection::Guard lock(m_csState);
        bControlFrames = m_judge.m_settings.m_bControlFrames;
        if (bControlFrames) m_strLastGoodHost = m_strCurrentHost;
    }
    if (bControlFrames) SendStatusToHost('?', '0');
}

// --- Status messages and the host list --------------------------------------------------

void CHostTrevo::SendStatusToHost(char cTSN, char cStatus) {
    // Five characters: 'C', the TSN, '0' or '2' for the deliver-CT setting, the status and
    // ASCII_EOM_C. For example, '?' and '0' with deliver-CT off give "C?20" and the end byte.
    std::string msg{'C', cTSN, Settings().m_bDeliverCT ? '0' : '2', cStatus,
                    static_cast<char>(ASCII_EOM_C)};
    MsgTranslateAsciiToEbcdic(msg);
    // Sent directly with the result ignored and no connection-state check.
    if (m_pHostCtrl) static_cast<void>(m_pHostCtrl->SendString(msg));
}

void CHostTrevo::AccessUrlQueue(std::string& strList, bool bWrite) {
    const std::string key = RouteKey();
    // Without a registry or the route's key, a read leaves strList as it was and a write stores
    // nothing.
    if (!m_pRegistry || !m_pRegistry->KeyExists(key)) return;
    if (bWrite) {
        static_cast<void>(
            m_pRegistry->SetString(key, "URL Queue", strList.empty() ? "." : strList));
        return;
    }
    if (m_pRegistry->QueryString(key, "URL Queue", strList) && strList == ".") strList.clear();
}

void CHostTrevo::AppendToHostListInRegistry(const std::string& strHost) {
    TRACE_FORMAT(0, "CHostTrevo::AppendToHostListInRegistry():", "Calling Change Change '%s'",
                 strHost.c_str());
    // The trace comes before the empty check, so an empty name is traced and then ignored.
    if (strHost.empty()) return;
    std::string list;
    AccessUrlQueue(list, false);
    if (list.empty() || !ListHolds(list, strHost)) {
        // The name and a '/' are added only if absent: "A/" with "B" becomes "A/B/", and adding
        // "A" again changes nothing.
        list += strHost + "/";
        AccessUrlQueue(list, true);
    }
}

void CHostTrevo::AddHostsFromControlFrame(const std::string& frame) {
    // The text starts after the first three bytes; frames of two bytes or fewer carry nothing.
    if (frame.size() <= 2) return;
    const std::string text =
        EbcdicTextToAscii(frame.substr(std::min<std::size_t>(3, frame.size())),
                          Settings().m_bPassThrough, Settings().m_bPlatformTitle);
    auto beforeDot = [this](const std::string& name) {
        if (const std::string host = HostBeforeDot(name); !host.empty())
            AppendToHostListInRegistry(host);
    };
    if (text.compare(0, 4, "PRNT") == 0) {
        // The host name stands from the sixteenth character on.
        if (text.size() < 16) return;
        const std::string name = text.substr(15);
        // If ".COM" appears after the first character, the part before the dot is queued. A name
        // without ".COM" is queued whole, and one with ".COM" only at its start adds nothing.
        if (name.find(".COM", 1) != std::string::npos) {
            beforeDot(name);
        } else if (name.find(".COM") == std::string::npos) {
            AppendToHostListInRegistry(name);
        }
        return;
    }
    beforeDot(text);
}

void CHostTrevo::IssueChangeChange() {
    std::string strNext;
    {
        platform::CriticalSection::Guard lock(m_csState);
        // Runs only with control frames on and a pending signal, and consumes the signal before
        // the queue is read.
        if (!m_judge.m_settings.m_bControlFrames || !m_judge.m_bControlSignalPending) return;
        m_judge.m_bControlSignalPending = false;
    }
    std::string list;
    AccessUrlQueue(list, false);
    // The first entry is taken and the rest written back, so "B/CD/" gives "B" and leaves "CD/". A
    // rest of two or fewer characters is stored as empty.
    if (list.size() > 1) {
        const std::size_t slash = list.find('/');
        strNext = list.substr(0, slash);
        std::string rest = slash == std::string::npos ? std::string() : list.substr(slash + 1);
        if (rest.size() <= 2) rest.clear();
        AccessUrlQueue(rest, true);
    } else {
        platform::CriticalSection::Guard lock(m_csState);
        // With no queue, the primary is tried unless it is the host that last worked.
        if (m_strPrimaryHost != m_strLastGoodHost) strNext = m_strPrimaryHost;
    }
    bool bFromLastGood;
    {
        platform::CriticalSection::Guard lock(m_csState);
        if (strNext.empty()) {
            // With no host to go to, the signal is restored so a later failure can try again.
            m_judge.m_bControlSignalPending = true;
            return;
        }
        m_strCurrentHost = strNext;
        // The retry count restarts for the new host, so ConnectFailed needs more than 3 new
        // failures before changing again.
        m_nConnectionRetries = 0;
        bFromLastGood = m_strPrimaryHost == m_strLastGoodHost;
    }
    TRACE_FORMAT(0, "CHostTrevo::IssueChangeChange():", "Calling Change Change '%s'",
                 strNext.c_str());
    if (bFromLastGood) {
        // When leaving the primary that last worked, status '5' is sent and 1500 ms pass before
        // the change request.
        SendStatusToHost('?', '5');
        platform::Sleep(1500);
    }
    // The request is in the host's code, as everything this link sends: the change character
    // "@" (0x7C) twice, then the host name. (The client-code marker 0x01 0x01 is what a
    // provider expects only from a creator whose entries it translates, which this link's
    // never are: a provider would take it for data and the route would never move.)
    // The translation ends what it translates with the end-of-message byte, which is no part
    // of the name (a provider would look up "NAME+").
    std::string name = strNext;
    MsgTranslateAsciiToEbcdic(name);
    if (!name.empty() && static_cast<unsigned char>(name.back()) == 0x4E) name.pop_back();
    // Sent directly with the result ignored, whatever the connection state.
    if (m_pHostCtrl) static_cast<void>(m_pHostCtrl->SendString("\x7C\x7C" + name));
}

}  // namespace core
