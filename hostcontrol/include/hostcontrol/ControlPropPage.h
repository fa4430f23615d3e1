// The property page of each control: one page captioned "General" (the Terminal's text 100,
// the Printer's 101), 250 by 62 dialog units, with nothing on it to edit. The pages are found
// by their class ids or ProgIDs, as a container asks for them.
#pragma once

#include <memory>
#include <string_view>

#include "platform/Guid.h"
#include "uikit/PropertyPage.h"

namespace hostcontrol {

inline constexpr int kTerminalPropPageCaption = 100;
inline constexpr int kPrinterPropPageCaption = 101;
inline constexpr int kPropPageWidth = 250;
inline constexpr int kPropPageHeight = 62;

class CControlPropPage final : public uikit::CPropertyPage {
public:
    // captionId: the module's text of the caption, also the page's template id.
    explicit CControlPropPage(int captionId);
};

// The page of the class id or ProgID; null for any other.
std::unique_ptr<CControlPropPage> CreatePropPage(const platform::Guid& classId);
std::unique_ptr<CControlPropPage> CreatePropPage(std::string_view progId);

}  // namespace hostcontrol
