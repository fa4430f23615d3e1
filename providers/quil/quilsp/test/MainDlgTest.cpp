// The route configuration dialog, driven headless through a memory panel.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "StoredValue.h"
#include "brxapicfg/BRXConfig.h"
#include "platform/Registry.h"
#include "quilprov/MainDlg.h"
#include "quilprov/RouteConfig.h"
#include "support/TempRoot.h"

namespace quilprov {
namespace {

using uikit::MemoryPanel;

class MainDlgTest : public ::testing::Test {
protected:
    MainDlgTest() {
        // The sink keeps only each message's text, dropping title and icon, so a test can check
        // the exact words the dialog would have shown in a box.
        uikit::SetMessageSink([this](const std::string& text, const std::string&,
                                     uikit::MessageIcon) { messages.push_back(text); });
    }
    // Every hook a test may install is reset here, so a runner, file chooser or viewer set in one
    // test never reaches the next.
    ~MainDlgTest() override {
        uikit::SetMessageSink(nullptr);
        uikit::SetModalRunner(nullptr);
        uikit::SetFileChooser(nullptr);
        uikit::SetFileViewer(nullptr);
    }

    // Opens the dialog for route R1, lets `edit` work on the panel, then presses `button`.
    int Run(int kind, const std::function<void(CMainDlg&, MemoryPanel&)>& edit,
            int button = uikit::IDOK, const char* route = "R1") {
        // The panel is built from the dialog's own Spec, so it holds exactly the controls the
        // dialog defines, and OnInitDialog fills it from the stored route before `edit` runs.
        CMainDlg dialog(route, kind, true);
        MemoryPanel panel(dialog.Spec());
        dialog.OnInitDialog(panel);
        edit(dialog, panel);
        dialog.OnCommand(button, panel);
        // A dialog that refused the button is still open and has no result, so 0 stands for "still
        // open", apart from IDOK and IDCANCEL.
        return dialog.Ended() ? dialog.Result() : 0;
    }

