/*
 * Opens the shared port on the first hold and closes it on a release only when no holder keeps it,
 * running optional steps around each change. Attach must come before any other call, since every
 * method reaches the comm object through the stored pointer. Hold, MarkHeld, LetGo and Release
 * take the critical section; GiveUp and HeldOrClosed take no lock of their own. The two held flags
 * and the port state together decide whether Release closes.
 */
#include "devices/DevicePrinterPort.h"

#include <utility>

namespace devices {

void CDevicePrinterPort::Attach(core::CComm& comm, CSteps steps) {
    m_pComm = &comm;
    m_steps = std::move(steps);
}

CDevicePrinterPort::eHold CDevicePrinterPort::Hold(std::optional<eHolder> holder,
                                                   bool bHeldAtOnce) {
    platform::CriticalSection::Guard lock(m_cs);
    // Clearing the caller's flag first means a failed open leaves that holder unmarked.
    if (holder) m_bHeld[static_cast<int>(*holder)] = false;
    eHold result = eHold::Held;
    if (m_pComm->GetPortState() == core::PORT_CLOSED) {
        if (!m_pComm->PortOpen()) {
            m_device.SetLastError(m_pComm->GetLastError());
            return eHold::Failed;
        }
        if (m_steps.opened && !m_steps.opened()) {
            GiveUp();
            return eHold::Failed;
        }
        if (!m_pComm->PortConfigure()) {
            m_device.SetLastError(m_pComm->GetLastError());
            GiveUp();
            return eHold::Failed;
        }
        if (m_steps.ready) m_steps.ready();
        // Opened tells the caller that this hold brought the port up; Held means the port was
        // already open.
        result = eHold::Opened;
    }
    if (holder && bHeldAtOnce) MarkHeld(*holder);
    return result;
}

void CDevicePrinterPort::MarkHeld(eHolder holder) {
    platform::CriticalSection::Guard lock(m_cs);
    // A holder counts as holding only while the port reports available; any other state leaves its
    // flag false.
    m_bHeld[static_cast<int>(holder)] = m_pComm->GetPortState() == core::PORT_AVAILABLE;
}

void CDevicePrinterPort::LetGo(eHolder holder) {
    platform::CriticalSection::Guard lock(m_cs);
    m_bHeld[static_cast<int>(holder)] = false;
}

CDevicePrinterPort::eRelease CDevicePrinterPort::Release() {
    platform::CriticalSection::Guard lock(m_cs);
    // Either held flag, or a port that is already closed, keeps the port as it is and skips the
    // closing step.
    if (HeldOrClosed()) return eRelease::Kept;
    if (m_steps.closing) m_steps.closing();
    if (!m_pComm->PortClose()) {
        m_device.SetLastError(m_pComm->GetLastError());
        return eRelease::Failed;
    }
    return eRelease::Closed;
}

void CDevicePrinterPort::GiveUp() {
    if (m_steps.giveUp) {
        m_steps.giveUp();
    } else {
        static_cast<void>(m_pComm->PortClose());
    }
}

bool CDevicePrinterPort::HeldOrClosed() const {
    return m_bHeld[0] || m_bHeld[1] || m_pComm->GetPortState() == core::PORT_CLOSED;
}

}  // namespace devices
