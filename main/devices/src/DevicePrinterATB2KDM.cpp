/*
 * Drives an ATB2 ticket printer through a CCommKDM session that either thread opens on demand and
 * the receive thread closes after a quiet spell. A host message meant for the printer is wrapped
 * into an ATB2 frame and queued; some first bytes also switch the receive time-out. The send
 * thread writes queued frames but discards the first one after a fresh open. The receive thread
 * gathers device bytes, cuts frames and hands each on according to the host link's verdict.
 * m_csPort guards opening and closing, m_csGathered guards the cumulative buffer, and
 * m_dwLastActivity, renewed by host messages and received data, drives the time-out.
 */
#include "devices/DevicePrinterATB2KDM.h"

#include <array>

#include "core/TraceLog.h"
#include "devices/DevicePrinterSettings.h"
#include "platform/Time.h"
#include "platform/Wait.h"

namespace devices {

namespace {
constexpr const char* kClass = "CDevicePrinterATB2KDM";
}  // namespace

// Only the device alias is read beyond the common settings. The activity stamp is set before the
// threads start, so the first quiet check measures from construction.
CDevicePrinterATB2KDM::CDevicePrinterATB2KDM(const std::string& strDeviceKey) {
    TRACE_FORMAT(0, TraceLabel(kClass, "CDevicePrinterATB2KDM"), "Construct '%s'",
                 strDeviceKey.c_str());
    std::string strAlias;
    CDevicePrinterSettings::CKind kind;
    kind.readAfterTerminator = [&](CDevicePrinterSettings::CPass& pass) {
        pass.Read("Device Alias", strAlias);
    };
    const CDevicePrinterSettings settings = CDevicePrinterSettings::Read(strDeviceKey, kind);
    std::string strSession;
    std::unique_ptr<core::CHostTrevo> pHost = settings.MakeHostLink(strDeviceKey, strSession);
    PreCreateDevice(strDeviceKey, settings.strName, strSession, settings.strType, std::move(pHost));
    // The ticket printer needs the host name and selects no form.
    m_pComm = std::make_unique<core::CCommKDM>("", strAlias, core::CCommKDM::kModeHostName);
    if (m_pHost) m_pHost->SetDeviceStatus(core::NORMAL_STATUS);
    m_dwLastActivity = platform::GetTickCount();
    if (!StartSendThread([this] { SendThread(); }))
        SetLastError(TRACE_LAST_ERROR(
            TraceLabel(kClass, "CDevicePrinterATB2KDM").WithTail(" AfxBeginThread():")));
    if (!StartReceiveThread([this] { ReceiveFromDeviceThreadLoop(); }))
        SetLastError(TRACE_LAST_ERROR(
            TraceLabel(kClass, "CDevicePrinterATB2KDM").WithTail(" AfxBeginThread():")));
}

CDevicePrinterATB2KDM::~CDevicePrinterATB2KDM() {
    TRACE_FORMAT(0, TraceLabel(kClass, "~CDevicePrinterATB2KDM"), "Destruct '%s'",
                 m_strDeviceKey.c_str());
    StopThreads();
    // Runs after the threads stop, so neither can reopen the session.
    PrinterATB2Release();
}

// --- Host messages ----------------------------------------------------------------------

void CDevicePrinterATB2KDM::OnHostReceive() {
    // The stamp is renewed after every host message whatever its verdict, so a busy host keeps the
    // session open.
    const core::eDeviceAction verdict = ReceiveFromHost();
    m_dwLastActivity = platform::GetTickCount();
    AnswerHostVerdict(verdict);
}

void CDevicePrinterATB2KDM::VerdictToDevice() {
    SendToDeviceThreadWakeUp(true);
    ReceiveFromDeviceThreadWakeUp(true);
}

void CDevicePrinterATB2KDM::VerdictAckOnly() {
    if (m_pHost) SendToHost(m_pHost->MsgAckToHostCreateATB2(core::NORMAL_STATUS));
    SetDeviceState(core::DEVICE_ONLINE_AVAILABLE);
}

void CDevicePrinterATB2KDM::VerdictIgnore() {
    TRACE_FORMAT(0, TraceLabel(kClass, "OnHostReceive"), "'%s', IGNORE_BUFFER_FROM_HOST",
                 m_strDeviceKey.c_str());
    SetDeviceState(core::DEVICE_ONLINE_AVAILABLE);
}

// Returns IGNORE_BUFFER_FROM_HOST when no message is waiting. An empty message reads as first byte
// 0. The first byte 0xC2 or 0xC5 picks the long or the short receive time-out whatever the
// verdict; any other byte leaves the time-out as it was.
core::eDeviceAction CDevicePrinterATB2KDM::ReceiveFromHost() {
    std::string msg;
    if (!TakeHostMessage(TraceLabel(kClass, "ReceiveFromHost"), msg))
        return core::IGNORE_BUFFER_FROM_HOST;
    const std::uint8_t c1 = msg.empty() ? 0 : static_cast<std::uint8_t>(msg[0]);
    const core::eDeviceAction verdict = m_pHost->MsgFromHost(msg);
    if (verdict == core::SEND_BUFFER_TO_DEVICE_AND_ACK_HOST) MsgToATB2Create(msg);
    if (c1 == 0xC2) {
        TRACE_FORMAT(0, TraceLabel(kClass, "ReceiveFromHost"), "Switching to Long Timeout");
        m_dwReceiveTimeout = kLongTimeoutMs;
    } else if (c1 == 0xC5) {
        TRACE_FORMAT(0, TraceLabel(kClass, "ReceiveFromHost"), "Switching to Short Timeout");
        m_dwReceiveTimeout = kShortTimeoutMs;
    }
    return verdict;
}

void CDevicePrinterATB2KDM::MsgToATB2Create(const std::string& msg) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(msg.data());
    const std::vector<std::uint8_t> frame = MakeATB2Frame({data, msg.size()});
    QueueHostFrame(frame, m_pHost->IsCompleteMessage());
    // Frame bytes 3 and 4 are traced as characters, with a blank for each one the frame is too
    // short to have.
    TRACE_FORMAT(0, TraceLabel(kClass, "MsgToATB2Create"), "'%s', Ascii C1C2=%c%c",
                 m_strDeviceKey.c_str(), frame.size() > 3 ? frame[3] : ' ',
                 frame.size() > 4 ? frame[4] : ' ');
    TraceLog().TraceData(0, frame.data(), static_cast<int>(frame.size()));
}

