/*
 * Queues buffers for a device's send thread and coordinates that thread, the receive thread and
 * the host-facing code, all under the one mutex m_cs. Producers queue buffers, which marks work
 * pending and wakes waiters; the send thread takes the head, then ends it with MarkWritten, Keep
 * or Drop, each of which clears the in-flight pointer and sets the released flag that Flush waits
 * for. Per-thread running, asleep and woken flags carry the sleep and wake-up protocol, and Stop
 * ends every wait. Each waiter registers an auto-reset event; notifying collects these into a
 * CWakes, which sets them when it is destroyed.
 */
#include "core/DeviceHandOff.h"

#include <algorithm>
#include <memory>

#include "platform/Wait.h"

namespace core {

// --- The queue ---------------------------------------------------------------------------

void CDeviceHandOff::Queue(std::span<const std::uint8_t> data, int iType,
                           const std::optional<HostMessageHeader>& header, bool bHeld) {
    // CWakes is declared before the guard, so it is destroyed after the guard unlocks and the
    // waiters' events are set outside m_cs; the other notifying methods keep the same order.
    CWakes wakes;
    platform::Mutex::Guard lock(m_cs);
    // A held buffer clears the released flag, so a Flush started now waits until the send thread
    // ends this buffer.
    if (bHeld) m_bReleased = false;
    m_MessageBufferQueue.AddBytes(data, iType, header);
    m_bPending = true;
    NotifyLocked(wakes);
}

void CDeviceHandOff::AddString(const std::string& text, int iType,
                               const std::optional<HostMessageHeader>& header) {
    Queue(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), iType,
          header);
}

bool CDeviceHandOff::IsEmpty() const {
    platform::Mutex::Guard lock(m_cs);
    return m_MessageBufferQueue.IsEmpty();
}

void CDeviceHandOff::GetHead(std::string& out, int& iType, bool bRemove) {
    platform::Mutex::Guard lock(m_cs);
    m_MessageBufferQueue.GetHead(out, iType, bRemove);
}

// --- The buffer in flight ------------------------------------------------------------------

CMessageBuffer* CDeviceHandOff::Take() {
    // The head stays queued and is only marked taken, for TakenHeader; on an empty queue nothing
    // is in flight.
    platform::Mutex::Guard lock(m_cs);
    m_pInFlight = m_MessageBufferQueue.GetHeadBuffer();
    if (m_pInFlight) m_MessageBufferQueue.NoteTaken(*m_pInFlight);
    return m_pInFlight;
}

void CDeviceHandOff::MarkWritten() {
    CWakes wakes;
    platform::Mutex::Guard lock(m_cs);
    // The head is removed only if it still is the buffer taken; with nothing taken the queue is
    // untouched.
    if (InFlightIsHeadLocked()) m_MessageBufferQueue.RemoveHead();
    m_pInFlight = nullptr;
    m_bReleased = true;
    NotifyLocked(wakes);
}

// The buffer stays at the head, so the next Take returns it again.
void CDeviceHandOff::Keep() {
    CWakes wakes;
    platform::Mutex::Guard lock(m_cs);
    m_pInFlight = nullptr;
    m_bReleased = true;
    NotifyLocked(wakes);
}

// A header comes back only when the head was removed, so the caller forgets just that message.
std::optional<HostMessageHeader> CDeviceHandOff::Drop() {
    CWakes wakes;
    platform::Mutex::Guard lock(m_cs);
    std::optional<HostMessageHeader> header;
    if (InFlightIsHeadLocked()) {
        header = m_pInFlight->Header();
        m_MessageBufferQueue.RemoveHead();
    }
    m_pInFlight = nullptr;
    m_bReleased = true;
    NotifyLocked(wakes);
    return header;
}

std::optional<HostMessageHeader> CDeviceHandOff::TakenHeader() const {
    platform::Mutex::Guard lock(m_cs);
    return m_MessageBufferQueue.TakenHeader();
}

bool CDeviceHandOff::InFlightIsHeadLocked() {
    return m_pInFlight && m_MessageBufferQueue.GetHeadBuffer() == m_pInFlight;
}

// --- Flush ---------------------------------------------------------------------------------

std::unique_ptr<CMessageBuffer> CDeviceHandOff::DropUnlessInFlight() {
    platform::Mutex::Guard lock(m_cs);
    const CMessageBuffer* head = m_MessageBufferQueue.GetHeadBuffer();
    // With an empty queue or the head in flight nothing is removed; otherwise ownership of the
    // popped head passes to the caller.
    if (!head || head == m_pInFlight) return nullptr;
    return m_MessageBufferQueue.PopHead();
}

CDeviceHandOff::CFlushOutcome CDeviceHandOff::Flush(platform::DWORD timeoutMs,
                                                    platform::DWORD settleMs) {
    CFlushOutcome outcome;
    {
        platform::Mutex::Guard lock(m_cs);
        // A stopped device writes nothing more: the flush gives up at once.
        static_cast<void>(WaitLocked(
            lock, timeoutMs, [this]() TREVO_REQUIRES(m_cs) { return m_bReleased || m_bStop; }));
        // Also reached on stop or time-out: the result then says not released, and no buffer is
        // dropped.
        if (!m_bReleased) return outcome;
    }
    outcome.bReleased = true;
    if (settleMs > 0) platform::Sleep(settleMs);
    outcome.pDropped = DropUnlessInFlight();
    platform::Mutex::Guard lock(m_cs);
    // The release is used up, so the next Flush waits for a new one.
    m_bReleased = false;
    return outcome;
}

