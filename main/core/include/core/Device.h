// The abstract device: what every device kind shares. It holds the device's identity, its
// host link, the queue of host messages waiting for its send thread, the sleep and wake-up
// protocol and time-out decisions of its worker threads, its state, statistics, last error
// and status message. The application shell hands it the host control's events; the device
// kinds write to their devices in SendToDevice.
//
// Threads: OnHostReceive, the host-event slots, the connection helpers and ShutDown run on
// the user-interface thread; SendToHost and the state, error, status and statistics
// operations also run on the device's own threads.
// Lock order: m_csSendToHost, then m_csStatistics; each other lock of a device is taken only
// for its own field. The host link's locks, the hand-off's and the trace log's come after any
// of them. No lock of the device is held while it waits for a thread or for the
// user-interface thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/DeviceHandOff.h"
#include "core/HostTrevo.h"
#include "core/TraceLog.h"
#include "core/VekaStrings.h"
#include "platform/Event.h"
#include "platform/EventLoop.h"
#include "platform/Mutex.h"
#include "platform/Thread.h"

namespace core {

class CHostCtrl;

enum eDeviceState : int {
    DEVICE_ONLINE_AVAILABLE = 0,
    DEVICE_ONLINE_BUSY = 1,
    DEVICE_OFFLINE = 2,
};

// What a worker thread learns from its time-out decision.
enum eTimeOutResult : int {
    TIMEOUT_OFFLINE = 0,
    TIMEOUT_COMPLETE_MSG = 1,
    TIMEOUT_COMPLETE_MSG_IMMEDIATE = 2,
    TIMEOUT_INCOMPLETE_MSG = 3,
    TIMEOUT_NONE = 4,
};

// Messages and bytes taken from and given to the host and the device.
struct CDeviceStatistics {
    std::uint32_t m_dwHostMsgsRcvd = 0;
    std::uint32_t m_dwHostBytesRcvd = 0;
    std::uint32_t m_dwHostMsgsSent = 0;
    std::uint32_t m_dwHostBytesSent = 0;
    std::uint32_t m_dwDeviceMsgsRcvd = 0;
    std::uint32_t m_dwDeviceBytesRcvd = 0;
    std::uint32_t m_dwDeviceMsgsSent = 0;
    std::uint32_t m_dwDeviceBytesSent = 0;
};

// How a device kind's send-thread loop departs from the common one.
struct CSendLoopStyle {
    // The acknowledgement type sent to the host after each write.
    char cAckType = '2';
    // A write that succeeds makes the device available.
    bool bAvailableAfterWrite = false;
    // When the device went offline (TIMEOUT_OFFLINE) the thread only goes to sleep: the
    // output is not closed and the state stays.
    bool bOfflineOnlySleeps = false;
    // The time-out decision that ends an output: whether more may come, and the seconds an
    // output may rest (SendToDeviceThreadTimeOut).
    bool bMoreToCome = false;
    int iTimeOutSeconds = 30;
    // A thread that stops running ends its round at once, before it writes; else it still
    // decides on its output's end first.
    bool bStopSkipsRound = true;
    // A thread that a write put to sleep ends its round there (and waits to be woken); one
    // that stops running ends it after its writes.
    bool bWriteMaySleep = false;
    // While this is set, a queued message does not end the thread's sleep, only a wake-up
    // does (a buffer kept after a failure waits for the host's next word). Read before the
    // thread's first wake-up, when the device kind may still be in its constructor.
    const std::atomic<bool>* pSleepsUntilWoken = nullptr;
    // The longest pause between the loop's rounds; a shutdown or a queued host message
    // ends it at once.
    platform::DWORD dwPauseMs = 1;
};

class CDevice {
public:
    // The device type that has no host link: the program's text of this string-table id
    // (in its own words, kPassportReaderType).
    static constexpr std::uint32_t kPassportReaderTypeId = IDS_PASSPORT_READER;
    static constexpr const char* kPassportReaderType = "Passport Reader";
    // How long ShutDown waits for the device's threads before it gives up the disconnect.
    static constexpr platform::DWORD kShutDownWaitMs = 65000;
    // How long a flush waits for the send thread to let go of the buffer it is writing.
    static constexpr platform::DWORD kFlushReleaseWaitMs = 3000;
    // How long a flush pauses once the buffer was let go, before it drops the next one.
    static constexpr platform::DWORD kFlushSettleMs = 100;