    // Members are built in declaration order, so root exists before cfg and is destroyed after it.
    support::TempRoot root;
    // R1 is the route Run opens by default, so cfg reads back what the dialog wrote there.
    RouteConfig cfg{"R1"};
    std::vector<std::string> messages;
};

TEST_F(MainDlgTest, OkWritesTheRouteWithThePortOfItsKind) {
    struct Case {
        int kind;
        const char* lniata;
        int option;  // -1: no dynamic option
        std::optional<std::uint32_t> port;
    };
    // Kind 1 with "000000" takes 30030 by profile name and 30032 by pseudo city; a fixed address
    // takes 30031, or 30051 for kind 2. Kind 2 with "000000" gets no port at all.
    const Case cases[] = {
        {1, "000000", 1, 30030},  {1, "000000", 0, 30032},        {1, "1A2B01", -1, 30031},
        {2, "1A2B01", -1, 30051}, {2, "000000", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lniata) + " kind " + std::to_string(c.kind));
        // Each case starts without a port, since the next test shows a stored port can be kept.
        // "OLD" is planted so a fixed-address case shows the code removed rather than merely left
        // alone.
        cfg.Delete("Remote Port");
        cfg.SetText("PooledTA Code", "OLD");
        const int result = Run(c.kind, [&](CMainDlg& d, MemoryPanel& p) {
            p.SetText(dlg::kHostName, "host1");
            p.SetText(dlg::kLniata, c.lniata);
            // The terminal address is delivered as a command, the way an edit change reaches the
            // dialog, before any radio button is used.
            d.OnCommand(dlg::kLniata, p);
            if (c.option >= 0) {
                const int radio = c.option == 0 ? dlg::kPseudoCityRadio : dlg::kProfileRadio;
                // Both checks are set so exactly one of the pair is on, as in a radio group,
                // before the click is sent.
                p.SetCheck(dlg::kPseudoCityRadio, c.option == 0);
                p.SetCheck(dlg::kProfileRadio, c.option == 1);
                d.OnCommand(radio, p);
                EXPECT_TRUE(p.IsEnabled(c.option == 0 ? dlg::kPseudoCity : dlg::kProfileName));
                p.SetText(c.option == 0 ? dlg::kPseudoCity : dlg::kProfileName, "ABC123");
            }
        });
        EXPECT_EQ(result, uikit::IDOK);
        EXPECT_EQ(cfg.Number("Remote Port"), c.port);
        EXPECT_EQ(cfg.Text("Device"), c.kind == 2 ? "PRINTER" : "TERMINAL");
        EXPECT_EQ(cfg.Text("Service Provider"), "QUIL");
        // An empty optional means the value must be gone: a case with no dynamic option ends with
        // no PooledTA Code, so "OLD" has to be deleted.
        EXPECT_EQ(cfg.Text("PooledTA Code"),
                  c.option >= 0 ? "ABC123" : std::optional<std::string>());
        EXPECT_EQ(cfg.Text("Remote IP Address"), "host1");
    }
    // Every case is valid input, so no message may have been shown.
    EXPECT_TRUE(messages.empty());
}

// OK replaces a port the dialog wrote itself (or none) with the one of the route's kind and
// terminal address, and keeps a port set by hand: it is the only record of the host's port.
TEST_F(MainDlgTest, OkKeepsAPortSetByHand) {
    struct Case {
        int kind;
        const char* lniata;
        int option;  // -1: no dynamic option
        std::optional<std::uint32_t> stored, written;
    };
    // Stored ports 30030, 30031, 30032 and 30051 are replaced by the case's own port; any other
    // value is kept. For example, kind 2 with 30031 stored ends at 30051, while kind 1 on a pool
    // by pseudo city with 30033 stored keeps 30033. A printer on a pool writes no port itself, yet
    // keeps 40123.
    const Case cases[] = {
        {1, "1A2B01", -1, std::nullopt, 30031}, {1, "1A2B01", -1, 30030, 30031},
        {1, "1A2B01", -1, 30032, 30031},        {1, "1A2B01", -1, 30051, 30031},
        {2, "1A2B01", -1, 30031, 30051},        {2, "1A2B01", -1, 30030, 30051},
        {2, "1A2B01", -1, 30032, 30051},        {2, "1A2B01", -1, std::nullopt, 30051},
        {1, "000000", 0, 30031, 30032},         {1, "000000", 1, 30051, 30030},
        {1, "1A2B01", -1, 40123, 40123},        {2, "1A2B01", -1, 40123, 40123},
        {1, "000000", 0, 30033, 30033},         {1, "000000", 1, 1, 1},
        {2, "000000", 0, 40123, 40123},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lniata) + " kind " + std::to_string(c.kind) + " stored " +
                     (c.stored ? std::to_string(*c.stored) : "none"));
        // The port is set or deleted on every case, so nothing carries over from the one before.
        if (c.stored)
            cfg.SetNumber("Remote Port", *c.stored);
        else
            cfg.Delete("Remote Port");
        const int result = Run(c.kind, [&](CMainDlg& d, MemoryPanel& p) {
            p.SetText(dlg::kLniata, c.lniata);
            d.OnCommand(dlg::kLniata, p);
            // Only the pool address "000000" needs a dynamic option and a code.
            if (c.option < 0) return;
            p.SetCheck(dlg::kPseudoCityRadio, c.option == 0);
            p.SetCheck(dlg::kProfileRadio, c.option == 1);
            d.OnCommand(c.option == 0 ? dlg::kPseudoCityRadio : dlg::kProfileRadio, p);
            p.SetText(c.option == 0 ? dlg::kPseudoCity : dlg::kProfileName, "ABC123");
        });
        EXPECT_EQ(result, uikit::IDOK);
        EXPECT_EQ(cfg.Number("Remote Port"), c.written);
        // This checks that keeping the port does not stop the other values from being written.
        EXPECT_EQ(cfg.Text("LNIATA"), c.lniata) << "the rest is written as before";
    }
    EXPECT_TRUE(messages.empty());
}

// A port stored as text was written by hand too (as the connect reads it: not a number, left as
// it is): OK keeps it as it was stored, on a route of every kind.
TEST_F(MainDlgTest, OkKeepsAPortStoredAsText) {
    struct Case {
        int kind;
        const char* lniata;  // "000000": a dynamic pool's, by profile name
        const char* stored;
    };
    const Case cases[] = {{1, "1A2B01", "40123"}, {2, "1A2B01", "30031"}, {1, "000000", "30051"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lniata) + " kind " + std::to_string(c.kind) + " stored " +
                     c.stored);
        // Store writes the raw typed value, so "Remote Port" is held as text even where its
        // content equals a port the dialog knows, such as "30031" on kind 2.
        ASSERT_TRUE(quilsp::test::Store("R1", "Remote Port", quilsp::test::TextValue(c.stored)));
        const int result = Run(c.kind, [&](CMainDlg& d, MemoryPanel& p) {
            p.SetText(dlg::kLniata, c.lniata);
            d.OnCommand(dlg::kLniata, p);
            // Only the pool address needs a profile name to pass OK.
            if (std::string_view(c.lniata) != "000000") return;
            p.SetCheck(dlg::kProfileRadio, true);
            d.OnCommand(dlg::kProfileRadio, p);
            p.SetText(dlg::kProfileName, "ABC123");
        });
        EXPECT_EQ(result, uikit::IDOK);
        // The raw stored value is compared, type included, so rewriting the same digits as a
        // number would fail here.
        EXPECT_EQ(quilsp::test::Stored("R1", "Remote Port"), quilsp::test::TextValue(c.stored));
        EXPECT_EQ(cfg.Text("LNIATA"), c.lniata) << "the rest is written as before";
    }
    EXPECT_TRUE(messages.empty());
}

