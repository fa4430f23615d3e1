/*
 * Drives a serial ATB2 printer with two worker threads that share one port. A host message is
 * judged by the host link, wrapped into an ATB2 frame and queued. The send thread writes the head
 * buffer, while the receive thread adds device bytes to a cumulative buffer, cuts whole frames
 * from it and hands each to the host link, whose verdict decides what reaches the host or goes
 * back to the printer. Each thread takes the port through an m_port hold, and PortRelease gives it
 * back on a time-out. Settings are read and the port attached before either thread starts.
 */
#include "devices/DevicePrinterATB2.h"

#include <array>
#include <utility>

#include "core/TraceLog.h"
#include "devices/DevicePrinterSettings.h"
#include "platform/Time.h"
#include "platform/Wait.h"

namespace devices {

// Shared by every instance: ReceiveMayWait refuses while this is nonzero and raises it on each
// grant.
std::atomic<std::uint32_t> CDevicePrinterATB2::g_nATB2ReceiveWaits{0};

// Builds the device without threads and starts both only afterwards, so neither thread sees a null
// m_pComm or an unattached port.
CDevicePrinterATB2::CDevicePrinterATB2(const std::string& strDeviceKey)
    : CDevicePrinterATB2(strDeviceKey, "CDevicePrinterATB2", NoThreads{}) {
    StartThreads();
}

CDevicePrinterATB2::CDevicePrinterATB2(const std::string& strDeviceKey, const char* pszClassLabel,
                                       NoThreads)
    : m_pszLabel(pszClassLabel) {
    TRACE_FORMAT(0, std::string(m_pszLabel) + "::" + m_pszLabel + "(..):", "Construct '%s'",
                 strDeviceKey.c_str());
    ReadSettings(strDeviceKey);
}

// Any nonzero "Answer Back" setting enables the second host verdict in SendFramesToHost. The host
// link exists before PreCreateDevice runs, and the port is attached only once m_pComm has been
// made.
void CDevicePrinterATB2::ReadSettings(const std::string& strDeviceKey) {
    std::uint32_t dwAnswerBack = 0;
    CDevicePrinterSettings::CKind kind;
    kind.line = CDevicePrinterSettings::eLine::Serial;
    kind.readBeforeLineFeed = [&](CDevicePrinterSettings::CPass& pass) {
        pass.Read("Answer Back", dwAnswerBack);
    };
    const CDevicePrinterSettings settings = CDevicePrinterSettings::Read(strDeviceKey, kind);
    m_bAnswerBack = dwAnswerBack != 0;
    std::string strSession;
    std::unique_ptr<core::CHostTrevo> pHost = settings.MakeHostLink(strDeviceKey, strSession);
    PreCreateDevice(strDeviceKey, settings.strName, strSession, settings.strType, std::move(pHost));
    m_pComm = settings.MakeComm();
    AttachPort();
    if (m_pHost) m_pHost->SetDeviceStatus(core::NORMAL_STATUS);
}

// A thread that fails to start is only recorded as the last error, and construction goes on.
void CDevicePrinterATB2::StartThreads() {
    const std::string label = std::string(m_pszLabel) + "::" + m_pszLabel + "(..):";
    if (!StartSendThread([this] { SendThread(); }))
        SetLastError(TRACE_LAST_ERROR(label + " AfxBeginThread():"));
    if (!StartReceiveThread([this] { ReceiveFromDeviceThreadLoop(); }))
        SetLastError(TRACE_LAST_ERROR(label + " AfxBeginThread():"));
}

// The threads stop first, so neither can still hold the port when it is closed under m_port's
// lock.
CDevicePrinterATB2::~CDevicePrinterATB2() {
    TRACE_FORMAT(0, TraceLabel(m_pszLabel, "~CDevicePrinterATB2"), "Destruct '%s'",
                 m_strDeviceKey.c_str());
    StopThreads();
    platform::CriticalSection::Guard port(m_port.Lock());
    if (m_pComm->GetPortState() != core::PORT_CLOSED) static_cast<void>(m_pComm->PortClose());
}

// --- Host messages ----------------------------------------------------------------------

void CDevicePrinterATB2::VerdictToDevice() {
    SendToDeviceThreadWakeUp(true);
    ReceiveFromDeviceThreadWakeUp(true);
}

void CDevicePrinterATB2::VerdictAckOnly() {
    if (m_pHost) SendToHost(AckToHost(core::NORMAL_STATUS));
    SetDeviceState(core::DEVICE_ONLINE_AVAILABLE);
}

// Returns the host link's verdict, and frames the message only for
// SEND_BUFFER_TO_DEVICE_AND_ACK_HOST. Without a host reset, the hand-off is held and a stopped
// write is forgotten. After a reset with a message still pending, writing is aborted while the
// device buffer is flushed. A failed flush reports DEVICE_UNABLE_TO_ACCEPT_DATA to the host and
// drops this message as IGNORE_BUFFER_FROM_HOST.
core::eDeviceAction CDevicePrinterATB2::ReceiveFromHost() {
    const TraceLabel label(m_pszLabel, "ReceiveFromHost");
    std::string msg;
    if (!TakeHostMessage(label, msg)) return core::IGNORE_BUFFER_FROM_HOST;
    const core::eDeviceAction verdict = m_pHost->MsgFromHost(msg);
    if (verdict != core::SEND_BUFFER_TO_DEVICE_AND_ACK_HOST) return verdict;
    if (!m_pHost->m_bResetReceived) {
        m_handOff.Hold();
        m_pComm->ForgetStoppedWrite();
    }
    m_pComm->SetAbortWrite(false);
    if (m_pHost->m_bResetReceived) {
        TRACE_FORMAT(0, "Before Flush " + label.Text(), "'%s'", m_strDeviceKey.c_str());
        bool bFlushed = true;
        if (m_pHost->m_bMessagePending) {
            m_pComm->SetAbortWrite(true);
            bFlushed = FlushDeviceBuffer(1);
            if (!bFlushed) {
                m_pHost->SetDeviceStatus(core::DEVICE_UNABLE_TO_ACCEPT_DATA);
                SendToHost(AckToHost(core::DEVICE_UNABLE_TO_ACCEPT_DATA));
            }
        }
        TRACE_FORMAT(0, "CDevicePrinter::OnHostReceive():", "After m_pHost->FlushDeviceBuffer()");
        m_pComm->SetAbortWrite(false);
        if (!bFlushed) return core::IGNORE_BUFFER_FROM_HOST;
    }
    MsgToFrameCreate(msg);
    return core::SEND_BUFFER_TO_DEVICE_AND_ACK_HOST;
}

// Frame bytes 3 and 4 are traced as the C1 and C2 characters, with a blank for each one the frame
// is too short to have.
void CDevicePrinterATB2::MsgToFrameCreate(const std::string& msg) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(msg.data());
    const std::vector<std::uint8_t> frame = MakeATB2Frame({data, msg.size()});
    QueueHostFrame(frame, m_pHost->IsCompleteMessage());
    TRACE_FORMAT(0, TraceLabel(m_pszLabel, "MsgToATB2Create"), "'%s', Ascii C1C2=%c%c",
                 m_strDeviceKey.c_str(), frame.size() > 3 ? frame[3] : ' ',
                 frame.size() > 4 ? frame[4] : ' ');
    TraceLog().TraceData(0, frame.data(), static_cast<int>(frame.size()));
}

