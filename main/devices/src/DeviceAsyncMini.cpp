/*
 * Frames host messages for a terminal that speaks the async mini protocol and hands the terminal's
 * answers back to the host. Host events update the status line, a host message becomes frames
 * queued for the send thread, and the send thread writes the head buffer once per round and then
 * waits for an answer. Gathered terminal bytes are cut into frames; the host's verdict on each
 * decides whether it goes straight back or is taken as the answer to the buffer.
 * m_iDeviceRetryCount, m_bAckReceived, m_bAnswerTaken and m_bRoundOver are shared between the
 * write loop and the answer path, and SendRoundBegins clears them at the start of each round.
 */
#include "devices/DeviceAsyncMini.h"

#include <array>

#include "core/TraceLog.h"
#include "core/Translation.h"
#include "platform/Time.h"
#include "platform/Wait.h"

namespace devices {

// Shared by every instance of this device in the process: once set, ReceiveMayWait gives false
// everywhere.
std::atomic<bool> CDeviceAsyncMini::g_bAsyncMiniReceiveWaited{false};

namespace {
constexpr const char* kSendToHost = "CDeviceAsyncMini::SendToHost():";
constexpr const char* kSendThread = "CDeviceAsyncMini::SendToDeviceThread():";
}  // namespace

// The base is built without threads, and they are started only in this body, so they start after
// this class's construction has finished.
CDeviceAsyncMini::CDeviceAsyncMini(const std::string& strDeviceKey)
    : CDevicePrinterATB2(strDeviceKey, "CDeviceAsyncMini", NoThreads{}) {
    StartThreads();
}

// The threads are stopped before this object's members are destroyed.
CDeviceAsyncMini::~CDeviceAsyncMini() {
    StopThreads();
}

// --- Host events ------------------------------------------------------------------------

void CDeviceAsyncMini::UpdateConnectionStatusMessage() {
    SetStatusFromConnection();
}

void CDeviceAsyncMini::OnConnect(long lFlag) {
    CDevice::OnConnect(lFlag);
    UpdateConnectionStatusMessage();
}
void CDeviceAsyncMini::OnDisconnect(long lFlag) {
    CDevice::OnDisconnect(lFlag);
    UpdateConnectionStatusMessage();
}
void CDeviceAsyncMini::OnSystemAvailable(long lFlag) {
    CDevice::OnSystemAvailable(lFlag);
    UpdateConnectionStatusMessage();
}
void CDeviceAsyncMini::OnSend(long lFlag) {
    CDevice::OnSend(lFlag);
    UpdateConnectionStatusMessage();
}
void CDeviceAsyncMini::OnResource(long lFlag) {
    CDevice::OnResource(lFlag);
    UpdateConnectionStatusMessage();
}
void CDeviceAsyncMini::OnLock(long lFlag) {
    CDevice::OnLock(lFlag);
    UpdateConnectionStatusMessage();
}
void CDeviceAsyncMini::OnUnLock(long lFlag) {
    CDevice::OnUnLock(lFlag);
    UpdateConnectionStatusMessage();
}

void CDeviceAsyncMini::OnHostReceive() {
    SetStatusMessage(core::IDS_PROCESS_BLOCK);
    AnswerHostVerdict(ReceiveFromHost());
}

void CDeviceAsyncMini::VerdictToDevice() {
    SendToDeviceThreadWakeUp(true);
    SetStatusMessage(core::IDS_WAITING_FOR_ACK);
    ReceiveFromDeviceThreadWakeUp(true);
}

void CDeviceAsyncMini::MsgToFrameCreate(const std::string& msg) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(msg.data());
    // Bytes 2 and 3 of the frame are traced as its C1C2 letters; the size checks keep a short
    // frame from being read past its end.
    const std::vector<std::uint8_t> frame = MakeAsyncMiniFrame({data, msg.size()});
    // The frame is queued with whether the host's message is complete.
    QueueHostFrame(frame, m_pHost->IsCompleteMessage());
    TRACE_FORMAT(0, "CDeviceAsyncMini::MsgToAsyncMiniCreate():", "'%s', Ascii C1C2=%c%c",
                 m_strDeviceKey.c_str(), frame.size() > 2 ? frame[2] : ' ',
                 frame.size() > 3 ? frame[3] : ' ');
    TraceLog().TraceData(0, frame.data(), static_cast<int>(frame.size()));
}

// --- The terminal's answers -------------------------------------------------------------