    CDevice();
    // Stops and joins the device's threads if they still run. A device kind whose threads
    // call its own members stops them (ShutDown or StopThreads) in its own destructor.
    virtual ~CDevice();
    CDevice(const CDevice&) = delete;
    CDevice& operator=(const CDevice&) = delete;

    // --- What the device kinds provide -------------------------------------------------
    // Writes the queue's head to the device (send thread).
    [[nodiscard]] virtual bool SendToDevice() = 0;
    [[nodiscard]] virtual bool ReceiveFromDevice();
    virtual void OnConnect(long lFlag);
    virtual void OnDisconnect(long lFlag);
    virtual void OnSystemAvailable(long lFlag);
    virtual void OnSend(long lFlag);
    virtual void OnResource(long lFlag);
    virtual void OnLock(long lFlag);
    virtual void OnUnLock(long lFlag);
    // Acts on a message the host control has ready (user-interface thread): by default the
    // receive step and the answer to its verdict (OnHostReceiveCommon).
    virtual void OnHostReceive();
    // Stops the device's threads and disconnects a connected host link. From then on the
    // device starts no connect of its host link (the connect helpers below do nothing).
    virtual void ShutDown();

    // Called by the device kind's constructor once it has read its settings and made its
    // host link. The passport reader's host link, if one is given, is not kept.
    void PreCreateDevice(const std::string& strDeviceKey, const std::string& strDeviceName,
                         const std::string& strSession, const std::string& strDeviceType,
                         std::unique_ptr<CHostTrevo> pHost);

    // --- Host messages -----------------------------------------------------------------
    // The receive step: takes the message the host control has ready, has the host link
    // judge it and queues it as it stands when it goes to the device; gives the verdict that
    // OnHostReceive answers. A device kind that queues the message in a form of its own, or
    // acts on it before the answer, overrides it (its step begins with TakeHostMessage).
    virtual eDeviceAction ReceiveFromHost();
    // Takes the message the host control has ready (the device busy meanwhile); false, and
    // the device offline, when there is none to take.
    [[nodiscard]] bool ReceiveMessageFromHost(std::string& text);
    // Sends one ASCII text to the host through the host link (any thread); an empty text
    // is nothing to send and succeeds.
    bool SendToHost(const std::string& text);
    bool DoChangeChange();
    // Takes the verdict of the device's receive step (ReceiveFromHost) and answers it
    // (AnswerHostVerdict): the default OnHostReceive, which a kind that does more around the
    // two calls from its own.
    void OnHostReceiveCommon();

    // --- Connection helpers of the view ------------------------------------------------
    [[nodiscard]] bool CreateHostConnection(CHostCtrl* pHostCtrl, std::uint32_t nControlId,
                                            platform::HWND hParent);
    // A connect that fails leaves the link's error as the device's last error too, until the
    // link is connected (OnConnect). Once the device is shutting down they start nothing and
    // succeed: the view's refresh still runs while the devices end.
    [[nodiscard]] bool HostConnect();
    [[nodiscard]] bool HostConnectUnlessPending();
    [[nodiscard]] bool HostConnectRetry();

    // --- State, errors, status, statistics ----------------------------------------------
    // Sets the state, then tells the device kind (OnDeviceStateSet).
    void SetDeviceState(int eState);
    // As SetDeviceState, but an offline device stays offline (checked and set in one step):
    // for a send thread's idle bookkeeping, which must not undo an offline state that
    // another thread set after the last write.
    void SetDeviceStateUnlessOffline(int eState);
    eDeviceState GetDeviceState() const;
    void SetLastError(const std::string& text);
    void SetLastError(std::uint32_t nStringId);
    std::string GetLastError() const;
    void SetStatusMessage(std::uint32_t nStringId);
    std::string GetStatusMessage() const;
    // The status message of the host link's connection state ("Try to Connect to Gateway.",
    // "Gateway is down.", "Wait to Connect to Gateway.", "Waiting  for incoming message.");
    // nothing without a host link.
    void SetStatusFromConnection();
    void GetStatisticsForDeviceHost();
    void GetStatisticsForDeviceDevice();
    CDeviceStatistics GetStatistics() const;

