// The ticket and boarding-pass printer on a serial or parallel port ("Printer (ATB2)" and
// "Printer (ATB2/Airline)"). Host messages go to the printer in ticket printer frames; the
// printer's frames are cut out of what the port delivers, judged by the host link and
// passed to the host. A send thread writes queued frames; a receive thread reads the port.
// Either side opens the port when it needs it; it is closed after a time-out once neither
// side holds it.
//
// The async-mini line (DeviceAsyncMini.h) is built on this class: it shares the members,
// the settings, the port hold and release and the receive path, and gives its own frame,
// cutter, answers to the host and send thread.
//
// Threads: OnHostReceive on the user-interface thread; the send and receive threads.
// Lock order: the port lock, then the gathered-bytes lock; the device's own locks
// (core/Device.h) and the host link's come after them.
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
#include "devices/PrinterFrames.h"
#include "platform/Mutex.h"

namespace devices {

class CDevicePrinterATB2 : public core::CDevice {
public:
    static constexpr const char* kAirlineType = "Printer (ATB2/Airline)";
    static constexpr std::uint32_t kReceiveWaitMs = 1500;

    explicit CDevicePrinterATB2(const std::string& strDeviceKey);
    ~CDevicePrinterATB2() override;

    [[nodiscard]] bool SendToDevice() override;
    [[nodiscard]] bool ReceiveFromDevice() override;

    core::CComm& Comm() noexcept { return *m_pComm; }

    // Receive threads of this class that ever waited for a wake-up (process-wide; once one
    // has, the others poll their ports).
    static std::atomic<std::uint32_t> g_nATB2ReceiveWaits;

protected:
    // For the async-mini line: reads the same settings under its own labels, starts nothing.
    struct NoThreads {};
    CDevicePrinterATB2(const std::string& strDeviceKey, const char* pszClassLabel, NoThreads);
    void StartThreads();

    // A message for the printer is framed and queued; a reset first drops what the printer is
    // being sent.
    core::eDeviceAction ReceiveFromHost() override;
    // The answers to the host link's verdicts: a message for the printer wakes the receive
    // thread too; a message only acknowledged is with this kind's acknowledgement; a repeat
    // is not answered; the change signal asks for no change of host.
    void VerdictToDevice() override;
    void VerdictAckOnly() override;
    void VerdictRepeat() override {}
    void VerdictChangeHost() override { SetDeviceState(core::DEVICE_ONLINE_AVAILABLE); }
    // Frames the message and queues it, with the host link's completion as its type.
    virtual void MsgToFrameCreate(const std::string& msg);
    // The first whole frame of the gathered bytes, counted and checked.
    virtual CutFrame CutFromGathered() TREVO_REQUIRES(m_csGathered);
    // Passes every whole frame now gathered to the host (gathered-bytes lock held).
    virtual bool SendFramesToHost() TREVO_REQUIRES(m_csGathered);
    virtual void SendThread();
    // The send-thread loop's hooks.
    void SendWritten(const core::CSendLoopStyle& style) override;
    void SendFailed(const core::CSendLoopStyle& style) override;
    void SendToDeviceOutputOver(core::eTimeOutResult eResult) override;
    // Writes the queue's head; removes it afterwards when asked (a failed port hold always
    // removes it).
    bool WriteHeadBuffer(bool bRemoveWritten);
    // Whether the receive thread, marked asleep, waits for its wake-up (once per process).
    bool ReceiveMayWait() override;
    std::optional<platform::DWORD> ReceiveRoundOver(bool bReceived) override;
    virtual char ReceiveFailureStatus() const { return core::DEVICE_UNABLE_TO_ACCEPT_DATA; }
    virtual std::string AckToHost(char cStatus) { return m_pHost->MsgAckToHostCreateATB2(cStatus); }

    // Opens and configures the port when it is closed; the thread holds it while it is
    // available.
    bool PortGet(CDevicePrinterPort::eHolder holder);
    // Closes the port unless a thread holds it; the device is available again then. Asked
    // because the device was offline, it keeps the port when a write reached the printer
    // meanwhile (the device is online again): the printer's answer is on its way.
    bool PortRelease(core::eTimeOutResult eReason = core::TIMEOUT_NONE);
    void ClearSendHold();
    void ClearReceiveHold();
    // A pause of a worker thread, ended at once by a shutdown.
    void Pause(platform::DWORD dwMs);

    const char* m_pszLabel;  // "CDevicePrinterATB2", or the subclass's
    std::unique_ptr<core::CComm> m_pComm;
    CDevicePrinterPort m_port{*this};
    platform::Mutex m_csGathered TREVO_ACQUIRED_AFTER(m_port.Lock());
    std::vector<std::uint8_t> m_BufferFromDeviceCumulative TREVO_GUARDED_BY(m_csGathered);
    bool m_bAnswerBack = false;

private:
    void ReadSettings(const std::string& strDeviceKey);
    // Gives the port its step: the bytes gathered are dropped once it is ready.
    void AttachPort();
};

}  // namespace devices
