// The main job's store (store_demo of scripts/road.sh) read by the configuration sheet: each
// device is found by its id, Properties opens that device's pages filled in and, finished
// unchanged, writes back what the store held; Remove takes that device's records and no other's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "WizardFixture.h"
#include "uikit/MemorySheetSite.h"
#include "wizard/VekaPrp.h"
#include "wizard/VekaPrpAddPrp.h"
#include "wizard/VekaPrpDevice.h"
#include "wizard/VekaPrpDevices.h"

using namespace wizardtest;
using wizard::CVekaPrpAddPrp;
using wizard::CVekaPrpDevice;
using wizard::CVekaPrpDevices;

namespace {

const std::vector<std::string> kDevices{"Device 01", "Device 02"};

// A key's values by name.
std::map<std::string, std::string> Values(const std::string& key) {
    std::map<std::string, std::string> values;
    for (const std::string& name : ValueNames(key))
        values[name] = support::GetText(key, name).value_or("?");
    return values;
}

// The records of a device: its key, its session (and the session's end system) and its route.
std::vector<std::map<std::string, std::string>> Records(const std::string& id) {
    return {Values(kApp + "\\" + id), Values(kRoot + "\\Sessions\\" + id),
            Values(kRoot + "\\Sessions\\" + id + "\\TREVO"), Values(kRoot + "\\Routes\\" + id)};
}

class DemoStore : public WizardTest {
protected:
    void SetUp() override {
        // The store as the main job writes it, there before the program reads it.
        std::filesystem::create_directories(root / "registry");
        std::filesystem::create_directories(root / "drive_c/OUT");
        const std::string command = std::string("bash -c '. \"") + TREVO_SCRIPTS_DIR +
                                    "/road.sh\" && store_demo 4001 4002' >\"" +
                                    (root / "registry/HKEY_LOCAL_MACHINE.reg").string() + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        WizardTest::SetUp();
        uikit::SetModalRunner([this](uikit::IDialogModel& model) {
            auto* sheet = dynamic_cast<CVekaPrpAddPrp*>(&model);
            if (!sheet) return uikit::IDCANCEL;
            uikit::MemorySheetSite site(*sheet);
            sheet->Attach(site);
            auto& panel = site.Active();
            shown.push_back({panel.GetText(CVekaPrpDevice::IDC_DEVICE_NAME),
                             panel.RowText(CVekaPrpDevice::IDC_DEVICE_TYPE,
                                           panel.Selected(CVekaPrpDevice::IDC_DEVICE_TYPE), 0)});
            for (int i = 0; i < 16 && sheet->ActivePage().TemplateId() != 481; ++i)
                if (!sheet->Next()) break;
            EXPECT_EQ(sheet->ActivePage().TemplateId(), 481);
            EXPECT_TRUE(sheet->Finish());
            return sheet->Ended() ? sheet->Result() : uikit::IDCANCEL;
        });
    }
    void TearDown() override {
        uikit::SetModalRunner(nullptr);
        WizardTest::TearDown();
    }

    std::vector<std::vector<std::string>> shown;  // name and type on each wizard's first page
};

TEST_F(DemoStore, PropertiesOpensEachDeviceFilledInAndKeepsItsRecords) {
    wizard::CVekaPrp sheet(105, 0);
    uikit::MemorySheetSite site(sheet);
    sheet.Attach(site);
    auto& panel = site.Active();
    ASSERT_EQ(
        panel.Rows(CVekaPrpDevices::IDC_DEVICE_LIST),
        (std::vector<std::vector<std::string>>{{"Device 01", "File", "Y", "Device 01"},
                                               {"Device 02", "Named Pipe", "Y", "Device 02"}}));
    for (const std::string& id : kDevices) {
        const auto before = Records(id);
        const int row = RowOf(panel, CVekaPrpDevices::IDC_DEVICE_LIST, id);
        panel.Select(CVekaPrpDevices::IDC_DEVICE_LIST, row);
        sheet.Command(CVekaPrpDevices::IDC_PROPERTIES);
        EXPECT_EQ(Records(id), before) << id;
    }
    EXPECT_EQ(shown, (std::vector<std::vector<std::string>>{{"Device 01", "File"},
                                                            {"Device 02", "Named Pipe"}}));
    EXPECT_EQ(support::GetText(kApp, "Devices Selected"), "2");
}

TEST_F(DemoStore, RemoveTakesTheChosenDevice) {
    wizard::CVekaPrp sheet(105, 0);
    uikit::MemorySheetSite site(sheet);
    sheet.Attach(site);
    auto& panel = site.Active();
    const auto kept = Records("Device 01");
    answers.push_back(uikit::IDOK);
    panel.Select(CVekaPrpDevices::IDC_DEVICE_LIST,
                 RowOf(panel, CVekaPrpDevices::IDC_DEVICE_LIST, "Device 02"));
    sheet.Command(CVekaPrpDevices::IDC_REMOVE);
    for (const std::string& key :
         {kApp + "\\Device 02", kRoot + "\\Sessions\\Device 02", kRoot + "\\Routes\\Device 02"})
        EXPECT_FALSE(KeyExists(key)) << key;
    EXPECT_EQ(Records("Device 01"), kept);
    EXPECT_EQ(support::GetText(kApp, "Devices Selected"), "1");
}

}  // namespace