// --- Writing ----------------------------------------------------------------------------

bool CDevicePrinterATB2::SendToDevice() {
    return WriteHeadBuffer(true);
}

// Returns true when nothing is queued or the head was written. A failed port hold always drops the
// head unwritten, but a failed write drops it only when bRemoveWritten is set.
bool CDevicePrinterATB2::WriteHeadBuffer(bool bRemoveWritten) {
    const TraceLabel label(m_pszLabel, "SendToDevice");
    core::CMessageBuffer* head = TakeHeadBuffer();
    if (!head) return true;  // flushed meanwhile
    // Marked before the write, so that SendFailed answers the host if the write fails.
    if (m_pHost) m_pHost->MarkMessagePending();
    TRACE_FORMAT(0, label, "'%s'", m_strDeviceKey.c_str());
    if (!PortGet(CDevicePrinterPort::eHolder::Send)) {
        DropHeadUnwritten();
        return false;
    }
    if (!m_pComm->PortWrite(*head)) {
        SetLastError(m_pComm->GetLastError());
        if (bRemoveWritten) DropHeadUnwritten();
        return false;
    }
    m_timeSendToDevice = platform::CurrentTime();
    // The printer took the message: an earlier failure no longer holds the device offline.
    // Left offline, the send thread's time-out would close the port at once and drop the
    // printer's answer to this message, which the host is waiting for.
    if (GetDeviceState() == core::DEVICE_OFFLINE) SetDeviceState(core::DEVICE_ONLINE_AVAILABLE);
    CountWritten(label, *head);
    // Only a head with a nonzero type lets the send hold go; after a zero-type head, the port
    // stays held for the rest of the message.
    if (head->Type() != 0) ClearSendHold();
    if (bRemoveWritten) ReleaseHeadBuffer();
    return true;
}

