// The access keys of the configuration sheet's and the add-device wizard's pages: on no page
// do two controls answer to one Alt+letter, which would take the operator to the first of
// them only.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

#include "WizardFixture.h"
#include "uikit/PropertySheet.h"
#include "wizard/VekaPrp.h"
#include "wizard/VekaPrpAddPrp.h"

using namespace wizardtest;

namespace {

// The letter after a single '&' ("&&" is an ampersand), in upper case; 0 for none.
char AccessKey(const std::string& label) {
    for (std::size_t at = label.find('&'); at != std::string::npos && at + 1 < label.size();
         at = label.find('&', at + 2)) {
        if (label[at + 1] != '&')
            return static_cast<char>(std::toupper(static_cast<unsigned char>(label[at + 1])));
    }
    return 0;
}

// Each page's controls with a key that an earlier control of the page has already.
void ExpectNoSharedKeys(const uikit::CPropertySheet& sheet) {
    for (int i = 0; i < sheet.PageCount(); ++i) {
        const uikit::CPropertyPage& page = sheet.Page(i);
        std::map<char, std::string> taken;
        for (const uikit::ControlSpec& control : page.Spec().controls) {
            if (control.kind == uikit::ControlKind::Page) taken.clear();
            const char key = AccessKey(control.label);
            if (key == 0) continue;
            const auto [first, added] = taken.emplace(key, control.label);
            EXPECT_TRUE(added) << "page " << page.TemplateId() << ": \"" << first->second
                               << "\" and \"" << control.label << "\" are both on Alt+" << key;
        }
    }
}

class AccessKeys : public WizardTest {};

TEST_F(AccessKeys, NoPageHasTwoControlsOnOneKey) {
    EXPECT_EQ(AccessKey("&Name:"), 'N');
    EXPECT_EQ(AccessKey("Save && &quit"), 'Q');
    EXPECT_EQ(AccessKey("Fish && chips"), 0);
    ExpectNoSharedKeys(wizard::CVekaPrp(wizard::CVekaPrp::CaptionId(), 0));
    ExpectNoSharedKeys(wizard::CVekaPrpAddPrp("Add", 0, "Device 01"));
}

}  // namespace