CutFrame CDeviceAsyncMini::CutFromGathered() {
    static const char* const kLabel = "CDeviceAsyncMini::IsAsyncMiniMsg():";
    // Takes at most one frame per call; the bytes after it stay gathered for the next call.
    CutFrame cut = CutAsyncMiniFrame(m_BufferFromDeviceCumulative);
    if (!cut.bFound) {
        TRACE_FORMAT(0, kLabel, "No");
        return cut;
    }
    CountDeviceReceived(cut.nFrameBytes);
    // A frame whose block check fails is still returned and handled like any other; it is only
    // traced.
    if (!cut.bCheckOk) {
        TRACE_FORMAT(2, kLabel, "'%s', Block check does not match, frame passed on",
                     m_strDeviceKey.c_str());
    }
    if (!m_BufferFromDeviceCumulative.empty()) {
        TRACE_FORMAT(0, kLabel,
                     "'%s', %i bytes remaining in cumulative buffer:", m_strDeviceKey.c_str(),
                     static_cast<int>(m_BufferFromDeviceCumulative.size()));
    }
    TRACE_FORMAT(0, kLabel, "'%s', Yes", m_strDeviceKey.c_str());
    return cut;
}

bool CDeviceAsyncMini::ResetLeavesNoMessage() const {
    return m_pHost && m_pHost->m_bResetReceived && !m_pHost->m_bMessagePending;
}

bool CDeviceAsyncMini::SendFramesToHost() {
    if (!m_pHost) return false;
    bool bResult = true;
    // Cuts and handles frames one by one until no whole frame is left in the gathered bytes.
    for (CutFrame cut = CutFromGathered(); cut.bFound; cut = CutFromGathered()) {
        std::string data = std::move(cut.strData);
        TRACE_FORMAT(0, kSendToHost, "'%s', Buffer:", m_strDeviceKey.c_str());
        TraceLog().TraceData(0, reinterpret_cast<const std::uint8_t*>(data.data()),
                             static_cast<int>(data.size()));
        const core::eDeviceAction verdict = m_pHost->MsgFromATB2(data, false);
        GetStatisticsForDeviceDevice();
        // After a host reset with no message pending, only a frame whose second byte is 0x01 is
        // handled. The first other frame ends the loop with true, and any frames after it stay
        // gathered.
        if (ResetLeavesNoMessage() && (data.size() < 2 || data[1] != 0x01)) return true;
        if (verdict == core::ACK_HOST_ONLY) {
            SendToHost(data);
        } else if (verdict == core::SEND_BUFFER_TO_DEVICE_AND_ACK_HOST) {
            OnAnswer(data);
        } else {
            TRACE_FORMAT(2, kSendToHost, "'%s', Invalid eDeviceAction %i", m_strDeviceKey.c_str(),
                         static_cast<int>(verdict));
            // An unknown verdict makes the result false, but the remaining frames are still
            // handled.
            bResult = false;
        }
        Pause(10);
    }
    return bResult;
}

void CDeviceAsyncMini::OnAnswer(std::string& data) {
    TRACE_FORMAT(0, kSendToHost, "'%s', Retry Count = %d", m_strDeviceKey.c_str(),
                 m_iDeviceRetryCount.load());
    // Only one answer is taken per round; answers after that are ignored.
    if (m_bAnswerTaken) return;
    const char cLetter = data.size() > 1 ? data[1] : 0;
    // An answer counts only for the host's current message: once the host has moved on to
    // another, an answer to the one before is late.
    const auto cCurrent =
        m_pHost ? static_cast<char>(core::EbcdicLetterToAscii(m_pHost->GetHostC2())) : '\0';
    // Only letters 'A' to 'P' are checked. For example, an answer with 'C' while the host's
    // current letter is 'D' is dropped, while an answer whose second byte lies outside that range
    // always passes.
    if (cLetter >= 'A' && cLetter <= 'P' && cLetter != cCurrent) {
        TRACE_FORMAT(0, "Inside CDeviceAsyncMini::SendToHost():",
                     "'%s', Answer for TSN %c dropped, expected %c", m_strDeviceKey.c_str(),
                     cLetter, cCurrent != 0 ? cCurrent : ' ');
        return;
    }
    // The count is the number of times SendMayWrite has let this buffer be written. With 1 the
    // answer is passed on as it is. With 2 or 3 it came after a repeat, so a status byte other
    // than '1' or '7' becomes TRANSMISSION_RETRY. With 0 nothing happens and the answer is not
    // taken.
    const int iCount = m_iDeviceRetryCount;
    if (iCount == 1) {
        m_bAckReceived = true;
        m_iDeviceRetryCount = 0;
        m_bAnswerTaken = true;
        TRACE_FORMAT(0, "case 1:CDeviceAsyncMini::SendToHost():", "'%s'", m_strDeviceKey.c_str());
        m_pHost->MsgAckFromDevice(false);
        SendToHost(data);
    } else if (iCount == 2 || iCount == 3) {
        m_bAnswerTaken = true;
        m_bAckReceived = true;
        m_iDeviceRetryCount = 0;
        TRACE_FORMAT(0, "case 3:CDeviceAsyncMini::SendToHost():", "'%s'", m_strDeviceKey.c_str());
        if (data.size() > 3 && data[3] != '1' && data[3] != '7') {
            m_pHost->SetDeviceStatus(core::TRANSMISSION_RETRY);
            data[3] = core::TRANSMISSION_RETRY;
        }
        m_pHost->MsgAckFromDevice(false);
        SendToHost(data);
    }
}