void CDevicePrinterATB2::SendWritten(const core::CSendLoopStyle&) {
    // The printer's own answer is the acknowledgement (the receive thread passes it on).
    KeepHeadBuffer();
}

// Only a message the host still waits for is answered with DEVICE_UNABLE_TO_ACCEPT_DATA and takes
// the device offline. The send hold is let go in every case.
void CDevicePrinterATB2::SendFailed(const core::CSendLoopStyle&) {
    if (m_pHost && m_pHost->m_bMessagePending) {
        m_pHost->SetDeviceStatus(core::DEVICE_UNABLE_TO_ACCEPT_DATA);
        SetDeviceState(core::DEVICE_OFFLINE);
        SendToHost(AckToHost(core::DEVICE_UNABLE_TO_ACCEPT_DATA));
    }
    ClearSendHold();
    KeepHeadBuffer();
}

void CDevicePrinterATB2::SendToDeviceOutputOver(core::eTimeOutResult eResult) {
    PortRelease(eResult);
}

void CDevicePrinterATB2::SendThread() {
    core::CSendLoopStyle style;
    style.bMoreToCome = true;
    style.bStopSkipsRound = false;
    style.dwPauseMs = 10;
    SendToDeviceThreadLoop(style);
}

// --- Reading ----------------------------------------------------------------------------

bool CDevicePrinterATB2::ReceiveMayWait() {
    // Grants a wait only when the shared count is zero and this object's receive thread is asleep.
    if (g_nATB2ReceiveWaits != 0 || !ReceiveFromDeviceThreadIsAsleep()) return false;
    ++g_nATB2ReceiveWaits;
    return true;
}

// A failed round puts the device offline with the status from ReceiveFailureStatus and lets the
// receive hold go. The time-out check counts a device control message as complete, and any
// time-out releases the port with its reason and puts the thread to sleep. Returns the pause
// before the next round: 0 ms after a good round, 100 ms after a failed one.
std::optional<platform::DWORD> CDevicePrinterATB2::ReceiveRoundOver(bool bReceived) {
    if (!bReceived) {
        if (m_pHost) m_pHost->SetDeviceStatus(ReceiveFailureStatus());
        SetDeviceState(core::DEVICE_OFFLINE);
        ClearReceiveHold();
    }
    m_timeReceiveFromDevice = platform::CurrentTime();
    const bool bComplete = m_pHost && m_pHost->IsDeviceControlMessage();
    const core::eTimeOutResult eResult = ReceiveFromDeviceThreadTimeOut(bComplete, true);
    if (eResult != core::TIMEOUT_NONE) {
        PortRelease(eResult);
        ReceiveFromDeviceThreadGoToSleep();
    }
    // A port that fails at once is not tried again without a pause.
    return bReceived ? 0 : 100;
}

