/*
 * Creates the property pages of the two controls, by class id or by prog id. Each page is titled
 * with its caption string from the module and sized to the fixed page extent; any other id gives
 * null.
 */
#include "hostcontrol/ControlPropPage.h"

#include <string>

#include "hostcontrol/ControlIds.h"
#include "hostcontrol/DeviceErrors.h"

namespace hostcontrol {
namespace {

uikit::DialogSpec PageSpec(int captionId) {
    uikit::DialogSpec spec;
    // A caption that fails to load leaves the spec's caption as it was.
    static_cast<void>(ModuleStrings().Load(static_cast<std::uint32_t>(captionId), spec.caption));
    spec.width = kPropPageWidth;
    spec.height = kPropPageHeight;
    return spec;
}

}  // namespace

CControlPropPage::CControlPropPage(int captionId)
    : uikit::CPropertyPage(captionId, PageSpec(captionId)) {}

std::unique_ptr<CControlPropPage> CreatePropPage(const platform::Guid& classId) {
    if (classId == kTerminalPropPageId)
        return std::make_unique<CControlPropPage>(kTerminalPropPageCaption);
    if (classId == kPrinterPropPageId)
        return std::make_unique<CControlPropPage>(kPrinterPropPageCaption);
    return nullptr;
}

std::unique_ptr<CControlPropPage> CreatePropPage(std::string_view progId) {
    // Prog ids map onto the class ids, so both paths build the same pages.
    if (progId == kTerminalPropPageProgId) return CreatePropPage(kTerminalPropPageId);
    if (progId == kPrinterPropPageProgId) return CreatePropPage(kPrinterPropPageId);
    return nullptr;
}

}  // namespace hostcontrol
