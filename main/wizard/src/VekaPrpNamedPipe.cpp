/*
 * Asks for the name of a named pipe and will not move on without one. When an existing device is
 * stored as the named-pipe type, its stored "Pipe Name" fills the edit field; otherwise the field
 * shows whatever m_strPipeName already holds.
 */
#include "wizard/VekaPrpNamedPipe.h"

#include "wizard/Messages.h"
#include "wizard/PageSequence.h"
#include "wizard/Store.h"
#include "wizard/WizardIds.h"

namespace wizard {

namespace {

uikit::DialogSpec PageSpec() {
    using uikit::ControlKind;
    return {"Named Pipe",
            0,
            0,
            {{0, ControlKind::Label, "Name of the Pipe"},
             {CVekaPrpNamedPipe::IDC_PIPE_NAME, ControlKind::Edit, ""}}};
}

}  // namespace

CVekaPrpNamedPipe::CVekaPrpNamedPipe() : CWizardPage(IDD_NAMED_PIPE, PageSpec()) {}

void CVekaPrpNamedPipe::OnInitDialog(uikit::IControlPanel& panel) {
    if (!m_strDeviceKey.empty()) {
        platform::StoreKey key;
        if (OpenToRead(key, kApplicationKey + m_strDeviceKey) == platform::ERROR_SUCCESS) {
            // A device stored as any other type leaves m_strPipeName as it was.
            if (QueryString(key, "Device Type") == kNamedPipe)
                m_strPipeName = QueryString(key, "Pipe Name");
        }
    }
    panel.SetText(IDC_PIPE_NAME, m_strPipeName);
}

int CVekaPrpNamedPipe::OnWizardNext(uikit::IControlPanel& panel) {
    PushThisPage();
    m_strPipeName = panel.GetText(IDC_PIPE_NAME);
    // An empty name shows the required-name message and returns kStay in place of the next page.
    if (m_strPipeName.empty()) {
        static_cast<void>(StopBox(IDS_PIPE_NAME_REQUIRED));
        return kStay;
    }
    return NextAfter(IDD_NAMED_PIPE);
}

}  // namespace wizard