// --- The session ------------------------------------------------------------------------

int CDevicePrinterATB2KDM::PrinterATB2Get() {
    // Returns 0 when the port cannot be opened or configured, and 2 when this call opened it;
    // otherwise it returns the current port state, which callers take as an open session. A fresh
    // open asks the host for a reset, empties the cumulative buffer and marks the next queued
    // buffer to be ignored. m_csPort keeps the two threads from opening at once.
    platform::Mutex::Guard lock(m_csPort);
    if (m_pComm->GetPortState() != core::PORT_CLOSED) return m_pComm->GetPortState();
    if (!m_pComm->OpenPort()) {
        SetLastError(m_pComm->GetLastError());
        m_pComm->PrintErrorMsg(TraceLabel(kClass, "PrinterATB2Get").Text());
        return 0;
    }
    if (!m_pComm->ConfigurePort()) {
        SetLastError(m_pComm->GetLastError());
        m_pComm->PrintErrorMsg(TraceLabel(kClass, "PrinterATB2Get").Text());
        // A port that opened but would not configure is closed again, so the next call starts from
        // closed.
        static_cast<void>(m_pComm->ClosePort());
        return 0;
    }
    RequestForHostReset();
    {
        platform::Mutex::Guard gathered(m_csGathered);
        m_BufferFromDeviceCumulative.clear();
    }
    m_bIgnoreNextBuffer = true;
    return 2;
}

