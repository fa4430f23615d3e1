// The port printer's hold of its port: the port opened and configured, and the print queues
// that print to the same port paused while it is held and resumed afterwards.
#include <algorithm>
#include <exception>
#include <utility>

#include "core/TraceLog.h"
#include "devices/DevicePrinter.h"
#include "devices/EnumPrinters.h"
#include "platform/PortMap.h"
#include "spooler/Spooler.h"

namespace devices {

namespace {

constexpr const char* kSetState = "CDevicePrinter::SystemPrintersSetState():";

}  // namespace

// Wires the pausing and resuming of same-port queues into the port's open, give-up and close
// steps. It must run before GetDevice, because Hold calls these steps.
void CDevicePrinter::AttachPort() {
    // The port runs its steps under its lock.
    CDevicePrinterPort::CSteps steps;
    // Reloads the queue list on each open and then pauses the queues that match; a false result
    // makes Hold give up and fail.
    steps.opened = [this]() TREVO_REQUIRES(m_port.Lock()) {
        LoadLocalPrinters();
        return SystemPrintersSetState(PRINTER_CONTROL_PAUSE);
    };
    // The queues paused before a failure print again.
    steps.giveUp = [this] { ReleaseDevice(); };
    steps.closing = [this]() TREVO_REQUIRES(m_port.Lock()) {
        // A failed resume is not reported here, and Release goes on to close the port either way.
        static_cast<void>(SystemPrintersSetState(PRINTER_CONTROL_RESUME));
    };
    m_port.Attach(*m_pComm, std::move(steps));
}

bool CDevicePrinter::GetDevice() {
    platform::CriticalSection::Guard port(m_port.Lock());
    TRACE_FORMAT(0, "CDevicePrinter::GetDevice():", "'%s'", m_strDeviceKey.c_str());
    // Holds with no holder named, so no held flag is set or cleared; both Opened and Held count as
    // success.
    return m_port.Hold() != CDevicePrinterPort::eHold::Failed;
}

void CDevicePrinter::ReleaseDevice() {
    platform::CriticalSection::Guard port(m_port.Lock());
    TRACE_FORMAT(0, "CDevicePrinter::ReleaseDevice():", "'%s'", m_strDeviceKey.c_str());
    // The result of Release is dropped, so a kept port and a failed close look the same to the
    // caller.
    static_cast<void>(m_port.Release());
}

void CDevicePrinter::LoadLocalPrinters() {
    // Rebuilds the name list from scratch. An empty name from GetNext ends the walk, so any names
    // after an empty one are not loaded.
    m_LocalPrinters.clear();
    CEnumPrinters list;
    list.LoadQueueList();
    list.ResetCursor();
    for (std::string name = list.GetNext(); !name.empty(); name = list.GetNext())
        m_LocalPrinters.push_back(name);
}

bool CDevicePrinter::SystemPrintersSetState(std::uint32_t dwState) {
    const char* const key = m_strDeviceKey.c_str();
    const std::string& strPort = m_pComm->GetPortName();
    const char* const port = strPort.c_str();
    if (dwState == PRINTER_CONTROL_PAUSE) {
        TRACE_FORMAT(0, kSetState, "'%s', PRINTER_CONTROL_PAUSE", key);
    } else if (dwState == PRINTER_CONTROL_RESUME) {
        TRACE_FORMAT(0, kSetState, "'%s', PRINTER_CONTROL_RESUME", key);
    } else {
        TRACE_FORMAT(2, kSetState, "'%s', Invalid dwState %i", key, static_cast<int>(dwState));
        // Any other state is logged and treated as success, and no queue is touched.
        return true;
    }
    const bool bPause = dwState == PRINTER_CONTROL_PAUSE;
    bool bResult = true;
    TRACE_FORMAT(0, kSetState, " %d local WIN ptrs, checking for conflicts on %s",
                 static_cast<int>(m_LocalPrinters.size()), port);
    try {
        spooler::ISpooler& spooler = spooler::Spooler();
        const std::vector<spooler::Queue> queues = spooler.ListQueues();
        // A local printer name counts only if the spooler lists it and its device URI resolves to
        // the same device path as this port. When the port path is empty, no queue matches.
        const std::string strNode = platform::PortDevicePath(strPort);
        for (const std::string& name : m_LocalPrinters) {
            const auto it =
                std::find_if(queues.begin(), queues.end(),
                             [&](const spooler::Queue& q) { return q.strName == name; });
            if (it == queues.end()) {
                TRACE_FORMAT(2, kSetState, "SystemPrinterOpen( %s,,,) failed", name.c_str());
                continue;
            }
            const std::string strQueueNode = spooler::DeviceUriPath(it->strDeviceUri);
            if (strNode.empty() || strQueueNode != strNode) {
                TRACE_FORMAT(0, kSetState, " This printer connected on port '%s', ignored",
                             it->strDeviceUri.c_str());
                continue;
            }
            // A stopped queue counts as paused. A queue already in the wanted state is left alone,
            // so pausing twice does no harm.
            const bool bPaused = it->eState == spooler::QueueState::Stopped;
            if (bPaused == bPause) {
                if (bPause) {
                    TRACE_FORMAT(0, kSetState, "'%s', %s already paused on %s", key, name.c_str(),
                                 port);
                } else {
                    TRACE_FORMAT(0, kSetState, "'%s', %s already resumed on %s", key, name.c_str(),
                                 port);
                }
                continue;
            }
            std::string error;
            if (!(bPause ? spooler.PauseQueue(name, error) : spooler.ResumeQueue(name, error))) {
                SetLastError(TRACE_FORMAT(
                    2, "CDevicePrinter::SystemPrintersSetState(): ::SetPrinter():", "%s",
                    error.c_str()));
                // A pause pass ends here (the caller resumes what it paused); a resume pass
                // goes on, so that a queue that refuses keeps no other paused.
                if (bPause) return false;
                bResult = false;
                continue;
            }
            if (bPause) {
                TRACE_FORMAT(0, kSetState, "'%s', %s paused on %s", key, name.c_str(), port);
            } else {
                TRACE_FORMAT(0, kSetState, "'%s', %s resumed on %s", key, name.c_str(), port);
            }
        }
    } catch (const std::exception& e) {
        // An exception ends the pass but leaves bResult as it was. Queues handled before it stay
        // changed, and the call can still return true.
        TRACE_EXCEPTION(e, "SystemPrintersSetState():", "Exception:");
    }
    return bResult;
}

}  // namespace devices
