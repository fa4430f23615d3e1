// The driver's setup: the settings a route opens with, the sheet's pages driven through a
// scripted modal runner, the order and ports of what OK writes, and a refused page that writes
// nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "hostdriver/DriverSetup.h"
#include "hostdriver/SetupSheet.h"
#include "support/DriverHarness.h"
#include "uikit/Dialog.h"

namespace quildrv {
namespace {

using namespace setup;

// A configuration interface that keeps the order of what is written.
class RecordingConfig : public support::DriverHarness {
public:
    // Records each write as its key and value, then passes it on to the harness so the harness's
    // stored settings still follow. A null value is recorded as an empty string; otherwise exactly
    // `length` bytes are copied.
    bool OnStoreCfgInfo(const char* section, const char* key, const char* value,
                        unsigned int length) override {
        writes.emplace_back(key, value != nullptr ? std::string(value, length) : "");
        return DriverHarness::OnStoreCfgInfo(section, key, value, length);
    }
    // Returns the value of the first write with this key, so a repeated key reports its earliest
    // value. "(none)" means the key was never written, and the cases below use it to require that
    // a key is absent.
    std::string Written(const std::string& key) const {
        for (const auto& [k, v] : writes)
            if (k == key) return v;
        return "(none)";
    }
    // Every write in call order, including REMOVEALL, which the tests expect to come first.
    std::vector<std::pair<std::string, std::string>> writes;
};

class SetupTest : public ::testing::Test {
protected:
    // Collects the text of each message box, so a test can count and search what the user would
    // have been shown.
    void SetUp() override {
        uikit::SetMessageSink([this](const std::string& text, const std::string&,
                                     uikit::MessageIcon) { messages.push_back(text); });
    }
    // Clears both hooks, because their lambdas capture this fixture and the test's locals, which
    // are gone once the test ends.
    void TearDown() override {
        uikit::SetModalRunner(nullptr);
        uikit::SetMessageSink(nullptr);
    }

    // Runs the sheet with the script; the runner answers `answer` (or the model's result).
    void Script(std::function<void(uikit::IControlPanel&, uikit::IDialogModel&)> script,
                int answer = 0) {
        // The runner copies the script and builds an in-memory panel from the model's own spec. It
        // lets the model initialise the panel, runs the script as the user's actions, then returns
        // the forced answer, or the model's own result when the answer is 0.
        uikit::SetModalRunner([script, answer](uikit::IDialogModel& model) {
            uikit::MemoryPanel panel(model.Spec());
            model.OnInitDialog(panel);
            script(panel, model);
            return answer != 0 ? answer : model.Result();
        });
    }

