// The driver's setup sheet as the program with a display shows it: one tab per page, OK and
// Cancel below the tabs, and a refused page brought to the front.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <cstdlib>
#include <string>
#include <vector>

#include "hostdriver/DriverSetup.h"
#include "hostdriver/SetupSheet.h"
#include "support/DriverHarness.h"
#include "uikitqt/QtDialogView.h"

namespace quildrv {
namespace {

using namespace setup;

// Widgets are found by the object name "control-<id>", so the Qt view must name each control that
// way.
template <typename T>
T* Control(QDialog& d, int id) {
    return d.findChild<T*>(QString("control-%1").arg(id));
}

class SetupSheetQt : public ::testing::Test {
protected:
    // The offscreen platform must be set before the QApplication exists. The static application
    // serves the whole suite, because Qt allows only one, and argc and argv must outlive it.
    static void SetUpTestSuite() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);  // never a real display
        static int argc = 1;
        static char name[] = "quildrv_qt_test";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
    }
    void SetUp() override {
        // Each message box's text is collected instead of being shown.
        uikit::SetMessageSink([this](const std::string& text, const std::string&,
                                     uikit::MessageIcon) { messages.push_back(text); });
    }
    // Resets both hooks so that no later test calls lambdas that captured this test's fixture.
    void TearDown() override {
        uikit::SetModalRunner(nullptr);
        uikit::SetMessageSink(nullptr);
    }

    support::DriverHarness config;
    std::vector<std::string> messages;
};

TEST_F(SetupSheetQt, ThePagesAreTabsAndARefusedPageComesToTheFront) {
    config.SetRoute("DEVTYPE", "TERMINAL");
    // The sheet runs through the Qt view, and the lambda drives the dialog while it is shown.
    uikit::SetModalRunner([this](uikit::IDialogModel& model) {
        return uikitqt::RunQtModal(model, [this](QDialog& d) {
            auto* pages = d.findChild<QTabWidget*>("pages");
            ASSERT_NE(pages, nullptr);
            ASSERT_EQ(pages->count(), 3);
            EXPECT_EQ(pages->tabText(0), "General");
            EXPECT_EQ(pages->tabText(1), "Network");
            EXPECT_EQ(pages->tabText(2), "Debug");
            auto* lniata = Control<QLineEdit>(d, kLniata);
            auto* ok = Control<QPushButton>(d, uikit::IDOK);
            EXPECT_TRUE(pages->widget(0)->isAncestorOf(lniata));
            EXPECT_TRUE(pages->widget(1)->isAncestorOf(Control<QLineEdit>(d, kDefaultHost)));
            EXPECT_TRUE(pages->widget(2)->isAncestorOf(Control<QLineEdit>(d, kLogFile)));
            EXPECT_FALSE(pages->isAncestorOf(ok));
            EXPECT_TRUE(Control<QRadioButton>(d, kTerminal)->isChecked());

            // With the Debug tab in front, a four-digit LNIATA must be refused with one message,
            // and the General tab must come to the front.
            pages->setCurrentIndex(2);
            lniata->setText("1A2B");
            ok->click();
            EXPECT_EQ(messages.size(), 1u);
            EXPECT_EQ(pages->currentIndex(), 0);  // where the LNIATA is
            EXPECT_TRUE(d.isVisible());

            // A six-digit LNIATA is accepted, so this click closes the sheet.
            lniata->setText("1A2B01");
            Control<QLineEdit>(d, kDefaultHost)->setText("HOST2");
            ok->click();
        });
    });
    // 1 means OK was accepted; the port, never edited, is expected to be written as "30031".
    EXPECT_EQ(ConfigureDriverWith(&config), 1);
    const SetupSettings written = ReadSetupSettings(config);
    EXPECT_EQ(written.lniata, "1A2B01");
    EXPECT_EQ(written.defaultHost, "HOST2");
    EXPECT_EQ(written.port, "30031");
    ASSERT_EQ(messages.size(), 1u);
    // The single message is the bad-LNIATA text from the first click.
    EXPECT_NE(messages[0].find(kSetupBadLniata), std::string::npos) << messages[0];
}

}  // namespace
}  // namespace quildrv
