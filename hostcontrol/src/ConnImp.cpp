/*
 * Relays each provider callback on a connection to the device that the connection points to, and
 * tracks how many of those callbacks are in progress. Every handler builds a Delivery guard before
 * it calls the device. The guard's destructor decrements m_delivering. When that count reaches
 * zero on a connection that has a retirer set, the retirer is told, so it can free the connection
 * once no handler is still running on it. OnReceive first filters errors and reads the message
 * text, and only then hands it to the device.
 */
#include "hostcontrol/ConnImp.h"

#include <utility>

#include "hostcontrol/ConnectionRetirer.h"
#include "hostcontrol/TREVODevice.h"

namespace hostcontrol {

// Runs as each handler returns, also when it leaves by exception. The retirer is told only when
// the last delivery in progress ends, so a connection retired during a callback is not freed under
// its own handler.
CConnImp::Delivery::~Delivery() {
    if (--m_conn.m_delivering == 0 && m_conn.m_pRetirer) m_conn.m_pRetirer->DeliveryEnded();
}

CConnImp::CConnImp() {
    m_Lniata.SetLnIaTa(0);
}

void CConnImp::OnReceive(BRXError error) {
    if (!m_pDevice) return;
    // Any error other than success, a VUVE message or one that stands for a message is dropped
    // here and never reaches the device.
    if (error != BRX_SUCCESS && error != BRX_VUVE_MESSAGE && !BRXStandsForMessage(error)) return;
    std::string text;
    static_cast<void>(Receive(text));
    BRXError code = error;
    if (BRXStandsForMessage(error)) {
        // The error's text stands in for the message.
        LastErrorMessage(text);
        code = BRX_SUCCESS;
    } else {
        // Within this delivery a second read gives the same message again, nothing further.
        static_cast<void>(Receive(text));
    }
    // The guard is built only after the reads, so only the device call counts as delivering.
    const Delivery delivery(*this);
    m_pDevice->OnReceive(this, code, &text);
}

void CConnImp::OnSend(BRXError error) {
    const Delivery delivery(*this);
    if (m_pDevice) m_pDevice->OnSend(this, error);
}

void CConnImp::OnConnect(BRXError error) {
    const Delivery delivery(*this);
    if (m_pDevice) m_pDevice->OnConnect(error);
}

void CConnImp::OnDisconnect(BRXError error) {
    const Delivery delivery(*this);
    if (m_pDevice) m_pDevice->OnDisconnect(this, error);
}

void CConnImp::OnLock(BRXError error) {
    const Delivery delivery(*this);
    if (m_pDevice) m_pDevice->OnLock(error);
}

void CConnImp::OnResource(std::string lniata, int isNew) {
    const Delivery delivery(*this);
    if (m_pDevice) m_pDevice->OnResource(this, std::move(lniata), isNew);
}

void CConnImp::OnSystemAvailable(int available) {
    const Delivery delivery(*this);
    if (m_pDevice) m_pDevice->OnSystemAvailable(available);
}

}  // namespace hostcontrol
