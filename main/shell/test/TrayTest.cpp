/*
 * Tests the tray model CTray and the relay binding. RecordingTray stands in for the toolkit's tray
 * so that adds, changes and deletes can be compared as strings, and FakeRelay points the plug-in
 * folder variable at a test module and reads back, through that module's own exports, what the
 * binding handed it. The tests cover the icon and letter chosen from the warning flags, the tip
 * read from the branding profile at each shown event, mouse handling, the relay getting icons only
 * in service mode, binding all-or-nothing, and how device rows are blanked and cut before they
 * reach the relay.
 */
#include "shell/Tray.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "notify/Notify.h"
#include "platform/DynamicLibrary.h"
#include "platform/Profile.h"
#include "shell/RelayBinding.h"

using namespace shelltest;
using shell::CRelayBinding;
using shell::CTray;
using shell::IWindowModel;

namespace {

// The toolkit's tray as the tests see it: what was added, changed and removed.
class RecordingTray final : public shell::ITrayIcon {
public:
    // Every call succeeds, so once this tray is set the model's add never fails.
    bool Add(std::uint32_t icon, const std::string& tip) override {
        calls.push_back("add " + std::to_string(icon) + " " + tip);
        return true;
    }
    bool Modify(std::uint32_t icon, const std::string& tip) override {
        calls.push_back("modify " + std::to_string(icon) + " " + tip);
        return true;
    }
    bool Delete() override {
        calls.push_back("delete");
        return true;
    }
    std::vector<std::string> calls;
};

// The test relay module of a folder ("full": every export; "partial": no
// SendDeviceIconStatus; "none": no module), made the plug-in folder while the object lives,
// and what it was handed.
class FakeRelay {
public:
    // The variable is replaced before any binding is made, so a CRelayBinding created while this
    // object lives loads from the variant's folder; the destructor writes the saved value back.
    explicit FakeRelay(const std::string& variant)
        : m_folder(std::string(TREVO_FAKE_RELAY_DIR) + "/" + variant) {
        if (const char* old = std::getenv("TREVO_PLUGIN_DIR")) m_saved = old;
        ::setenv("TREVO_PLUGIN_DIR", m_folder.c_str(), 1);
        // Only the full variant is opened here to reach its records; reset is called once bound,
        // before the test's own calls.
        if (variant == "full") {
            const platform::SymbolBinding bindings[] = {
                platform::BindSymbol("FakeRelayCounts", m_counts),
                platform::BindSymbol("FakeRelayDevice", m_device),
                platform::BindSymbol("FakeRelayIcon", m_icon),
                platform::BindSymbol("FakeRelayReset", m_reset)};
            EXPECT_TRUE(m_module.Open(m_folder + "/VEKAUTIL.so") && m_module.Bind(bindings))
                << m_module.error();
            m_reset();
        }
    }
    ~FakeRelay() { ::setenv("TREVO_PLUGIN_DIR", m_saved.c_str(), 1); }

    int Devices() { return Count(0); }
    int Icons() { return Count(1); }
    int Listening() { return Count(2); }
    // Count is called only for its side effect of filling m_window through the counts export.
    platform::HWND Window() {
        Count(0);
        return m_window;
    }
    DEVICESTATUS Device(int i) {
        DEVICESTATUS d{};
        EXPECT_TRUE(m_device(i, &d));
        return d;
    }
    // Copies the raw record byte for byte into the shell's record type, which relies on the two
    // sharing one layout.
    shell::IconStatusRecord Icon(int i) {
        ICONSTATUS raw{};
        EXPECT_TRUE(m_icon(i, &raw));
        shell::IconStatusRecord r{};
        std::memcpy(&r, &raw, sizeof r);
        return r;
    }

private:
    // The counts export fills all three counters and the window in one call; which picks one: 0
    // devices, 1 icons, 2 listening.
    int Count(int which) {
        int n[3] = {};
        m_counts(&n[0], &n[1], &n[2], &m_window);
        return n[which];
    }
    std::string m_folder;
    std::string m_saved;
    platform::DynamicLibrary m_module;
    void (*m_counts)(int*, int*, int*, platform::HWND*) = nullptr;
    bool (*m_device)(int, DEVICESTATUS*) = nullptr;
    bool (*m_icon)(int, ICONSTATUS*) = nullptr;
    void (*m_reset)() = nullptr;
    platform::HWND m_window = 0;
};

std::string LogText() {
    return Notify::ReadLog();
}

class Tray : public ShellTest {
protected:
    shell::AppState app;
};

}  // namespace

