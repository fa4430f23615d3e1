// The device list page: Add, Properties and Remove over the store, with the wizard run by a
// script in place of the operator.
#include "wizard/VekaPrpDevices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "WizardFixture.h"
#include "core/Registry.h"
#include "platform/MachineRoot.h"
#include "platform/StoreBatch.h"
#include "support/LoopbackProvider.h"
#include "uikit/MemorySheetSite.h"
#include "uikit/PrintSetup.h"
#include "wizard/RouteRecords.h"
#include "wizard/VekaPrp.h"
#include "wizard/VekaPrpAddPrp.h"

using namespace wizardtest;
using wizard::CVekaPrpAddPrp;
using wizard::CVekaPrpDevice;
using wizard::CVekaPrpDevices;
using C = wizard::CVekaPrpComplete;

namespace {

using Script = std::function<void(CVekaPrpAddPrp&)>;
// Acts on a page of the wizard before its Next is pressed.
using PageHook = std::function<void(int pageId, uikit::MemoryPanel& panel)>;

class DeviceList : public WizardTest {
protected:
    void SetUp() override {
        WizardTest::SetUp();
        std::filesystem::create_directories(root / "drive_c");  // the file page's folder
        PutDword(kApp + "\\Defaults\\Device", "Maximum Devices Selectable", 4);
        uikit::SetModalRunner([this](uikit::IDialogModel& model) {
            auto* sheet = dynamic_cast<CVekaPrpAddPrp*>(&model);
            if (!sheet) return uikit::IDCANCEL;
            wizards.push_back(sheet->GetCompletePage().GetRouteName());
            uikit::MemorySheetSite site(*sheet);
            sheet->Attach(site);
            m_site = &site;
            if (script) script(*sheet);
            m_site = nullptr;
            return sheet->Ended() ? sheet->Result() : result;
        });
    }
    void TearDown() override {
        uikit::SetModalRunner(nullptr);
        WizardTest::TearDown();
    }

    // A script: names the device, picks its type, goes on to the finish page and finishes.
    Script Finish(
        const std::string& name, const std::string& type,
        const Script& before = [](CVekaPrpAddPrp&) {},
        const PageHook& hook = [](int, uikit::MemoryPanel&) {},
        const Script& atFinish = [](CVekaPrpAddPrp&) {}) {
        return [this, name, type, before, hook, atFinish](CVekaPrpAddPrp& sheet) {
            before(sheet);
            auto& panel = m_site->Active();
            panel.SetText(CVekaPrpDevice::IDC_DEVICE_NAME, name);
            panel.Select(CVekaPrpDevice::IDC_DEVICE_TYPE,
                         RowOf(panel, CVekaPrpDevice::IDC_DEVICE_TYPE, type));
            // A new route is configured before the route page lets the wizard on.
            PutString(kRoot + "\\Routes\\" + sheet.GetCompletePage().GetRouteName(),
                      "Service Provider", "NONE");
            for (int i = 0; i < 12 && sheet.ActivePage().TemplateId() != 481; ++i) {
                OperateOn(sheet, m_site->Active());
                hook(sheet.ActivePage().TemplateId(), m_site->Active());
                if (!sheet.Next()) break;
            }
            atFinish(sheet);
            EXPECT_TRUE(sheet.Finish());
        };
    }

    std::vector<std::vector<std::string>> Rows(uikit::MemoryPanel& panel) {
        return panel.Rows(CVekaPrpDevices::IDC_DEVICE_LIST);
    }

    // The page with its panel, initialised and active.
    struct Page {
        CVekaPrpDevices page;
        uikit::MemoryPanel panel{page.Spec()};
        explicit Page(std::string instance = {}) : page(std::move(instance)) {
            page.OnInitDialog(panel);
            page.OnSetActive(panel);
        }
    };

