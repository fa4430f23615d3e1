/*
 * The route's configuration dialog. OnInitDialog reads the route's values into members and then
 * into the fields. SaveFields checks the LNIATA and copies the fields back into the members, and
 * LoadFields copies the members into the fields. OnOK writes the members to the route only when
 * the LNIATA is valid and, for a pooled route, the chosen code is filled. The Dynamic group is
 * live only for the pooled LNIATA. On a store that cannot be written, OK, Tracing, Browse and View
 * are disabled.
 */
#include "quilprov/MainDlg.h"

#include <cstdint>

#include "platform/Text.h"
#include "quil/RoutePort.h"
#include "quilprov/RouteConfig.h"

namespace quilprov {

namespace {

using uikit::ControlKind;
using uikit::IControlPanel;
using uikit::MessageIcon;

// These are the texts of the message ids that SaveFields and OnOK show; an unknown id gives an
// empty text.
const char* StringText(int id) {
    switch (id) {
        case 165:
            return "Please enter valid Pseudocity Code";
        case 166:
            return "Please enter valid Profile Name";
        case 200:
            return "LNIATA should be exactly 6 characters";
        case 201:
            return "The Line is invalid";
        case 202:
            return "The Interchange Address is invalid";
        case 203:
            return "The Terminal Address is invalid";
        default:
            return "";
    }
}

// This is true only when the whole range lies inside the text and is hex digits. For example,
// AllHex("12AB", 2, 3) is false because 2 + 3 exceeds the length 4.
bool AllHex(const std::string& text, std::size_t from, std::size_t count) {
    return from + count <= text.size() &&
           platform::IsHexDigits(std::string_view(text).substr(from, count));
}

// The ports this dialog writes for a route of each kind. Any other stored port (or a port
// stored as text) was set by hand for a host of its own; the dialog has no field that shows
// it, so OK keeps it.
bool IsDialogPort(std::uint32_t port) {
    return port == quil::kDynamicPoolPort || port == quil::kTerminalPort ||
           port == quil::kPooledPort || port == quil::kPrinterPort;
}

// A number that is one of the dialog's own ports is replaced, and so is a value absent in every
// type. A hand-set number keeps its value. So does a port stored as text, because Number reads it
// as absent while Missing is false.
void WritePort(const RouteConfig& cfg, std::uint32_t port) {
    const auto stored = cfg.Number("Remote Port");
    if (stored ? IsDialogPort(*stored) : cfg.Missing("Remote Port"))
        cfg.SetNumber("Remote Port", port);
}

}  // namespace

// Any route kind other than 2 counts as 1. Kind 2 is the one OnOK writes as device PRINTER.
CMainDlg::CMainDlg(std::string route, int routeKind, bool storeWritable)
    : m_route(std::move(route)), m_routeKind(routeKind == 2 ? 2 : 1), m_writable(storeWritable) {}

const uikit::DialogSpec& CMainDlg::Spec() const {
    // The static spec is built on the first call and shared by every dialog.
    static const uikit::DialogSpec spec{
        "Common Trevo API - QUIL",
        206,
        237,
        {
            {0, ControlKind::Group, "Host Addressing"},
            {dlg::kHostName, ControlKind::Edit, "&Host Name :"},
            {0, ControlKind::Group, "Trevo Addressing"},
            {dlg::kLniata, ControlKind::Edit, "&LNIATA :", true, 6},
            {dlg::kDynamicGroup, ControlKind::Group, "Dynamic", false},
            {dlg::kPseudoCityRadio, ControlKind::Radio, "Pseudo&City Code :", false},
            {dlg::kPseudoCity, ControlKind::Edit, "", false, 6},
            {dlg::kProfileRadio, ControlKind::Radio, "P&rofile Name :", false},
            {dlg::kProfileName, ControlKind::Edit, "", false, 6},
            {dlg::kTracing, ControlKind::Check, "&Activate Tracing"},
            {dlg::kTraceLabel, ControlKind::Label, "Trace &File Name :", false},
            {dlg::kTraceFile, ControlKind::Edit, "", false},
            {dlg::kView, ControlKind::Button, "&View...", false},
            {dlg::kPrint, ControlKind::Button, "&Print...", false},
            {dlg::kBrowse, ControlKind::Button, "&Browse...", false},
            {uikit::IDOK, ControlKind::Button, "OK"},
            {uikit::IDCANCEL, ControlKind::Button, "Cancel"},
            {dlg::kAdvanced, ControlKind::Button, "Advanced...", false},
        },
        uikit::IDOK};
    return spec;
}

// Only the edit of the selected radio is enabled: option 0 enables the pseudo-city code, and any
// other option enables the profile name.
void CMainDlg::EnableDynamic(IControlPanel& panel, bool on) {
    panel.Enable(dlg::kDynamicGroup, on);
    panel.Enable(dlg::kPseudoCityRadio, on);
    panel.Enable(dlg::kProfileRadio, on);
    panel.Enable(dlg::kPseudoCity, on && m_option == 0);
    panel.Enable(dlg::kProfileName, on && m_option != 0);
}

// On a store that cannot be written, Browse and View stay disabled whatever the tracing setting
// is; Print follows tracing.
void CMainDlg::EnableTracing(IControlPanel& panel, bool on) {
    for (int id : {dlg::kTraceLabel, dlg::kTraceFile, dlg::kView, dlg::kPrint, dlg::kBrowse})
        panel.Enable(id, on);
    if (!m_writable) {
        panel.Enable(dlg::kBrowse, false);
        panel.Enable(dlg::kView, false);
    }
}

void CMainDlg::OnInitDialog(IControlPanel& panel) {
    // Absent or unreadable values load as empty or zero. Tracing counts as on only when stored as
    // exactly 1.
    const RouteConfig cfg(m_route);
    m_host = cfg.Text("Remote IP Address").value_or("");
    m_lniata = cfg.Text("LNIATA").value_or("");
    m_tracing = cfg.Number("Tracing Active").value_or(0) == 1;
    m_traceFile = cfg.Text("Trace File Name").value_or("");
    EnableTracing(panel, m_tracing);
    // Only a pooled LNIATA reads the code. It fills the pseudo-city field for option 0 and the
    // profile field otherwise, and the other field stays empty.
    if (m_lniata == quil::kPooledLniata) {
        m_option = static_cast<int>(cfg.Number("DynamicTA Option").value_or(0));
        const std::string code = cfg.Text("PooledTA Code").value_or("");
        (m_option == 0 ? m_pseudoCity : m_profile) = code;
        EnableDynamic(panel, true);
    }
    // Advanced is enabled only when the route's "Adv" number is non-zero.
    panel.Enable(dlg::kAdvanced, cfg.Number("Adv").value_or(0) != 0);
    if (!m_writable) {
        for (int id : {dlg::kBrowse, dlg::kView, uikit::IDOK, dlg::kTracing})
            panel.Enable(id, false);
    }
    LoadFields(panel);
}

void CMainDlg::LoadFields(IControlPanel& panel) {
    panel.SetText(dlg::kHostName, m_host);
    panel.SetText(dlg::kLniata, m_lniata);
    panel.SetText(dlg::kTraceFile, m_traceFile);
    panel.SetCheck(dlg::kTracing, m_tracing);
    panel.SetText(dlg::kProfileName, m_profile);
    panel.SetText(dlg::kPseudoCity, m_pseudoCity);
    panel.SetCheck(dlg::kPseudoCityRadio, m_option == 0);
    panel.SetCheck(dlg::kProfileRadio, m_option != 0);
}

// The LNIATA is checked in this order: six characters, then three hex digits of line, one of
// interchange address and two of terminal address. The first failure picks the message; for
// example, "12G4AB" fails the line check with 201. On failure no member changes and focus returns
// to the LNIATA.
bool CMainDlg::SaveFields(IControlPanel& panel) {
    const std::string lniata = panel.GetText(dlg::kLniata);
    int message = 0;
    if (lniata.size() != 6)
        message = 200;
    else if (!AllHex(lniata, 0, 3))
        message = 201;
    else if (!AllHex(lniata, 3, 1))
        message = 202;
    else if (!AllHex(lniata, 4, 2))
        message = 203;
    if (message != 0) {
        uikit::ShowMessage(StringText(message), MessageIcon::Stop);
        panel.SetFocus(dlg::kLniata);
        return false;
    }
    m_host = panel.GetText(dlg::kHostName);
    m_lniata = lniata;
    m_traceFile = panel.GetText(dlg::kTraceFile);
    m_tracing = panel.GetCheck(dlg::kTracing);
    m_profile = panel.GetText(dlg::kProfileName);
    m_pseudoCity = panel.GetText(dlg::kPseudoCity);
    m_option = panel.GetCheck(dlg::kProfileRadio) ? 1 : 0;
    return true;
}

void CMainDlg::OnCommand(int id, IControlPanel& panel) {
    switch (id) {
        case dlg::kLniata:
            // Nothing happens until six characters are typed. A full but invalid LNIATA shows its
            // message here. A valid one enables the Dynamic group exactly when it is the pooled
            // LNIATA.
            if (panel.GetText(dlg::kLniata).size() != 6 || !SaveFields(panel)) return;
            EnableDynamic(panel, m_lniata == quil::kPooledLniata);
            return;
        case dlg::kPseudoCityRadio:
        case dlg::kProfileRadio:
            // A radio only switches which edit is live; it saves none of the fields.
            m_option = id == dlg::kProfileRadio ? 1 : 0;
            panel.Enable(dlg::kPseudoCity, m_option == 0);
            panel.Enable(dlg::kProfileName, m_option != 0);
            return;
        case dlg::kTracing:
            // Saving first keeps what was typed. An invalid LNIATA stops the check from enabling
            // or disabling the trace controls.
            if (!SaveFields(panel)) return;
            EnableTracing(panel, panel.GetCheck(dlg::kTracing));
            return;
        case dlg::kBrowse:
            // A cancelled choice keeps the name there was.
            if (const auto chosen = uikit::ChooseFile("log", m_traceFile)) m_traceFile = *chosen;
            LoadFields(panel);
            return;
        case dlg::kView:
            ViewOrPrint(panel, false);
            return;
        case dlg::kPrint:
            ViewOrPrint(panel, true);
            return;
        case uikit::IDOK:
            OnOK(panel);
            return;
        case uikit::IDCANCEL:
            // The members go back into the fields before the dialog ends, and nothing is written
            // to the route.
            LoadFields(panel);
            EndDialog(uikit::IDCANCEL);
            return;
        default:
            return;
    }
}

void CMainDlg::ViewOrPrint(IControlPanel& panel, bool print) {
    // Saving first means the trace name just typed is the one used.
    if (!SaveFields(panel)) return;
    if (m_traceFile.empty()) {
        uikit::ShowMessage(print ? "Complete trace file name before printing"
                                 : "Complete trace file name before viewing");
        return;
    }
    if (!uikit::ViewFile(m_traceFile, print))
        uikit::ShowMessage("Unable to locate the Notepad executable (notepad.exe)");
}

void CMainDlg::OnOK(IControlPanel& panel) {
    if (!SaveFields(panel)) return;
    const bool pooled = m_lniata == quil::kPooledLniata;
    // A pooled route needs the code of its chosen option: the pseudo-city for option 0, and the
    // profile name otherwise.
    if (pooled && m_option == 0 && m_pseudoCity.empty()) {
        uikit::ShowMessage(StringText(165));
        return;
    }
    if (pooled && m_option != 0 && m_profile.empty()) {
        uikit::ShowMessage(StringText(166));
        return;
    }
    const bool printer = m_routeKind == 2;
    // The port is derived from the LNIATA, the option and the printer kind, but it reaches the
    // route only under WritePort's rule.
    const std::uint32_t port =
        quil::DefaultRoutePort(m_lniata, static_cast<std::uint32_t>(m_option), printer);
    const RouteConfig cfg(m_route);
    cfg.SetText("Remote IP Address", m_host);
    cfg.SetText("LNIATA", m_lniata);
    cfg.SetText("Device", printer ? "PRINTER" : "TERMINAL");
    if (pooled) {
        cfg.SetNumber("DynamicTA Option", static_cast<std::uint32_t>(m_option));
        cfg.SetText("PooledTA Code", m_option == 0 ? m_pseudoCity : m_profile);
        // A pooled printer route keeps whatever port it already has.
        if (!printer) WritePort(cfg, port);
    } else {
        WritePort(cfg, port);
        // A route that is not pooled loses its PooledTA Code, while any stored DynamicTA Option
        // stays.
        cfg.Delete("PooledTA Code");
    }
    cfg.SetText("Service Provider", "QUIL");
    cfg.SetText("Trace File Name", m_traceFile);
    cfg.SetNumber("Tracing Active", m_tracing ? 1 : 0);
    // IDOK tells the caller the route was written, though RouteConfig reports no failed write.
    EndDialog(uikit::IDOK);
}

}  // namespace quilprov
