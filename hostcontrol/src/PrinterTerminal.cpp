/*
 * Adapts the generic device to the printer and terminal controls. Each device overrides the
 * provider callbacks, updates its own state, and fires the matching event to the control's
 * container through the shared connection point. Received text goes onto a receive queue (the
 * terminal also has a VUVE queue), and an event fires only when the text was actually queued. On a
 * resource, each device forces its own type, accumulation and translation flags onto the
 * connection. The terminal can also switch end systems within its session, and reports the outcome
 * as a status message on its receive queue.
 */
#include "hostcontrol/PrinterTerminal.h"

#include <array>

#include "hostcontrol/ControlIds.h"
#include "hostcontrol/DeviceErrors.h"
#include "hostcontrol/Lookups.h"

namespace hostcontrol {
namespace {

constexpr char kChangeOk[] = "OK.";
constexpr char kChangeFailed[] = "FAILED TO CONNECT TO ";

// Flags every new device starts with.
void Initialise(CTREVODevice& device, DEVICETYPE type, int translate, int accumulate) {
    device.m_nDeviceType = type;
    device.m_bTranslate = translate;
    device.m_bAccumulate = accumulate;
    device.SetError(DEV_NO_ERROR);
    // The resource reads as six zeros until it is changed.
    device.m_strResource = "000000";
}

}  // namespace

void FireFlag(platform::ConnectionPoint& events, platform::DISPID id, bool flag) {
    // Each event carries a single boolean, which the callers set from success, availability or
    // whether the resource is new.
    const std::array<platform::Variant, 1> args{platform::Variant::Bool(flag)};
    // The result of firing is ignored.
    static_cast<void>(events.Fire(id, args));
}

void FireEvent(platform::ConnectionPoint& events, platform::DISPID id) {
    static_cast<void>(events.Fire(id, {}));
}

// ---- Printer ----

CPrinter::CPrinter(platform::ConnectionPoint& events) : m_events(events) {
    // Printers start out translating but not accumulating.
    Initialise(*this, DEVICE_PRINTER, 1, 0);
}

void CPrinter::OnConnect(BRXError error) {
    // The container reads the error as soon as it hears of a failure: it is recorded first.
    RecordConnect(error);
    // The container hears of the connect before the device handles it. A connect it gave up
    // from its handler (a disconnect, perhaps a connect anew) is the device's no more: the
    // give-up left the device as it should be. The given-up connection is the one delivering
    // this callback, kept until the delivery ends, so no new connection has its address.
    const CConnImp* const pending = m_PendingHost.conn;
    FireFlag(m_events, printer_event::OnConnect, error == BRX_SUCCESS);
    if (m_PendingHost.conn != pending) return;
    CTREVODevice::OnConnect(error);
}

void CPrinter::OnDisconnect(CConnImp* conn, BRXError error) {
    // Only a disconnect of the current connection clears the queue and is reported; any other
    // connection goes straight to the base.
    if (conn && conn == m_pConn) {
        m_ReceiveQueue.RemoveAll();
        RecordFailure(error, conn);
        FireFlag(m_events, printer_event::OnDisconnect, error == BRX_SUCCESS);
    }
    CTREVODevice::OnDisconnect(conn, error);
}

void CPrinter::OnSend(CConnImp* conn, BRXError error) {
    // The base runs first, so the device is updated before the container hears of the send.
    CTREVODevice::OnSend(conn, error);
    FireFlag(m_events, printer_event::OnSend, error == BRX_SUCCESS);
}

void CPrinter::OnReceive(CConnImp* conn, BRXError error, std::string* text) {
    // Any error code is recorded as a failure and the callback ends; the printer queues only text
    // that arrives with success.
    if (error != BRX_SUCCESS) {
        RecordFailure(error, conn);
        return;
    }
    // Empty text is never queued, and the event fires only when Add accepts the text.
    if (conn && conn == m_pConn && text && !text->empty() && m_ReceiveQueue.Add(*text)) {
        FireEvent(m_events, printer_event::OnReceive);
    }
}

void CPrinter::OnSystemAvailable(int available) {
    CTREVODevice::OnSystemAvailable(available);
    FireFlag(m_events, printer_event::OnSystemAvailable, available != 0);
}

void CPrinter::PrepareConnection(CConnImp& conn, bool setDeviceType) {
    CTREVODevice::PrepareConnection(conn, setDeviceType);
    // A host may send as soon as the session begins, before the resource arrives: the
    // connection opens with the accumulation and translation its resource sets.
    char off[] = "FALSE";
    static_cast<void>(conn.SetOption(1, off));
    static_cast<void>(conn.SetOption(2, off));
}

void CPrinter::OnResource(CConnImp* conn, std::string lniata, int isNew) {
    CTREVODevice::OnResource(conn, std::move(lniata), isNew);
    // The container takes every host message untranslated and by itself.
    m_nDeviceType = DEVICE_PRINTER;
    m_bAccumulate = 0;
    m_bTranslate = 0;
    static_cast<void>(SetDeviceType(DEVICE_PRINTER));
    static_cast<void>(AccumulateMsg(0));
    static_cast<void>(TranslateMsg(0));
    FireFlag(m_events, printer_event::OnResource, isNew != 0);
}

// ---- Terminal ----

CTerminal::CTerminal(platform::ConnectionPoint& events) : m_events(events) {
    Initialise(*this, DEVICE_TERMINAL, 1, 1);
}

void CTerminal::QueueChangeStatus(const char* outcome, const std::string& endSystem) {
    // The status begins with the C1 and C2 characters, followed by the outcome and the end
    // system's name, which is what GetC1C2Type reads from the queue head.
    std::string status{C1, C2};
    status += outcome;
    status += endSystem;
    if (m_ReceiveQueue.Add(status)) FireEvent(m_events, terminal_event::OnReceive);
}

bool CTerminal::ChangeSystem(const std::string& endSystem) {
    // The end system is checked here as well as in the control, so ChangeSystem refuses an
    // unlisted end system on its own.
    if (!EndSystemOfSession(m_strSession, endSystem)) return false;
    m_strChangeTarget = endSystem;
    // An end system that is already connected is made active at once and its success is queued
    // immediately; otherwise ConnectEndSystem's result is returned.
    if (IsHostConnected(endSystem)) {
        static_cast<void>(ActivateConnection(endSystem));
        // Clearing the pending flag keeps a later OnConnect from queuing a second status.
        m_bChangePending = 0;
        QueueChangeStatus(kChangeOk, endSystem);
        return true;
    }
    return ConnectEndSystem(endSystem);
}

void CTerminal::OnConnect(BRXError error) {
    CTREVODevice::OnConnect(error);
    // An ordinary connect fires OnConnect. A connect that completes an end-system change instead
    // queues OK. or FAILED TO CONNECT TO with the target, and fires no connect event.
    if (!m_bChangePending) {
        FireFlag(m_events, terminal_event::OnConnect, error == BRX_SUCCESS);
        return;
    }
    m_bChangePending = 0;
    QueueChangeStatus(error == BRX_SUCCESS ? kChangeOk : kChangeFailed, m_strChangeTarget);
}

void CTerminal::OnDisconnect(CConnImp* conn, BRXError error) {
    if (conn && conn == m_pConn) {
        m_ReceiveQueue.RemoveAll();
        RecordFailure(error, conn);
        FireFlag(m_events, terminal_event::OnDisconnect, error == BRX_SUCCESS);
    }
    CTREVODevice::OnDisconnect(conn, error);
}

void CTerminal::OnSend(CConnImp* conn, BRXError error) {
    CTREVODevice::OnSend(conn, error);
    FireFlag(m_events, terminal_event::OnSend, error == BRX_SUCCESS);
}

void CTerminal::OnReceive(CConnImp* conn, BRXError error, std::string* text) {
    // Anything from a connection other than the current one is ignored, errors included.
    if (!conn || conn != m_pConn) return;
    const bool message =
        error == BRX_SUCCESS || error == BRX_VUVE_MESSAGE || BRXStandsForMessage(error);
    if (!message) {
        RecordFailure(error, conn);
        return;
    }
    if (!text || text->empty()) return;
    // VUVE messages go to their own queue and event; success and errors that stand for a message
    // go to the receive queue.
    if (error == BRX_VUVE_MESSAGE) {
        if (m_VUVEQueue.Add(*text)) FireEvent(m_events, terminal_event::OnVUVEReceive);
    } else if (m_ReceiveQueue.Add(*text)) {
        FireEvent(m_events, terminal_event::OnReceive);
    }
}

void CTerminal::OnSystemAvailable(int available) {
    CTREVODevice::OnSystemAvailable(available);
    FireFlag(m_events, terminal_event::OnSystemAvailable, available != 0);
}

void CTerminal::OnResource(CConnImp* conn, std::string lniata, int isNew) {
    CTREVODevice::OnResource(conn, std::move(lniata), isNew);
    // An isNew of 1 re-applies the terminal's flags and fires true, 0 only fires false, and any
    // other value fires nothing.
    if (isNew == 1) {
        m_nDeviceType = DEVICE_TERMINAL;
        m_bAccumulate = 1;
        m_bTranslate = 1;
        static_cast<void>(SetDeviceType(DEVICE_TERMINAL));
        static_cast<void>(AccumulateMsg(1));
        static_cast<void>(TranslateMsg(1));
        FireFlag(m_events, terminal_event::OnResource, true);
    } else if (isNew == 0) {
        FireFlag(m_events, terminal_event::OnResource, false);
    }
}

bool CTerminal::LoopBackMessage(const std::string& data) {
    if (!m_pConn) {
        SetError(DEV_NO_CONNECTION);
        return false;
    }
    std::string copy = data;
    // The text is delivered as if received on the current connection, so it lands on the receive
    // queue and fires OnReceive like host text.
    OnReceive(m_pConn, BRX_SUCCESS, &copy);
    return true;
}

bool CTerminal::ReceiveVUVEMessage(std::string* out) {
    if (out) out->clear();
    // The output is cleared first, so a failed take leaves it empty.
    return TakeFrom(m_VUVEQueue, out, false);
}

int CTerminal::GetC1C2Type(char* c1, char* c2) {
    const std::string* head = nullptr;
    // Only the head is inspected, and the message stays queued.
    if (!m_ReceiveQueue.PeekHead(head)) {
        SetError(DEV_QUEUE_EMPTY);
        return DEV_QUEUE_EMPTY;
    }
    // A head shorter than two characters yields '\0' for each missing one.
    if (c1) *c1 = head->size() > 0 ? (*head)[0] : '\0';
    if (c2) *c2 = head->size() > 1 ? (*head)[1] : '\0';
    // A successful peek records DEV_CHANGED_SYSTEM as the last error and returns 1, while an empty
    // queue returns DEV_QUEUE_EMPTY.
    SetError(DEV_CHANGED_SYSTEM);
    return 1;
}

}  // namespace hostcontrol