    // --- Worker threads ----------------------------------------------------------------
    void SendToDeviceThreadGoToSleep();
    void ReceiveFromDeviceThreadGoToSleep();
    void SendToDeviceThreadWakeUp(bool bSetEvent);
    void ReceiveFromDeviceThreadWakeUp(bool bSetEvent);
    bool SendToDeviceThreadIsAsleep() const;
    bool ReceiveFromDeviceThreadIsAsleep() const;
    bool SendToDeviceThreadIsRunning() const;
    bool ReceiveFromDeviceThreadIsRunning() const;
    // True when the current time is strictly later than *pStart + iSeconds.
    bool DeviceTimeOut(const std::int64_t* pStart, int iSeconds);
    eTimeOutResult SendToDeviceThreadTimeOut(bool bMoreToCome, int iSeconds);
    eTimeOutResult ReceiveFromDeviceThreadTimeOut(bool bComplete, bool bWait);
    // Drops the queued message that the send thread has not begun to write (user-interface
    // thread); FALSE when the send thread does not release a buffer within about 3 s.
    bool FlushDeviceBuffer(int);

    // --- Identity ----------------------------------------------------------------------
    std::string GetDeviceKey() const { return m_strDeviceKey; }
    std::string GetDeviceType() const { return m_strDeviceType; }
    std::string GetDeviceName() const { return m_strDeviceName; }
    std::string GetSession() const { return m_strSession; }
    // The host link, or null (the passport reader has none).
    CHostTrevo* GetHost() const noexcept { return m_pHost.get(); }
    // The hand-off with the host link, whose queue is the device's message queue.
    CDeviceHandOff& MessageBufferQueue() noexcept { return m_handOff; }

protected:
    // Starts the device's send or receive thread with its loop (once each).
    [[nodiscard]] bool StartSendThread(std::function<void()> body);
    [[nodiscard]] bool StartReceiveThread(std::function<void()> body);
    // Clears the run flags, wakes and stops the device's threads and joins them.
    void StopThreads();
    // The event that a thread of the device blocked in its device's I/O watches: set when
    // the device's threads are asked to end.
    platform::Event& ThreadStopEvent() noexcept { return m_eventStop; }
    // The send thread's pause between its rounds, ended at once by a shutdown or a queued
    // host message.
    void PauseUntilQueued(platform::DWORD dwMs) { m_handOff.WaitForWork(dwMs); }
    // A worker thread marked asleep waits to be woken (or for the shutdown); the send thread
    // also goes on at once when bQueueWakes and a message is queued.
    void WaitWhileAsleep(eDeviceThread thread, bool bQueueWakes = true) {
        m_handOff.WaitWhileAsleep(thread, bQueueWakes);
    }

