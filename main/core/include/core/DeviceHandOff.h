// What passes between a device and its host link, under one lock: the queue of host
// messages for the device's send thread, the buffer that thread is writing, whether it has
// let go of it ("released", what a flush waits for), whether a message was queued since the
// thread last looked ("pending"), and each worker thread's running and asleep flags, its
// wake-up and the device's stop. Every wait is on the platform clock, so a test's fake
// clock ends it; a change that a waiter looks for wakes every waiter.
//
// Threads: messages are queued on the user-interface thread (or by a device kind's own
// threads); only the send thread takes, writes, keeps or drops the buffer in flight; a
// flush runs on any thread other than the send thread. Nothing outside the hand-off is
// called under its lock but the notes of Sleep and Wake (trace entries) and the queue.
//
// Lock order: the hand-off's lock, then the queue's own. The queue is touched only under the
// hand-off's lock, so that the queue, the buffer in flight and the flags change in one step.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/MessageBuffer.h"
#include "core/MessageBufferQueue.h"
#include "platform/Event.h"
#include "platform/Mutex.h"
#include "platform/Time.h"

namespace core {

enum class eDeviceThread : int { Send = 0, Receive = 1 };

class CDeviceHandOff {
public:
    CDeviceHandOff() = default;
    CDeviceHandOff(const CDeviceHandOff&) = delete;
    CDeviceHandOff& operator=(const CDeviceHandOff&) = delete;

    // --- The queue ---------------------------------------------------------------------
    // Queues the whole message with the header its acknowledgement answers and marks it
    // pending. bHeld: the message is the send thread's until it is written, so "released"
    // goes down in the same step (a flush then waits for the thread to let go of it).
    void Queue(std::span<const std::uint8_t> data, int iType,
               const std::optional<HostMessageHeader>& header, bool bHeld = false);
    void AddString(const std::string& text, int iType,
                   const std::optional<HostMessageHeader>& header = std::nullopt);
    bool IsEmpty() const;
    // Appends the head's bytes to out and gives its type (both left alone on an empty
    // queue); bRemove takes the head as written in the same step.
    void GetHead(std::string& out, int& iType, bool bRemove);

    // --- The buffer in flight (send thread) ----------------------------------------------
    // The head, marked as being written (none when the queue is empty).
    CMessageBuffer* Take();
    // The buffer in flight was written: it leaves the queue and is released.
    void MarkWritten();
    // The write ended without removing the buffer: it stays for the next attempt.
    void Keep();
    // The buffer in flight leaves the queue unwritten; its header, when it had one, for the
    // host link to forget.
    std::optional<HostMessageHeader> Drop();
    // The header of the message taken last (none when it had none).
    std::optional<HostMessageHeader> TakenHeader() const;

    // --- Flush (any thread but the send thread) ------------------------------------------
    // Removes the head unless it is in flight; the buffer removed, or none.
    std::unique_ptr<CMessageBuffer> DropUnlessInFlight();
    struct CFlushOutcome {
        bool bReleased = false;                    // false: the wait timed out, nothing changed
        std::unique_ptr<CMessageBuffer> pDropped;  // the head dropped, or none
    };
    // Waits at most timeoutMs for the send thread to release its buffer (not at all once the
    // device stopped), pauses settleMs with the lock let go, drops the head unless it is in
    // flight, and lowers "released".
    CFlushOutcome Flush(platform::DWORD timeoutMs, platform::DWORD settleMs);
    bool Released() const;
    // Lowers "released" ahead of a message about to be queued (a flush meanwhile waits).
    void Hold();

