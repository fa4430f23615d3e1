// The module's configuration entry: the QUIL providers' route dialog, for the route's kind.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "brxapicfg/BRXConfig.h"
#include "quilprov/MainDlg.h"
#include "quilprov/RouteConfig.h"
#include "support/TempRoot.h"
#include "uikit/Dialog.h"

namespace {

class Quil2ConfigEntry : public support::TempRootTest {
protected:
    Quil2ConfigEntry() {
        BRXConfig store;
        (void)store.SetValue(BRXConfig::kProvidersKey, "QUIL2", "DLL Name", "QUIL2SP.DLL");
        // The person opens the dialog and presses OK on a fixed terminal address.
        uikit::SetModalRunner([](uikit::IDialogModel& m) {
            uikit::MemoryPanel panel(m.Spec());
            m.OnInitDialog(panel);
            panel.SetText(quilprov::dlg::kLniata, "1A2B01");
            m.OnCommand(uikit::IDOK, panel);
            return m.Result();
        });
    }
    ~Quil2ConfigEntry() override { uikit::SetModalRunner(nullptr); }
};

// OK writes the port of the route's kind over a port the dialog wrote (or none) and keeps a
// port set by hand.
TEST_F(Quil2ConfigEntry, OkKeepsAPortSetByHand) {
    struct Case {
        int kind;
        std::optional<std::uint32_t> stored;
        std::uint32_t written;
    };
    const Case cases[] = {
        {1, std::nullopt, 30031}, {2, 30031, 30051}, {1, 30051, 30031},
        {1, 40123, 40123},        {2, 40123, 40123},
    };
    const quilprov::RouteConfig cfg("R1");
    for (const auto& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " stored " +
                     (c.stored ? std::to_string(*c.stored) : "none"));
        if (c.stored)
            cfg.SetNumber("Remote Port", *c.stored);
        else
            cfg.Delete("Remote Port");
        EXPECT_EQ(BRXAPIConfigureServiceProvider("QUIL2", "R1", c.kind), uikit::IDOK);
        EXPECT_EQ(cfg.Number("Remote Port"), c.written);
        EXPECT_EQ(cfg.Text("Device"), c.kind == 2 ? "PRINTER" : "TERMINAL");
        EXPECT_EQ(cfg.Text("Service Provider"), "QUIL");
    }
}

}  // namespace