bool CDeviceHandOff::Released() const {
    platform::Mutex::Guard lock(m_cs);
    return m_bReleased;
}

void CDeviceHandOff::Hold() {
    platform::Mutex::Guard lock(m_cs);
    m_bReleased = false;
}

// --- The worker threads ----------------------------------------------------------------------

void CDeviceHandOff::SetRunning(eDeviceThread thread, bool bRunning) {
    CWakes wakes;
    platform::Mutex::Guard lock(m_cs);
    State(thread).bRunning = bRunning;
    NotifyLocked(wakes);
}

bool CDeviceHandOff::IsRunning(eDeviceThread thread) const {
    platform::Mutex::Guard lock(m_cs);
    return State(thread).bRunning;
}

bool CDeviceHandOff::IsAsleep(eDeviceThread thread) const {
    platform::Mutex::Guard lock(m_cs);
    return State(thread).bAsleep;
}

bool CDeviceHandOff::IsWoken(eDeviceThread thread) const {
    platform::Mutex::Guard lock(m_cs);
    return State(thread).bWoken;
}

void CDeviceHandOff::SleepLocked(eDeviceThread thread) {
    // A wake-up that came before this sleep (the thread found itself awake and never waited)
    // does not end it.
    State(thread).bAsleep = true;
    State(thread).bWoken = false;
    // Pending work is reset with the send thread's sleep, so a later WaitForWork waits for new
    // queueing.
    if (thread == eDeviceThread::Send) m_bPending = false;
}

bool CDeviceHandOff::WakeLocked(eDeviceThread thread, bool bSignal, CWakes& wakes) {
    CThreadState& state = State(thread);
    // An awake thread is left alone and false returned; without bSignal the flag is cleared but no
    // waiter is woken.
    if (!state.bAsleep) return false;
    state.bAsleep = false;
    if (bSignal) {
        state.bWoken = true;
        NotifyLocked(wakes);
    }
    return true;
}

void CDeviceHandOff::WaitWhileAsleep(eDeviceThread thread, bool bQueueWakes) {
    platform::Mutex::Guard lock(m_cs);
    static_cast<void>(WaitLocked(lock, platform::INFINITE, [&]() TREVO_REQUIRES(m_cs) {
        return State(thread).bWoken || m_bStop || (bQueueWakes && !m_MessageBufferQueue.IsEmpty());
    }));
    // The woken flag is used up; bAsleep is left for the caller to clear.
    State(thread).bWoken = false;
}

void CDeviceHandOff::WaitForWork(platform::DWORD ms) {
    platform::Mutex::Guard lock(m_cs);
    static_cast<void>(
        WaitLocked(lock, ms, [this]() TREVO_REQUIRES(m_cs) { return m_bPending || m_bStop; }));
    m_bPending = false;
}

void CDeviceHandOff::Stop() {
    CWakes wakes;
    platform::Mutex::Guard lock(m_cs);
    for (CThreadState& state : m_threads) {
        state.bRunning = false;
        // Setting woken on each thread ends WaitWhileAsleep, and m_bStop ends the Flush and
        // WaitForWork waits.
        state.bWoken = true;
    }
    m_bStop = true;
    NotifyLocked(wakes);
}

bool CDeviceHandOff::Stopped() const {
    platform::Mutex::Guard lock(m_cs);
    return m_bStop;
}

// --- Waiting -----------------------------------------------------------------------------------

CDeviceHandOff::CWakes::~CWakes() {
    for (const std::shared_ptr<platform::Event>& waiter : m_events) waiter->Set();
}

void CDeviceHandOff::NotifyLocked(CWakes& wakes) {
    wakes.m_events.insert(wakes.m_events.end(), m_waiters.begin(), m_waiters.end());
}

template <class Done>
bool CDeviceHandOff::WaitLocked(platform::Mutex::Guard& lock, platform::DWORD ms, Done done) {
    if (done()) return true;
    if (ms == 0) return false;
    const std::uint64_t start = platform::GetTickCount64();
    // Shared with the wakers, who may set it after this wait has ended.
    const auto wake = std::make_shared<platform::Event>(platform::EventReset::Auto);
    m_waiters.push_back(wake);
    bool bDone = false;
    while (true) {
        platform::DWORD left = platform::INFINITE;
        if (ms != platform::INFINITE) {
            const std::uint64_t spent = platform::GetTickCount64() - start;
            if (spent >= ms) break;
            left = static_cast<platform::DWORD>(ms - spent);
        }
        lock.Unlock();
        const platform::DWORD result = platform::WaitForSingleObject(*wake, left);
        lock.Lock();
        if (done()) {
            bDone = true;
            break;
        }
        if (result != platform::WAIT_OBJECT_0) break;
    }
    m_waiters.erase(std::find(m_waiters.begin(), m_waiters.end(), wake));
    return bDone;
}

}  // namespace core
