// The port settings dialog as the Qt view draws it, on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <cstdlib>
#include <string>
#include <vector>

#include "uikit/PortSettingsDialog.h"
#include "uikitqt/QtDialogView.h"

namespace {

using uikit::PortSettingsDialog;

// Looks the drop-down up by the "control-<id>" object name the view gives each control; when no
// such combo box exists, findChild returns null.
QComboBox* Combo(QDialog& d, int id) {
    return d.findChild<QComboBox*>(QString("control-%1").arg(id));
}

// Reads every entry in list order. It dereferences the combo box, so callers check for null first,
// as the loop below does with ASSERT_NE.
std::vector<std::string> Items(QComboBox* combo) {
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
    return items;
}

// SetUpTestSuite runs before any test of the suite, so the offscreen platform is chosen before a
// fixture builds its QApplication. Members initialise in declaration order, so argc and argv exist
// before app uses them; argv ends with a null entry.
class QtPortSettingsDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::setenv("QT_QPA_PLATFORM", "offscreen", 1); }
    int argc = 1;
    char name[16] = "uikitqt_test";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
};

TEST_F(QtPortSettingsDialog, ShowsTheSettingsAndOkTakesTheChoices) {
    // Each value is matched to an entry in its list below: parity 2 shows "Even" (the third
    // entry), stop bits 0 shows "1", and flow control 1 shows "Hardware".
    const uikit::PortSettings given{115200, 7, 2, 0, 1};
    PortSettingsDialog dialog("COM2", given);
    const int result = uikitqt::RunQtModal(dialog, [](QDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "COM2 Port Settings");
        std::vector<std::string> labels;
        // The check compares the labels as an ordered vector, so the captions must come out in the
        // listed order, not just be present.
        for (const QLabel* label : d.findChildren<QLabel*>())
            labels.push_back(label->text().toStdString());
        EXPECT_EQ(labels, (std::vector<std::string>{"&Baud Rate:", "&Data Bits:", "P&arity:",
                                                    "&Stop Bits:", "&Flow Control:"}));
        struct Case {
            int id;
            std::vector<std::string> items;
            std::string shown;
        };
        const Case cases[] = {
            {PortSettingsDialog::IDC_BAUD_RATE,
             {"75", "110", "150", "300", "600", "1200", "1800", "2400", "4800", "7200", "9600",
              "14400", "19200", "38400", "57600", "115200"},
             "115200"},
            {PortSettingsDialog::IDC_DATA_BITS, {"4", "5", "6", "7", "8"}, "7"},
            {PortSettingsDialog::IDC_PARITY, {"None", "Odd", "Even", "Mark", "Space"}, "Even"},
            {PortSettingsDialog::IDC_STOP_BITS, {"1", "1.5", "2"}, "1"},
            {PortSettingsDialog::IDC_FLOW_CONTROL, {"None", "Hardware", "Xon/Xoff"}, "Hardware"},
        };
        for (const Case& c : cases) {
            QComboBox* combo = Combo(d, c.id);
            ASSERT_NE(combo, nullptr) << c.id;
            EXPECT_EQ(Items(combo), c.items) << c.id;
            EXPECT_EQ(combo->currentText().toStdString(), c.shown) << c.id;
        }
        // Indexes count from 0 in the lists above: baud entry 10 is "9600" and data bits entry 4
        // is "8".
        Combo(d, PortSettingsDialog::IDC_BAUD_RATE)->setCurrentIndex(10);    // 9600
        Combo(d, PortSettingsDialog::IDC_DATA_BITS)->setCurrentIndex(4);     // 8
        Combo(d, PortSettingsDialog::IDC_PARITY)->setCurrentIndex(0);        // none
        Combo(d, PortSettingsDialog::IDC_STOP_BITS)->setCurrentIndex(2);     // two
        Combo(d, PortSettingsDialog::IDC_FLOW_CONTROL)->setCurrentIndex(2);  // Xon/Xoff
        d.findChild<QPushButton*>(QString("control-%1").arg(uikit::IDOK))->click();
    });
    EXPECT_EQ(result, uikit::IDOK);
    // Baud and data bits come back as numbers, but parity, stop bits and flow control come back as
    // list positions. For example, stop bits entry 2 ("2") reads as 2, just as the given 0 showed
    // "1".
    EXPECT_EQ(dialog.Settings(), (uikit::PortSettings{9600, 8, 0, 2, 2}));
}

TEST_F(QtPortSettingsDialog, CancelKeepsTheSettingsAsGiven) {
    const uikit::PortSettings given{4800, 7, 2, 0, 1};
    // Both ways out are tried, the Cancel button and reject() as when the window closes. Each must
    // give IDCANCEL and leave the settings as given, although baud and parity were changed first.
    for (const bool button : {true, false}) {
        PortSettingsDialog dialog("COM1", given);
        const int result = uikitqt::RunQtModal(dialog, [button](QDialog& d) {
            Combo(d, PortSettingsDialog::IDC_BAUD_RATE)->setCurrentIndex(0);
            Combo(d, PortSettingsDialog::IDC_PARITY)->setCurrentIndex(4);
            if (button)
                d.findChild<QPushButton*>(QString("control-%1").arg(uikit::IDCANCEL))->click();
            else
                d.reject();  // the window closed
        });
        EXPECT_EQ(result, uikit::IDCANCEL);
        EXPECT_EQ(dialog.Settings(), given);
    }
}

// A control marked hidden is made, keeps its rows and selection, and is not shown.
class HiddenList : public uikit::IDialogModel {
public:
    HiddenList() {
        // The trailing false is what marks control 21 as hidden, per the note above the class.
        // Control 20 is the same kind of list left visible, for comparison.
        m_spec.controls = {{20, uikit::ControlKind::DropList, ""},
                           {21, uikit::ControlKind::DropList, "", true, 0, {}, false},
                           {uikit::IDOK, uikit::ControlKind::Button, "OK"}};
    }
    const uikit::DialogSpec& Spec() const override { return m_spec; }
    void OnInitDialog(uikit::IControlPanel& panel) override {
        panel.AddRow(21, {"DTR"});
        panel.Select(21, 0);
    }
    // OK reads the row chosen in OnInitDialog, so "DTR" arriving in chosen shows that the hidden
    // list kept both its row and its selection.
    void OnCommand(int id, uikit::IControlPanel& panel) override {
        if (id != uikit::IDOK) return;
        chosen = panel.RowText(21, panel.Selected(21), 0);
        EndDialog(uikit::IDOK);
    }
    std::string chosen;

private:
    uikit::DialogSpec m_spec;
};

TEST_F(QtPortSettingsDialog, HiddenControlsKeepTheirStateUnseen) {
    HiddenList model;
    EXPECT_EQ(uikitqt::RunQtModal(
                  model,
                  [](QDialog& d) {
                      // Control 21 is still found by name but is not visible, so it was made and
                      // only kept from being shown.
                      EXPECT_TRUE(Combo(d, 20)->isVisible());
                      ASSERT_NE(Combo(d, 21), nullptr);
                      EXPECT_FALSE(Combo(d, 21)->isVisible());
                      d.findChild<QPushButton*>(QString("control-%1").arg(uikit::IDOK))->click();
                  }),
              uikit::IDOK);
    EXPECT_EQ(model.chosen, "DTR");
}

}  // namespace
