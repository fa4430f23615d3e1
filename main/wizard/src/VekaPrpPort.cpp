/*
 * Offers the machine's COM ports, plus LPT ports for device types that can use them, and keeps the
 * chosen port. Port names are enumerated once, at dialog creation, into m_ports. Each activation
 * compares the scratch device type with the last one, drops the selection and port when it
 * changed, and rebuilds the list. m_strPort comes from the store for an existing device, else from
 * the first listed port, and a clicked row replaces it; OnWizardNext accepts only a listed port
 * and leaves the next page to NextAfterPort.
 */
#include "wizard/VekaPrpPort.h"

#include "core/TraceLog.h"
#include "platform/PortBackend.h"
#include "wizard/Messages.h"
#include "wizard/PageSequence.h"
#include "wizard/PassportFlag.h"
#include "wizard/Store.h"
#include "wizard/WizardIds.h"

namespace wizard {

namespace {

uikit::DialogSpec PageSpec() {
    using C = CVekaPrpPort;
    using uikit::ControlKind;
    return {"Port",
            0,
            0,
            {{0, ControlKind::Label, "Selected:"},
             {C::IDC_SELECTED, ControlKind::Edit, "", false},
             {0, ControlKind::Label, "&Available Ports:"},
             {C::IDC_PORT_LIST, ControlKind::ListBox, ""},
             {0, ControlKind::Label, "A port may be assigned to multiple devices."}}};
}

bool BeginsWith(const std::string& text, const char* prefix) {
    // rfind starting at position 0 can only match at the start, so this is a prefix test.
    return text.rfind(prefix, 0) == 0;
}

// The types that speak both ways, which a parallel port cannot carry.
bool TakesNoLpt(const std::string& type) {
    for (const char* t :
         {kAsyncMini, kPrinterAtb2, kPrinterMitosaScn, kPrinterAtb2Airline, kPassportReader})
        if (type == t) return true;
    return false;
}

}  // namespace

CVekaPrpPort::CVekaPrpPort() : CWizardPage(IDD_PORT, PageSpec()) {}

bool CVekaPrpPort::IsPortType(const std::string& deviceType) {
    for (const char* t : {kPrinter, kPrinterBagtag, kPrinterAtb2, kPrinterMitosaHardcopy,
                          kPrinterMitosaScn, kPrinterAtb2Airline, kPassportReader, kAsyncMini})
        if (deviceType == t) return true;
    return false;
}

void CVekaPrpPort::EnumeratePorts() {
    // At most kMaxPorts names are kept, and the rest are dropped with a trace. A trailing colon is
    // removed, so "COM1:" is kept as "COM1".
    m_ports.clear();
    for (std::string name : platform::CurrentPortBackend().EnumPorts()) {
        if (m_ports.size() == kMaxPorts) {
            TRACE_STRING(CTraceLog::LEVEL_ERROR,
                         "CVekaPrpPort::EnumeratePorts():", "More ports than the page keeps");
            break;
        }
        if (!name.empty() && name.back() == ':') name.pop_back();
        m_ports.push_back(std::move(name));
    }
}

void CVekaPrpPort::OnInitDialog(uikit::IControlPanel& panel) {
    m_strDeviceType = ScratchDeviceType();
    EnumeratePorts();
    Refresh(panel);
}

void CVekaPrpPort::Refresh(uikit::IControlPanel& panel) {
    // Read only while no port is set, so a port already chosen survives later refreshes. The
    // stored port is taken only when the stored type is one that uses a port.
    if (!m_strDeviceKey.empty() && m_strPort.empty()) {
        platform::StoreKey key;
        if (OpenToRead(key, kApplicationKey + m_strDeviceKey) == platform::ERROR_SUCCESS) {
            if (IsPortType(QueryString(key, "Device Type"))) m_strPort = QueryString(key, "Port");
        }
    }
    LoadPortList(panel);
    ToControls(panel);
}

void CVekaPrpPort::LoadPortList(uikit::IControlPanel& panel) {
    panel.ClearRows(IDC_PORT_LIST);
    SetPassportReaderFlag(m_strDeviceType == kPassportReader);
    int listed = 0;
    for (const std::string& port : m_ports) {
        const bool com = BeginsWith(port, "COM");
        // COM ports are listed for every type, and LPT ports only for types outside TakesNoLpt;
        // other names are skipped. The first listed port becomes m_strPort when none is set yet.
        if (!com && !(BeginsWith(port, "LPT") && !TakesNoLpt(m_strDeviceType))) continue;
        panel.AddRow(IDC_PORT_LIST, {port});
        if (listed++ == 0 && m_strPort.empty()) m_strPort = port;
    }
    // An empty list gets the kNone row, which OnCommand ignores and OnWizardNext refuses.
    if (listed == 0) panel.AddRow(IDC_PORT_LIST, {kNone});
}

void CVekaPrpPort::ToControls(uikit::IControlPanel& panel) const {
    panel.SetText(IDC_SELECTED, m_strPort);
    int row = -1;
    // Selects the last row matching m_strListSelection, or none (-1) when nothing matches or no
    // row has been clicked.
    for (int i = 0; i < panel.RowCount(IDC_PORT_LIST) && !m_strListSelection.empty(); ++i)
        if (panel.RowText(IDC_PORT_LIST, i, 0) == m_strListSelection) row = i;
    panel.Select(IDC_PORT_LIST, row);
}

void CVekaPrpPort::OnSetActive(uikit::IControlPanel& panel) {
    const std::string type = ScratchDeviceType();
    if (!m_strDeviceType.empty() && type != m_strDeviceType) {
        m_strListSelection.clear();
        m_strPort.clear();
    }
    m_strDeviceType = type;
    Refresh(panel);
}

void CVekaPrpPort::OnCommand(int id, uikit::IControlPanel& panel) {
    if (id != IDC_PORT_LIST) return;
    const int row = panel.Selected(IDC_PORT_LIST);
    if (row < 0) return;
    const std::string port = panel.RowText(IDC_PORT_LIST, row, 0);
    if (port == kNone) return;
    m_strListSelection = port;
    m_strPort = port;
    ToControls(panel);
}

int CVekaPrpPort::OnWizardNext(uikit::IControlPanel& panel) {
    PushThisPage();
    // The selected field is checked against every row, so a port that is no longer enumerated, or
    // the kNone row, is refused.
    m_strPort = panel.GetText(IDC_SELECTED);
    bool found = false;
    for (int i = 0; i < panel.RowCount(IDC_PORT_LIST) && !found; ++i)
        found = panel.RowText(IDC_PORT_LIST, i, 0) == m_strPort;
    if (!found || m_strPort == kNone) {
        static_cast<void>(StopBox(IDS_PORT_REQUIRED));
        return kStay;
    }
    const int next = NextAfterPort(m_strPort);
    // A kStay from NextAfterPort is passed on and also traced.
    if (next == kStay)
        TRACE_STRING(CTraceLog::LEVEL_ERROR, "CVekaPrpPort::OnWizardNext():", "Unknown port type");
    return next;
}

}  // namespace wizard
