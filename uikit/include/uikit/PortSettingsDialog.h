// The settings dialog of a serial port: its baud rate, data bits, parity, stop bits and flow
// control, each chosen from a drop-down list. It opens on the settings it is given and hands
// back the ones chosen when it ends with OK; Cancel leaves them as given.
#pragma once

#include <string>
#include <vector>

#include "uikit/Dialog.h"

namespace uikit {

// The line settings in the port library's numbers: parity 0 none, 1 odd, 2 even, 3 mark,
// 4 space; stop bits 0 one, 1 one and a half, 2 two; flow control 0 none, 1 hardware
// (RTS/CTS), 2 Xon/Xoff.
struct PortSettings {
    unsigned baudRate = 9600;
    unsigned dataBits = 8;
    unsigned parity = 0;
    unsigned stopBits = 0;
    unsigned flowControl = 0;

    bool operator==(const PortSettings&) const = default;
};

class PortSettingsDialog final : public IDialogModel {
public:
    static constexpr int IDC_BAUD_RATE = 1001;
    static constexpr int IDC_DATA_BITS = 1002;
    static constexpr int IDC_PARITY = 1003;
    static constexpr int IDC_STOP_BITS = 1004;
    static constexpr int IDC_FLOW_CONTROL = 1005;

    // port: the port's name ("COM1"), shown in the caption.
    PortSettingsDialog(std::string port, const PortSettings& settings);

    const DialogSpec& Spec() const override { return m_spec; }
    void OnInitDialog(IControlPanel& panel) override;
    void OnCommand(int id, IControlPanel& panel) override;

    [[nodiscard]] const std::string& Port() const noexcept { return m_port; }
    // As given until the dialog ends with OK, then as chosen.
    [[nodiscard]] const PortSettings& Settings() const noexcept { return m_settings; }

private:
    std::string m_port;
    PortSettings m_settings;
    std::vector<std::string> m_baudRates;
    DialogSpec m_spec;
};

}  // namespace uikit
