// Every dialog of the program and of the route providers names its default button, and Return
// presses it where the dialog opens its focus, as Qt draws the dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QtTestApp.h"
#include "arlo/ArloDlg.h"
#include "core/HostTrevo.h"
#include "devices/SCNDialog.h"
#include "quilprov/MainDlg.h"
#include "res/VekaStringTable.h"
#include "shell/AboutBox.h"
#include "support/StoreSeed.h"
#include "support/TempRoot.h"
#include "uikit/PortSettingsDialog.h"
#include "uikitqt/QtDialogView.h"
#include "wizard/FolderSelectDialog.h"
#include "zel/VorsDlg.h"
#include "zel/ZelDlg.h"

namespace {

// A dialog passed through, with the commands it was given.
class Recorded : public uikit::IDialogModel {
public:
    // Keeps only a reference, so the wrapped model must outlive the wrapper, as it does in the
    // loop below.
    explicit Recorded(uikit::IDialogModel& model) : m_model(model) {}
    const uikit::DialogSpec& Spec() const override { return m_model.Spec(); }
    void OnInitDialog(uikit::IControlPanel& panel) override { m_model.OnInitDialog(panel); }
    // The id is recorded before the command is forwarded, so a press that the model refuses is
    // still counted.
    void OnCommand(int id, uikit::IControlPanel& panel) override {
        commands.push_back(id);
        m_model.OnCommand(id, panel);
        // The dialog runner watches this wrapper, so when the wrapped model ends, the wrapper must
        // end itself with the same result or the dialog would not close.
        if (m_model.Ended()) EndDialog(m_model.Result());
    }
    std::vector<int> commands;

private:
    uikit::IDialogModel& m_model;
};

class DefaultButtonsQt : public support::TempRootTest {
protected:
    static void SetUpTestSuite() { vekaqttest::EnsureApp(); }
    void SetUp() override {
        res::RegisterVekaStrings();
        // What OK refuses is told in a box; nobody reads it here.
        uikit::SetMessageSink([](const std::string&, const std::string&, uikit::MessageIcon) {});
    }
    void TearDown() override { uikit::SetMessageSink({}); }
};

TEST_F(DefaultButtonsQt, ReturnPressesEachDialogsDefaultButton) {
    // Seeds a device type under Device 03 so that the SCN dialog has a key to read; without it,
    // that dialog cancels itself unseen and no key press could reach it.
    support::PutString(std::string(core::CHostTrevo::kApplicationKey) + "\\Device 03",
                       "Device Type", "Printer Mitosa SCN");
    using Make = std::function<std::unique_ptr<uikit::IDialogModel>()>;
    const struct {
        const char* dialog;
        Make make;
        int defaultButton;
    } cases[] = {
        {"about", [] { return std::make_unique<shell::CAboutBox>(); }, uikit::IDOK},
        {"SCN", [] { return std::make_unique<devices::CSCNDialog>("Device 03"); }, uikit::IDOK},
        {"QUIL", [] { return std::make_unique<quilprov::CMainDlg>("R1", 1, true); }, uikit::IDOK},
        {"QUIL2", [] { return std::make_unique<quilprov::CMainDlg>("R1", 2, true); }, uikit::IDOK},
        {"ARLO", [] { return std::make_unique<arlo::CArloDlg>("R1", true); }, uikit::IDOK},
        {"ZEL", [] { return std::make_unique<zel::CZelDlg>("R1", true); }, uikit::IDOK},
        {"VORS", [] { return std::make_unique<zel::CVorsDlg>(); }, zel::vorsdlg::kOK},
        {"port settings",
         [] { return std::make_unique<uikit::PortSettingsDialog>("COM1", uikit::PortSettings{}); },
         uikit::IDOK},
        {"folder", [] { return std::make_unique<wizard::FolderSelectDialog>(); }, uikit::IDOK},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<uikit::IDialogModel> model = c.make();
        // The spec must name the expected default button before any key is pressed.
        EXPECT_EQ(model->Spec().defaultButton, c.defaultButton) << c.dialog;
        Recorded recorded(*model);
        uikitqt::RunQtModal(recorded, [&](QDialog& d) {
            d.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&d)) << c.dialog;
            QWidget* focus = QApplication::focusWidget();
            // Return goes to whatever widget holds focus when the dialog opens. If nothing does,
            // it goes to the dialog itself.
            QTest::keyClick(focus != nullptr ? focus : &d, Qt::Key_Return);
            // If the model refused what it holds, the dialog is still open, so it is rejected here
            // to let RunQtModal return.
            if (!recorded.Ended()) d.reject();  // OK refused what the dialog holds
        });
        // The first command the wrapper recorded must be the default button. Later commands, if
        // any, do not matter.
        ASSERT_FALSE(recorded.commands.empty()) << c.dialog;
        EXPECT_EQ(recorded.commands.front(), c.defaultButton) << c.dialog;
    }
}

}  // namespace
