// The worker threads of a device: their sleep and wake-up protocol, their time-out
// decisions, the common send-thread loop, the flush of one queued message, and shutdown.
#include <array>
#include <optional>

#include "core/Device.h"
#include "core/TraceLog.h"
#include "platform/Time.h"
#include "platform/Wait.h"

namespace core {

// --- Sleep and wake-up ------------------------------------------------------------------

void CDevice::GoToSleep(const char* pszLabel, eDeviceThread thread) {
    m_handOff.Sleep(thread, [&] { TRACE_FORMAT(0, pszLabel, "'%s'", m_strDeviceKey.c_str()); });
}

// bSetEvent false serves a thread waking itself after its own wait: it clears the asleep flag
// without signalling anyone.
void CDevice::WakeUp(const char* pszLabel, eDeviceThread thread, bool bSetEvent) {
    // The flag and the wake-up change together, so a wake-up either finds the thread asleep
    // and signals it, or finds it awake, and then it looks at its queue before it sleeps.
    static_cast<void>(m_handOff.Wake(thread, bSetEvent, [&] {
        if (bSetEvent) {
            TRACE_FORMAT(0, pszLabel, "'%s', SetEvent", m_strDeviceKey.c_str());
        } else {
            TRACE_FORMAT(0, pszLabel, "'%s'", m_strDeviceKey.c_str());
        }
    }));
}

void CDevice::SendToDeviceThreadGoToSleep() {
    GoToSleep("CDevice::SendToDeviceThreadGoToSleep():", eDeviceThread::Send);
}

void CDevice::ReceiveFromDeviceThreadGoToSleep() {
    GoToSleep("CDevice::ReceiveFromDeviceThreadGoToSleep():", eDeviceThread::Receive);
}

void CDevice::SendToDeviceThreadWakeUp(bool bSetEvent) {
    WakeUp("CDevice::SendToDeviceThreadWakeUp():", eDeviceThread::Send, bSetEvent);
}

void CDevice::ReceiveFromDeviceThreadWakeUp(bool bSetEvent) {
    WakeUp("CDevice::ReceiveFromDeviceThreadWakeUp():", eDeviceThread::Receive, bSetEvent);
}

bool CDevice::SendToDeviceThreadIsAsleep() const {
    return m_handOff.IsAsleep(eDeviceThread::Send);
}

bool CDevice::ReceiveFromDeviceThreadIsAsleep() const {
    return m_handOff.IsAsleep(eDeviceThread::Receive);
}

bool CDevice::SendToDeviceThreadIsRunning() const {
    return m_handOff.IsRunning(eDeviceThread::Send);
}

bool CDevice::ReceiveFromDeviceThreadIsRunning() const {
    return m_handOff.IsRunning(eDeviceThread::Receive);
}

// --- Time-outs --------------------------------------------------------------------------

bool CDevice::DeviceTimeOut(const std::int64_t* pStart, int iSeconds) {
    // Times out only strictly past start plus iSeconds: with a start of 100 and 30, a current time
    // of 130 is no time-out and 131 is. pStart must point to a valid time.
    if (platform::CurrentTime() <= *pStart + iSeconds) return false;
    TRACE_FORMAT(0, "CDevice::DeviceTimeOut():", "'%s', Timeout period %i exceeded",
                 m_strDeviceKey.c_str(), iSeconds);
    return true;
}

// Offline wins over everything. When the host's message is complete (or there is no host link), an
// empty queue with nothing more to come ends output at once, otherwise iSeconds since
// m_timeSendToDevice decide; an incomplete message uses the fixed period 600 instead and sets the
// incomplete-message error.
eTimeOutResult CDevice::SendToDeviceThreadTimeOut(bool bMoreToCome, int iSeconds) {
    static const char* const kLabel = "CDevice::SendToDeviceThreadTimeOut():";
    const char* const key = m_strDeviceKey.c_str();
    if (GetDeviceState() == DEVICE_OFFLINE) {
        TRACE_FORMAT(0, kLabel, "'%s', TIMEOUT_OFFLINE", key);
        return TIMEOUT_OFFLINE;
    }
    // m_csSendTimeOut is held while m_timeSendToDevice is read.
    platform::Mutex::Guard lock(m_csSendTimeOut);
    // A device without a host link has no output that the host left open.
    if (!m_pHost || m_pHost->IsCompleteMessage()) {
        if (!bMoreToCome && m_handOff.IsEmpty()) {
            TRACE_FORMAT(0, kLabel, "'%s', TIMEOUT_COMPLETE_MSG_IMMEDIATE", key);
            return TIMEOUT_COMPLETE_MSG_IMMEDIATE;
        }
        if (DeviceTimeOut(&m_timeSendToDevice, iSeconds)) {
            TRACE_FORMAT(0, kLabel, "'%s', TIMEOUT_COMPLETE_MSG", key);
            return TIMEOUT_COMPLETE_MSG;
        }
        return TIMEOUT_NONE;
    }
    if (DeviceTimeOut(&m_timeSendToDevice, 600)) {
        TRACE_FORMAT(0, kLabel, "'%s', TIMEOUT_INCOMPLETE_MSG", key);
        SetLastError(std::uint32_t{IDS_INCOMPLETE_MESSAGE});
        return TIMEOUT_INCOMPLETE_MSG;
    }
    return TIMEOUT_NONE;
}

// Same pattern for the receive side: a complete message ends at once unless bWait, then after 30;
// an incomplete one after 600.
eTimeOutResult CDevice::ReceiveFromDeviceThreadTimeOut(bool bComplete, bool bWait) {
    static const char* const kLabel = "CDevice::ReceiveFromDeviceThreadTimeOut():";
    const char* const key = m_strDeviceKey.c_str();
    if (GetDeviceState() == DEVICE_OFFLINE) {
        TRACE_FORMAT(0, kLabel, "'%s', TIMEOUT_OFFLINE", key);
        return TIMEOUT_OFFLINE;
    }
    platform::Mutex::Guard lock(m_csReceiveTimeOut);
    if (bComplete) {
        if (!bWait) {
            TRACE_FORMAT(0, kLabel, "'%s', TIMEOUT_COMPLETE_MSG_IMMEDIATE", key);
            return TIMEOUT_COMPLETE_MSG_IMMEDIATE;
        }
        if (DeviceTimeOut(&m_timeReceiveFromDevice, 30)) {
            TRACE_FORMAT(0, kLabel, "'%s', TIMEOUT_COMPLETE_MSG", key);
            return TIMEOUT_COMPLETE_MSG;
        }
        return TIMEOUT_NONE;
    }
    if (DeviceTimeOut(&m_timeReceiveFromDevice, 600)) {
        TRACE_FORMAT(0, kLabel, "'%s', TIMEOUT_INCOMPLETE_MSG", key);
        return TIMEOUT_INCOMPLETE_MSG;
    }
    return TIMEOUT_NONE;
}

// --- The send thread --------------------------------------------------------------------

bool CDevice::StartSendThread(std::function<void()> body) {
    // A second start returns false; the thread object stays even if Start fails, so later calls
    // also return false.
    if (m_pSendThread) return false;
    m_pSendThread = std::make_unique<platform::Thread>("DeviceSend");
    return m_pSendThread->Start(std::move(body));
}

bool CDevice::StartReceiveThread(std::function<void()> body) {
    if (m_pReceiveThread) return false;
    m_pReceiveThread = std::make_unique<platform::Thread>("DeviceReceive");
    return m_pReceiveThread->Start(std::move(body));
}

// Each pass waits if the thread is asleep, writes queued buffers while running and allowed, then
// lets the time-out check decide whether output is over and the thread goes back to sleep.
void CDevice::SendToDeviceThreadLoop(const CSendLoopStyle& style) {
    while (SendToDeviceThreadIsRunning()) {
        // When pSleepsUntilWoken is set and true only an explicit wake-up ends the wait; otherwise
        // queued data ends it too.
        if (SendToDeviceThreadIsAsleep()) {
            // A message queued after the decision to sleep but before the thread was marked
            // asleep found it awake and woke nobody: it is taken now, not at the next wake-up.
            WaitWhileAsleep(eDeviceThread::Send,
                            !(style.pSleepsUntilWoken && *style.pSleepsUntilWoken));
            // After its wait the thread clears its own asleep flag; no signal is needed.
            SendToDeviceThreadWakeUp(false);
        }
        if (style.bStopSkipsRound && !SendToDeviceThreadIsRunning()) break;
        SendRoundBegins();
        while (!m_handOff.IsEmpty() && SendToDeviceThreadIsRunning() &&
               !(style.bWriteMaySleep && SendToDeviceThreadIsAsleep())) {
            // SendMayWrite returning false ends this round with the queue left as it is.
            if (!SendMayWrite()) break;
            if (SendToDevice()) {
                SendWritten(style);
            } else {
                SendFailed(style);
            }
        }
        // With bWriteMaySleep a write may put the thread to sleep; the time-out check is then
        // skipped and the next pass waits.
        if (style.bWriteMaySleep) {
            if (!SendToDeviceThreadIsRunning()) break;
            if (SendToDeviceThreadIsAsleep()) continue;
        }
        const eTimeOutResult eResult =
            SendToDeviceThreadTimeOut(style.bMoreToCome, style.iTimeOutSeconds);
        switch (eResult) {
            case TIMEOUT_OFFLINE:
                // bOfflineOnlySleeps sends an offline device to sleep without ending output;
                // otherwise every time-out result ends output, makes the device available and
                // sleeps, while TIMEOUT_NONE keeps the thread awake for the next round.
                if (style.bOfflineOnlySleeps) {
                    SendToDeviceThreadGoToSleep();
                    break;
                }
                [[fallthrough]];
            case TIMEOUT_COMPLETE_MSG:
            case TIMEOUT_COMPLETE_MSG_IMMEDIATE:
            case TIMEOUT_INCOMPLETE_MSG:
                SendToDeviceOutputOver(eResult);
                SendToDeviceThreadGoToSleep();
                break;
            default:
                break;
        }
        PauseUntilQueued(style.dwPauseMs);
    }
}

void CDevice::ReceiveFromDeviceThreadLoop() {
    while (ReceiveFromDeviceThreadIsRunning()) {
        if (ReceiveMayWait()) {
            WaitWhileAsleep(eDeviceThread::Receive, false);
            ReceiveFromDeviceThreadWakeUp(false);
        }
        if (!ReceiveFromDeviceThreadIsRunning()) break;
        // The round's result decides whether to pause; the pause waits on m_eventStop, so a
        // shutdown cuts it short.
        const std::optional<platform::DWORD> pause = ReceiveRoundOver(ReceiveFromDevice());
        if (pause) static_cast<void>(platform::WaitForSingleObject(m_eventStop, *pause));
    }
}

void CDevice::SendWritten(const CSendLoopStyle& style) {
    // The device may become available before the ack for the written buffer is sent to the host.
    if (style.bAvailableAfterWrite) SetDeviceState(DEVICE_ONLINE_AVAILABLE);
    if (m_pHost) SendToHost(MsgAckForWritten(style.cAckType));
}

void CDevice::SendFailed(const CSendLoopStyle& style) {
    if (m_pHost) {
        m_pHost->SetDeviceStatus(DEVICE_UNABLE_TO_ACCEPT_DATA);
        // The message left the queue unwritten: the host's next try of it is written once
        // the device takes output again.
        if (const auto taken = m_handOff.TakenHeader()) m_pHost->ForgetMessage(*taken);
    }
    // The host's device status and the offline state are both set before the ack is sent.
    SetDeviceState(DEVICE_OFFLINE);
    if (m_pHost) SendToHost(MsgAckForWritten(style.cAckType));
}

// The kind of time-out is not used here: every kind ends output the same way.
void CDevice::SendToDeviceOutputOver(eTimeOutResult) {
    SendToDeviceOutputDone();
    SetDeviceState(DEVICE_ONLINE_AVAILABLE);
}

CMessageBuffer* CDevice::TakeHeadBuffer() {
    return m_handOff.Take();
}

void CDevice::ReleaseHeadBuffer() {
    m_handOff.MarkWritten();
}

void CDevice::KeepHeadBuffer() {
    m_handOff.Keep();
}

void CDevice::DropHeadUnwritten() {
    // The host forgets the message only when the drop removed it.
    const std::optional<HostMessageHeader> header = m_handOff.Drop();
    if (m_pHost && header) m_pHost->ForgetMessage(*header);
}

void CDevice::DropHeadUnlessInUse() {
    static_cast<void>(m_handOff.DropUnlessInFlight());
}

// The dropped head, if any, is destroyed with the returned outcome at the end of the return
// statement; the result is true once the send thread let go within kFlushReleaseWaitMs.
bool CDevice::FlushDeviceBuffer(int) {
    TRACE_FORMAT(0, "CDevicePrinter::OnHostReceive():", "Before m_pHost->FlushDeviceBuffer()");
    if (!m_pHost) return false;
    // The send thread says when it has let go of the buffer it was writing; the buffer it
    // is writing stays (it removes that one itself).
    return m_handOff.Flush(kFlushReleaseWaitMs, kFlushSettleMs).bReleased;
}

// --- Shutdown ---------------------------------------------------------------------------

bool CDevice::EndThread(platform::Thread* pThread, platform::DWORD ms) {
    // A thread never created or never started counts as ended; one still running after ms counts
    // as not ended.
    if (!pThread || !pThread->Started()) return true;
    if (platform::WaitForSingleObject(*pThread, ms) != platform::WAIT_OBJECT_0) return false;
    return pThread->Join();
}

void CDevice::ShutDown() {
    TRACE_FORMAT(0, "CDevice::ShutDown():", "'%s', ", m_strDeviceKey.c_str());
    m_bShutDown = true;
    // Both threads are marked stopped and woken before Stop and the stop event end the waits; only
    // then are the threads waited for.
    m_handOff.SetRunning(eDeviceThread::Send, false);
    SendToDeviceThreadWakeUp(true);
    m_handOff.SetRunning(eDeviceThread::Receive, false);
    ReceiveFromDeviceThreadWakeUp(true);
    // Ends the waits of threads blocked on their device and hands back a send to the host
    // that waits for this thread.
    m_handOff.Stop();
    m_eventStop.Set();

    // The two threads share one kShutDownWaitMs budget: with a budget of 5000 and 1200 spent on
    // the send thread, the receive thread gets 3800, and with the budget spent it gets 0.
    const std::uint64_t start = platform::GetTickCount64();
    bool bEnded = EndThread(m_pSendThread.get(), kShutDownWaitMs);
    if (bEnded) {
        const std::uint64_t spent = platform::GetTickCount64() - start;
        const auto left =
            static_cast<platform::DWORD>(spent < kShutDownWaitMs ? kShutDownWaitMs - spent : 0);
        bEnded = EndThread(m_pReceiveThread.get(), left);
    }
    if (!bEnded) {
        TRACE_FORMAT(2, "CDevice::ShutDown(): ::WaitForSingleObject():",
                     "Failed to end SendToDevice thread");
        // A thread that did not end leaves the host link connected.
        return;
    }
    if (m_pHost && m_pHost->GetConnectionState() == CONNECTION_CONNECTED) {
        static_cast<void>(m_pHost->HostDisconnect());
    }
}

void CDevice::StopThreads() {
    m_handOff.Stop();
    m_eventStop.Set();
    // Joins with no time limit, after both waits have been ended.
    if (m_pSendThread) static_cast<void>(m_pSendThread->Join());
    if (m_pReceiveThread) static_cast<void>(m_pReceiveThread->Join());
}

}  // namespace core
