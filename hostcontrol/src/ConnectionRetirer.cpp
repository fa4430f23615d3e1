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
    for (auto& conn : m_waiting) Free(std::move(conn));
}

void CConnectionRetirer::Retire(std::unique_ptr<CConnImp> conn) {
    if (!conn) return;
    conn->SetPointerToDevice(nullptr);
    conn->DropCallbacks();
    if (!conn->Delivering()) {
        Free(std::move(conn));
        return;
    }
    if (m_target == 0) {
        if (platform::EventLoop* loop = platform::EventLoop::Current())
            m_target = loop->AddTarget(*this);
    }
    conn->SetRetirer(this);
    m_waiting.push_back(std::move(conn));
}

void CConnectionRetirer::DeliveryEnded() {
    if (m_target != 0) static_cast<void>(platform::PostMessage(m_target, kFreeDelivered, 0, 0));
}

void CConnectionRetirer::FreeDelivered() {
    std::vector<std::unique_ptr<CConnImp>> delivered;
    for (auto& conn : m_waiting)
        if (!conn->Delivering()) delivered.push_back(std::move(conn));
    std::erase(m_waiting, nullptr);
    // Freed once the list is whole again: a provider's end runs no code of the device.
    for (auto& conn : delivered) Free(std::move(conn));
}

platform::LRESULT CConnectionRetirer::OnMessage(platform::UINT msg, platform::WPARAM,
                                                platform::LPARAM) {
    if (msg == kFreeDelivered) FreeDelivered();
    return 0;
}

void CConnectionRetirer::Free(std::unique_ptr<CConnImp> conn) {
    const platform::GiveUpScope givingUp;
    conn.reset();
}

}  // namespace hostcontrol
