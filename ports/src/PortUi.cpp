/*
 * Connects the port library to whatever user interface shows its messages, settings dialog and
 * port list. CurrentPortUi returns the interface installed by SetPortUi, or, when none is, a
 * fallback that logs each message and goes through the program's dialog hooks. The fallback's
 * settings dialog converts a Dcb to dialog settings and back, with flow control coded 0 for none,
 * 1 for CTS/RTS handshake and 2 for XON/XOFF.
 */
#include "ports/PortUi.h"

#include <atomic>

#include "Logs.h"
#include "uikit/PortSettingsDialog.h"

namespace lineserv {

PortUi::~PortUi() = default;

namespace {

uikit::PortSettings SettingsOf(const platform::Dcb& dcb) {
    unsigned flow = 0;
    // CTS/RTS wins: a Dcb with both CTS flow and XON/XOFF shows as 1, and applying it back clears
    // XON/XOFF.
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == platform::RTS_CONTROL_HANDSHAKE)
        flow = 1;
    else if (dcb.fOutX || dcb.fInX)
        flow = 2;
    return {dcb.BaudRate, dcb.ByteSize, dcb.Parity, dcb.StopBits, flow};
}

void Apply(const uikit::PortSettings& settings, platform::Dcb& dcb) {
    dcb.BaudRate = settings.baudRate;
    dcb.ByteSize = static_cast<std::uint8_t>(settings.dataBits);
    dcb.Parity = static_cast<std::uint8_t>(settings.parity);
    // The parity check flag follows the parity chosen, so NOPARITY turns it off.
    dcb.fParity = settings.parity != platform::NOPARITY;
    dcb.StopBits = static_cast<std::uint8_t>(settings.stopBits);
    dcb.fOutxCtsFlow = settings.flowControl == 1;
    dcb.fRtsControl =
        settings.flowControl == 1 ? platform::RTS_CONTROL_HANDSHAKE : platform::RTS_CONTROL_ENABLE;
    dcb.fOutX = dcb.fInX = settings.flowControl == 2;
}

// Through the program's dialog hooks, which the program installs for its own face.
class ProgramUi final : public PortUi {
public:
    void messageBox(void*, const std::string& text, const std::string& caption,
                    MessageIcon icon) override {
        lineservLog().logPrint("%s: %s\n", caption.c_str(), text.c_str());
        // Every icon other than Warning is shown as Information.
        uikit::ShowMessage(caption + ": " + text, icon == MessageIcon::Warning
                                                      ? uikit::MessageIcon::Warning
                                                      : uikit::MessageIcon::Information);
    }
    bool commConfigDialog(const std::string& port, void*, platform::Dcb& dcb) override {
        uikit::PortSettingsDialog dialog(port, SettingsOf(dcb));
        // On anything but OK the Dcb is left unchanged.
        if (uikit::RunModal(dialog) != uikit::IDOK) return false;
        Apply(dialog.Settings(), dcb);
        return true;
    }
    void addComboString(void* combo, const std::string& text) override {
        // The combo must point at a PortList; a null pointer or one without a panel adds nothing.
        const auto* list = static_cast<const PortList*>(combo);
        if (list != nullptr && list->panel != nullptr) list->panel->AddRow(list->id, {text});
    }
    void* activeWindow() override { return nullptr; }
};

ProgramUi g_program;
std::atomic<PortUi*> g_ui{nullptr};

}  // namespace

// Passing null restores the fallback; the caller keeps ownership, and the object must outlive
// every use through CurrentPortUi.
void SetPortUi(PortUi* ui) {
    g_ui.store(ui, std::memory_order_release);
}

PortUi& CurrentPortUi() {
    PortUi* ui = g_ui.load(std::memory_order_acquire);
    return ui ? *ui : g_program;
}

}  // namespace lineserv