    // Left empty, so it stands for a route with no settings at all.
    RecordingConfig config;
    std::vector<std::string> messages;
};

TEST_F(SetupTest, AnEmptyRouteOpensWithTheDefaults) {
    std::string lniata, logFile, size, tracing;
    Script([&](uikit::IControlPanel& panel, uikit::IDialogModel& model) {
        lniata = panel.GetText(kLniata);
        logFile = panel.GetText(kLogFile);
        size = panel.GetText(kMaxLogSize);
        tracing = panel.GetText(kSessionTracing) + "/" + panel.GetText(kSocketTracing);
        EXPECT_FALSE(panel.IsEnabled(kBasePcc));
        EXPECT_EQ(model.Spec().caption, "QUIL Protocol Driver Setup");
        // Cancel ends the sheet, so the defaults can be checked without anything being written.
        model.OnCommand(uikit::IDCANCEL, panel);
    });
    // After the cancel the result is the model's own, 0; a null configuration gives -1.
    EXPECT_EQ(ConfigureDriverWith(&config), 0);
    EXPECT_EQ(lniata, "000000");
    EXPECT_EQ(logFile, "C:\\NARLODRV.TXT");
    EXPECT_EQ(size, "1000");
    EXPECT_EQ(tracing, "OFF/OFF");
    // Reading the same empty route gives port 30031 and no default host.
    EXPECT_EQ(ReadSetupSettings(config).port, "30031");
    EXPECT_EQ(ReadSetupSettings(config).defaultHost, "");
    EXPECT_TRUE(config.writes.empty());
    EXPECT_EQ(ConfigureDriverWith(nullptr), -1);
}

TEST_F(SetupTest, OkWritesEverythingAfterRemoveAllWithThePortLast) {
    struct Case {
        const char* devType;
        const char* lniata;
        int pool;  // 0 none, kAgencyPooling, kHostPooling
        const char* branch;
        const char* key;
        const char* city;
        const char* poolType;
        const char* port;
    };
    // A printer gets 30051, an unpooled terminal 30031, agency pooling 30032 and host pooling
    // 30030. A branch PCC turns AGENCY into EXTAGENCY, a key name turns HOST9 into EXTHOST9, and a
    // key plus a city gives TOTALHOST9. Rows marked "(none)" must write no POOLTYPE at all.
    const Case cases[] = {
        {"PRINTER", "1A2B01", 0, "", "", "", "(none)", "30051"},
        {"TERMINAL", "1A2B01", 0, "", "", "", "(none)", "30031"},
        {"TERMINAL", "000000", kAgencyPooling, "", "", "", "AGENCY", "30032"},
        {"TERMINAL", "000000", kAgencyPooling, "B2", "", "", "EXTAGENCY", "30032"},
        {"TERMINAL", "000000", kHostPooling, "", "", "", "HOST9", "30030"},
        {"TERMINAL", "000000", kHostPooling, "", "K1", "", "EXTHOST9", "30030"},
        {"TERMINAL", "000000", kHostPooling, "", "K1", "NYC", "TOTALHOST9", "30030"},
    };
    for (const Case& c : cases) {
        // A fresh configuration per row, so each row's writes are checked on their own.
        RecordingConfig route;
        route.SetRoute("DEVTYPE", c.devType);
        // The panel shows the size in thousands: 250000 appears as "250" and OK writes it back as
        // "250000".
        route.SetRoute("MAXLOGFILESIZE", "250000");
        Script([&](uikit::IControlPanel& panel, uikit::IDialogModel& model) {
            EXPECT_EQ(panel.GetText(kMaxLogSize), "250");
            panel.SetText(kLniata, c.lniata);
            // Each change is followed by its command, as the dialog would send it, so the model
            // can update which fields are enabled.
            model.OnCommand(kLniata, panel);
            if (c.pool != 0) {
                panel.SetCheck(c.pool, true);
                model.OnCommand(c.pool, panel);
                // Agency pooling enables only the base PCC field, and host pooling only the pool
                // name.
                EXPECT_EQ(panel.IsEnabled(kBasePcc), c.pool == kAgencyPooling);
                EXPECT_EQ(panel.IsEnabled(kPoolName), c.pool == kHostPooling);
            }
            // Base PCC and pool name are filled in every row, so POOLTYPE depends only on the
            // pooling choice, branch, key and city.
            panel.SetText(kBasePcc, "ABC");
            panel.SetText(kBranchPcc, c.branch);
            panel.SetText(kPoolName, "POOL1");
            panel.SetText(kKeyName, c.key);
            panel.SetText(kCityCode, c.city);
            panel.SetCheck(kKeepAlive, true);
            model.OnCommand(uikit::IDOK, panel);
        });
        EXPECT_EQ(ConfigureDriverWith(&route), 1) << c.poolType;
        // Guards the indexing of the first two writes below.
        ASSERT_GE(route.writes.size(), 3u);
        EXPECT_EQ(route.writes[0].first, "REMOVEALL");
        EXPECT_EQ(route.writes[1], std::make_pair(std::string("PROTOCOL"), std::string("QUIL")));
        EXPECT_EQ(route.writes.back(), std::make_pair(std::string("PORT"), std::string(c.port)))
            << c.poolType;
        EXPECT_EQ(route.Written("POOLTYPE"), c.poolType);
        EXPECT_EQ(route.Written("KEEPALIVE"), "1");
        EXPECT_EQ(route.Written("MAXLOGFILESIZE"), "250000");
        EXPECT_EQ(route.Written("DEVTYPE"), c.devType);
    }
}

TEST_F(SetupTest, ARefusedPageKeepsTheSheetOpenAndWritesNothing) {
    struct Case {
        std::function<void(uikit::IControlPanel&)> change;
        const char* message;
    };
    // Each row leaves one field wrong: no device type, a four-character LNIATA, agency pooling
    // without a base PCC, host pooling without a pool name, or tracing set to DEBUG with no log
    // file. The row's constant must appear in the single message shown.
    const Case cases[] = {
        {[](uikit::IControlPanel&) {}, kSetupNoDevType},
        {[](uikit::IControlPanel& p) {
             p.SetCheck(kTerminal, true);
             p.SetText(kLniata, "1A2B");
         },
         kSetupBadLniata},
        {[](uikit::IControlPanel& p) {
             p.SetCheck(kTerminal, true);
             p.SetCheck(kAgencyPooling, true);
         },
         kSetupNoBasePcc},
        {[](uikit::IControlPanel& p) {
             p.SetCheck(kTerminal, true);
             p.SetCheck(kHostPooling, true);
         },
         kSetupNoPoolName},
        {[](uikit::IControlPanel& p) {
             p.SetCheck(kPrinter, true);
             p.SetText(kSessionTracing, "DEBUG");
             p.SetText(kLogFile, "");
         },
         kSetupNoLogFile},
    };
    for (const Case& c : cases) {
        // The fixture's sink appends across rows, so the list is emptied first.
        messages.clear();
        // Starts true, so a script that never ran fails the check below.
        bool ended = true;
        // The runner closes the sheet with OK even though the page refused.
        Script(
            [&](uikit::IControlPanel& panel, uikit::IDialogModel& model) {
                c.change(panel);
                model.OnCommand(uikit::IDOK, panel);
                ended = model.Ended();
            },
            uikit::IDOK);
        // The 1 is the runner's forced answer, not the page's verdict; the checks below show that
        // nothing is written even so.
        EXPECT_EQ(ConfigureDriverWith(&config), 1);
        EXPECT_FALSE(ended) << c.message;
        ASSERT_EQ(messages.size(), 1u) << c.message;
        EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
        // The fixture's configuration is shared by every row and stays empty throughout, so no row
        // wrote anything.
        EXPECT_TRUE(config.writes.empty()) << c.message;
    }
}

}  // namespace
}  // namespace quildrv