// --- Writing and waiting for the answer -------------------------------------------------

bool CDeviceAsyncMini::SendToDevice() {
    return WriteHeadBuffer(false);
}

void CDeviceAsyncMini::DropHead() {
    ReleaseHeadBuffer();  // also tells a flush that the buffer is gone
}

void CDeviceAsyncMini::SendThread() {
    core::CSendLoopStyle style;
    style.bMoreToCome = true;
    style.iTimeOutSeconds = 30;
    // This thread's writes never put it to sleep; a stop ends the thread after its writes,
    // without deciding on the output's end, and the port is let go.
    style.bWriteMaySleep = true;
    style.bStopSkipsRound = false;
    style.dwPauseMs = 1;
    SendToDeviceThreadLoop(style);
    // Lets the port go once the write loop has ended.
    PortRelease();
}

void CDeviceAsyncMini::SendRoundBegins() {
    m_iDeviceRetryCount = 0;
    m_bAckReceived = false;
    m_bAnswerTaken = false;
    m_bRoundOver = false;
}

bool CDeviceAsyncMini::SendMayWrite() {
    // DroppedOnReset has already dropped the head, so nothing more is written this round.
    if (m_bRoundOver) return false;
    if (m_bAckReceived) {
        TRACE_FORMAT(0, kSendThread, "pDevice->m_bAckReceived");
        m_iDeviceRetryCount = 0;
        m_bAckReceived = false;
        DropHead();
        return false;
    }
    // After a third write with no answer, the buffer is given up and the host gets
    // COMMUNICATION_LINK_FAILURE. Setting m_bAnswerTaken makes OnAnswer ignore an answer that
    // arrives late.
    if (m_iDeviceRetryCount >= 3) {
        m_iDeviceRetryCount = 0;
        DropHeadUnwritten();  // never answered: the host's next try is written again
        if (m_pHost) m_pHost->SetDeviceStatus(core::COMMUNICATION_LINK_FAILURE);
        m_bAnswerTaken = true;
        ClearSendHold();
        if (m_pHost) SendToHost(AckToHost(core::COMMUNICATION_LINK_FAILURE));
        TRACE_FORMAT(0, kSendThread, "pDevice->m_iDeviceRetryCount >= 3");
        return false;
    }
    // Counts this write: the first write makes it 1 and each repeat adds one, which is what
    // OnAnswer reads.
    ++m_iDeviceRetryCount;
    return true;
}

bool CDeviceAsyncMini::DroppedOnReset() {
    if (!ResetLeavesNoMessage()) return false;
    DropHead();
    // Marks the round over, so SendMayWrite refuses any further write in it.
    m_bRoundOver = true;
    return true;
}

void CDeviceAsyncMini::SendFailed(const core::CSendLoopStyle&) {
    // The buffer stays queued: the next write counts as a repeat.
    if (DroppedOnReset()) return;
    Pause(1);
    TRACE_FORMAT(0, kSendThread, "Failure to SendToDevice");
}

void CDeviceAsyncMini::SendWritten(const core::CSendLoopStyle&) {
    if (DroppedOnReset()) return;
    TRACE_FORMAT(0, kSendThread, "Success to SendToDevice");
    // The buffer stays queued until it is answered or given up. A reset drops it once; the
    // wait then ends.
    for (int step = 0; step < kAnswerWaitSteps; ++step) {
        if (DroppedOnReset()) break;
        Pause(kAnswerWaitStepMs);
        if (m_bAckReceived) break;
    }
    TRACE_FORMAT(0, kSendThread, "pDevice->m_iDeviceRetryCount = %d", m_iDeviceRetryCount.load());
}

bool CDeviceAsyncMini::ReceiveMayWait() {
    // exchange sets the flag and returns its old value, so only the first call in the whole
    // process can return true, and then only while the receive thread is asleep.
    const bool bFirst = !g_bAsyncMiniReceiveWaited.exchange(true);
    return bFirst && ReceiveFromDeviceThreadIsAsleep();
}

}  // namespace devices
