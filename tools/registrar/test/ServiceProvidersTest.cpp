// The install step's providers as the wizard's route page shows them: each provider whose
// module is built is listed by its key and described in its own line; one whose module is
// missing is not registered.
#include "registrar/ServiceProviders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "res/VekaStringTable.h"
#include "support/StoreSeed.h"
#include "support/TempRoot.h"
#include "uikit/MemorySheetSite.h"
#include "wizard/VekaPrpAddPrp.h"
#include "wizard/VekaPrpComplete.h"

namespace {

using C = wizard::CVekaPrpComplete;

constexpr int kRoutePage = 12;  // the route page's place among the wizard's pages
const std::string kProviders = "Software\\The TREVO Group\\Common TREVO API\\Service Providers\\";

class ServiceProviders : public support::TempRootTest {
protected:
    void SetUp() override { res::RegisterVekaStrings(); }

    // Each provider the route page lists, with the description it shows for it.
    static std::map<std::string, std::string> RoutePage() {
        wizard::CVekaPrpAddPrp sheet("W", kRoutePage, "Device 01");
        sheet.GetCompletePage().SetRouteName("Device 01");
        uikit::MemorySheetSite site(sheet);
        sheet.Attach(site);
        auto& panel = site.Active();
        std::map<std::string, std::string> shown;
        for (int row = 0; row < panel.RowCount(C::IDC_PROVIDERS); ++row) {
            panel.Select(C::IDC_PROVIDERS, row);
            sheet.Command(C::IDC_PROVIDERS);
            shown[panel.RowText(C::IDC_PROVIDERS, row, 0)] = panel.GetText(C::IDC_DESCRIPTION);
        }
        return shown;
    }
};

// Every provider is built here: each is offered, QUIL2 among them, each with its description,
// and each key names the module that serves it.
TEST_F(ServiceProviders, EachBuiltProviderIsListedWithItsDescription) {
    std::vector<std::string> registered;
    ASSERT_EQ(registrar::RegisterServiceProviders(&registered), platform::ERROR_SUCCESS);
    EXPECT_EQ(registered, (std::vector<std::string>{"QUIL", "QUIL2", "ARLO", "ZEL"}));
    std::map<std::string, std::string> expected;
    for (const registrar::ServiceProvider& p : registrar::ServiceProviders()) {
        EXPECT_FALSE(std::string(p.description).empty()) << p.key;
        EXPECT_EQ(support::GetText(kProviders + p.key, "DLL Name"), p.dllName);
        expected[p.key] = p.description;
    }
    EXPECT_EQ(RoutePage(), expected);
}

// Only the providers whose modules are in the modules' folder are registered.
TEST_F(ServiceProviders, AProviderWithoutItsModuleIsNotRegistered) {
    const std::filesystem::path modules = root / "modules";
    std::filesystem::create_directories(modules);
    for (const char* file : {"ARLO.so", "ZELSP.so"}) std::ofstream(modules / file) << "";
    const char* before = std::getenv("TREVO_PLUGIN_DIR");
    const std::optional<std::string> previous =
        before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("TREVO_PLUGIN_DIR", modules.c_str(), 1);
    std::vector<std::string> registered;
    const platform::LONG rc = registrar::RegisterServiceProviders(&registered);
    if (previous)
        ::setenv("TREVO_PLUGIN_DIR", previous->c_str(), 1);
    else
        ::unsetenv("TREVO_PLUGIN_DIR");
    ASSERT_EQ(rc, platform::ERROR_SUCCESS);
    EXPECT_EQ(registered, (std::vector<std::string>{"ARLO", "ZEL"}));
    EXPECT_FALSE(support::KeyExists(kProviders + "QUIL"));
    EXPECT_FALSE(support::KeyExists(kProviders + "QUIL2"));
    const auto shown = RoutePage();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown.at("ARLO"), "Descriptor Not Found");
}

}  // namespace
