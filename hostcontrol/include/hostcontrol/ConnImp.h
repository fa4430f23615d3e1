// A connection of the device: the connection library's callbacks of one provider connection,
// handed to the device that owns it. It knows whether one of them is being delivered, so that
// a connection given up from inside its own callback (a container that disconnects from the
// event the callback fires) is freed only after the delivery, and tells its retirer when the
// delivery has ended.
//
// Threads: the control's thread, as the device.
#pragma once

#include <string>

#include "brxconn/BRXConn.h"

namespace hostcontrol {

class CConnectionRetirer;
class CTREVODevice;

class CConnImp final : public BRXConn {
public:
    CConnImp();
    explicit CConnImp(CTREVODevice* device) : m_pDevice(device) {}
    void SetPointerToDevice(CTREVODevice* device) noexcept { m_pDevice = device; }
    // Whether the provider refused the disconnect asked of this connection last (an error,
    // without ending the line): such a provider reports no end of what it refused.
    [[nodiscard]] bool DisconnectRefused() const noexcept { return m_bDisconnectRefused; }
    void SetDisconnectRefused(bool refused) noexcept { m_bDisconnectRefused = refused; }
    // Whether a callback of this connection is being delivered to the device now.
    [[nodiscard]] bool Delivering() const noexcept { return m_delivering > 0; }
    // The retirer that waits for the delivery under way to end, to be told when it has.
    void SetRetirer(CConnectionRetirer* retirer) noexcept { m_pRetirer = retirer; }

protected:
    void OnReceive(BRXError error) override;
    void OnSend(BRXError error) override;
    void OnConnect(BRXError error) override;
    void OnDisconnect(BRXError error) override;
    void OnLock(BRXError error) override;
    void OnResource(std::string lniata, int isNew) override;
    void OnSystemAvailable(int available) override;

private:
    // Counts a delivery for its lifetime; the end of the outermost one is told to the retirer.
    class Delivery {
    public:
        explicit Delivery(CConnImp& conn) : m_conn(conn) { ++m_conn.m_delivering; }
        ~Delivery();
        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;

    private:
        CConnImp& m_conn;
    };

    CTREVODevice* m_pDevice = nullptr;
    CConnectionRetirer* m_pRetirer = nullptr;
    bool m_bDisconnectRefused = false;
    int m_delivering = 0;
};

}  // namespace hostcontrol
