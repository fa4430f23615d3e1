/*
 * Adds a queue device by driving the wizard without windows: a modal runner fills the add-device
 * sheet in memory, a message sink records and answers each box, and the Add of the device list
 * page opens the sheet through that runner.
 */
#include "WizardSave.h"

#include <gtest/gtest.h>

#include "DeviceRoad.h"
#include "core/OperatorQuestion.h"
#include "core/Registry.h"
#include "res/VekaStringTable.h"
#include "support/LoopbackProvider.h"
#include "support/OperatorScopes.h"
#include "uikit/Dialog.h"
#include "uikit/MemorySheetSite.h"
#include "wizard/VekaPrpAddPrp.h"
#include "wizard/VekaPrpDevices.h"

namespace deviceroads {

namespace {

constexpr int kFinishPage = 481;
constexpr int kQueuePage = 240;

// The first row whose first column reads text, or -1 when no row does.
int RowOf(const uikit::IControlPanel& panel, int id, const std::string& text) {
    for (int row = 0; row < panel.RowCount(id); ++row)
        if (panel.RowText(id, row, 0) == text) return row;
    return -1;
}

}  // namespace

std::string AddQueueDeviceThroughWizard(const std::string& name, const std::string& queue,
                                        std::vector<std::string>& boxes) {
    // The keys the program makes when it starts.
    PutDword(AppKey(), "Devices Selected", 0);
    res::RegisterVekaStrings();
    CRegistryBase::SetAccessLevel(CRegistryBase::ACCESS_UNDECIDED);
    CRegistry::ForgetAccessMethod();
    // Boxes whose low four style bits are zero, the OK-only style, get OK; all others get Cancel.
    const support::OperatorSinkScope sink(
        [&](const std::string& text, const std::string&, std::uint32_t style) {
            boxes.push_back(text);
            return (style & 0xF) == 0 ? core::IDOK : core::IDCANCEL;
        });
    std::string deviceId;
    uikit::SetModalRunner([&](uikit::IDialogModel& model) {
        auto* sheet = dynamic_cast<wizard::CVekaPrpAddPrp*>(&model);
        if (!sheet) return uikit::IDCANCEL;
        deviceId = sheet->GetCompletePage().GetRouteName();
        // Written as soon as the sheet names the route, before any page runs.
        support::WriteLoopbackRoute(deviceId);
        uikit::MemorySheetSite site(*sheet);
        sheet->Attach(site);
        auto& first = site.Active();
        first.SetText(wizard::CVekaPrpDevice::IDC_DEVICE_NAME, name);
        first.Select(wizard::CVekaPrpDevice::IDC_DEVICE_TYPE,
                     RowOf(first, wizard::CVekaPrpDevice::IDC_DEVICE_TYPE, "Queue"));
        // At most 12 steps; the loop stops on the finish page or when Next refuses.
        for (int i = 0; i < 12 && sheet->ActivePage().TemplateId() != kFinishPage; ++i) {
            if (sheet->ActivePage().TemplateId() == kQueuePage) {
                auto& panel = site.Active();
                // Picks the queue's row by name, then sends the list's command so that the page
                // takes the choice.
                panel.Select(wizard::CVekaPrpQueue::IDC_QUEUES,
                             RowOf(panel, wizard::CVekaPrpQueue::IDC_QUEUES, queue));
                sheet->Command(wizard::CVekaPrpQueue::IDC_QUEUES);
            }
            if (!sheet->Next()) break;
        }
        EXPECT_TRUE(sheet->Finish());
        // A sheet that did not end counts as cancelled.
        return sheet->Ended() ? sheet->Result() : uikit::IDCANCEL;
    });
    // The device list page is set up as a shown dialog would be, and its Add opens the sheet
    // through the runner above.
    wizard::CVekaPrpDevices page;
    uikit::MemoryPanel panel{page.Spec()};
    page.OnInitDialog(panel);
    page.OnSetActive(panel);
    page.OnAdd(panel);
    // Cleared so that later dialogs are not driven by this wizard's runner.
    uikit::SetModalRunner(nullptr);
    // The route the wizard wrote leads to the loopback provider, where the test is the host.
    if (!deviceId.empty()) support::WriteLoopbackRoute(deviceId);
    // The add counts only when the list then shows exactly one device.
    return panel.RowCount(wizard::CVekaPrpDevices::IDC_DEVICE_LIST) == 1 ? deviceId : "";
}

}  // namespace deviceroads