// Counts a closed port as released. After a close, the device returns to online-available unless
// it is offline.
bool CDevicePrinterATB2KDM::PrinterATB2Release() {
    platform::Mutex::Guard lock(m_csPort);
    if (m_pComm->GetPortState() == core::PORT_CLOSED) return true;
    if (!m_pComm->ClosePort()) {
        SetLastError(m_pComm->GetLastError());
        m_pComm->PrintErrorMsg(TraceLabel(kClass, "PrinterATB2Release").Text());
        return false;
    }
    SetDeviceStateUnlessOffline(core::DEVICE_ONLINE_AVAILABLE);
    return true;
}

void CDevicePrinterATB2KDM::RequestForHostReset() {
    TRACE_FORMAT(0, "CDevicePrinterATB2KDM::RequestForHostReset()", "'%s'", m_strDeviceKey.c_str());
    if (m_pHost) SendToHost(m_pHost->RequestForHostReset());
}

// --- Writing ----------------------------------------------------------------------------

bool CDevicePrinterATB2KDM::SendToDevice() {
    // The first buffer met after a fresh open is released unwritten and the send thread sleeps.
    // For example, if the receive thread opens the session, its call returns 2 and sets
    // m_bIgnoreNextBuffer. The send thread's next call then finds the port open and the flag set,
    // releases that head without writing it and clears the flag.
    const TraceLabel label(kClass, "SendToDevice");
    core::CMessageBuffer* head = TakeHeadBuffer();
    if (!head) return true;
    TRACE_FORMAT(0, label, "'%s'", m_strDeviceKey.c_str());
    const int session = PrinterATB2Get();
    if (session == 0) {
        DropHeadUnwritten();
        return false;
    }
    if (session == 2 || m_bIgnoreNextBuffer) {
        ReleaseHeadBuffer();
        TRACE_FORMAT(0, label, "'%s', Buffer Ignored", m_strDeviceKey.c_str());
        m_bIgnoreNextBuffer = false;
        SendToDeviceThreadGoToSleep();
        return true;
    }
    if (!m_pComm->WritePort(*head)) {
        SetLastError(m_pComm->GetLastError());
        m_pComm->PrintErrorMsg(label.Text());
        DropHeadUnwritten();
        return false;
    }
    m_timeSendToDevice = platform::CurrentTime();
    CountWritten(label, *head);
    ReleaseHeadBuffer();
    return true;
}

void CDevicePrinterATB2KDM::SendWritten(const core::CSendLoopStyle&) {
    // The printer's own answer is the acknowledgement (the receive thread passes it on).
    KeepHeadBuffer();
}

void CDevicePrinterATB2KDM::SendFailed(const core::CSendLoopStyle&) {
    // Answers the host with DEVICE_UNABLE_TO_ACCEPT_DATA on every failure, whether or not a
    // message is pending.
    if (m_pHost) {
        m_pHost->SetDeviceStatus(core::DEVICE_UNABLE_TO_ACCEPT_DATA);
        SetDeviceState(core::DEVICE_OFFLINE);
        SendToHost(m_pHost->MsgAckToHostCreateATB2(core::DEVICE_UNABLE_TO_ACCEPT_DATA));
    }
    KeepHeadBuffer();
}

void CDevicePrinterATB2KDM::SendThread() {
    // The receive thread lets the session go; this one only goes to sleep.
    core::CSendLoopStyle style;
    style.bMoreToCome = true;
    style.bStopSkipsRound = false;
    style.dwPauseMs = 10;
    SendToDeviceThreadLoop(style);
}

// --- Reading ----------------------------------------------------------------------------

std::int64_t CDevicePrinterATB2KDM::QuietFor() const {
    // The 32-bit tick wraps: the difference taken modulo 2^32 and read signed stays right
    // across the wrap, and a host message stamped just now reads as no quiet at all.
    return static_cast<std::int32_t>(platform::GetTickCount() - m_dwLastActivity.load());
}