// The names of a route's values in the order they were made.
std::vector<std::string> ValuesInOrder(const std::string& route) {
    // A key that does not open gives an empty list, which the new-routes test uses to check that a
    // route does not exist yet.
    std::vector<std::string> names;
    platform::HKEY key = nullptr;
    const std::string path = "SOFTWARE\\The TREVO Group\\Common TREVO API\\Routes\\" + route;
    if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, path.c_str(), 0, platform::KEY_READ,
                               &key) != platform::ERROR_SUCCESS)
        return names;
    // Enumeration stops at the first index that fails, which is past the last value; at most 64
    // names are read.
    for (platform::DWORD i = 0; i < 64; ++i) {
        char name[256];
        // The length is reset on each pass because the call replaces it with the length of the
        // name it copied. That length then bounds the string, so no terminator is kept.
        platform::DWORD length = sizeof name;
        if (platform::RegEnumValue(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            platform::ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    platform::RegCloseKey(key);
    return names;
}

// OK writes a new route's values in its fixed order: address, terminal, kind, the pool's
// values or the port, then provider and tracing.
TEST_F(MainDlgTest, OkWritesANewRoutesValuesInOrder) {
    struct Case {
        const char* route;
        int kind;
        const char* lniata;
        std::vector<std::string> order;
    };
    // A pool's values come between Device and Service Provider. A pooled printer has no Remote
    // Port, and a fixed address has neither pool value.
    const Case cases[] = {
        {"Pooled",
         1,
         "000000",
         {"Remote IP Address", "LNIATA", "Device", "DynamicTA Option", "PooledTA Code",
          "Remote Port", "Service Provider", "Trace File Name", "Tracing Active"}},
        {"PooledPrinter",
         2,
         "000000",
         {"Remote IP Address", "LNIATA", "Device", "DynamicTA Option", "PooledTA Code",
          "Service Provider", "Trace File Name", "Tracing Active"}},
        {"Fixed",
         1,
         "1A2B01",
         {"Remote IP Address", "LNIATA", "Device", "Remote Port", "Service Provider",
          "Trace File Name", "Tracing Active"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        // Each case uses its own route name, so it starts with no values from an earlier case.
        ASSERT_TRUE(ValuesInOrder(c.route).empty());
        const int result = Run(
            c.kind,
            [&](CMainDlg& d, MemoryPanel& p) {
                p.SetText(dlg::kHostName, "host1");
                p.SetText(dlg::kLniata, c.lniata);
                d.OnCommand(dlg::kLniata, p);
                // The pseudo city code is typed without clicking a radio button; for the fixed
                // address it has no effect on the expected order.
                p.SetText(dlg::kPseudoCity, "ABC123");
            },
            uikit::IDOK, c.route);
        EXPECT_EQ(result, uikit::IDOK);
        EXPECT_EQ(ValuesInOrder(c.route), c.order);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainDlgTest, RefusesBadTerminalAddressesAndMissingCodes) {
    // Length is checked first, so five characters, or seven with a space, give the length message.
    // A non-hex character at index 0 or 2 is reported as the Line, at index 3 as the Interchange,
    // and at index 4 or 5 as the Terminal Address. "000000" with no code gives the pseudo city
    // message.
    const std::pair<const char*, const char*> cases[] = {
        {"1A2B0", "LNIATA should be exactly 6 characters"},
        {"G12B01", "The Line is invalid"},
        {"1AG B01", "LNIATA should be exactly 6 characters"},
        {"12GB01", "The Line is invalid"},
        {"123G01", "The Interchange Address is invalid"},
        {"1234G1", "The Terminal Address is invalid"},
        {"12340Z", "The Terminal Address is invalid"},
        {"000000", "Please enter valid Pseudocity Code"},
    };
    for (const auto& c : cases) {
        const std::string lniata = c.first;
        const std::string text = c.second;
        SCOPED_TRACE(lniata);
        // Messages are cleared so the size check counts only this case.
        messages.clear();
        const int result =
            Run(1, [&](CMainDlg&, MemoryPanel& p) { p.SetText(dlg::kLniata, lniata); });
        EXPECT_EQ(result, 0) << "the dialog stays open";
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], text);
    }
    // No refused OK may have written anything, across every case.
    EXPECT_FALSE(cfg.Text("LNIATA").has_value()) << "nothing written";
}

TEST_F(MainDlgTest, OpeningShowsTheStoredValues) {
    // Tracing Active is stored as 2 and the dynamic option as 1, by profile name, so opening
    // should show the profile field enabled and the pseudo city field disabled.
    cfg.SetText("LNIATA", "000000");
    cfg.SetNumber("DynamicTA Option", 1);
    cfg.SetText("PooledTA Code", "PROF01");
    cfg.SetNumber("Tracing Active", 2);
    cfg.SetText("Trace File Name", "trace.log");
    CMainDlg dialog("R1", 1, true);
    MemoryPanel panel(dialog.Spec());
    dialog.OnInitDialog(panel);
    EXPECT_FALSE(panel.GetCheck(dlg::kTracing)) << "only 1 counts as on";
    EXPECT_FALSE(panel.IsEnabled(dlg::kTraceFile));
    EXPECT_EQ(panel.GetText(dlg::kProfileName), "PROF01");
    EXPECT_TRUE(panel.IsEnabled(dlg::kProfileName));
    EXPECT_FALSE(panel.IsEnabled(dlg::kPseudoCity));
    EXPECT_FALSE(panel.IsEnabled(dlg::kAdvanced));

    // A cancelled Browse keeps the name; tracing on enables the trace controls.
    uikit::SetFileChooser([](const std::string& ext, const std::string& initial) {
        // An empty optional is a cancelled Browse; the chooser is asked for a .log file starting
        // from the stored name.
        EXPECT_EQ(ext, "log");
        EXPECT_EQ(initial, "trace.log");
        return std::optional<std::string>();
    });
    dialog.OnCommand(dlg::kBrowse, panel);
    EXPECT_EQ(panel.GetText(dlg::kTraceFile), "trace.log");
    panel.SetCheck(dlg::kTracing, true);
    dialog.OnCommand(dlg::kTracing, panel);
    EXPECT_TRUE(panel.IsEnabled(dlg::kView));

    // View without a viewer program, then Cancel: nothing is written.
    uikit::SetFileViewer([](const std::string&, bool) { return false; });
    dialog.OnCommand(dlg::kView, panel);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Unable to locate the Notepad executable (notepad.exe)");
    dialog.OnCommand(uikit::IDCANCEL, panel);
    EXPECT_EQ(dialog.Result(), uikit::IDCANCEL);
    // Cancel writes nothing, so the stored 2 survives even though the tracing box was checked on.
    EXPECT_EQ(cfg.Number("Tracing Active"), 2u);
}

TEST_F(MainDlgTest, ConfigurationEntryRunsTheDialogThroughTheRunner) {
    // The provider is registered under "QUIL" with its DLL name, so the entry point can find the
    // dialog for that provider.
    BRXConfig store;
    (void)store.SetValue(BRXConfig::kProvidersKey, "QUIL", "DLL Name", "QUILSP.DLL");
    // No display: cancelled, nothing written.
    EXPECT_EQ(BRXAPIConfigureServiceProvider("QUIL", "R1", 1), uikit::IDCANCEL);
    EXPECT_FALSE(cfg.Text("LNIATA").has_value());
    // The runner plays the user: it fills address and host, then presses OK. Kind 2 then gives
    // PRINTER and port 30051, as for a fixed printer address in the first test.
    uikit::SetModalRunner([](uikit::IDialogModel& m) {
        MemoryPanel panel(m.Spec());
        m.OnInitDialog(panel);
        panel.SetText(dlg::kLniata, "1A2B01");
        panel.SetText(dlg::kHostName, "127.0.0.1");
        m.OnCommand(uikit::IDOK, panel);
        return m.Result();
    });
    EXPECT_EQ(BRXAPIConfigureServiceProvider("QUIL", "R1", 2), uikit::IDOK);
    EXPECT_EQ(cfg.Text("Device"), "PRINTER");
    EXPECT_EQ(cfg.Number("Remote Port"), 30051u);
}

}  // namespace
}  // namespace quilprov
