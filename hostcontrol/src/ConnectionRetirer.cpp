/*
 * Frees connections being retired, and defers any whose callback is still being delivered. Retire
 * detaches the connection from its device and callbacks. It frees the connection at once when
 * nothing is delivering; otherwise it registers this object as an event-loop target and parks the
 * connection in m_waiting. When the last delivery on a parked connection ends, DeliveryEnded posts
 * a message to this target. OnMessage then runs FreeDelivered from the loop, after the callback's
 * stack has unwound. Free ends a connection either plainly or inside a give-up scope, as its End
 * asks.
 */
#include "hostcontrol/ConnectionRetirer.h"

#include <utility>

#include "hostcontrol/ConnImp.h"
#include "platform/GiveUp.h"

namespace hostcontrol {
namespace {

constexpr platform::UINT kFreeDelivered = platform::WM_USER;

}  // namespace

CConnectionRetirer::~CConnectionRetirer() {
    if (m_target != 0) platform::RemoveTarget(m_target);
    // Anything still waiting is freed here with the end it asked for.
    for (Waiting& waiting : m_waiting) Free(std::move(waiting.conn), waiting.end);
}

void CConnectionRetirer::Retire(std::unique_ptr<CConnImp> conn, End end) {
    if (!conn) return;
    conn->SetPointerToDevice(nullptr);
    conn->DropCallbacks();
    if (!conn->Delivering()) {
        Free(std::move(conn), end);
        return;
    }
    // The target is registered once, on first need. With no current loop, m_target stays zero and
    // DeliveryEnded posts nothing, so the connection stays parked until this object is destroyed.
    if (m_target == 0) {
        if (platform::EventLoop* loop = platform::EventLoop::Current())
            m_target = loop->AddTarget(*this);
    }
    conn->SetRetirer(this);
    m_waiting.push_back({std::move(conn), end});
}

void CConnectionRetirer::DeliveryEnded() {
    // Posting instead of freeing here defers the free until the delivering handler has returned,
    // since this is called from the connection's own guard destructor.
    if (m_target != 0) static_cast<void>(platform::PostMessage(m_target, kFreeDelivered, 0, 0));
}

void CConnectionRetirer::FreeDelivered() {
    std::vector<Waiting> delivered;
    for (Waiting& waiting : m_waiting)
        if (!waiting.conn->Delivering()) delivered.push_back(std::move(waiting));
    std::erase_if(m_waiting, [](const Waiting& waiting) { return !waiting.conn; });
    // Freed once the list is whole again: a provider's end runs no code of the device.
    for (Waiting& waiting : delivered) Free(std::move(waiting.conn), waiting.end);
}

platform::LRESULT CConnectionRetirer::OnMessage(platform::UINT msg, platform::WPARAM,
                                                platform::LPARAM) {
    if (msg == kFreeDelivered) FreeDelivered();
    return 0;
}

void CConnectionRetirer::Free(std::unique_ptr<CConnImp> conn, End end) {
    if (end == End::AsUsual) {
        conn.reset();
        return;
    }
    const platform::GiveUpScope givingUp;
    conn.reset();
}

}  // namespace hostcontrol
