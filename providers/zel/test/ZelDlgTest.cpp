// The ZEL route dialog and the VORS dialog, driven headless through a memory panel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brxapicfg/BRXConfig.h"
#include "platform/Profile.h"
#include "support/TempRoot.h"
#include "zel/VorsDlg.h"
#include "zel/ZelDlg.h"
#include "zel/ZelTexts.h"

namespace zel {
namespace {

using uikit::MemoryPanel;

class ZelDlgTest : public ::testing::Test {
protected:
    // Every message box the dialogs raise lands in messages as its text alone, with caption and
    // icon dropped, so tests compare it directly with ZelText strings.
    ZelDlgTest() {
        uikit::SetMessageSink([this](const std::string& text, const std::string&,
                                     uikit::MessageIcon) { messages.push_back(text); });
    }
    // The message sink and the modal runner are reset on teardown, so a runner set by one test
    // cannot reach the next.
    ~ZelDlgTest() override {
        uikit::SetMessageSink(nullptr);
        uikit::SetModalRunner(nullptr);
    }
    std::string Text(const char* key, const char* name) {
        std::string v;
        BRXConfig cfg;
        (void)cfg.GetValue(BRXConfig::kRoutesKey, key, name, &v);
        return v;
    }
    unsigned long Number(const std::string& base, const char* key, const char* name) {
        // 99 matches none of the values the tests expect, so a result still equal to it shows up
        // as a failure.
        unsigned long v = 99;
        BRXConfig cfg;
        (void)cfg.GetValue(base, key, name, &v);
        return v;
    }
    // Opens the dialog, types the two fields and presses OK: the dialog's result.
    int Ok(const std::string& lniata, const std::string& gateway, bool tracing = false) {
        CZelDlg d("Z1", true);
        MemoryPanel panel(d.Spec());
        d.OnInitDialog(panel);
        panel.SetText(dlg::kLniata, lniata);
        panel.SetText(dlg::kGateway, gateway);
        panel.SetCheck(dlg::kTracing, tracing);
        d.OnCommand(uikit::IDOK, panel);
        // -1 marks an OK press that did not end the dialog, so it cannot be confused with IDOK or
        // IDCANCEL.
        return d.Ended() ? d.Result() : -1;
    }
    std::string Ini(const char* file, const char* section, const char* key) {
        char value[32] = {};
        (void)platform::GetPrivateProfileString(section, key, "", value, sizeof value, file);
        return value;
    }

    support::TempRoot root;
    std::vector<std::string> messages;
};

TEST_F(ZelDlgTest, AddressesChecked) {
    struct Case {
        const char* lniata;
        const char* gateway;
        // An IDS message id, and kept is the Lniata stored for an accepted case; for example
        // "svc3" is kept as "000003", the digit after the SVC prefix zero-padded to six
        // characters, and "1a2b3c" is kept upper-cased.
        int message;  // 0: accepted
        const char* kept;
    };
    for (const Case& k : std::vector<Case>{
             {"svc3", "10.1.2.3", 0, "000003"},
             {"SVCf", "10.1.2.3", 0, "00000F"},
             {"SVC0", "10.1.2.3", IDS_SVC_ZERO, ""},
             {"SVC", "10.1.2.3", IDS_LNIATA_LENGTH, ""},
             {"12345", "10.1.2.3", IDS_LNIATA_LENGTH, ""},
             {"G12345", "10.1.2.3", IDS_LINE_INVALID, ""},
             {"123X45", "10.1.2.3", IDS_INTERCHANGE_INVALID, ""},
             {"1234G5", "10.1.2.3", IDS_TERMINAL_INVALID, ""},
             {"1a2b3c", "192.168.100.200", 0, "1A2B3C"},
             {"012345", "192.168.100.2001", IDS_ADDRESS_FORMAT, ""},  // 16 characters
             {"012345", "1.2.3.4567", IDS_ADDRESS_FORMAT, ""},        // a 4-digit group
             {"012345", "1.2..3", IDS_ADDRESS_FORMAT, ""},
             {"012345", "1.2.3.x", IDS_ADDRESS_FORMAT, ""},
         }) {
        // Cleared for each case, so the size check counts only that case's message box.
        messages.clear();
        const int result = Ok(k.lniata, k.gateway);
        if (k.message == 0) {
            EXPECT_EQ(result, uikit::IDOK) << k.lniata << " " << k.gateway;
            EXPECT_TRUE(messages.empty());
            // All cases write route Z1, so this reads the value stored by this case alone, checked
            // right after it is accepted.
            EXPECT_EQ(Text("Z1", "Lniata"), k.kept);
        } else {
            EXPECT_EQ(result, -1) << k.lniata << " " << k.gateway;
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], ZelText(static_cast<std::uint32_t>(k.message)));
        }
    }
    // A kept service address is shown again in its entered form.
    CZelDlg d("Z1", true);
    MemoryPanel panel(d.Spec());
    d.OnInitDialog(panel);
    // The last accepted case in the table stored "1A2B3C", so that is what a fresh dialog shows.
    EXPECT_EQ(panel.GetText(dlg::kLniata), "1A2B3C");
    ASSERT_EQ(Ok("svc7", "10.0.0.1"), uikit::IDOK);
    CZelDlg again("Z1", true);
    MemoryPanel shown(again.Spec());
    again.OnInitDialog(shown);
    // Stored as "000007" by the rule above, it is shown again with its SVC prefix.
    EXPECT_EQ(shown.GetText(dlg::kLniata), "SVC7");
    EXPECT_EQ(shown.GetText(dlg::kGateway), "10.0.0.1");
}

