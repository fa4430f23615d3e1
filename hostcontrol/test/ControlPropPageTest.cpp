// The controls' property pages, as a container finds them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hostcontrol/ControlIds.h"
#include "hostcontrol/ControlPropPage.h"

namespace hostcontrol_test {
namespace {

using hostcontrol::CreatePropPage;

// Each page must be found both by its class id and by its ProgID, and both lookups must give the
// same template, caption, title and size.
TEST(ControlPropPage, EachControlsPageByClassIdAndProgId) {
    struct Case {
        platform::Guid classId;
        const char* progId;
        // The dialog template number the page must report: 100 for the terminal page, 101 for the
        // printer page.
        int templateId;
    };
    for (const Case& c :
         {Case{hostcontrol::kTerminalPropPageId, hostcontrol::kTerminalPropPageProgId, 100},
          Case{hostcontrol::kPrinterPropPageId, hostcontrol::kPrinterPropPageProgId, 101}}) {
        SCOPED_TRACE(c.progId);
        // Both lookups are made side by side, so every check below runs once per lookup path.
        // Wrapping the ProgID in std::string picks the name overload.
        const std::unique_ptr<hostcontrol::CControlPropPage> pages[] = {
            CreatePropPage(c.classId), CreatePropPage(std::string(c.progId))};
        for (const auto& page : pages) {
            // ASSERT ends this iteration before the dereferences below if a lookup gave nothing.
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->TemplateId(), c.templateId);
            EXPECT_EQ(page->Spec().caption, "General");
            EXPECT_EQ(page->Title(), "General");
            EXPECT_EQ(page->Spec().width, 250);
            EXPECT_EQ(page->Spec().height, 62);
            EXPECT_TRUE(page->Spec().controls.empty());
        }
    }
    // The controls' own ids, and names only like a page's, give none.
    EXPECT_EQ(CreatePropPage(hostcontrol::kPrinterClassId), nullptr);
    EXPECT_EQ(CreatePropPage(hostcontrol::kTerminalClassId), nullptr);
    EXPECT_EQ(CreatePropPage(std::string(hostcontrol::kPrinterProgId)), nullptr);
    // A name close to a page's ProgID but not equal to it still gives nullptr, so no near match is
    // taken.
    EXPECT_EQ(CreatePropPage(std::string("brxapi.printerproppage.1")), nullptr);
}

}  // namespace
}  // namespace hostcontrol_test
