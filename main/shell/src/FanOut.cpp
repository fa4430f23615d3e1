/*
 * Connects the document's devices to host controls, up to kSlots of them, and routes each
 * control's events back to the document. CreateConnections queues one turn per device on the
 * shared connect sequence. Each turn runs CreateConnection, which builds the device's CHostCtrl in
 * the matching slot, advises a SlotSink on its event source and starts the host connect. Each sink
 * carries its slot's control id, so OnControlEvent turns that id back into a slot index before
 * calling the document and the listener. The destructor unadvises each slot that still holds a
 * cookie and a live control.
 */
#include "shell/FanOut.h"

#include <string>

#include "core/Device.h"
#include "core/TraceLog.h"
#include "shell/Document.h"

namespace shell {

// Event sink for one slot: it forwards each event with the control id it was made with, so the
// owner can tell which slot fired without keeping a map from sinks to slots.
class CFanOut::SlotSink final : public platform::IEventSink {
public:
    SlotSink(CFanOut& owner, std::uint32_t nControlId) : m_owner(owner), m_nControlId(nControlId) {}
    void OnEvent(platform::DISPID id, std::span<const platform::Variant> args) override {
        m_owner.OnControlEvent(m_nControlId, id, args);
    }

private:
    // Held by reference, so the fan-out must outlive every event this sink delivers.
    CFanOut& m_owner;
    std::uint32_t m_nControlId;
};

namespace {
const char* const kCreateLabel = "CVekaView::OnCreate():";
}  // namespace

CFanOut::CFanOut(CVekaDoc* pDoc, platform::HWND hParent, IFanOutListener* pListener,
                 CConnectSequence& sequence)
    : m_pDoc(pDoc), m_hParent(hParent), m_pListener(pListener), m_sequence(sequence) {}

CFanOut::~CFanOut() {
    for (Slot& slot : m_slots) {
        if (slot.cookie && slot.ctrl && slot.ctrl->Control())
            static_cast<void>(slot.ctrl->Control()->EventSource()->Unadvise(slot.cookie));
    }
}

// Slot indices map to consecutive ids from kFirstControlId, e.g. slot 2 gets kFirstControlId + 2;
// any index at or past kSlots gets 0, which no slot uses.
std::uint32_t CFanOut::ControlIdOf(std::size_t slot) noexcept {
    return slot < kSlots ? kFirstControlId + static_cast<std::uint32_t>(slot) : 0;
}

// Gives null both for an index out of range and for a slot whose connection was never made.
core::CHostCtrl* CFanOut::SlotObject(std::size_t slot) const noexcept {
    return slot < kSlots ? m_slots[slot].ctrl.get() : nullptr;
}

void CFanOut::CreateConnections() {
    TRACE_FORMAT(CTraceLog::LEVEL_INFO, kCreateLabel, "%s", "");
    if (!m_pDoc) return;
    // Devices past kSlots get no slot; with more devices than slots, only indices below kSlots are
    // queued and the rest reach the loop below.
    const std::size_t count = std::min(m_pDoc->DeviceCount(), kSlots);
    for (std::size_t i = 0; i < count; ++i) {
        core::CDevice* device = m_pDoc->Device(i);
        // A device without a host link is skipped here, and it gets no message below either, since
        // that loop starts at count.
        if (!device || !device->GetHost()) continue;
        // The sequence decides when the connection is made; the lambda keeps only the index, so
        // the device is looked up again when the turn runs.
        static_cast<void>(m_sequence.Add(i, [this, i] { return CreateConnection(i); }));
    }
    // Said once, at start, of each device that would otherwise stay DISCONNECTED without a
    // word: in the log, and as its host link's last error, which its status row shows.
    for (std::size_t i = count; i < m_pDoc->DeviceCount(); ++i) {
        core::CDevice* device = m_pDoc->Device(i);
        core::CHostTrevo* host = device ? device->GetHost() : nullptr;
        if (!host) continue;
        const std::string text = "No control slot: only the first " + std::to_string(kSlots) +
                                 " devices connect, this one never";
        TRACE_FORMAT(CTraceLog::LEVEL_ERROR, kCreateLabel, "'%s', %s",
                     device->GetDeviceKey().c_str(), text.c_str());
        host->SetLastErrorUnlogged(text);
    }
}

// Returns false when the device or its host is gone or the host connection cannot be created; it
// returns true once the connect has been started, even if Advise or HostConnect then fail, which
// are only logged.
bool CFanOut::CreateConnection(std::size_t i) {
    // The document may have lost its devices since the turn was queued.
    core::CDevice* device = m_pDoc && i < m_pDoc->DeviceCount() ? m_pDoc->Device(i) : nullptr;
    core::CHostTrevo* host = device ? device->GetHost() : nullptr;
    if (!host) return false;
    const std::string key = device->GetDeviceKey();
    TRACE_FORMAT(CTraceLog::LEVEL_INFO, kCreateLabel,
                 "Create: '%s', Type='%s', Name='%s', Session='%s'", key.c_str(),
                 device->GetDeviceType().c_str(), device->GetDeviceName().c_str(),
                 device->GetSession().c_str());
    Slot& slot = m_slots[i];
    // The control is placed in the slot before the connection is created, so SlotObject and the
    // destructor see it from here on.
    slot.ctrl = std::make_unique<core::CHostCtrl>();
    if (!device->CreateHostConnection(slot.ctrl.get(), ControlIdOf(i), m_hParent)) {
        TRACE_STRING(CTraceLog::LEVEL_ERROR,
                     "CVekaView::OnCreate(): pDevice->CreateHostConnection()",
                     device->GetLastError());
        return false;
    }
    // The sink is shared with the event source through Advise; the cookie written there is what
    // the destructor hands back to Unadvise.
    slot.sink = std::make_shared<SlotSink>(*this, ControlIdOf(i));
    if (slot.ctrl->Control()->EventSource()->Advise(slot.sink, &slot.cookie) != platform::S_OK)
        TRACE_FORMAT(CTraceLog::LEVEL_ERROR, "CVekaView::OnCreate(): Advise()", "'%s'",
                     key.c_str());
    TRACE_FORMAT(CTraceLog::LEVEL_INFO, kCreateLabel,
                 "Connect: '%s', Type='%s', Name='%s', Session=%s", key.c_str(),
                 device->GetDeviceType().c_str(), device->GetDeviceName().c_str(),
                 device->GetSession().c_str());
    TRACE_FORMAT(CTraceLog::LEVEL_INFO, kCreateLabel,
                 "Connect: '%s', Host='%s', RemoteHostAddress=%s, LNIATA=%s", key.c_str(),
                 host->GetHost().c_str(), host->GetHostAddress().c_str(),
                 host->GetLNIATA().c_str());
    TRACE_FORMAT(CTraceLog::LEVEL_INFO, kCreateLabel,
                 "Connect: '%s', ServiceProvider='%s', Port=%d", key.c_str(),
                 host->GetServiceProvider().c_str(), static_cast<int>(host->GetHostPort()));
    // A failed connect is logged, but the turn still counts as done for the sequence.
    if (!device->HostConnectUnlessPending())
        TRACE_STRING(CTraceLog::LEVEL_ERROR, "CVekaView::OnCreate(): pDevice->HostConnect()",
                     device->GetLastError());
    return true;
}

void CFanOut::OnControlEvent(std::uint32_t nControlId, platform::DISPID id,
                             std::span<const platform::Variant> args) {
    // Ids outside the slot range are ignored; a valid id maps straight back, e.g. kFirstControlId
    // + 3 gives slot 3.
    if (nControlId < kFirstControlId || nControlId >= kFirstControlId + kSlots) return;
    const std::size_t slot = nControlId - kFirstControlId;
    bool b = false;
    // The first argument, read as a boolean, is the flag most events pass on; with no arguments it
    // stays false.
    if (!args.empty()) static_cast<void>(args[0].ToBool(b));
    switch (id) {
        case EVENT_RECEIVE:
            // The listener brackets the document's receive, hearing of it both before and after
            // the document handles it.
            if (m_pListener) m_pListener->BeforeReceive(slot);
            if (m_pDoc) m_pDoc->OnReceive(slot);
            if (m_pListener) m_pListener->AfterReceive(slot);
            break;
        case EVENT_RESOURCE:
            if (m_pDoc) m_pDoc->OnResource(slot, b);
            break;
        case EVENT_CONNECT:
            if (m_pDoc) m_pDoc->OnConnect(slot, b);
            break;
        case EVENT_DISCONNECT:
            TRACE_FORMAT(CTraceLog::LEVEL_INFO, "CVekaView::OnDisconnect():", "%s", "");
            if (!m_pDoc) {
                TRACE_FORMAT(CTraceLog::LEVEL_ERROR, "CVekaView::OnDisconnect():", "Null Document");
                break;
            }
            m_pDoc->OnDisconnect(slot, b);
            break;
        case EVENT_SEND:
            if (m_pDoc) m_pDoc->OnSend(slot, b);
            break;
        case EVENT_SYSTEM_AVAILABLE:
            if (!m_pDoc) {
                TRACE_FORMAT(CTraceLog::LEVEL_ERROR,
                             "CVekaView::OnSystemAvailable():", "Null Document");
                break;
            }
            m_pDoc->OnSystemAvailable(slot, b);
            // The listener hears of system availability only after the document has handled it,
            // and only when there is a document.
            if (m_pListener) m_pListener->AfterSystemAvailable();
            break;
        case EVENT_LOCK:
            if (m_pDoc) m_pDoc->OnLock(slot, b);
            break;
        case EVENT_UNLOCK:
            if (m_pDoc) m_pDoc->OnUnLock(slot, b);
            break;
        default:
            break;
    }
}

}  // namespace shell
