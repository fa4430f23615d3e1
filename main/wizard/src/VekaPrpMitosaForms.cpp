/*
 * Lets the operator pick one of three feeder bins from a drop-down list and keeps the pick in
 * m_strBin. OnInitDialog fills the list and, for a device whose store key opens, selects its
 * stored "Bin Choice"; otherwise it selects the first bin. OnKillActive and OnWizardNext both read
 * the list back, so m_strBin is current whether the page is left or the wizard moves on.
 */
#include "wizard/VekaPrpMitosaForms.h"

#include "wizard/DataExchange.h"
#include "wizard/PageSequence.h"
#include "wizard/Store.h"
#include "wizard/WizardIds.h"

namespace wizard {

namespace {

constexpr const char* kBins[] = {"Manual Sheet Feeder", "Auto Sheet Feeder", "Tractor Feeder"};

uikit::DialogSpec PageSpec() {
    using uikit::ControlKind;
    return {"Forms",
            0,
            0,
            {{0, ControlKind::Label, "Select Bin"},
             {CVekaPrpMitosaForms::IDC_BIN, ControlKind::DropList, ""}}};
}

}  // namespace

CVekaPrpMitosaForms::CVekaPrpMitosaForms() : CWizardPage(IDD_MITOSA_FORMS, PageSpec()) {}

void CVekaPrpMitosaForms::OnInitDialog(uikit::IControlPanel& panel) {
    panel.ClearRows(IDC_BIN);
    for (const char* bin : kBins) panel.AddRow(IDC_BIN, {bin});
    platform::StoreKey key;
    if (!m_strDeviceKey.empty() &&
        OpenToRead(key, kApplicationKey + m_strDeviceKey) == platform::ERROR_SUCCESS) {
        m_strBin = QueryString(key, "Bin Choice");
        SelectListText(panel, IDC_BIN, m_strBin);
    } else {
        // No stored device: the first row is selected and read back, so m_strBin starts as "Manual
        // Sheet Feeder".
        panel.Select(IDC_BIN, 0);
        m_strBin = ListText(panel, IDC_BIN);
    }
}

bool CVekaPrpMitosaForms::OnKillActive(uikit::IControlPanel& panel) {
    m_strBin = ListText(panel, IDC_BIN);
    return true;
}

int CVekaPrpMitosaForms::OnWizardNext(uikit::IControlPanel& panel) {
    PushThisPage();
    m_strBin = ListText(panel, IDC_BIN);
    return NextAfter(IDD_MITOSA_FORMS);
}

}  // namespace wizard
