/*
 * Edits a COM line's settings, baud rate, data bits, parity, stop bits and flow control, plus a
 * protocol and, for passport readers, whether passport data also goes to a file. kLists describes
 * each drop-down: the run of string-table texts that fills it, the LineSettings field it shows and
 * that field's length cap. The settings are set once per device type, from the store when the
 * device is stored on a COM port or else from DefaultsOf, and a change of device type on
 * activation resets them. ToControls and FromControls copy m_line, m_strProtocol and
 * m_nPassportToFile to and from the controls, and Back and Next both read the controls first.
 */
#include "wizard/VekaPrpPortCom.h"

#include "core/TraceLog.h"
#include "core/VekaStrings.h"
#include "ports/CommLineservice.h"
#include "wizard/PageSequence.h"
#include "wizard/Store.h"
#include "wizard/VekaPrpPort.h"
#include "wizard/WizardIds.h"

namespace wizard {

namespace {

using C = CVekaPrpPortCom;
using Settings = CVekaPrpPortCom::LineSettings;

// The lists, each from its run of string-table texts, and the setting each one shows.
struct LineList {
    int id;
    std::uint32_t firstString;
    std::uint32_t count;
    std::string Settings::*setting;
    std::size_t maxLength;
    const char* name;
};

// Example: the baud-rate list takes the 15 texts with ids 140 through 154 and keeps at most 5
// characters of the one chosen.
constexpr LineList kLists[] = {
    {C::IDC_BAUD_RATE, 140, 15, &Settings::baudRate, 5, "BaudRate"},
    {C::IDC_DATA_BITS, 160, 5, &Settings::dataBits, 1, "DataBits"},
    {C::IDC_PARITY, 170, 5, &Settings::parity, 50, "Parity"},
    {C::IDC_STOP_BITS, 180, 3, &Settings::stopBits, 10, "StopBits"},
    {C::IDC_FLOW_CONTROL, 190, 3, &Settings::flowControl, 50, "FlowControl"},
};
constexpr std::uint32_t kProtocolString = 200;
constexpr std::size_t kMaxProtocol = 50;

uikit::DialogSpec PageSpec() {
    using uikit::ControlKind;
    return {"COM Port",
            0,
            0,
            {{0, ControlKind::Label, "&Baud Rate:"},
             {C::IDC_BAUD_RATE, ControlKind::DropList, ""},
             {0, ControlKind::Label, "&Data Bits:"},
             {C::IDC_DATA_BITS, ControlKind::DropList, ""},
             {0, ControlKind::Label, "P&arity:"},
             {C::IDC_PARITY, ControlKind::DropList, ""},
             {0, ControlKind::Label, "&Stop Bits:"},
             {C::IDC_STOP_BITS, ControlKind::DropList, ""},
             {0, ControlKind::Label, "&Flow Control:"},
             {C::IDC_FLOW_CONTROL, ControlKind::DropList, ""},
             {0, ControlKind::Label, "Pr&otocol:", true, 0, {}, false},
             {C::IDC_PROTOCOL, ControlKind::DropList, "", true, 0, {}, false},
             {C::IDC_PASSPORT_TO_FILE, ControlKind::Check, "Passport data to file"},
             {C::IDC_SYSTEM_SETTINGS, ControlKind::Button, "System Settings"}}};
}

bool IsOneOf(const std::string& type, std::initializer_list<const char*> types) {
    for (const char* t : types)
        if (type == t) return true;
    return false;
}

}  // namespace

CVekaPrpPortCom::CVekaPrpPortCom() : CWizardPage(IDD_PORT_COM, PageSpec()) {}

// The first matching group wins. Any type not named gets 4800 baud, 7 data bits, even parity, 1
// stop bit and hardware flow control. ToControls looks these texts up in the lists with
// FindRowByPrefix.
CVekaPrpPortCom::LineSettings CVekaPrpPortCom::DefaultsOf(const std::string& type) {
    if (IsOneOf(type, {kPrinterAtb2, kAsyncMini, kInterfaceQueue}))
        return {"4800", "8", "None", "1", "None"};
    if (IsOneOf(type, {kPrinterAtb2Airline, kPrinterMitosaScn}))
        return {"9600", "8", "None", "1", "Hardware"};
    if (type == kPrinterTnvKdm) return {"9600", "8", "None", "1", "Xon/Xoff"};
    if (IsOneOf(type, {kPrinterAtb2Kdm, kPrinterKdm})) return {"9600", "8", "None", "1", "None"};
    return {"4800", "7", "Even", "1", "Hardware"};
}

void CVekaPrpPortCom::LoadLists(uikit::IControlPanel& panel) const {
    for (const LineList& list : kLists) {
        panel.ClearRows(list.id);
        for (std::uint32_t i = 0; i < list.count; ++i) {
            const std::string text = core::LoadVekaString(list.firstString + i);
            // A text that fails to load is traced and skipped, so a list can hold fewer than count
            // rows and row indexes then no longer follow the string ids.
            if (text.empty()) {
                TRACE_FORMAT(CTraceLog::LEVEL_ERROR,
                             "CVekaPrpPortCom::LoadLists(): LoadString():", "IDS_%s%u failed",
                             list.name, static_cast<unsigned>(i));
                continue;
            }
            panel.AddRow(list.id, {text});
        }
    }
    panel.ClearRows(IDC_PROTOCOL);
    const std::string protocol = core::LoadVekaString(kProtocolString);
    if (protocol.empty())
        TRACE_STRING(CTraceLog::LEVEL_ERROR,
                     "CVekaPrpPortCom::LoadLists(): LoadString():", "IDS_PROTOCOL0 failed");
    else
        panel.AddRow(IDC_PROTOCOL, {protocol});
}

// True only when the store key opens and the device is stored with a port type on a port whose
// name starts with COM. Then all five settings and the protocol are taken, with the two numbers
// turned into decimal text. Otherwise m_line is left untouched and Refresh applies the type's
// defaults.
bool CVekaPrpPortCom::LoadStored() {
    if (m_strDeviceKey.empty()) return false;
    platform::StoreKey key;
    if (OpenToRead(key, kApplicationKey + m_strDeviceKey) != platform::ERROR_SUCCESS) return false;
    const bool onCom = CVekaPrpPort::IsPortType(QueryString(key, "Device Type")) &&
                       QueryString(key, "Port").rfind("COM", 0) == 0;
    if (onCom) {
        m_line.baudRate = std::to_string(QueryDword(key, "Baud Rate"));
        m_line.dataBits = std::to_string(QueryDword(key, "Data Bits"));
        m_line.parity = QueryString(key, "Parity");
        m_line.stopBits = QueryString(key, "Stop Bits");
        m_line.flowControl = QueryString(key, "Flow Control");
        m_strProtocol = QueryString(key, "Protocol");
    }
    return onCom;
}

void CVekaPrpPortCom::Refresh(uikit::IControlPanel& panel) {
    LoadLists(panel);
    // The type's or the stored settings come once, and again after a change of type; what
    // the operator chose stays over later visits.
    if (!m_bLoaded && !LoadStored()) m_line = DefaultsOf(m_strDeviceType);
    m_bLoaded = true;
    ToControls(panel);
}

void CVekaPrpPortCom::ToControls(uikit::IControlPanel& panel) const {
    for (const LineList& list : kLists) {
        const std::string& text = m_line.*list.setting;
        // An empty setting clears the list's selection instead of being looked up.
        panel.Select(list.id, text.empty() ? -1 : uikit::FindRowByPrefix(panel, list.id, text));
    }
    // The protocol is chosen as a drop-down list takes a text: by its beginning, so that
    // none chosen yet takes the first entry.
    panel.Select(IDC_PROTOCOL, uikit::FindRowByPrefix(panel, IDC_PROTOCOL, m_strProtocol));
    panel.SetCheck(IDC_PASSPORT_TO_FILE, m_nPassportToFile != 0);
}

void CVekaPrpPortCom::FromControls(const uikit::IControlPanel& panel) {
    for (const LineList& list : kLists) {
        const int row = panel.Selected(list.id);
        // A list with no selection gives an empty setting; otherwise the row text is cut to that
        // field's maxLength.
        m_line.*list.setting =
            row < 0 ? std::string() : panel.RowText(list.id, row, 0).substr(0, list.maxLength);
    }
    const int protocol = panel.Selected(IDC_PROTOCOL);
    m_strProtocol = protocol < 0 ? std::string()
                                 : panel.RowText(IDC_PROTOCOL, protocol, 0).substr(0, kMaxProtocol);
    m_nPassportToFile = panel.GetCheck(IDC_PASSPORT_TO_FILE) ? 1 : 0;
}

void CVekaPrpPortCom::OnInitDialog(uikit::IControlPanel& panel) {
    m_strDeviceType = ScratchDeviceType();
    Refresh(panel);
}

void CVekaPrpPortCom::OnSetActive(uikit::IControlPanel& panel) {
    const std::string type = ScratchDeviceType();
    // A type different from the last one clears the settings and both loaded flags, so Refresh
    // loads stored values or the new type's defaults again and the file flag is reread.
    if (!m_strDeviceType.empty() && type != m_strDeviceType) {
        m_line = {};
        m_strProtocol.clear();
        m_bLoaded = false;
        m_bFileFlagLoaded = false;
    }
    m_strDeviceType = type;
    // Only a passport reader can send data to file. For other types the flag is cleared and the
    // box disabled.
    if (type != kPassportReader) {
        m_nPassportToFile = 0;
        panel.Enable(IDC_PASSPORT_TO_FILE, false);
    } else if (m_strDeviceKey.empty()) {
        // A passport reader without a device key returns before Refresh, so the lists are not
        // refilled on this activation.
        return;
    } else {
        panel.Enable(IDC_PASSPORT_TO_FILE, true);
        if (!m_bFileFlagLoaded) {
            m_bFileFlagLoaded = true;
            platform::StoreKey key;
            std::string file;
            if (OpenToRead(key, kApplicationKey + m_strDeviceKey) == platform::ERROR_SUCCESS) {
                file = QueryString(key, "File Name");
            }
            // A stored file name that is empty or just "." counts as no file.
            m_nPassportToFile = !file.empty() && file != "." ? 1 : 0;
        }
    }
    Refresh(panel);
}

void CVekaPrpPortCom::OnCommand(int id, uikit::IControlPanel& /*panel*/) {
    if (id != IDC_SYSTEM_SETTINGS) return;
    // The port library's settings dialog of the port chosen on the port page: it changes
    // the port's stored defaults, not this device's settings.
    const std::string port = m_pPortPage ? m_pPortPage->GetSelectedPort() : std::string();
    const int result = CommLineservice::configurePort(nullptr, port.c_str());
    // A nonzero result is only traced, and the page's own settings stay as they are.
    if (result != 0)
        TRACE_FORMAT(CTraceLog::LEVEL_INFO, "CVekaPrpPortCom::OnSystemSettings(): ::ConfigurePort",
                     "%s: %d", port.c_str(), result);
}

int CVekaPrpPortCom::OnWizardBack(uikit::IControlPanel& panel) {
    // The controls are read before going back because Refresh does not reload once m_bLoaded is
    // set, so the choices carry over to the next visit.
    FromControls(panel);
    return CWizardPage::OnWizardBack(panel);
}

int CVekaPrpPortCom::OnWizardNext(uikit::IControlPanel& panel) {
    PushThisPage();
    FromControls(panel);
    // NextAfterComPort is told whether passport data also goes to file.
    return NextAfterComPort(m_nPassportToFile != 0);
}

}  // namespace wizard
