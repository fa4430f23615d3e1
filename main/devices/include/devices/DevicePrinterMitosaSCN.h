// The coupon printer that keeps stock control numbers ("Printer Mitosa SCN") on a serial
// line. It collects the host's output, cuts a coupon job into coupons (CouponJob.h), sends
// each in its own frame (CouponFrames.h), reads the printer's replies, and answers the host
// with replies of its own that a host time-out thread sends again until the host confirms
// them (PendingReply.h). Questions to the operator go through the operator seam.
//
// Threads: OnHostReceive on the user-interface thread; a send thread writes queued frames,
// a receive thread reads the line and handles the replies, a host time-out thread resends.
// Lock order: m_csCoupon, then the port lock, then m_csReceiveBuffer; the pending reply's lock,
// the device's own locks (core/Device.h), the host link's and the trace log's come after
// any of them. m_csCoupon is given up while the operator is asked.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Comm.h"
#include "core/Device.h"
#include "core/HostTrevoRegistry.h"
#include "devices/CouponJob.h"
#include "devices/CouponStore.h"
#include "devices/DevicePrinterPort.h"
#include "devices/PendingReply.h"
#include "platform/Mutex.h"

namespace devices {

class CDevicePrinterMitosaSCN : public core::CDevice, private ICouponJobSide {
public:
    static constexpr const char* kType = "Printer Mitosa SCN";
    static constexpr std::uint32_t kReceiveWaitMs = 1500;
    static constexpr platform::DWORD kInitialisationPauseMs = 3000;
    static constexpr std::size_t kHostTextInitialSize = 20000;

    // What the printer is expected to answer.
    enum eMessageKind : int {
        KIND_STATUS = 0,
        KIND_HOST_COMMAND = 1,
        KIND_PECTAB = 2,
        KIND_COUPON = 3,
        KIND_NONE = 4
    };

    explicit CDevicePrinterMitosaSCN(const std::string& strDeviceKey);
    ~CDevicePrinterMitosaSCN() override;

    [[nodiscard]] bool SendToDevice() override;
    [[nodiscard]] bool ReceiveFromDevice() override;
    // Stops and joins the send, receive and host time-out threads (a question the receive
    // thread waits on is given up).
    void ShutDown() override;

    // For tests and the status display.
    const CPendingReply& PendingReply() const noexcept { return m_pending; }
    core::CComm& Comm() noexcept { return *m_pComm; }
    int MessageKind() const noexcept { return m_eMessageKind; }

private:
    // The host's text is acted on by its C1 here: what the host is answered and what the
    // printer is sent; the verdict left is answered by OnHostReceive.
    core::eDeviceAction ReceiveFromHost() override;
    // The answers to the host link's verdicts: a message for the printer (queued by
    // ReceiveFromHost) is acknowledged as one only acknowledged, after the state and with
    // the pending acknowledgement; the change signal asks for no change of host.
    void VerdictToDevice() override { VerdictAckOnly(); }
    void VerdictAckOnly() override;
    void VerdictChangeHost() override { SetDeviceState(core::DEVICE_ONLINE_AVAILABLE); }
    void FlushAndAskStatus();
    void SendPrinterCommand(const std::string& command, int eKind);
    // Frames a text for the printer and queues it.
    void MsgToATB2Create(const std::string& text);
    void WakeBoth();
    // Gives the port its step: once ready, the bytes read are dropped and the printer is
    // sent its initialisation.
    void AttachPort();
    // Takes the port for the thread; a port just opened waits for the printer's
    // initialisation first.
    bool PrinterATB2Get(CDevicePrinterPort::eHolder holder);
    void ClearBusy(CDevicePrinterPort::eHolder holder);
    // Asks the port's status while it is open and no thread holds it.
    void PortHealthCheck();
    void ResetPrinter();
    void ResetPrinterLocked() TREVO_REQUIRES(m_csCoupon);
    // Appends a host text to the host text buffer.
    void AppendHostText(const std::string& text);
    void StartJob();
    void StorePectabTransactionCode() TREVO_REQUIRES(m_csCoupon);
    void SendPending(const std::string& reply);
    void SendAckNow();
    // Under the coupon lock, what goes to the host waits in the outbox: a send to the host
    // waits for the user-interface thread, which may itself wait for the coupon lock.
    void QueueToHost(const std::string& text, bool bPending) TREVO_REQUIRES(m_csCoupon);
    void QueueAck() TREVO_REQUIRES(m_csCoupon);
    std::vector<std::pair<std::string, bool>> TakeOutbox() TREVO_REQUIRES(m_csCoupon);
    void SendEach(const std::vector<std::pair<std::string, bool>>& out);

