// The one way a device frees a connection. Each is freed on the control's thread, the thread
// whose loop its provider's sockets, timers and windows are registered with, and its callbacks
// are dropped first: none reaches the device afterwards.
//
// How its provider ends depends on why the connection goes. One whose connect the device gave
// up (a disconnect or a new connect while it was pending, the device's end) is freed inside a
// platform::GiveUpScope: its provider ends what it began with its host without waiting for the
// host's answer (a session's terminate is sent, and its answer awaited by the host driver's
// socket), so the control's thread goes on at once and no lock is held across a wait for a
// host. Any other (a connect that failed, a line that ended, one still up as the device goes)
// ends as its provider ends a connection as usual.
//
// A connection is freed at once, unless one of its callbacks is being delivered (a container
// that disconnects from the event that callback fires): it is then freed after the delivery,
// never inside it. When the delivery ends the connection tells the retirer, which frees it
// on the loop's next turn (a modal wait inside the delivery, which runs the loop's messages,
// leaves it waiting), or sooner: when the device opens another connection after the delivery,
// or with the retirer. A connect made from inside the delivery itself runs while the given-up
// connection still waits. On a thread without a loop, nothing is posted: the connection
// waits for the device's next connect or the retirer's end.
//
// Threads: the control's thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/EventLoop.h"

namespace hostcontrol {

class CConnImp;

class CConnectionRetirer final : private platform::IMessageTarget {
public:
    // How a connection's provider ends.
    enum class End {
        AsUsual,  // as a provider ends any connection, waiting for its host where it does
        GivenUp,  // its connect given up: inside a platform::GiveUpScope
    };

    CConnectionRetirer() = default;
    // Frees every connection given that waits.
    ~CConnectionRetirer() override;
    CConnectionRetirer(const CConnectionRetirer&) = delete;
    CConnectionRetirer& operator=(const CConnectionRetirer&) = delete;

    // Takes the connection over (none: nothing): no callback of it comes any more, and it is
    // freed now, or after the delivery of its callback under way, ending as `end` says.
    void Retire(std::unique_ptr<CConnImp> conn, End end);
    // Frees each connection given whose delivery is over.
    void FreeDelivered();
    // A connection given has ended its delivery (called from inside the code that delivered
    // it, so the connection is freed later, on the loop's next turn).
    void DeliveryEnded();
    // Whether every connection given has been freed.
    [[nodiscard]] bool Idle() const noexcept { return m_waiting.empty(); }

private:
    struct Waiting {
        std::unique_ptr<CConnImp> conn;
        End end;
    };

    platform::LRESULT OnMessage(platform::UINT msg, platform::WPARAM wParam,
                                platform::LPARAM lParam) override;
    static void Free(std::unique_ptr<CConnImp> conn, End end);

    std::vector<Waiting> m_waiting;
    // This object's target on the loop of the thread that first had to wait, to be called
    // there after a delivery.
    platform::HWND m_target = 0;
};

}  // namespace hostcontrol
