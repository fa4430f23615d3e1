// What the single and the multiple file pages share: the file's name and maximum size, and
// Next's checks in their order (the name, the page's own fields, the size), the first that
// fails shown in a stop box while the page stays.
#pragma once

#include <cstdint>
#include <string>

#include "wizard/WizardPage.h"

namespace wizard {

class CFilePage : public CWizardPage {
public:
    bool OnKillActive(uikit::IControlPanel& panel) override;
    int OnWizardNext(uikit::IControlPanel& panel) override;

    [[nodiscard]] const std::string& GetFileName() const noexcept { return m_strFileName; }
    [[nodiscard]] const std::string& GetMaxFileSize() const noexcept { return m_strMaxSize; }

protected:
    using CWizardPage::CWizardPage;

    // The controls into the page's texts; false when one is refused.
    virtual bool FromControls(uikit::IControlPanel& panel) = 0;
    // The message of the first of the page's own fields that fails its check; 0 when none.
    [[nodiscard]] virtual std::uint32_t OwnFieldsMessage() const = 0;

    std::string m_strFileName;
    std::string m_strMaxSize;

private:
    // The message of the first check that fails; 0 when all pass.
    [[nodiscard]] std::uint32_t FirstFailure() const;
};

}  // namespace wizard
