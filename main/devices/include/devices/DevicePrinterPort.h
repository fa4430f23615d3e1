// The port of a printer on a serial or parallel line, held while the device has work for it:
// opened and configured when one of the device's threads needs it, and closed when the
// device lets it go and no thread holds it. A device kind adds its own steps: what it does
// once the port opened (before it is configured), once the port is ready, when it gives the
// port up after a failure, and before it closes it.
//
// Threads: the device's threads and the user-interface thread. Every operation runs under
// the port lock, which is recursive (a kind's step may take the port again) and which a
// kind may hold across several operations. Lock order: the port lock, then what the kind's
// steps take, then the device's own locks (core/Device.h).
#pragma once

#include <functional>
#include <optional>

#include "core/Comm.h"
#include "core/Device.h"
#include "platform/CriticalSection.h"

namespace devices {

class CDevicePrinterPort {
public:
    // The device's threads that hold the port while they use it.
    enum class eHolder { Send = 0, Receive = 1 };
    enum class eHold {
        Failed,  // the port could not be opened or configured (the device's last error says)
        Held,    // it was open already
        Opened,  // it was opened and configured now
    };
    enum class eRelease { Kept, Closed, Failed };

    struct CSteps {
        // Once the port opened, before it is configured; false gives it up again.
        std::function<bool()> opened;
        // Once it is configured.
        std::function<void()> ready;
        // Gives the port up after a failure; by default it is closed, a failed close
        // unreported.
        std::function<void()> giveUp;
        // Before Release closes it.
        std::function<void()> closing;
    };

    explicit CDevicePrinterPort(core::CDevice& device) : m_device(device) {}
    CDevicePrinterPort(const CDevicePrinterPort&) = delete;
    CDevicePrinterPort& operator=(const CDevicePrinterPort&) = delete;

    // The port and the kind's steps, before any thread uses them.
    void Attach(core::CComm& comm, CSteps steps);

    // The port lock, for a kind that holds it across several operations.
    [[nodiscard]] platform::CriticalSection& Lock() noexcept { return m_cs; }

    // Opens and configures the port when it is closed. The holder, if one is given, holds it
    // no longer from the start, and again at the end while it is available when
    // bHeldAtOnce (else MarkHeld says when).
    eHold Hold(std::optional<eHolder> holder = std::nullopt, bool bHeldAtOnce = true);
    // The holder holds the port while it is available.
    void MarkHeld(eHolder holder);
    void LetGo(eHolder holder);
    // Closes the port unless it is closed or a thread holds it.
    eRelease Release();
    // Runs step, under the port lock, when the port is open and no thread holds it.
    template <class Step>
    void WhenFree(Step step) {
        platform::CriticalSection::Guard lock(m_cs);
        if (HeldOrClosed()) return;
        step();
    }

private:
    void GiveUp() TREVO_REQUIRES(m_cs);
    bool HeldOrClosed() const TREVO_REQUIRES(m_cs);

    core::CDevice& m_device;
    platform::CriticalSection m_cs;
    core::CComm* m_pComm = nullptr;
    CSteps m_steps;
    bool m_bHeld[2] TREVO_GUARDED_BY(m_cs) = {false, false};
};

}  // namespace devices