    // The common send-thread loop: writes every queued message, acknowledges each, and
    // goes back to sleep once the output is over. style holds the device kind's departures.
    void SendToDeviceThreadLoop(const CSendLoopStyle& style = CSendLoopStyle{});
    // Called by the send-thread loop when the output is over or the device went offline,
    // just before the thread goes to sleep: by default it closes the output
    // (SendToDeviceOutputDone) and makes the device available.
    virtual void SendToDeviceOutputOver(eTimeOutResult eResult);
    // Called by the default SendToDeviceOutputOver: the device kind closes what it opened
    // for the output.
    virtual void SendToDeviceOutputDone() {}
    // The common receive-thread loop: while the thread runs, it waits while it is asleep
    // (when ReceiveMayWait lets it) and reads from the device (ReceiveFromDevice); the
    // device kind's ReceiveRoundOver then decides what the read means for the output and
    // gives the pause before the next read, ended at once by a shutdown (none: the next
    // round begins at once).
    void ReceiveFromDeviceThreadLoop();
    // Whether the receive thread waits for its wake-up now; by default while it is asleep.
    virtual bool ReceiveMayWait() { return ReceiveFromDeviceThreadIsAsleep(); }
    virtual std::optional<platform::DWORD> ReceiveRoundOver(bool /*bReceived*/) {
        return std::nullopt;
    }
    // Called after every state the device is set to (SetDeviceState, and
    // SetDeviceStateUnlessOffline when it sets one), on the thread that set it, with none of
    // the device's locks held: a device kind whose status text follows its state sets it
    // here. The first state, which PreCreateDevice sets while the kind is being made, is not
    // told.
    virtual void OnDeviceStateSet(eDeviceState /*eState*/) TREVO_EXCLUDES(m_csState) {}
    // Called by the send-thread loop at the start of each round, once the thread is awake.
    virtual void SendRoundBegins() {}
    // Called by the send-thread loop before each write, while a message is queued and the
    // thread runs: false ends the round there, unwritten (the loop decides on the output's
    // end and pauses; the next round begins afresh). A device kind whose write is an
    // exchange (write, wait for the device's answer, write again) ends the round here once
    // the buffer was answered or given up.
    virtual bool SendMayWrite() { return true; }
    // Called by the send-thread loop after each write that succeeded and each that failed:
    // what the outcome does to the state, the buffer and the acknowledgement. By default a
    // success is acknowledged; a failure tells the host link that the device takes no data,
    // lets it forget the message (so that the host's next try of it is written), takes the
    // device offline and is acknowledged.
    virtual void SendWritten(const CSendLoopStyle& style);
    virtual void SendFailed(const CSendLoopStyle& style);

    // The start of every receive step: clears the host link's reset flag, traces the entry
    // under label and takes the message the host control has ready (ReceiveMessageFromHost);
    // the host link then judges it (MsgFromHost). False when there is no host link or no
    // message (the device offline then): the step's verdict is IGNORE_BUFFER_FROM_HOST.
    [[nodiscard]] bool TakeHostMessage(const TraceLabel& label, std::string& text);

    // The one answer to a host message's verdict (user-interface thread): the verdict's hook
    // below, then the host link's counters. Each hook holds the common answer (the file
    // device's); a device kind overrides those it answers otherwise.
    void AnswerHostVerdict(eDeviceAction verdict);
    // SEND_BUFFER_TO_DEVICE_AND_ACK_HOST (the message is queued): wakes the send thread.
    virtual void VerdictToDevice();
    // ACK_HOST_ONLY: acknowledges the message, then makes the device available.
    virtual void VerdictAckOnly();
    // IGNORE_BUFFER_FROM_HOST: makes the device available.
    virtual void VerdictIgnore();
    // REPEAT_ACK_TO_HOST: answers out of sequence, then makes the device available.
    virtual void VerdictRepeat();
    // CONTROL_MESSAGE_TO_DEVICE: nothing.
    virtual void VerdictControl() {}
    // DEVICEACTIONONHOST_ACT_ON_CS: asks for the change of host (DoChangeChange), then makes
    // the device available.
    virtual void VerdictChangeHost();
    // The answer to it of the kinds that make the device available first, then ask for the
    // change of host.
    void AvailableThenChangeHost();

    // For SendToDevice: the head of the queue, marked as being written (none when empty),
    // and its removal once written. A flush never drops the buffer being written.
    CMessageBuffer* TakeHeadBuffer();
    void ReleaseHeadBuffer();
    // Ends the write of the head without removing it: a failed write keeps its buffer for
    // the next attempt (the flush may drop it meanwhile).
    void KeepHeadBuffer();
    // Removes the head taken for writing without writing it: the host link forgets the
    // message, so that the host's next try of it is written and not judged a repeat.
    void DropHeadUnwritten();
    // For SendToDevice of a kind that writes the text as it stands: the queue's head, taken
    // off the queue, and its type (non-zero: the last buffer of a message); both steps are
    // traced under pszLabel.
    std::string TakeHeadText(const char* pszLabel, int& iType);
    // Drops the queue's head unless the send thread is writing it (any thread).
    void DropHeadUnlessInUse();
    // Queues a host message just judged, with the header its acknowledgement answers.
    void QueueHostMessage(const std::string& text, bool bComplete);
    // Queues what a device kind made of the host message just judged (a frame, a processed
    // text) with that message's header; nothing else changes.
    void QueueHostFrame(std::span<const std::uint8_t> frame, bool bComplete);
    // For the send thread: the acknowledgement of the message it took last, built from that
    // message's own header (the host may have sent others since).
    std::string MsgAckForWritten(char cAckType = '2');

