/*
 * Checks the file device page's fields when the wizard leaves it or moves on. Next reads the
 * controls, then shows the first failing check's message and stays on the page, or moves to the
 * page after this one.
 */
#include "wizard/FilePage.h"

#include "wizard/DataExchange.h"
#include "wizard/Messages.h"
#include "wizard/PageSequence.h"
#include "wizard/WizardIds.h"

namespace wizard {

namespace {

// A file's size is stored in 32 bits; below 1 nothing could be written.
constexpr double kMaxFileSizeLimit = 4294967295.0;

}  // namespace

bool CFilePage::OnKillActive(uikit::IControlPanel& panel) {
    // Refusing here keeps the wizard on the page when the controls cannot be read.
    return FromControls(panel);
}

int CFilePage::OnWizardNext(uikit::IControlPanel& panel) {
    PushThisPage();
    if (!FromControls(panel)) return kStay;
    // FirstFailure returns 0 when every check passes, so no message id may be 0.
    if (const std::uint32_t message = FirstFailure(); message != 0) {
        static_cast<void>(StopBox(message));
        return kStay;
    }
    return NextAfter(TemplateId());
}

std::uint32_t CFilePage::FirstFailure() const {
    if (m_strFileName.empty()) return IDS_FILE_NAME_REQUIRED;
    if (const std::uint32_t own = OwnFieldsMessage(); own != 0) return own;
    if (m_strMaxSize.empty()) return IDS_MAX_FILE_SIZE_REQUIRED;
    // Checked only after the empty test; "0" and "4294967296" are refused, while "100KB" passes as
    // 100.
    if (!NumberInRange(m_strMaxSize, 1, kMaxFileSizeLimit)) return IDS_MAX_FILE_SIZE_INVALID;
    return 0;
}

}  // namespace wizard
