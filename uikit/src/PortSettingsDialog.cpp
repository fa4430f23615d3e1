/*
 * A modal dialog model that edits a port's PortSettings through five drop lists. The constructor
 * copies the settings and builds the spec, adding the current baud rate to the offered rates if it
 * is missing. OnInitDialog fills every list and selects the current values. OnCommand on OK writes
 * each valid selection back into m_settings before ending with IDOK, while Cancel ends with no
 * write-back. Baud rates are kept as text and parsed back, and the other four settings map rows to
 * numbers through the kLists table.
 */
#include "uikit/PortSettingsDialog.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace uikit {

namespace {

using D = PortSettingsDialog;

const std::vector<std::string> kBaudRates = {"75",   "110",   "150",   "300",   "600",
                                             "1200", "1800",  "2400",  "4800",  "7200",
                                             "9600", "14400", "19200", "38400", "57600"};
// The lists whose row is the setting's number less the first value.
struct NumberedList {
    // The fields are the drop list's control id, the PortSettings member it edits, the value shown
    // in row 0, and the row texts.
    int id;
    unsigned PortSettings::*setting;
    unsigned first;
    std::vector<std::string> texts;
};
// Data bits 8 is row 8 - 4 = 4, and parity 2 is row 2 ("Even").
const NumberedList kLists[] = {
    {D::IDC_DATA_BITS, &PortSettings::dataBits, 4, {"4", "5", "6", "7", "8"}},
    {D::IDC_PARITY, &PortSettings::parity, 0, {"None", "Odd", "Even", "Mark", "Space"}},
    {D::IDC_STOP_BITS, &PortSettings::stopBits, 0, {"1", "1.5", "2"}},
    {D::IDC_FLOW_CONTROL, &PortSettings::flowControl, 0, {"None", "Hardware", "Xon/Xoff"}},
};

// The caption is the port name followed by " Port Settings". Labels carry id 0, and OK is the
// default button.
DialogSpec MakeSpec(const std::string& port) {
    return {port + " Port Settings",
            180,
            130,
            {{0, ControlKind::Label, "&Baud Rate:"},
             {D::IDC_BAUD_RATE, ControlKind::DropList, ""},
             {0, ControlKind::Label, "&Data Bits:"},
             {D::IDC_DATA_BITS, ControlKind::DropList, ""},
             {0, ControlKind::Label, "P&arity:"},
             {D::IDC_PARITY, ControlKind::DropList, ""},
             {0, ControlKind::Label, "&Stop Bits:"},
             {D::IDC_STOP_BITS, ControlKind::DropList, ""},
             {0, ControlKind::Label, "&Flow Control:"},
             {D::IDC_FLOW_CONTROL, ControlKind::DropList, ""},
             {IDOK, ControlKind::Button, "OK"},
             {IDCANCEL, ControlKind::Button, "Cancel"}},
            IDOK};
}

}  // namespace

PortSettingsDialog::PortSettingsDialog(std::string port, const PortSettings& settings)
    : m_port(std::move(port)),
      m_settings(settings),
      m_baudRates(kBaudRates),
      m_spec(MakeSpec(m_port)) {
    // A rate the list does not offer is offered too, so that OK keeps it.
    const std::string rate = std::to_string(settings.baudRate);
    // A rate of 115200 is appended after "57600" and becomes the last row.
    if (std::find(m_baudRates.begin(), m_baudRates.end(), rate) == m_baudRates.end())
        m_baudRates.push_back(rate);
}

void PortSettingsDialog::OnInitDialog(IControlPanel& panel) {
    panel.ClearRows(IDC_BAUD_RATE);
    for (const std::string& rate : m_baudRates) panel.AddRow(IDC_BAUD_RATE, {rate});
    const auto rate =
        std::find(m_baudRates.begin(), m_baudRates.end(), std::to_string(m_settings.baudRate));
    // The constructor put this rate in m_baudRates, and OnCommand stores only rates taken from it,
    // so the search always finds a row.
    panel.Select(IDC_BAUD_RATE, static_cast<int>(rate - m_baudRates.begin()));
    for (const NumberedList& list : kLists) {
        panel.ClearRows(list.id);
        for (const std::string& text : list.texts) panel.AddRow(list.id, {text});
        // The subtraction runs only once value >= first holds, so it cannot wrap. Data bits 3 or 9
        // both select nothing (row -1), since 9 - 4 = 5 is not below 5.
        const unsigned value = m_settings.*list.setting;
        // A setting outside the list selects nothing; OK then keeps it.
        panel.Select(list.id, value >= list.first && value - list.first < list.texts.size()
                                  ? static_cast<int>(value - list.first)
                                  : -1);
    }
}

// Ids other than IDOK and IDCANCEL are ignored.
void PortSettingsDialog::OnCommand(int id, IControlPanel& panel) {
    if (id == IDCANCEL) {
        EndDialog(IDCANCEL);
        return;
    }
    if (id != IDOK) return;
    // Without a selection the baud rate is left as it was.
    const int rate = panel.Selected(IDC_BAUD_RATE);
    if (rate >= 0 && static_cast<std::size_t>(rate) < m_baudRates.size())
        m_settings.baudRate =
            static_cast<unsigned>(std::strtoul(m_baudRates[rate].c_str(), nullptr, 10));
    for (const NumberedList& list : kLists) {
        const int row = panel.Selected(list.id);
        if (row >= 0 && static_cast<std::size_t>(row) < list.texts.size())
            m_settings.*list.setting = list.first + static_cast<unsigned>(row);
    }
    EndDialog(IDOK);
}

}  // namespace uikit