    void SendThread();
    void SendFailed(const core::CSendLoopStyle& style) override;
    void SendWritten(const core::CSendLoopStyle&) override {}
    void SendToDeviceOutputOver(core::eTimeOutResult eResult) override;
    std::optional<platform::DWORD> ReceiveRoundOver(bool bReceived) override;
    void HostTimeoutThread();
    core::eTimeOutResult ReceiveTimeOut();
    void RetryAfterNoReply();
    // Cuts every whole reply out of the receive buffer and acts on it.
    bool SendRepliesToHost();
    void ProcessMessageFromDevice(const std::string& reply);
    void Pause(platform::DWORD dwMs);

    // The job's side, which the job calls with the coupon lock held (by StartJob, or by the
    // reply handling, which lends its hold through m_pCouponLock). The analysis cannot follow
    // the lock through the job: FinishJob says it needs the lock, and Ask, which lets the lent
    // hold go while the operator answers, is left unchecked.
    std::string ReadScn() override;
    void AdvanceScn() override;
    void StoreScnFromReply(const std::string& reply) override;
    std::string RetrievePectabCode(char chPectab) override;
    char NextSequenceLetter() override;
    std::optional<int> Ask(std::uint32_t nStringId,
                           std::uint32_t style) override TREVO_NO_THREAD_SAFETY_ANALYSIS;
    void PrintCoupon(const std::string& coupon) override;
    void FinishJob(char cStatus, const std::string& strDMessage, bool bHoldAck) override
        TREVO_REQUIRES(m_csCoupon);

    std::unique_ptr<core::CComm> m_pComm;

    CDevicePrinterPort m_port{*this};
    platform::Mutex m_csPortCheck;
    platform::Mutex m_csReceiveBuffer TREVO_ACQUIRED_AFTER(m_csCoupon, m_port.Lock());
    std::vector<std::uint8_t> m_ReceiveBuffer TREVO_GUARDED_BY(m_csReceiveBuffer);

    // The job: the coupon lock guards the host text, the job, the printer command and its
    // attempts, and the job's generation (counted up by every reset, so that a question
    // answered after a reset changes nothing).
    platform::Mutex m_csCoupon;
    // The reply handling's hold of the coupon lock, which Ask lets go of while it waits.
    platform::Mutex::Guard* m_pCouponLock TREVO_GUARDED_BY(m_csCoupon) = nullptr;
    std::string m_strHostText TREVO_GUARDED_BY(m_csCoupon);
    CCouponJob m_job TREVO_GUARDED_BY(m_csCoupon);
    std::string m_strPrinterMessage TREVO_GUARDED_BY(m_csCoupon);
    int m_nRetryCount TREVO_GUARDED_BY(m_csCoupon) = 0;
    std::uint64_t m_nGeneration TREVO_GUARDED_BY(m_csCoupon) = 0;
    // Text, sent as the pending reply.
    std::vector<std::pair<std::string, bool>> m_outbox TREVO_GUARDED_BY(m_csCoupon);
    std::atomic<int> m_eMessageKind{KIND_NONE};
    std::atomic<bool> m_bAwaitingReply{false};
    std::atomic<char> m_chSequence{'A'};
    // When the send thread last wrote to the printer (seconds; read by the receive thread).
    std::atomic<std::int64_t> m_timeLastWrite{0};

    CPendingReply m_pending;
    std::atomic<bool> m_bHostTimeoutRunning{true};

    core::CHostTrevoRegistry m_registry;
    CCouponStore m_store;
    std::unique_ptr<platform::Thread> m_pHostTimeoutThread;
};

}  // namespace devices