// Data renews the activity stamp. A round without data closes the session once the quiet time
// passes the current receive time-out; it then puts the thread to sleep and returns no pause. In
// every other case the next round follows after 100 ms.
std::optional<platform::DWORD> CDevicePrinterATB2KDM::ReceiveRoundOver(bool bReceived) {
    if (bReceived) {
        m_dwLastActivity = platform::GetTickCount();
    } else if (QuietFor() > static_cast<std::int64_t>(m_dwReceiveTimeout.load())) {
        TRACE_FORMAT(0, "CDevicePrinterATB2KDM::ReceiveFromDeviceThread():",
                     "'%s', Time Out: Sleep & Release Printer %u", m_strDeviceKey.c_str(),
                     m_dwReceiveTimeout.load());
        PrinterATB2Release();
        ReceiveFromDeviceThreadGoToSleep();
        return std::nullopt;
    }
    return 100;
}

bool CDevicePrinterATB2KDM::ReceiveFromDevice() {
    // Opens the session if needed, then waits up to 1500 ms. Only wait result 0 with a good read
    // returns true, and a failed hand-on to the host is recorded but still counts as received. A
    // port error or any other wait result returns false.
    const TraceLabel label(kClass, "ReceiveFromDevice");
    if (PrinterATB2Get() == 0) return false;
    switch (m_pComm->ReadPortWaitForReceive(1500)) {
        case 0: {
            core::CMessageBuffer block;
            if (!m_pComm->ReadPort(block)) return false;  // nothing waiting
            TRACE_FORMAT(0, label, "'%s', PORT_RECEIVED", m_strDeviceKey.c_str());
            // PrinterATB2Get takes this same lock to empty the buffer on a fresh open, so it
            // cannot clear bytes while frames are cut.
            platform::Mutex::Guard lock(m_csGathered);
            const auto bytes = block.Data();
            m_BufferFromDeviceCumulative.insert(m_BufferFromDeviceCumulative.end(), bytes.begin(),
                                                bytes.end());
            if (!SendFramesToHost() && m_pHost) SetLastError(m_pHost->GetLastError());
            return true;
        }
        case 2:
            TRACE_FORMAT(0, label, "'%s', PORT_ERROR", m_strDeviceKey.c_str());
            return false;
        default:
            return false;
    }
}

// Cuts whole frames until none remains, and a frame with a bad block check is still counted and
// passed on. Both accepted verdicts forward the frame to the host, and only
// SEND_BUFFER_TO_DEVICE_AND_ACK_HOST first tells the host link that the device acknowledged. Any
// other verdict makes the result false without stopping the loop.
bool CDevicePrinterATB2KDM::SendFramesToHost() {
    const TraceLabel label(kClass, "SendToHost");
    if (!m_pHost) return false;
    bool bResult = true;
    for (CutFrame cut = CutATB2Frame(m_BufferFromDeviceCumulative); cut.bFound;
         cut = CutATB2Frame(m_BufferFromDeviceCumulative)) {
        CountDeviceReceived(cut.nFrameBytes);
        if (!cut.bCheckOk) {
            TRACE_FORMAT(2, TraceLabel(kClass, "IsATB2Msg"),
                         "'%s', Block check does not match, frame passed on",
                         m_strDeviceKey.c_str());
        }
        std::string data = std::move(cut.strData);
        TRACE_FORMAT(0, label, "'%s', Buffer:", m_strDeviceKey.c_str());
        TraceLog().TraceData(0, reinterpret_cast<const std::uint8_t*>(data.data()),
                             static_cast<int>(data.size()));
        const core::eDeviceAction verdict = m_pHost->MsgFromATB2(data, false);
        GetStatisticsForDeviceDevice();
        if (verdict == core::SEND_BUFFER_TO_DEVICE_AND_ACK_HOST || verdict == core::ACK_HOST_ONLY) {
            // A printer's answer is the acknowledgement: the host's next message is the one
            // after it.
            if (verdict == core::SEND_BUFFER_TO_DEVICE_AND_ACK_HOST)
                m_pHost->MsgAckFromDevice(true);
            SendToHost(data);
        } else {
            TRACE_FORMAT(2, label, "'%s', Invalid eDeviceAction %i", m_strDeviceKey.c_str(),
                         static_cast<int>(verdict));
            bResult = false;
        }
    }
    return bResult;
}

}  // namespace devices
