// The configuration sheet and the add-device wizard on the real X11 platform, their boxes put
// to the operator through the program's own path (the message sink, the question box hook):
// Remove asks first, and Next without a device name says so.
#include <gtest/gtest.h>

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include <string>

#include "QtTestApp.h"
#include "VirtualDisplay.h"
#include "WizardFixture.h"
#include "shell/MessageSink.h"
#include "uikitqt/QtSheetView.h"
#include "vekaqt/DialogHooksQt.h"
#include "wizard/VekaPrp.h"
#include "wizard/VekaPrpAddPrp.h"
#include "wizard/VekaPrpDevices.h"

namespace {

using vekaqttest::ModalScript;
using wizard::CVekaPrpDevices;
using namespace wizardtest;

// What a question box showed.
struct Shown {
    QString caption;
    QString text;
    QMessageBox::StandardButtons buttons;
    // Stays NoButton when the box has no default button.
    QMessageBox::StandardButton preferred = QMessageBox::NoButton;
};

// Takes the next question box: keeps what it shows and presses `press`.
void Answer(ModalScript& script, Shown& shown, QMessageBox::StandardButton press) {
    // The predicate picks the box by its object name, which the action's static_cast relies on.
    // shown is kept by reference, so it must outlive the script run. press must be one of the
    // box's buttons, because the click goes through box.button(press).
    script.Then([](QWidget& w) { return w.objectName() == "question"; },
                [&shown, press](QWidget& w) {
                    auto& box = static_cast<QMessageBox&>(w);
                    shown = {box.windowTitle(), box.text(), box.standardButtons(),
                             box.standardButton(box.defaultButton())};
                    box.button(press)->click();
                });
}

class SheetDisplay : public WizardTest {
protected:
    void SetUp() override {
        WizardTest::SetUp();
        if (!displaytest::EnsureDisplay()) GTEST_SKIP() << "no virtual display";
        // The fixture's scripted sink is dropped so that messages go through the program's own
        // CMessageSink, installed next, and the dialog hooks put its boxes on the Qt display.
        sink.reset();  // the program's own sink instead of the fixture's script
        m_sink.Install();
        vekaqt::InstallDialogHooks();
    }
    void TearDown() override {
        vekaqt::RemoveDialogHooks();
        m_sink.Uninstall();
        WizardTest::TearDown();
    }

    shell::CMessageSink m_sink{nullptr};
};

TEST_F(SheetDisplay, RemoveAsksFirstAndRemovesTheDeviceOnlyAfterOk) {
    // Each pass puts the device back, so the OK pass starts from the same single device the Cancel
    // pass had.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        PutDevice("Device 01", "File", "Journal");
        PutDword(kApp, "Devices Selected", 1);
        wizard::CVekaPrp sheet(wizard::CVekaPrp::CaptionId(), 0);
        ModalScript script;
        Shown shown;
        Answer(script, shown, ok ? QMessageBox::Ok : QMessageBox::Cancel);
        // The list and the buttons are found by their control-<id> object names.
        uikitqt::RunQtSheet(sheet, [&](QDialog& d) {
            auto* list = d.findChild<QTreeWidget*>(
                QString("control-%1").arg(CVekaPrpDevices::IDC_DEVICE_LIST));
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->topLevelItemCount(), 1);
            list->topLevelItem(0)->setSelected(true);
            d.findChild<QPushButton*>(QString("control-%1").arg(CVekaPrpDevices::IDC_REMOVE))
                ->click();
            // The question box is answered by the script within the click, so the list already
            // shows the outcome here.
            EXPECT_EQ(list->topLevelItemCount(), ok ? 0 : 1);
            d.findChild<QPushButton*>("sheet-cancel")->click();
        });
        // Done confirms that the one scripted question box appeared and was answered.
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(shown.text.toStdString(),
                  "The selected device will be removed.\nChanges will take effect only after "
                  "this application is restarted.");
        EXPECT_EQ(shown.buttons, QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(shown.preferred, QMessageBox::Cancel);
        // The registry key is removed on OK even though the sheet itself is cancelled afterwards.
        EXPECT_EQ(KeyExists(kApp + "\\Device 01"), !ok);
    }
}

TEST_F(SheetDisplay, NextWithoutADeviceNameSaysOneIsRequired) {
    // No device name is entered, so Next has to stay on the current page.
    wizard::CVekaPrpAddPrp sheet("Trevo Printing Module Properties", 0, "Device 01");
    ModalScript script;
    Shown shown;
    Answer(script, shown, QMessageBox::Ok);
    int before = 0;
    uikitqt::RunQtSheet(sheet, [&](QDialog& d) {
        before = sheet.ActivePage().TemplateId();
        d.findChild<QPushButton*>("sheet-next")->click();
        EXPECT_EQ(sheet.ActivePage().TemplateId(), before);
        d.findChild<QPushButton*>("sheet-cancel")->click();
    });
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(shown.text, "A device name is required.");
    // The box's caption lacks the word Properties that ends the sheet's title.
    EXPECT_EQ(shown.caption, "Trevo Printing Module");
    EXPECT_EQ(shown.buttons, QMessageBox::Ok);
    // The refusal is also written to the log exactly once.
    EXPECT_EQ(LogLines("A device name is required.").size(), 1u);
}

}  // namespace