TEST_F(Tray, IconAndLetterSumUpTheDevices) {
    struct Case {
        bool activity, warning, connection;
        std::uint32_t icon;
        char letter;
    };
    // No warning gives G, a warning alone Y, a warning with the connection flag R; activity picks
    // the other icon of each pair, e.g. green goes from 250 to 251 but yellow from 474 to 473.
    const Case cases[] = {
        {true, false, false, 251, 'G'}, {true, true, true, 451, 'R'},
        {true, true, false, 473, 'Y'},  {false, false, false, 250, 'G'},
        {false, true, true, 450, 'R'},  {false, true, false, 474, 'Y'},
        {false, false, true, 250, 'G'},  // the connection flag counts only with the warning
    };
    RecordingTray tray;
    CTray model(app, nullptr);
    model.SetTrayIcon(&tray);
    // Before any event the model holds 450, which is the icon the first add uses, as the final
    // check shows.
    EXPECT_EQ(model.CurrentIcon(), 450u);
    ASSERT_TRUE(model.TaskBarAddIcon());
    for (const Case& c : cases) {
        const shell::StatusIcon status =
            shell::SelectStatusIcon(c.activity, c.warning, c.connection);
        EXPECT_EQ(status.letter, c.letter);
        model.TaskBarModifyIcon(status);
        EXPECT_EQ(tray.calls.back(), "modify " + std::to_string(c.icon) + " Trevo Printing Module");
    }
    model.TaskBarDeleteIcon();
    EXPECT_EQ(tray.calls.back(), "delete");
    EXPECT_EQ(tray.calls.front(), "add 450 Trevo Printing Module");
}

TEST_F(Tray, WithoutATrayTheIconIsNotAddedAndTheTipFollowsTheBranding) {
    CTray model(app, nullptr);
    model.LoadIcons();
    EXPECT_TRUE(LogLines(" failed").empty());  // every picture is there
    // With no tray set, the add fails, logs one NIM_ADD failure and leaves Added false.
    EXPECT_FALSE(model.TaskBarAddIcon());
    EXPECT_EQ(LogLines("NIM_ADD failed").size(), 1u);
    EXPECT_FALSE(model.Added());

    RecordingTray tray;
    model.SetTrayIcon(&tray);
    ASSERT_TRUE(model.TaskBarAddIcon());
    // The branding file is written after the add; the next modify reads it again, so the tip
    // becomes the name it holds.
    root.WriteFile("windows/VEKACFG.ini", "[NAMETYPE]\nVEKANAME=Trevo Veka\n");
    // Status index 3 is shown as icon 250 and index 0 as 251, as the expected calls in these tests
    // show.
    model.TaskBarModifyIcon({3, 'G'});
    EXPECT_EQ(tray.calls.back(), "modify 250 Trevo Veka");
}

// The tip is read again at every event: a change of the branding between two events, by a
// profile write, by hand or by taking the file away, shows at the next one.
TEST_F(Tray, TheTipFollowsEveryChangeOfTheBrandingAtTheNextEvent) {
    RecordingTray tray;
    CTray model(app, nullptr);
    model.SetTrayIcon(&tray);
    ASSERT_TRUE(model.TaskBarAddIcon());
    const std::string plainTip = model.Tip();
    const std::string veka = "[NAMETYPE]\nVEKANAME=Trevo Veka\n";
    root.WriteFile("windows/VEKACFG.ini", veka);
    model.TaskBarModifyIcon({3, 'G'});
    const std::string vekaTip = model.Tip();
    ASSERT_NE(vekaTip, plainTip);

    struct Step {
        const char* what;
        std::function<void()> change;
        const std::string& tip;
    };
    // Each step first sends an event with the file as it stood, then changes it, then expects the
    // following event to show the new tip; the expected tips alternate, so a tip not read again
    // would fail.
    const Step steps[] = {
        {"written as a profile",
         [] {
             ASSERT_TRUE(platform::WritePrivateProfileString("NAMETYPE", "VEKANAME", "Other",
                                                             "VEKACFG.ini"));
         },
         plainTip},
        {"written by hand", [&] { root.WriteFile("windows/VEKACFG.ini", veka); }, vekaTip},
        {"taken away", [&] { std::filesystem::remove(root / "windows/VEKACFG.ini"); }, plainTip},
        {"made again", [&] { root.WriteFile("windows/VEKACFG.ini", veka); }, vekaTip},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        model.TaskBarModifyIcon({3, 'G'});  // an event with the file as it was
        step.change();
        model.TaskBarModifyIcon({0, 'G'});
        EXPECT_EQ(model.Tip(), step.tip);
        EXPECT_EQ(tray.calls.back(), "modify 251 " + step.tip);
    }
}

// Without a tray icon or a bound relay nobody shows the tip: an event does not read the
// branding for it (it is read when the icon is added, and at every event after).
TEST_F(Tray, AnEventReadsTheBrandingOnlyWhenTheTipIsShown) {
    CTray model(app, nullptr);
    // No tray and no relay: the add fails, so later events change the icon (250 here) but leave
    // the tip as it was.
    EXPECT_FALSE(model.TaskBarAddIcon());
    const std::string plainTip = model.Tip();
    root.WriteFile("windows/VEKACFG.ini", "[NAMETYPE]\nVEKANAME=Trevo Veka\n");
    model.TaskBarModifyIcon({3, 'G'});
    EXPECT_EQ(model.Tip(), plainTip);
    EXPECT_EQ(model.CurrentIcon(), 250u);
    RecordingTray tray;
    model.SetTrayIcon(&tray);
    ASSERT_TRUE(model.TaskBarAddIcon());
    model.TaskBarModifyIcon({0, 'G'});
    EXPECT_NE(model.Tip(), plainTip);
    EXPECT_EQ(tray.calls.back(), "modify 251 " + model.Tip());
}

