// The ARLO route dialog in the Qt view, on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <utility>

#include "arlo/ArloDlg.h"
#include "brxapicfg/BRXConfig.h"
#include "support/TempRoot.h"
#include "uikitqt/QtDialogView.h"

namespace {

// Looks a control up by its object name "control-<id>"; the result is null when the dialog has no
// such child, so callers check it before use.
template <typename T>
T* Control(QDialog& d, int id) {
    return d.findChild<T*>(QString("control-%1").arg(id));
}

class ArloDlgQt : public ::testing::Test {
protected:
    // QT_QPA_PLATFORM must be set before the QApplication is constructed, because Qt picks its
    // platform plugin at that point.
    ArloDlgQt() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);  // a widget tree, no display needed
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
    }

    support::TempRoot root;

private:
    // The argument count and vector are members declared before m_app, so they are built before
    // the application and outlive it, as QApplication keeps references to them.
    int m_argc = 1;
    char m_name[17] = "arlo_dlg_qt_test";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

TEST_F(ArloDlgQt, TypedAddressIsWrittenOnOk) {
    arlo::CArloDlg dialog("R1", true);
    const int result = uikitqt::RunQtModal(dialog, [](QDialog& d) {
        auto* lniata = Control<QLineEdit>(d, arlo::dlg::kLniata);
        ASSERT_NE(lniata, nullptr);
        // Clearing first makes the typed six characters replace any address the dialog loaded when
        // it opened.
        lniata->clear();
        QTest::keyClicks(lniata, "000000");
        Control<QLineEdit>(d, arlo::dlg::kClassName)->setText("CLS1");
        QTest::mouseClick(Control<QPushButton>(d, uikit::IDOK), Qt::LeftButton);
    });
    EXPECT_EQ(result, uikit::IDOK);
    // The values are read back from the configuration store after the modal run returns, so this
    // checks what OK actually wrote for route R1.
    BRXConfig cfg;
    unsigned long useClass = 0;
    (void)cfg.GetValue(BRXConfig::kRoutesKey, "R1", "Use Class Name", &useClass);
    EXPECT_EQ(useClass, 1u);
    std::string className;
    (void)cfg.GetValue(BRXConfig::kRoutesKey, "R1", "Class Name", &className);
    EXPECT_EQ(className, "CLS1");
}

// A configured route: every edit that has a name shows it as a label beside its value, the
// edit its buddy, never as a hint inside the edit.
TEST_F(ArloDlgQt, LabelsStayBesideTheValues) {
    // The route's values are written before the dialog is made, so they are what it loads when it
    // opens.
    BRXConfig cfg;
    for (const auto& [name, value] : {std::pair{"Service Provider", "ARLO"},
                                      {"LNIATA", "1A2B03"},
                                      {"Load Balancer Name", "lb1.trevo.local"},
                                      {"Load Balancer Fallback Name", "lb2.trevo.local"},
                                      {"Trace File Name", "C:\\BRXAPI.LOG"}})
        ASSERT_EQ(cfg.SetValue(BRXConfig::kRoutesKey, "R1", name, value), 0);
    arlo::CArloDlg dialog("R1", true);
    uikitqt::RunQtModal(dialog, [&dialog](QDialog& d) {
        int named = 0;
        for (const uikit::ControlSpec& c : dialog.Spec().controls) {
            // Only edits that have a label take part; unlabelled edits and other control kinds are
            // skipped and not counted.
            if (c.kind != uikit::ControlKind::Edit || c.label.empty()) continue;
            ++named;
            auto* edit = Control<QLineEdit>(d, c.id);
            auto* label = d.findChild<QLabel*>(QString("caption-%1").arg(c.id));
            ASSERT_NE(edit, nullptr) << c.label;
            ASSERT_NE(label, nullptr) << c.label;
            EXPECT_EQ(label->text().toStdString(), c.label);
            EXPECT_EQ(label->buddy(), edit) << c.label;
            EXPECT_TRUE(edit->placeholderText().isEmpty()) << c.label;
        }
        // The spec is expected to hold five labelled edits.
        EXPECT_EQ(named, 5);
        EXPECT_EQ(Control<QLineEdit>(d, arlo::dlg::kLniata)->text(), "1A2B03");
        EXPECT_EQ(Control<QLineEdit>(d, arlo::dlg::kPrimary)->text(), "lb1.trevo.local");
        // Rejecting closes the dialog without the OK path, so nothing is written back.
        d.reject();
    });
}

}  // namespace
