/*
 * Shows the device limit and edits the shared trace settings, tracing on or off, the trace file
 * name and the SvDispLniata flag, writing each change to the trace store key straight away.
 * OnInitDialog reads the limit from the defaults device key and the trace values from the trace
 * key, and any value that cannot be read leaves its member unchanged. Each write goes through its
 * own StoreBatch. When the store refuses one, the member is set back and the controls redrawn.
 * Saved changes of tracing or the file name call the sheet's CancelToClose.
 */
#include "wizard/VekaPrpVeka.h"

#include "platform/StoreBatch.h"
#include "uikit/PropertySheet.h"
#include "wizard/DataExchange.h"
#include "wizard/Messages.h"
#include "wizard/Store.h"
#include "wizard/WizardIds.h"

namespace wizard {

namespace {

using uikit::ControlKind;
using C = CVekaPrpVeka;

// Trace settings live under the common key, not under a device's application key.
const std::string kTraceKey = kCommonKey + "\\Trace";

// A check box with its text on the left of the box.
uikit::ControlSpec LeftTextCheck(int id, const char* text) {
    uikit::ControlSpec check{id, ControlKind::Check, text};
    check.leftText = true;
    return check;
}

uikit::DialogSpec PageSpec() {
    return {"VEKA",
            0,
            0,
            {{0, ControlKind::Group, "Devices"},
             {0, ControlKind::Label, "Maximum:"},
             {C::IDC_MAXIMUM, ControlKind::Label, ""},
             {0, ControlKind::Group, "Trace"},
             LeftTextCheck(C::IDC_TRACE_ACTIVE, "&Active:"),
             {0, ControlKind::Label, "File &Name:"},
             {C::IDC_TRACE_FILE, ControlKind::Edit, ""},
             LeftTextCheck(C::IDC_SV_DISP_LNIATA, "SvDispLniata"),
             {0, ControlKind::Label,
              "Changes will take effect only after this application is restarted."}}};
}

// What the operator is told when the store refuses a trace setting.
constexpr char kNotSaved[] =
    "The trace setting could not be saved: its previous value is unchanged.";

// Applies a change of the trace key; a key that is not there changes nothing. False, with
// the operator told, when the store refuses it.
bool Saved(const platform::StoreBatch& batch) {
    const platform::LONG rc = batch.Apply();
    if (rc == platform::ERROR_SUCCESS || rc == platform::ERROR_FILE_NOT_FOUND) return true;
    static_cast<void>(TextBox(kNotSaved));
    return false;
}

bool WriteTrace(std::string_view name, std::uint32_t value) {
    platform::StoreBatch batch;
    batch.SetDword(kTraceKey, name, value);
    return Saved(batch);
}

bool WriteTrace(std::string_view name, const std::string& value) {
    platform::StoreBatch batch;
    batch.SetString(kTraceKey, name, value);
    return Saved(batch);
}

}  // namespace

CVekaPrpVeka::CVekaPrpVeka() : uikit::CPropertyPage(IDD_VEKA, PageSpec()) {}

void CVekaPrpVeka::OnInitDialog(uikit::IControlPanel& panel) {
    platform::StoreKey key;
    if (OpenToRead(key, kApplicationKey + kDefaultsDeviceKey) == platform::ERROR_SUCCESS) {
        std::uint32_t limit = 0;
        // The limit is shown as decimal text. When it cannot be read, m_strMaxDevices keeps its
        // value.
        if (ReadDword(key, "Maximum Devices Selectable", limit)) m_strMaxDevices = Decimal(limit);
    }
    if (OpenToRead(key, kTraceKey) == platform::ERROR_SUCCESS) {
        std::uint32_t value = 0;
        // Any nonzero stored value is taken as 1.
        if (ReadDword(key, "Tracing Active", value)) m_nTracingActive = value != 0 ? 1 : 0;
        if (ReadDword(key, "Sv Display Ptr Lniata", value)) m_nSvDispLniata = value != 0 ? 1 : 0;
        ReadString(key, "Trace File Name", m_strTraceFile);
    }
    ToControls(panel);
}

void CVekaPrpVeka::ToControls(uikit::IControlPanel& panel) const {
    panel.SetText(IDC_MAXIMUM, m_strMaxDevices);
    panel.SetCheck(IDC_TRACE_ACTIVE, m_nTracingActive != 0);
    panel.SetText(IDC_TRACE_FILE, m_strTraceFile);
    panel.SetCheck(IDC_SV_DISP_LNIATA, m_nSvDispLniata != 0);
}

void CVekaPrpVeka::FromControls(const uikit::IControlPanel& panel) {
    m_nTracingActive = panel.GetCheck(IDC_TRACE_ACTIVE) ? 1 : 0;
    m_strTraceFile = panel.GetText(IDC_TRACE_FILE);
    m_nSvDispLniata = panel.GetCheck(IDC_SV_DISP_LNIATA) ? 1 : 0;
}

void CVekaPrpVeka::CancelToClose() {
    // Does nothing when the page has no sheet.
    if (Sheet()) Sheet()->CancelToClose();
}

void CVekaPrpVeka::OnCommand(int id, uikit::IControlPanel& panel) {
    switch (id) {
        case IDC_TRACE_ACTIVE: {
            // The old value is kept so a refused write can restore both the member and the check
            // box.
            const int before = m_nTracingActive;
            FromControls(panel);
            if (!WriteTrace("Tracing Active", static_cast<std::uint32_t>(m_nTracingActive))) {
                m_nTracingActive = before;
                ToControls(panel);
                break;
            }
            // Only a saved change reaches CancelToClose.
            CancelToClose();
            break;
        }
        case IDC_TRACE_FILE:
            // A command from the file field only calls CancelToClose. The name itself is written
            // in OnKillFocus.
            CancelToClose();
            break;
        case IDC_SV_DISP_LNIATA: {
            const int before = m_nSvDispLniata;
            FromControls(panel);
            // Unlike the tracing box, a saved change here does not call CancelToClose.
            if (!WriteTrace("Sv Display Ptr Lniata", static_cast<std::uint32_t>(m_nSvDispLniata))) {
                m_nSvDispLniata = before;
                ToControls(panel);
            }
            break;
        }
        default:
            break;
    }
}

void CVekaPrpVeka::OnKillFocus(int id, uikit::IControlPanel& panel) {
    if (id != IDC_TRACE_FILE) return;
    const std::string before = m_strTraceFile;
    FromControls(panel);
    // An unchanged name is not written, but CancelToClose still runs. Example: leaving the field
    // with the same text skips WriteTrace and falls through to CancelToClose.
    if (m_strTraceFile != before && !WriteTrace("Trace File Name", m_strTraceFile)) {
        m_strTraceFile = before;
        ToControls(panel);
        return;
    }
    CancelToClose();
}

}  // namespace wizard