// Wait result 0 reads data and passes it on, and 2 is a port error. Any other result is a quiet
// round that still lets the receive hold go and returns true. Only a non-empty read refreshes the
// receive time.
bool CDevicePrinterATB2::ReceiveFromDevice() {
    const TraceLabel label(m_pszLabel, "ReceiveFromDevice");
    if (!PortGet(CDevicePrinterPort::eHolder::Receive)) return false;
    switch (m_pComm->PortReadWaitForReceive(kReceiveWaitMs)) {
        case 0: {
            TRACE_FORMAT(0, label, "'%s', PORT_RECEIVED", m_strDeviceKey.c_str());
            core::CMessageBuffer block;
            if (!m_pComm->PortRead(block)) {
                SetLastError(m_pComm->GetLastError());
                return false;
            }
            if (block.Length() != 0) m_timeReceiveFromDevice = platform::CurrentTime();
            // Frames are cut under this lock as well, so the port's ready step cannot empty the
            // buffer in the middle of a cut.
            platform::Mutex::Guard lock(m_csGathered);
            const auto bytes = block.Data();
            m_BufferFromDeviceCumulative.insert(m_BufferFromDeviceCumulative.end(), bytes.begin(),
                                                bytes.end());
            if (!m_BufferFromDeviceCumulative.empty() && !SendFramesToHost()) {
                if (m_pHost) SetLastError(m_pHost->GetLastError());
                return false;
            }
            break;
        }
        case 2:
            TRACE_FORMAT(0, label, "'%s', PORT_ERROR", m_strDeviceKey.c_str());
            SetLastError(m_pComm->GetLastError());
            return false;
        default:
            break;
    }
    ClearReceiveHold();
    return true;
}

// CutATB2Frame takes one whole frame out of the cumulative buffer and leaves the rest for the next
// call. A frame with a bad block check is still counted and returned; only a trace records the
// mismatch.
CutFrame CDevicePrinterATB2::CutFromGathered() {
    const TraceLabel label("CPrinterATB2::IsATB2Msg():");
    CutFrame cut = CutATB2Frame(m_BufferFromDeviceCumulative);
    if (!cut.bFound) {
        TRACE_FORMAT(0, TraceLabel(m_pszLabel, "IsATB2Msg"), "No");
        return cut;
    }
    CountDeviceReceived(cut.nFrameBytes);
    if (!cut.bCheckOk) {
        TRACE_FORMAT(2, label, "'%s', Block check does not match, frame passed on",
                     m_strDeviceKey.c_str());
    }
    if (!m_BufferFromDeviceCumulative.empty()) {
        TRACE_FORMAT(0, label,
                     "'%s', %i bytes remaining in cumulative buffer:", m_strDeviceKey.c_str(),
                     static_cast<int>(m_BufferFromDeviceCumulative.size()));
        TraceLog().TraceData(0, m_BufferFromDeviceCumulative.data(),
                             static_cast<int>(m_BufferFromDeviceCumulative.size()));
    }
    TRACE_FORMAT(0, label, "'%s', Yes", m_strDeviceKey.c_str());
    return cut;
}

