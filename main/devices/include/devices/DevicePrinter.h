// The document printer on a serial ("COM") or parallel ("LPT") port: device types "Printer",
// "Printer Mitosa Hardcopy" (which initialises the printer when it takes the port) and
// "Printer (ATB2-BAGTAG/Airline-TQX)" (whose messages are reformatted for bag tags). It
// prints host messages as they come and acknowledges each, holds the port only while it has
// work, and while it holds the port the print queues that print to the same port are
// paused; they are resumed when it lets the port go. A failed write keeps its buffer for the
// next attempt.
//
// Threads: OnHostReceive on the user-interface thread; SendToDevice, GetDevice,
// ReleaseDevice and the pause and resume of the queues on the send thread (and on the
// user-interface thread for a reset's initialisation while the port is closed). They meet in
// the queue, the atomic flags of the host link and the port, and the port lock.
// Lock order: the port lock (recursive: taking the port releases it again on a failure), then
// the device's own locks (core/Device.h); the trace log is innermost.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Comm.h"
#include "core/Device.h"
#include "devices/DevicePrinterPort.h"

namespace devices {

class CDevicePrinter final : public core::CDevice {
public:
    // The spooler's commands for the queues on the port.
    static constexpr std::uint32_t PRINTER_CONTROL_PAUSE = 1;
    static constexpr std::uint32_t PRINTER_CONTROL_RESUME = 2;

    // bPortInitialisation: the printer is initialised when the port is taken (hard copies).
    CDevicePrinter(const std::string& strDeviceKey, bool bPortInitialisation);
    ~CDevicePrinter() override;

    [[nodiscard]] bool SendToDevice() override;
    void OnHostReceive() override;

    // Messages are reformatted for bag tags (set once, before the first host message).
    void SetBagTagMode(bool bOn) noexcept { m_bBagTag = bOn; }

    [[nodiscard]] bool GetDevice();
    void ReleaseDevice();
    // Pauses or resumes the queues on the port; false when one refused. A pause ends at the
    // first refusal, a resume goes on with the others.
    [[nodiscard]] bool SystemPrintersSetState(std::uint32_t dwState) TREVO_REQUIRES(m_port.Lock());

    // The bag-tag form of a message: the bytes to queue, or nothing when the message is only
    // acknowledged. bEndsDocument when the message's C1 is "B".
    std::optional<std::string> MessagePrinterCreate(const std::string& text, bool bEndsDocument);

    core::CComm& Comm() noexcept { return *m_pComm; }
    int RetryCounter() const noexcept { return m_iRetryCounter; }

private:
    void ReadSettings(const std::string& strDeviceKey);
    // In bag-tag mode the message is queued in its reformatted form, or only acknowledged.
    core::eDeviceAction ReceiveFromHost() override;
    // Acts on what the host link made of host word nWord (the rest of OnHostReceive).
    void ActOnHostVerdict(core::eDeviceAction verdict, std::uint64_t nWord);
    // The answers to the host link's verdicts on host word m_nVerdictWord: a message for the
    // printer is a new attempt for a buffer kept after a failure; one only acknowledged is
    // first a flush after a reset; an ignored one ends the wait of a kept buffer; a repeat
    // is acknowledged out of sequence and leaves the state; the change of host comes after
    // the state.
    void VerdictToDevice() override;
    void VerdictAckOnly() override;
    void VerdictIgnore() override;
    void VerdictRepeat() override;
    void VerdictChangeHost() override { AvailableThenChangeHost(); }
    // Ends the wait of a buffer kept after a failed write when host word nWord began after
    // that buffer was taken; true when it did.
    bool EndWaitAfterFailure(std::uint64_t nWord);
    void SendThread();
    // The send-thread loop's hooks.
    void SendRoundBegins() override;
    void SendWritten(const core::CSendLoopStyle& style) override;
    void SendFailed(const core::CSendLoopStyle& style) override;
    void SendToDeviceOutputOver(core::eTimeOutResult eResult) override;
    // Sends the initialisation and form strings; false when the initialisation did not go.
    bool InitialisePrinter();
    void Acknowledge(char cStatus);
    // The same for the message the send thread took last (the host may have sent others).
    void AcknowledgeWritten(char cStatus);
    void LoadLocalPrinters() TREVO_REQUIRES(m_port.Lock());
    // Gives the port the printer's steps: the queues on the port paused once it opened and
    // resumed before it closes.
    void AttachPort();

    std::unique_ptr<core::CComm> m_pComm;
    // The port's hold; its lock also guards the local printers and the printer's set-up.
    CDevicePrinterPort m_port{*this};
    std::atomic<int> m_iRetryCounter{0};
    bool m_bStartOfDocument = true;  // user-interface thread
    bool m_bLastPage = false;
    bool m_bCT = false;
    const bool m_bPortInitialisation;
    bool m_bBagTag = false;
    std::string m_strBinChoice;
    std::atomic<bool> m_bWaitingAfterFailure{false};
    // Host words begun so far, and their count when the send thread last took a buffer: only
    // a word begun after the take is the host's next word for a write of it that failed.
    std::atomic<std::uint64_t> m_nHostWords{0};
    std::atomic<std::uint64_t> m_nWordsAtTake{0};
    // The host word whose verdict is being answered (user-interface thread).
    std::uint64_t m_nVerdictWord = 0;
    // Set by a write and cleared once a reset's flush ran: a reset flushes only when
    // something was written since the last one (a flush without a write would wait for a
    // release that never comes).
    std::atomic<bool> m_bFlushAllowed{false};
    std::vector<std::string> m_LocalPrinters TREVO_GUARDED_BY(m_port.Lock());
};

}  // namespace devices