TEST_F(ZelDlgTest, OkWritesRouteAndTraceKey) {
    ASSERT_EQ(Ok("012345", "10.0.0.1", true), uikit::IDOK);
    EXPECT_EQ(Text("Z1", "Service Provider"), "ZEL");
    // The port was never typed, yet OK stores it as 1413.
    EXPECT_EQ(Number(BRXConfig::kRoutesKey, "Z1", "ZEL Port"), 1413u);
    EXPECT_EQ(Text("Z1", "Server IP Address"), "10.0.0.1");
    EXPECT_EQ(Number(BRXConfig::kRoutesKey, "Z1", "Tracing Active"), 1u);
    EXPECT_EQ(Text("Z1", "Trace File Name"), "BRXAPI.LOG");
    // Besides the route, tracing is also written under the TRACE section of the API key.
    EXPECT_EQ(Number(BRXConfig::kApiKey, "TRACE", "Tracing Active"), 1u);
    // The trace key is what the dialog shows next time, for every route.
    CZelDlg d("Z2", true);
    MemoryPanel panel(d.Spec());
    // Z2 was never saved, yet its dialog takes the tracing state from that shared TRACE key.
    d.OnInitDialog(panel);
    EXPECT_TRUE(panel.GetCheck(dlg::kTracing));
    EXPECT_TRUE(panel.IsEnabled(dlg::kTraceFile));
    EXPECT_EQ(panel.GetText(dlg::kTraceFile), "BRXAPI.LOG");
    d.OnCommand(dlg::kCancel, panel);
    EXPECT_EQ(d.Result(), uikit::IDCANCEL);
    // Without write access the dialog only shows.
    CZelDlg readOnly("Z1", false);
    MemoryPanel ro(readOnly.Spec());
    readOnly.OnInitDialog(ro);
    // OK stays disabled when the dialog is opened without write access.
    EXPECT_FALSE(ro.IsEnabled(uikit::IDOK));
}

TEST_F(ZelDlgTest, VorsCommands) {
    // Opened from the route dialog through the modal runner.
    std::vector<std::string> typed{"..nordx", "..estx"};
    bool require = true;
    // Stands in for a modal loop: it fills the VORS fields, presses OK and hands back the dialog's
    // result.
    uikit::SetModalRunner([&](uikit::IDialogModel& m) {
        MemoryPanel panel(m.Spec());
        m.OnInitDialog(panel);
        EXPECT_EQ(panel.GetText(vorsdlg::kHome), "..TREVO");
        panel.SetText(vorsdlg::kNordia, typed[0]);
        panel.SetText(vorsdlg::kEstaria, typed[1]);
        panel.SetCheck(vorsdlg::kRequire, require);
        panel.SetCheck(vorsdlg::kC1C2, true);
        m.OnCommand(vorsdlg::kOK, panel);
        return m.Result();
    });
    CZelDlg d("Z1", true);
    MemoryPanel panel(d.Spec());
    d.OnInitDialog(panel);
    d.OnCommand(dlg::kVorsHost, panel);
    EXPECT_EQ(Ini("TREVO.INI", "VORS", "HostTrans"), "1");
    EXPECT_EQ(Ini("TREVO.INI", "VORS", "C1C2Trans"), "1");
    // "..nordx" was typed in lower case and is stored upper-cased.
    EXPECT_EQ(Ini("VORS.INI", "NORDIA", "CHGCHG"), "..NORDX");
    EXPECT_EQ(Ini("VORS.INI", "HOME", "CHGCHG"), "..TREVO");

    // Unticked: only "HostTrans" 0; the edited commands are not stored.
    typed = {"..other", "..x"};
    require = false;
    d.OnCommand(dlg::kVorsHost, panel);
    EXPECT_EQ(Ini("TREVO.INI", "VORS", "HostTrans"), "0");
    // With the box unticked, the earlier NORDIA command survives the second OK.
    EXPECT_EQ(Ini("VORS.INI", "NORDIA", "CHGCHG"), "..NORDX");

    // Ticking the box fills the fields from the file again; Cancel writes nothing.
    CVorsDlg vors;
    MemoryPanel vp(vors.Spec());
    vors.OnInitDialog(vp);
    // The box starts unticked because the last write left HostTrans at "0".
    EXPECT_FALSE(vp.GetCheck(vorsdlg::kRequire));
    vp.SetText(vorsdlg::kNordia, "edited");
    vp.SetCheck(vorsdlg::kRequire, true);
    // The check is set on the panel before the command, since the dialog reads it from there; the
    // refill from VORS.INI then replaces "edited".
    vors.OnCommand(vorsdlg::kRequire, vp);
    EXPECT_EQ(vp.GetText(vorsdlg::kNordia), "..NORDX");
    vors.OnCommand(vorsdlg::kCancel, vp);
    EXPECT_EQ(vors.Result(), uikit::IDCANCEL);
    // Although the box was ticked, Cancel leaves the stored value at "0".
    EXPECT_EQ(Ini("TREVO.INI", "VORS", "HostTrans"), "0");
}

}  // namespace
}  // namespace zel
