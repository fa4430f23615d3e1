// The device of type "Interface Queue": host output handed to a back-office system through
// the queue file or native files in the queue folder (see devices/InterfaceQueueOutput.h).
// On the host's reset and end-of-job messages it queues marker records; its status text
// follows the host connection and its own work.
//
// Threads: OnHostReceive and the host-event slots on the user-interface thread; the send
// thread writes. Lock order: the device's own locks (core/Device.h); the trace log is
// innermost.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/Device.h"
#include "devices/DeviceReport.h"
#include "devices/InterfaceQueueOutput.h"

namespace devices {

class CDeviceInterfaceQueue final : public core::CDevice, private IDeviceReport {
public:
    // The markers queued on the host's reset and end-of-job messages.
    static const std::string kResetMarker;
    static const std::string kEndOfJobMarker;

    explicit CDeviceInterfaceQueue(const std::string& strDeviceKey);
    ~CDeviceInterfaceQueue() override;

    [[nodiscard]] bool SendToDevice() override;
    void OnHostReceive() override;
    void OnConnect(long lFlag) override;
    void OnDisconnect(long lFlag) override;
    void OnSystemAvailable(long lFlag) override;
    void OnSend(long lFlag) override;
    void OnResource(long lFlag) override;
    void OnLock(long lFlag) override;
    void OnUnLock(long lFlag) override;

    void SetStatusFromConnectionState();

    const CInterfaceQueueSettings& Settings() const { return m_pOutput->Settings(); }
    const std::string& QueueName() const noexcept { return m_strQueueName; }

private:
    class CHostLink;

    void SendThread();
    // The status text follows the state: busy processes the message, available checks for
    // the next one. Every change of state comes here, the common send loop's among them.
    void OnDeviceStateSet(core::eDeviceState eState) override;
    // The answers to the host link's verdicts, with this kind's acknowledgement type and its
    // own state (above): an ignored message wakes the send thread; a repeat is not
    // answered; a reset or end of job to a queue file is queued as its marker, else
    // acknowledged; the change signal asks for no change of host.
    void VerdictAckOnly() override;
    void VerdictIgnore() override;
    void VerdictRepeat() override {}
    void VerdictControl() override;
    void VerdictChangeHost() override { SetDeviceState(core::DEVICE_ONLINE_AVAILABLE); }
    CHostLink* Link() const;

    std::string ReportKey() const override { return m_strDeviceKey; }
    void ReportLastError(const std::string& text) override { CDevice::SetLastError(text); }
    void ReportLastErrorId(std::uint32_t nStringId) override;
    void ReportAvailable() override { SetDeviceState(core::DEVICE_ONLINE_AVAILABLE); }
    bool ReportIsBusy() const override { return GetDeviceState() == core::DEVICE_ONLINE_BUSY; }
    void ReportSent(std::size_t bytes) override { CountDeviceSent(bytes); }
    void ReportTime() override;

    std::string m_strQueueName;
    std::unique_ptr<CInterfaceQueueOutput> m_pOutput;
};

}  // namespace devices