TEST_F(Tray, ADoubleClickShowsTheWindowAndTheRightButtonTheMenu) {
    CTray model(app, nullptr);
    int shown = 0;
    std::vector<int> menu;
    model.showWindow = [&] { ++shown; };
    // Records the menu's item ids in order.
    model.trackMenu = [&](const std::vector<shell::MenuItem>& items) {
        for (const auto& item : items) menu.push_back(item.id);
    };
    model.OnTrayNotify(450, CTray::WM_LBUTTONDBLCLK);
    model.OnTrayNotify(474, CTray::WM_LBUTTONDBLCLK);
    model.OnTrayNotify(999, CTray::WM_LBUTTONDBLCLK);  // not one of ours
    model.OnTrayNotify(450, 0x0201);                   // a single click does nothing
    // Only the two double-clicks on the model's own icons count.
    EXPECT_EQ(shown, 2);
    model.OnTrayNotify(450, CTray::WM_RBUTTONDOWN);
    EXPECT_EQ(menu, (std::vector<int>{IWindowModel::ID_RESTORE, IWindowModel::ID_DEVICES_RECONNECT,
                                      IWindowModel::ID_APP_EXIT}));
}

TEST_F(Tray, TheRelayGetsTheIconOnlyInServiceMode) {
    FakeRelay relay("full");
    CRelayBinding binding;
    ASSERT_TRUE(binding.Bind());
    RecordingTray tray;
    CTray model(app, &binding);
    model.SetTrayIcon(&tray);
    // Out of service mode the relay gets no icon even though it is bound.
    model.TaskBarModifyIcon({4, 'R'});
    EXPECT_EQ(relay.Icons(), 0);
    app.serviceMode = true;
    model.TaskBarModifyIcon({4, 'R'});
    ASSERT_EQ(relay.Icons(), 1);
    EXPECT_EQ(relay.Icon(0).index, 4u);
    EXPECT_STREQ(relay.Icon(0).tip, "Trevo Printing Module");
}

TEST_F(Tray, TheRelayIsBoundWithAllFourEntryPointsOrNotAtAll) {
    // For both variants the bind fails, and every later call on the unbound binding does nothing
    // and writes nothing to the log.
    for (const char* variant : {"partial", "none"}) {
        FakeRelay relay(variant);
        const std::string before = LogText();
        CRelayBinding binding;
        EXPECT_FALSE(binding.Bind()) << variant;
        binding.SetCallbackInterface(5);
        binding.BeginListening();
        binding.SendDeviceStatus({});
        binding.SendDeviceIconStatus(0, "tip");
        EXPECT_EQ(LogText(), before) << variant;
    }
    FakeRelay relay("full");
    CRelayBinding binding;
    ASSERT_TRUE(binding.Bind());
    binding.SetCallbackInterface(77);
    binding.BeginListening();
    // The value given to SetCallbackInterface reaches the module as its window.
    EXPECT_EQ(relay.Window(), 77u);
    EXPECT_EQ(relay.Listening(), 1);
}

TEST_F(Tray, RowsReachTheRelayBlankedAndCut) {
    FakeRelay relay("full");
    CRelayBinding binding;
    ASSERT_TRUE(binding.Bind());
    // Columns run name, type, address, device status, connection, host, message; empty cells
    // arrive as a single space and long ones are cut: 100 name characters become 63 and 300
    // message characters 127.
    shell::CStatusList::Row row = {std::string(100, 'N'), "File", "", "", "CONNECTED", "OFFLINE",
                                   std::string(300, 'M')};
    binding.SendDeviceStatus(row);
    ASSERT_EQ(relay.Devices(), 1);
    const DEVICESTATUS d = relay.Device(0);
    EXPECT_EQ(std::string(d.deviceName), std::string(63, 'N'));
    EXPECT_STREQ(d.deviceType, "File");
    EXPECT_STREQ(d.lniata, " ");
    EXPECT_STREQ(d.deviceStatus, " ");
    EXPECT_STREQ(d.connectionStatus, "CONNECTED");
    EXPECT_STREQ(d.hostStatus, "OFFLINE");
    EXPECT_EQ(std::string(d.message), std::string(127, 'M'));
    row[shell::CStatusList::COL_ADDRESS] = "0A1B2C3D";  // longer than its field
    // An eight-character address is cut to its first six.
    EXPECT_STREQ(CRelayBinding::MakeDeviceStatus(row).lniata, "0A1B2C");
}