    // --- The worker threads ----------------------------------------------------------------
    void SetRunning(eDeviceThread thread, bool bRunning);
    bool IsRunning(eDeviceThread thread) const;
    bool IsAsleep(eDeviceThread thread) const;
    // Marks the thread asleep (calling note first, under the lock). A wake-up the thread did
    // not take (it was woken before it waited) is forgotten: only a later one ends this
    // sleep. The send thread's sleep also forgets "pending": what is queued from now on is
    // found by its wait.
    template <class Note>
    void Sleep(eDeviceThread thread, Note note) {
        platform::Mutex::Guard lock(m_cs);
        note();
        SleepLocked(thread);
    }
    // Wakes a thread that is asleep: false (and nothing happens) when it is awake; else it
    // is marked awake, bSignal ends its wait, and note runs under the lock.
    template <class Note>
    bool Wake(eDeviceThread thread, bool bSignal, Note note) {
        CWakes wakes;
        platform::Mutex::Guard lock(m_cs);
        if (!WakeLocked(thread, bSignal, wakes)) return false;
        note();
        return true;
    }
    // A thread marked asleep waits until it is woken or the device stops; the send thread
    // also goes on at once when bQueueWakes and the queue holds a message. The wake-up is
    // taken; the thread stays marked asleep until Wake marks it awake.
    void WaitWhileAsleep(eDeviceThread thread, bool bQueueWakes);
    // True once the thread was woken since it last waited (the wake-up is not taken).
    bool IsWoken(eDeviceThread thread) const;
    // The pause between rounds: waits at most ms for a message to be queued (or the device
    // to stop), and takes "pending".
    void WaitForWork(platform::DWORD ms);
    // Ends every wait: the threads stop running and the device stops.
    void Stop();
    bool Stopped() const;

private:
    struct CThreadState {
        bool bRunning = false;
        bool bAsleep = false;
        bool bWoken = false;
    };
    // One waiter's wake-up, listed while it waits.
    using Waiters = std::vector<std::shared_ptr<platform::Event>>;
    // The wake-ups a change made under the lock calls for, given when this goes: after the
    // lock, when made before it in the same scope, so that a woken waiter does not block at
    // once on the lock its waker still holds.
    class CWakes {
    public:
        CWakes() = default;
        ~CWakes();
        CWakes(const CWakes&) = delete;
        CWakes& operator=(const CWakes&) = delete;

    private:
        friend class CDeviceHandOff;
        Waiters m_events;
    };

    void SleepLocked(eDeviceThread thread) TREVO_REQUIRES(m_cs);
    bool WakeLocked(eDeviceThread thread, bool bSignal, CWakes& wakes) TREVO_REQUIRES(m_cs);
    // The buffer in flight is still the head of the queue.
    bool InFlightIsHeadLocked() TREVO_REQUIRES(m_cs);
    // Wakes every waiter (each looks again at what it waits for) when wakes goes.
    void NotifyLocked(CWakes& wakes) TREVO_REQUIRES(m_cs);
    // Waits, with the lock let go, until done() holds or ms passed on the platform clock;
    // true when done() holds.
    template <class Done>
    bool WaitLocked(platform::Mutex::Guard& lock, platform::DWORD ms, Done done)
        TREVO_REQUIRES(m_cs) TREVO_NO_THREAD_SAFETY_ANALYSIS;
    CThreadState& State(eDeviceThread thread) TREVO_REQUIRES(m_cs) {
        return m_threads[static_cast<int>(thread)];
    }
    const CThreadState& State(eDeviceThread thread) const TREVO_REQUIRES(m_cs) {
        return m_threads[static_cast<int>(thread)];
    }

    mutable platform::Mutex m_cs;
    // Its lock is taken after m_cs, never before.
    CMessageBufferQueue m_MessageBufferQueue TREVO_GUARDED_BY(m_cs) TREVO_ACQUIRED_AFTER(m_cs);
    CMessageBuffer* m_pInFlight TREVO_GUARDED_BY(m_cs) = nullptr;
    bool m_bReleased TREVO_GUARDED_BY(m_cs) = false;
    bool m_bPending TREVO_GUARDED_BY(m_cs) = false;
    bool m_bStop TREVO_GUARDED_BY(m_cs) = false;
    CThreadState m_threads[2] TREVO_GUARDED_BY(m_cs);
    Waiters m_waiters TREVO_GUARDED_BY(m_cs);
};

// The hand-off's "released" under the host link's flag name, read only: false while no
// hand-off is attached.
class CReleasedView {
public:
    // Before any thread reads the view.
    void Attach(const CDeviceHandOff* pHandOff) noexcept { m_pHandOff = pHandOff; }
    operator bool() const { return m_pHandOff && m_pHandOff->Released(); }  // NOLINT

private:
    const CDeviceHandOff* m_pHandOff = nullptr;
};

}  // namespace core