    Script script;
    int result = uikit::IDCANCEL;
    std::vector<std::string> wizards;          // the device id of each wizard run
    uikit::MemorySheetSite* m_site = nullptr;  // the running wizard's
};

TEST_F(DeviceList, ListsTheConfiguredDevices) {
    PutDevice("Device 01", "File", "Front");
    PutDevice("Device 03", "Queue", "Back");
    PutDword(kApp + "\\Device 03", "Enabled", 0);
    PutDevice("Device 05", "File", "Beyond the limit");
    Page p;
    EXPECT_EQ(Rows(p.panel),
              (std::vector<std::vector<std::string>>{{"Front", "File", "Y", "Device 01"},
                                                     {"Back", "Queue", "N", "Device 03"}}));
    EXPECT_TRUE(p.panel.IsEnabled(CVekaPrpDevices::IDC_ADD));
    EXPECT_FALSE(p.panel.IsEnabled(CVekaPrpDevices::IDC_SCN));
}

// The count decides, not the slots: at the limit no wizard starts even with a slot free.
TEST_F(DeviceList, AddAtTheLimit) {
    PutDevice("Device 01", "File", "A");
    PutDword(kApp, "Devices Selected", 4);
    Page p;
    p.page.OnAdd(p.panel);
    EXPECT_EQ(boxes,
              std::vector<std::string>{"The maximum number of devices has already been selected."});
    EXPECT_TRUE(wizards.empty());
}

// Add takes the first free slot; Finish writes the record, the session and the route, counts
// the device and lists it; the sheet's Cancel becomes Close.
TEST_F(DeviceList, AddWritesTheFirstFreeSlot) {
    PutDevice("Device 01", "File", "A");
    PutDevice("Device 03", "File", "C");
    PutDword(kApp, "Devices Selected", 2);
    wizard::CVekaPrp sheet(105, 0);
    uikit::MemorySheetSite site(sheet);
    sheet.Attach(site);
    auto& panel = site.Active();
    script = Finish("Back Office", "File");
    sheet.Command(CVekaPrpDevices::IDC_ADD);
    EXPECT_EQ(wizards, std::vector<std::string>{"Device 02"});
    const std::string key = kApp + "\\Device 02";
    EXPECT_EQ(
        ValueNames(key),
        (std::vector<std::string>{
            "Device Name", "Device Type", "Device Session", "Host", "Enabled", "Answer Back",
            "Insert Line Feed", "Terminator Type", "Final Line Feeds", "Terminator Field",
            "Terminator Data", "File Location", "File Name", "Maximum File Size",
            "Multiple File Limit", "Multiple Files", "Single File Append", "Single File Type"}));
    EXPECT_EQ(support::GetText(key, "Device Session"), "Device 02");
    EXPECT_EQ(support::GetText(key, "Terminator Data"), "\r\f");
    EXPECT_EQ(support::GetText(key, "Maximum File Size"), "1024000");
    EXPECT_EQ(support::GetText(key, "Single File Append"), "1");
    EXPECT_EQ(support::GetText(kApp, "Devices Selected"), "3");
    EXPECT_EQ(support::GetText(kRoot + "\\Sessions\\Device 02\\TREVO", "Route Name"), "Device 02");
    EXPECT_EQ(support::GetText(kRoot + "\\Routes\\Device 02", "Alias"), "Device 02");
    EXPECT_EQ(Rows(panel).back(),
              (std::vector<std::string>{"Back Office", "File", "Y", "Device 02"}));
    EXPECT_TRUE(sheet.CancelIsClose());
    // The scratch key goes with the sheet.
    EXPECT_TRUE(KeyExists(kApp + "\\Temp"));
    sheet.Cancel();
    EXPECT_FALSE(KeyExists(kApp + "\\Temp"));
}

// Properties rewrites the device in place: the count stays, the row moves to the end with the
// selection, and values the new type does not write stay in the key.
TEST_F(DeviceList, PropertiesKeepsTheCount) {
    PutDevice("Device 01", "File", "A");
    PutString(kApp + "\\Device 01", "File Location", "D:\\OUT");
    PutDevice("Device 02", "Queue", "B");
    PutDword(kApp, "Devices Selected", 2);
    Page p;
    p.page.OnProperties(p.panel);
    EXPECT_EQ(boxes, std::vector<std::string>{"Select a device first."});
    p.panel.Select(CVekaPrpDevices::IDC_DEVICE_LIST, 0);
    script = Finish("A", "Named Pipe");
    p.page.OnProperties(p.panel);
    EXPECT_EQ(wizards, std::vector<std::string>{"Device 01"});
    EXPECT_EQ(support::GetText(kApp, "Devices Selected"), "2");
    EXPECT_EQ(Rows(p.panel),
              (std::vector<std::vector<std::string>>{{"B", "Queue", "Y", "Device 02"},
                                                     {"A", "Named Pipe", "Y", "Device 01"}}));
    EXPECT_EQ(p.panel.Selected(CVekaPrpDevices::IDC_DEVICE_LIST), 1);
    EXPECT_EQ(support::GetText(kApp + "\\Device 01", "Device Type"), "Named Pipe");
    EXPECT_EQ(support::GetText(kApp + "\\Device 01", "File Location"), "D:\\OUT");

    // Cancel writes nothing and leaves the list.
    script = [](CVekaPrpAddPrp& sheet) { sheet.Cancel(); };
    p.panel.Select(CVekaPrpDevices::IDC_DEVICE_LIST, 0);
    p.page.OnProperties(p.panel);
    EXPECT_EQ(support::GetText(kApp, "Devices Selected"), "2");
    EXPECT_EQ(Rows(p.panel).size(), 2u);
}

// Remove asks first, Cancel (the default) keeping everything and clearing the selection, so
// that a second Remove asks for a device to be chosen again; OK removes the device's records
// and its row.
TEST_F(DeviceList, RemoveAsksFirst) {
    PutDevice("Device 01", "File", "A");
    PutDword(kApp, "Devices Selected", 1);
    ASSERT_EQ(wizard::WriteSessionAndRoute("Device 01", {}), platform::ERROR_SUCCESS);
    wizard::CVekaPrp sheet(105, 0);
    uikit::MemorySheetSite site(sheet);
    sheet.Attach(site);
    auto& panel = site.Active();
    panel.Select(CVekaPrpDevices::IDC_DEVICE_LIST, 0);
    sheet.Command(CVekaPrpDevices::IDC_REMOVE);
    EXPECT_EQ(boxes, std::vector<std::string>{"The selected device will be removed.\nChanges "
                                              "will take effect only after this application is "
                                              "restarted."});
    EXPECT_EQ(panel.Selected(CVekaPrpDevices::IDC_DEVICE_LIST), -1);
    EXPECT_TRUE(KeyExists(kApp + "\\Device 01"));
    EXPECT_FALSE(sheet.CancelIsClose());
    boxes.clear();
    sheet.Command(CVekaPrpDevices::IDC_REMOVE);
    EXPECT_EQ(boxes, std::vector<std::string>{"Select a device first."});

    answers.push_back(uikit::IDOK);
    panel.Select(CVekaPrpDevices::IDC_DEVICE_LIST, 0);
    sheet.Command(CVekaPrpDevices::IDC_REMOVE);
    EXPECT_FALSE(KeyExists(kApp + "\\Device 01"));
    EXPECT_FALSE(KeyExists(kRoot + "\\Sessions\\Device 01"));
    EXPECT_FALSE(KeyExists(kRoot + "\\Routes\\Device 01"));
    EXPECT_EQ(support::GetText(kApp, "Devices Selected"), "0");
    EXPECT_TRUE(Rows(panel).empty());
    EXPECT_TRUE(sheet.CancelIsClose());
}

// Record contents by type: a passport reader has no answer-back and no terminator, its file
// name made from the passport page's folder; an interface queue no answer-back; a custom
// terminator that decodes to a zero byte is stored whole; a ticket printer its alias and
// the chosen form with the form's type and form-feed bar.
TEST_F(DeviceList, RecordsByType) {
    PutDword(kApp, "Devices Selected", 0);
    Page p;
    onPage[236] = [](uikit::CPropertySheet&, uikit::MemoryPanel& panel) {
        panel.SetCheck(wizard::CVekaPrpPortCom::IDC_PASSPORT_TO_FILE, true);
    };
    script = Finish("Reader", "Passport Reader");
    p.page.OnAdd(p.panel);
    const std::string reader = kApp + "\\Device 01";
    EXPECT_FALSE(support::GetText(reader, "Answer Back"));
    EXPECT_FALSE(support::GetText(reader, "Terminator Data"));
    EXPECT_EQ(support::GetText(reader, "File Name"), "C:\\PASSPORT.TXT");
    EXPECT_EQ(support::GetText(reader, "Port"), "COM1");
    EXPECT_EQ(support::GetText(reader, "Emulation"), "DTR");
    EXPECT_EQ(support::GetText(reader, "Baud Rate"), "4800");

    script = Finish(
        "Queue", "Interface Queue", [](CVekaPrpAddPrp&) {},
        [](int page, uikit::MemoryPanel& panel) {
            if (page == 106) panel.SetText(1134, "~0d");
        });
    p.page.OnAdd(p.panel);
    const std::string queue = kApp + "\\Device 02";
    EXPECT_FALSE(support::GetText(queue, "Answer Back"));
    EXPECT_EQ(support::GetText(queue, "Terminator Field"), "~0d");
    EXPECT_EQ(GetBytes(queue, "Terminator Data"), std::string(1, '\0'));

    onPage[235] = [](uikit::CPropertySheet& sheet, uikit::MemoryPanel& panel) {
        Choose(sheet, panel, wizard::CVekaPrpPort::IDC_PORT_LIST, "LPT2");
    };
    script = Finish("Copies", "Printer Mitosa Hardcopy");
    p.page.OnAdd(p.panel);
    const std::string hardcopy = kApp + "\\Device 03";
    EXPECT_EQ(support::GetText(hardcopy, "Port"), "LPT2");
    EXPECT_FALSE(support::GetText(hardcopy, "Baud Rate"));
    EXPECT_EQ(support::GetText(hardcopy, "Bin Choice"), "Manual Sheet Feeder");
    EXPECT_EQ(support::GetText(kApp, "Devices Selected"), "3");

    PutDeviceManagerPrinter("TNV Desk", 1);
    onPage[476] = [](uikit::CPropertySheet& sheet, uikit::MemoryPanel& panel) {
        Choose(sheet, panel, wizard::CVekaPrpForm::IDC_FORM, "BSP-DE/CH/FR");
    };
    script = Finish("Tickets", "Printer (TNV/KDM)");
    p.page.OnAdd(p.panel);
    const std::string tickets = kApp + "\\Device 04";
    EXPECT_EQ(support::GetText(tickets, "Device Alias"), "TNV Desk");
    EXPECT_EQ(support::GetText(tickets, "Form"), "BSP-DE/CH/FR");
    EXPECT_EQ(support::GetText(tickets, "FormType"), "85");
    EXPECT_EQ(support::GetText(tickets, "FFPresent"), "0");
}

// The printers of the machine: a queue device's queue and column offset, a system printer's
// printer, font, size, orientation and margins as its page took them.
TEST_F(DeviceList, PrinterRecords) {
    PutDword(kApp, "Devices Selected", 0);
    Page p;
    onPage[240] = [](uikit::CPropertySheet&, uikit::MemoryPanel& panel) {
        panel.SetText(wizard::CVekaPrpQueue::IDC_COLUMN_OFFSET, "7");
    };
    script = Finish("Tickets", "Queue");
    p.page.OnAdd(p.panel);
    const std::string queue = kApp + "\\Device 01";
    EXPECT_EQ(support::GetText(queue, "Queue Name"), "Laser");
    EXPECT_EQ(support::GetText(queue, "Printer Name"), "Laser");  // what the device prints to
    EXPECT_EQ(support::GetText(queue, "Column Offset"), "7");

    uikit::SetPageSetupRunner([](uikit::PageSetup& setup) {
        setup = {uikit::DMORIENT_LANDSCAPE, 100, 200, 300, 400};
    });
    uikit::SetFontLister([] { return std::vector<std::string>{"Courier 10 Pitch"}; });
    onPage[484] = [](uikit::CPropertySheet& sheet, uikit::MemoryPanel&) {
        sheet.Command(wizard::CVekaPrpSystem::IDC_PAGE_SETUP);
    };
    script = Finish("Reports", "Zeroziro");
    p.page.OnAdd(p.panel);
    uikit::SetPageSetupRunner({});
    uikit::SetFontLister({});
    const std::string reports = kApp + "\\Device 02";
    const std::vector<std::pair<const char*, const char*>> values = {
        {"Printer Name", "Laser"}, {"Font", "Courier 10 Pitch"}, {"Font Size", "10"},
        {"Orientation", "2"},      {"MarginTop", "200"},         {"MarginBottom", "400"},
        {"MarginLeft", "100"},     {"MarginRight", "300"}};
    for (const auto& [name, value] : values)
        EXPECT_EQ(support::GetText(reports, name), value) << name;
}

// The stock-number button: enabled only on a coupon printer's row, runs its dialog for that
// device, and is disabled again afterwards.
TEST_F(DeviceList, StockNumberForCouponPrinters) {
    PutDevice("Device 01", "File", "A");
    PutDevice("Device 02", "Printer Mitosa SCN", "Coupons");
    std::vector<std::string> opened;
    CVekaPrpDevices page("", [&](const std::string& id) { opened.push_back(id); });
    uikit::MemoryPanel panel(page.Spec());
    page.OnInitDialog(panel);
    for (const int row : {0, 1}) {
        panel.Select(CVekaPrpDevices::IDC_DEVICE_LIST, row);
        page.OnCommand(CVekaPrpDevices::IDC_DEVICE_LIST, panel);
        EXPECT_EQ(panel.IsEnabled(CVekaPrpDevices::IDC_SCN), row == 1);
    }
    page.OnCommand(CVekaPrpDevices::IDC_SCN, panel);
    EXPECT_EQ(opened, std::vector<std::string>{"Device 02"});
    EXPECT_FALSE(panel.IsEnabled(CVekaPrpDevices::IDC_SCN));
}

// Cancel writes no device, count, list row or session; what the pages wrote while the
// wizard ran stays: the scratch key and the route its provider configured.
TEST_F(DeviceList, CancelKeepsWhatThePagesWrote) {
    PutString(kRoot + "\\Service Providers\\LOOPBACK", "DLL Name", support::kLoopbackDllName);
    ASSERT_NE(support::Loopback(), nullptr);
    support::Loopback()->Reset();
    Page p;
    script = [this](CVekaPrpAddPrp& sheet) {
        auto& panel = m_site->Active();
        panel.SetText(CVekaPrpDevice::IDC_DEVICE_NAME, "Tickets");
        panel.Select(CVekaPrpDevice::IDC_DEVICE_TYPE,
                     RowOf(panel, CVekaPrpDevice::IDC_DEVICE_TYPE, "Printer"));
        for (int i = 0; i < 6 && sheet.ActivePage().TemplateId() != 241; ++i)
            ASSERT_TRUE(sheet.Next());
        auto& route = m_site->Active();
        route.Select(C::IDC_PROVIDERS, RowOf(route, C::IDC_PROVIDERS, "LOOPBACK"));
        sheet.Command(C::IDC_CONFIGURE);
        ASSERT_TRUE(sheet.Next());
        sheet.Cancel();
    };
    p.page.OnAdd(p.panel);
    EXPECT_FALSE(KeyExists(kApp + "\\Device 01"));
    EXPECT_FALSE(KeyExists(kRoot + "\\Sessions\\Device 01"));
    EXPECT_FALSE(support::GetText(kApp, "Devices Selected"));
    EXPECT_TRUE(Rows(p.panel).empty());
    EXPECT_EQ(support::GetText(kApp + "\\Temp", "Device Type"), "Printer");
    EXPECT_EQ(support::GetText(kRoot + "\\Routes\\Device 01", "Alias"), "Device 01");
    EXPECT_EQ(support::GetText(kRoot + "\\Routes\\Device 01", "Service Provider"), "LOOPBACK");
    support::Loopback()->Reset();
}

// The sheet's caption and its general page's title follow the branding.
TEST_F(DeviceList, BrandedCaptions) {
    const struct {
        const char* ini;
        std::uint32_t captionId;
        const char* caption;
        const char* title;
    } cases[] = {
        {"", 105, "Trevo Printing Module Properties", "Trevo Printing Module"},
        {"[NAMETYPE]\nVEKANAME=Trevo Print\n", 1203, "Trevo Print Properties", "Trevo Print"},
        {"[NAMETYPE]\nVEKANAME=Trevo Veka\n", 1253, "Trevo Veka Properties", "Trevo Veka"},
    };
    for (const auto& c : cases) {
        root.WriteFile("windows/VEKACFG.ini", c.ini);
        EXPECT_EQ(wizard::CVekaPrp::CaptionId(), c.captionId);
        wizard::CVekaPrp sheet(wizard::CVekaPrp::CaptionId(), 0);
        EXPECT_EQ(sheet.Caption(), c.caption);
        EXPECT_EQ(sheet.GetVekaPage().Title(), c.title);
    }
}

// A store that refuses the write at Finish: the device's key, count, session and route stay
// byte for byte as they were, its row stays, and the operator is told. Writable again, the
// same Finish saves them.
TEST_F(DeviceList, FinishOnAReadOnlyStoreKeepsThePreviousRecords) {
    PutDevice("Device 01", "File", "A");
    PutString(kApp + "\\Device 01", "File Location", "D:\\OUT");
    PutDword(kApp, "Devices Selected", 1);
    ASSERT_EQ(wizard::WriteSessionAndRoute("Device 01", {}), platform::ERROR_SUCCESS);
    const std::filesystem::path file = platform::RegistryDir() / "HKEY_LOCAL_MACHINE.reg";
    const auto bytes = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::string before;
    Page p;
    const auto rows = Rows(p.panel);
    p.panel.Select(CVekaPrpDevices::IDC_DEVICE_LIST, 0);
    script = Finish(
        "Renamed", "Named Pipe", [](CVekaPrpAddPrp&) {}, [](int, uikit::MemoryPanel&) {},
        [&](CVekaPrpAddPrp&) {
            before = bytes();
            std::filesystem::permissions(file,
                                         std::filesystem::perms::owner_write |
                                             std::filesystem::perms::group_write |
                                             std::filesystem::perms::others_write,
                                         std::filesystem::perm_options::remove);
        });
    p.page.OnProperties(p.panel);
    ASSERT_EQ(wizards.size(), 1u);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(support::GetText(kApp + "\\Device 01", "Device Type"), "File");
    EXPECT_EQ(boxes, std::vector<std::string>{
                         "The device could not be saved: its previous settings are unchanged."});
    EXPECT_EQ(Rows(p.panel), rows);

    boxes.clear();
    std::filesystem::permissions(file, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    script = Finish("Renamed", "Named Pipe");
    p.panel.Select(CVekaPrpDevices::IDC_DEVICE_LIST, 0);
    p.page.OnProperties(p.panel);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(support::GetText(kApp + "\\Device 01", "Device Type"), "Named Pipe");
    EXPECT_EQ(support::GetText(kApp + "\\Device 01", "Device Name"), "Renamed");
    EXPECT_EQ(support::GetText(kApp, "Devices Selected"), "1");
    EXPECT_EQ(support::GetText(kRoot + "\\Sessions\\Device 01\\TREVO", "Route Name"), "Device 01");
    EXPECT_EQ(Rows(p.panel),
              (std::vector<std::vector<std::string>>{{"Renamed", "Named Pipe", "Y", "Device 01"}}));
}

// Every other write of the wizard on a store that refuses it: the store stays byte for byte
// as it was, the operator is told what was not done (closing the page tells nothing: its
// scratch key is made anew by the next wizard), and the page shows what is still there.
// Writable again, the same action is done.
TEST_F(DeviceList, EveryActionOnAReadOnlyStoreKeepsTheStore) {
    const std::string removeAsked =
        "The selected device will be removed.\nChanges will take effect only after this "
        "application is restarted.";
    const std::string routeKey = kRoot + "\\Routes\\Device 01";
    PutString(kRoot + "\\Service Providers\\LOOPBACK", "DLL Name", support::kLoopbackDllName);
    ASSERT_NE(support::Loopback(), nullptr);
    // Each action gives what its page shows afterwards.
    const auto remove = [&] {
        answers.push_back(uikit::IDOK);
        Page p;
        p.panel.Select(CVekaPrpDevices::IDC_DEVICE_LIST, 0);
        p.page.OnRemove(p.panel);
        return std::to_string(Rows(p.panel).size()) + " rows";
    };
    const auto configure = [&] {
        support::Loopback()->Reset();
        support::Loopback()->SetConfigResult(1);
        CVekaPrpAddPrp sheet("W", 12, "Device 01");
        sheet.GetCompletePage().SetRouteName("Device 01");
        uikit::MemorySheetSite site(sheet);
        sheet.Attach(site);
        auto& panel = site.Active();
        panel.Select(C::IDC_PROVIDERS, RowOf(panel, C::IDC_PROVIDERS, "LOOPBACK"));
        sheet.Command(C::IDC_CONFIGURE);
        support::Loopback()->Reset();
        return sheet.WizardButtons() == uikit::PSWIZB_NEXT ? std::string("Next")
                                                           : std::string("Back");
    };
    const auto destroy = [&] {
        Page p;
        p.page.OnDestroy();
        return std::string();
    };
    const struct {
        const char* action;
        std::function<std::string()> run;
        std::vector<std::string> refused;  // the boxes shown on a read-only store
        std::string kept;                  // what the page shows then
        std::vector<std::string> done;     // the boxes shown on a writable one
        std::string shown;                 // what the page shows then
        std::function<bool()> isDone;
    } cases[] = {
        {"remove",
         remove,
         {removeAsked, "The device could not be removed: its settings are unchanged."},
         "1 rows",
         {removeAsked},
         "0 rows",
         [&] { return !KeyExists(kApp + "\\Device 01"); }},
        {"configure",
         configure,
         {"The connection could not be saved: the route's previous settings are unchanged."},
         "Back",
         {},
         "Next",
         [&] { return support::GetText(routeKey, "Service Provider") == "LOOPBACK"; }},
        {"close", destroy, {}, "", {}, "", [&] { return !KeyExists(kApp + "\\Temp"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        platform::StoreBatch fresh;  // no route from the case before
        fresh.DeleteKeyTree(routeKey);
        ASSERT_EQ(fresh.Apply(), platform::ERROR_SUCCESS);
        PutDevice("Device 01", "File", "A");
        PutDword(kApp, "Devices Selected", 1);
        PutString(kApp + "\\Temp", "Device Type", "File");
        ASSERT_EQ(wizard::WriteSessionAndRoute("Device 01", {}), platform::ERROR_SUCCESS);
        PutString(kRoot + "\\Service Providers\\LOOPBACK", "DLL Name", support::kLoopbackDllName);
        const std::string before = StoreFileBytes();
        boxes.clear();
        SetStoreWritable(false);
        EXPECT_EQ(c.run(), c.kept);
        SetStoreWritable(true);
        EXPECT_EQ(StoreFileBytes(), before);
        EXPECT_EQ(boxes, c.refused);
        EXPECT_FALSE(c.isDone());

        boxes.clear();
        EXPECT_EQ(c.run(), c.shown);
        EXPECT_EQ(boxes, c.done);
        EXPECT_TRUE(c.isDone());
    }
}

TEST_F(DeviceList, ReadOnlyStoreDisablesAddAndRemove) {
    PutDevice("Device 01", "File", "A");
    CRegistryBase::SetAccessLevel(CRegistryBase::ACCESS_READ);
    Page p;
    EXPECT_FALSE(p.panel.IsEnabled(CVekaPrpDevices::IDC_ADD));
    EXPECT_FALSE(p.panel.IsEnabled(CVekaPrpDevices::IDC_REMOVE));
    EXPECT_TRUE(p.panel.IsEnabled(CVekaPrpDevices::IDC_PROPERTIES));
}

}  // namespace