// Hands frames on until no whole frame remains. An unexpected verdict makes the result false but
// does not stop the frames after it.
bool CDevicePrinterATB2::SendFramesToHost() {
    const TraceLabel label(m_pszLabel, "SendToHost");
    if (!m_pHost) return false;
    bool bResult = true;
    for (CutFrame cut = CutFromGathered(); cut.bFound; cut = CutFromGathered()) {
        std::string data = std::move(cut.strData);
        TRACE_FORMAT(0, label, "'%s', Buffer:", m_strDeviceKey.c_str());
        TraceLog().TraceData(0, reinterpret_cast<const std::uint8_t*>(data.data()),
                             static_cast<int>(data.size()));
        const core::eDeviceAction verdict = m_pHost->MsgFromATB2(data, false);
        GetStatisticsForDeviceDevice();
        // After a reset with no message pending, the first frame whose second byte is not 0x01
        // ends the pass with true, and later frames stay in the buffer. A frame shorter than two
        // bytes counts as not 0x01.
        if (m_pHost->m_bResetReceived && (data.size() < 2 || data[1] != 0x01) &&
            !m_pHost->m_bMessagePending) {
            return true;
        }
        if (verdict == core::SEND_BUFFER_TO_DEVICE_AND_ACK_HOST) {
            // The printer's answer is the acknowledgement: the host's next message is the
            // one after it.
            m_pHost->MsgAckFromDevice(true);
            SendToHost(data);
        } else if (verdict == core::ACK_HOST_ONLY && m_strDeviceType != kAirlineType) {
            bResult = SendToHost(data);
        } else if (verdict == core::ACK_HOST_ONLY) {
            // For the airline type, the frame reaches the host only through the answer-back path,
            // and without answer back the host gets nothing. Any acknowledgement is queued for the
            // send thread, which is woken to write it.
            const std::string ack = m_pHost->MsgAckToATB2Create();
            if (!ack.empty()) {
                m_handOff.AddString(ack, 0);
                SendToDeviceThreadWakeUp(true);
            }
            if (m_bAnswerBack) {
                const core::eDeviceAction second = m_pHost->MsgFromATB2AnswerBack(data);
                if (second == core::ACK_HOST_ONLY) {
                    SendToHost(data);
                    TRACE_FORMAT(0, label.WithTail("AnswerBack"),
                                 "'%s', Buffer:", m_strDeviceKey.c_str());
                } else {
                    TRACE_FORMAT(2, label, "'%s', Invalid eDeviceAction %i", m_strDeviceKey.c_str(),
                                 static_cast<int>(second));
                    bResult = false;
                }
            }
        } else {
            TRACE_FORMAT(2, label, "'%s', Invalid eDeviceAction %i", m_strDeviceKey.c_str(),
                         static_cast<int>(verdict));
            bResult = false;
        }
    }
    return bResult;
}

// --- The port ---------------------------------------------------------------------------

void CDevicePrinterATB2::AttachPort() {
    CDevicePrinterPort::CSteps steps;
    // Empties the cumulative buffer under m_csGathered, so no bytes gathered before this step are
    // cut into frames later.
    steps.ready = [this] {
        platform::Mutex::Guard gathered(m_csGathered);
        m_BufferFromDeviceCumulative.clear();
    };
    m_port.Attach(*m_pComm, std::move(steps));
}

bool CDevicePrinterATB2::PortGet(CDevicePrinterPort::eHolder holder) {
    // Every hold result except Failed counts as having the port.
    return m_port.Hold(holder) != CDevicePrinterPort::eHold::Failed;
}

bool CDevicePrinterATB2::PortRelease(core::eTimeOutResult eReason) {
    platform::CriticalSection::Guard port(m_port.Lock());
    // A write sets the device online before it lets the port go, so under the port's lock
    // either the device is seen online here or the writer still holds the port.
    if (eReason == core::TIMEOUT_OFFLINE && GetDeviceState() != core::DEVICE_OFFLINE) return true;
    switch (m_port.Release()) {
        case CDevicePrinterPort::eRelease::Failed:
            return false;
        case CDevicePrinterPort::eRelease::Closed:
            SetDeviceStateUnlessOffline(core::DEVICE_ONLINE_AVAILABLE);
            return true;
        default:
            return true;
    }
}

void CDevicePrinterATB2::ClearSendHold() {
    m_port.LetGo(CDevicePrinterPort::eHolder::Send);
}

void CDevicePrinterATB2::ClearReceiveHold() {
    m_port.LetGo(CDevicePrinterPort::eHolder::Receive);
}

// Waits up to dwMs but ends early once the thread stop event is signalled.
void CDevicePrinterATB2::Pause(platform::DWORD dwMs) {
    static_cast<void>(platform::WaitForSingleObject(ThreadStopEvent(), dwMs));
}

}  // namespace devices