    // For SendToDevice: counts the bytes of the buffer just written and traces it under
    // label, as the last buffer of its message or one before it.
    void CountWritten(const TraceLabel& label, const CMessageBuffer& head);

    // Device-side counters, for the device kinds' threads.
    void CountDeviceSent(std::size_t nBytes);
    void CountDeviceReceived(std::size_t nBytes);

    std::unique_ptr<platform::Thread> m_pSendThread;
    std::unique_ptr<platform::Thread> m_pReceiveThread;

    std::int64_t m_timeSendToDevice = 0;       // stamped by the send thread
    std::int64_t m_timeReceiveFromDevice = 0;  // stamped by the receive thread

    std::string m_strDeviceKey;
    std::string m_strDeviceType;
    std::string m_strDeviceName;
    std::string m_strSession;

    CDeviceHandOff m_handOff;
    bool m_bLastMsgComplete = false;
    std::int32_t m_iDeviceFlags = 0;

    std::unique_ptr<CHostTrevo> m_pHost;

private:
    void GoToSleep(const char* pszLabel, eDeviceThread thread);
    void WakeUp(const char* pszLabel, eDeviceThread thread, bool bSetEvent);
    bool SendToHostNow(const std::string& text);
    // Waits (bounded) for a thread to end and joins it; true when it ended.
    static bool EndThread(platform::Thread* pThread, platform::DWORD ms);
    // One line of the device's own counters, and one of the host link's counters.
    void TraceStatistics(const char* szLabel, const char* szPrefix, std::uint32_t dwMsgsRcvd,
                         std::uint32_t dwBytesRcvd, std::uint32_t dwMsgsSent,
                         std::uint32_t dwBytesSent) const;
    void TraceHostCounts(const char* szLabel, const CHostStatistics& counts) const;

    // Set with the hand-off's stop: ends the waits of threads blocked in their device's I/O
    // and of a send to the host.
    platform::Event m_eventStop{platform::EventReset::Manual};
    // Set by ShutDown: no connect of the host link is started after it.
    std::atomic<bool> m_bShutDown{false};

    platform::Mutex m_csSendTimeOut;
    platform::Mutex m_csReceiveTimeOut;
    platform::Mutex m_csSendToHost;

    mutable platform::Mutex m_csState;
    // Sets the state; the text of the last error to set (once m_csState is let go) when
    // eState is not a state, else empty.
    std::string SetDeviceStateLocked(int eState) TREVO_REQUIRES(m_csState);
    eDeviceState m_eDeviceState TREVO_GUARDED_BY(m_csState) = DEVICE_ONLINE_AVAILABLE;
    mutable platform::Mutex m_csStatistics;
    CDeviceStatistics m_Statistics TREVO_GUARDED_BY(m_csStatistics);
    mutable platform::Mutex m_csLastError;
    std::string m_strLastError TREVO_GUARDED_BY(m_csLastError);
    // The link's error that a connect helper copied last, until the link is connected.
    std::string m_strConnectError TREVO_GUARDED_BY(m_csLastError);
    void StoreLastError(const std::string& text) TREVO_REQUIRES(m_csLastError);
    // A connect helper's failure: the link's error becomes the device's too, until the link
    // is connected (ClearConnectError, on OnConnect), unless another error came after it.
    void SetConnectError(const std::string& text);
    void ClearConnectError();
    mutable platform::Mutex m_csStatus;
    std::string m_strStatusMessage TREVO_GUARDED_BY(m_csStatus);
};

}  // namespace core
