// The Qt view of a dialog model, on the offscreen platform.
#include "uikitqt/QtDialogView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>

namespace {

using uikit::ControlKind;

// Enables OK once the edit holds three characters and the box is ticked; OK ends with IDOK.
class Model : public uikit::IDialogModel {
public:
    Model() {
        m_spec.caption = "Test";
        m_spec.controls = {{10, ControlKind::Edit, "", true, 3},
                           {11, ControlKind::Check, "&Tick"},
                           {uikit::IDOK, ControlKind::Button, "OK", false},
                           {uikit::IDCANCEL, ControlKind::Button, "Cancel"}};
    }
    const uikit::DialogSpec& Spec() const override { return m_spec; }
    void OnInitDialog(uikit::IControlPanel& panel) override { panel.SetText(10, "a"); }
    void OnCommand(int id, uikit::IControlPanel& panel) override {
        commands.push_back(id);
        if (id == uikit::IDOK) {
            text = panel.GetText(10);
            EndDialog(uikit::IDOK);
        } else if (id == uikit::IDCANCEL) {
            EndDialog(uikit::IDCANCEL);
        } else {
            panel.Enable(uikit::IDOK, panel.GetText(10).size() == 3 && panel.GetCheck(11));
        }
    }
    std::vector<int> commands;
    std::string text;

private:
    uikit::DialogSpec m_spec;
};

template <typename T>
T* Control(QDialog& d, int id) {
    return d.findChild<T*>(QString("control-%1").arg(id));
}

TEST(QtDialogView, ClicksAndEditsBecomeCommands) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);  // never a real display
    int argc = 1;
    char name[] = "uikitqt_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    Model model;
    const int result = uikitqt::RunQtModal(model, [](QDialog& d) {
        auto* edit = Control<QLineEdit>(d, 10);
        auto* ok = Control<QPushButton>(d, uikit::IDOK);
        ASSERT_NE(edit, nullptr);
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(edit->text(), "a");
        EXPECT_FALSE(ok->isEnabled());
        QTest::keyClicks(edit, "bcd");  // at most 3 characters
        Control<QCheckBox>(d, 11)->click();
        EXPECT_TRUE(ok->isEnabled());
        ok->click();
    });
    EXPECT_EQ(result, uikit::IDOK);
    EXPECT_EQ(model.text, "abc");

    Model cancelled;
    EXPECT_EQ(uikitqt::RunQtModal(cancelled, [](QDialog& d) { d.reject(); }), uikit::IDCANCEL);
    EXPECT_EQ(cancelled.commands.back(), uikit::IDCANCEL);
}

// A static text's access key belongs to the control after it (a group between them does not
// count): the label shows the key and focuses that control. A text that no control follows
// shows without its key, "&&" as one '&'.
TEST(QtDialogView, AccessKeysOfStaticTexts) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "uikitqt_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    class Labels : public uikit::IDialogModel {
    public:
        Labels() {
            m_spec.caption = "Labels";
            m_spec.controls = {{1, ControlKind::Label, "&Name:"},
                               {10, ControlKind::Edit, ""},
                               {2, ControlKind::Label, "&Port:"},
                               {0, ControlKind::Group, "Ports"},
                               {11, ControlKind::DropList, ""},
                               {3, ControlKind::Label, "Fish && &Chips"},
                               {4, ControlKind::Label, "Tea && &Cake"},
                               {12, ControlKind::Check, "&Sugar"},
                               {uikit::IDCANCEL, ControlKind::Button, "Cancel"}};
        }
        const uikit::DialogSpec& Spec() const override { return m_spec; }
        void OnInitDialog(uikit::IControlPanel&) override {}
        void OnCommand(int id, uikit::IControlPanel&) override {
            if (id == uikit::IDCANCEL) EndDialog(uikit::IDCANCEL);
        }

    private:
        uikit::DialogSpec m_spec;
    } model;
    uikitqt::RunQtModal(model, [](QDialog& d) {
        const struct {
            int label;
            const char* text;
            QWidget* buddy;
        } cases[] = {{1, "&Name:", Control<QWidget>(d, 10)},
                     {2, "&Port:", Control<QWidget>(d, 11)},
                     {3, "Fish & Chips", nullptr},
                     {4, "Tea && &Cake", Control<QWidget>(d, 12)}};
        for (const auto& c : cases) {
            auto* label = Control<QLabel>(d, c.label);
            ASSERT_NE(label, nullptr) << c.label;
            EXPECT_EQ(label->text().toStdString(), c.text);
            EXPECT_EQ(label->buddy(), c.buddy) << c.label;
        }
        d.reject();
    });
}

// An edit's own name is a label beside it, never a hint inside it: it stays once the edit has
// a value, its access key gives the edit the focus, and it is greyed with the edit.
TEST(QtDialogView, AnEditsOwnNameIsItsLabel) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "uikitqt_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    class Named : public uikit::IDialogModel {
    public:
        Named() {
            m_spec.caption = "Route";
            m_spec.controls = {{10, ControlKind::Edit, "&Host Name :"},
                               {11, ControlKind::Edit, "Class Name"},
                               {12, ControlKind::Check, "&Tracing"},
                               {uikit::IDCANCEL, ControlKind::Button, "Cancel"}};
        }
        const uikit::DialogSpec& Spec() const override { return m_spec; }
        void OnInitDialog(uikit::IControlPanel& panel) override {
            panel.SetText(10, "host-a");
            panel.SetText(11, "pss");
            panel.Enable(11, false);
        }
        void OnCommand(int id, uikit::IControlPanel&) override {
            if (id == uikit::IDCANCEL) EndDialog(uikit::IDCANCEL);
        }

    private:
        uikit::DialogSpec m_spec;
    } model;
    uikitqt::RunQtModal(model, [](QDialog& d) {
        d.activateWindow();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        const struct {
            int edit;
            const char* label;
            bool enabled;
        } cases[] = {{10, "&Host Name :", true}, {11, "Class Name", false}};
        for (const auto& c : cases) {
            auto* edit = Control<QLineEdit>(d, c.edit);
            auto* caption = d.findChild<QLabel*>(QString("caption-%1").arg(c.edit));
            ASSERT_NE(edit, nullptr);
            ASSERT_NE(caption, nullptr) << c.edit;
            EXPECT_FALSE(edit->text().isEmpty());
            EXPECT_TRUE(edit->placeholderText().isEmpty()) << c.edit;
            EXPECT_EQ(caption->text().toStdString(), c.label);
            EXPECT_EQ(caption->buddy(), edit);
            EXPECT_TRUE(caption->isVisible()) << c.edit;
            EXPECT_EQ(caption->isEnabled(), c.enabled) << c.edit;
            const QRect l(caption->mapTo(&d, QPoint(0, 0)), caption->size());
            const QRect f(edit->mapTo(&d, QPoint(0, 0)), edit->size());
            EXPECT_LE(l.right(), f.left()) << c.edit;
            EXPECT_LT(std::abs(l.center().y() - f.center().y()), f.height()) << c.edit;
        }
        Control<QCheckBox>(d, 12)->setFocus();
        QTest::keyClick(&d, Qt::Key_H, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), Control<QLineEdit>(d, 10));
        d.reject();
    });
}

// A deleted row takes its selection with it: the row that moves into its place is not
// selected for it (a Remove after it would take a row nobody chose), and a row that stays keeps
// its own, moved up with it. The same in a report, a list box and a drop-down list.
TEST(QtDialogView, ADeletedRowTakesItsSelectionWithIt) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "uikitqt_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    class Lists : public uikit::IDialogModel {
    public:
        Lists() {
            uikit::ControlSpec report{20, ControlKind::List, ""};
            report.columns = {{"Name", 80}};
            m_spec.caption = "Lists";
            m_spec.controls = {report,
                               {21, ControlKind::ListBox, ""},
                               {22, ControlKind::DropList, ""},
                               {uikit::IDCANCEL, ControlKind::Button, "Cancel"}};
        }
        const uikit::DialogSpec& Spec() const override { return m_spec; }
        void OnInitDialog(uikit::IControlPanel& p) override {
            panel = &p;
            for (int id : {20, 21, 22})
                for (const char* row : {"a", "b", "c"}) p.AddRow(id, {row});
        }
        void OnCommand(int id, uikit::IControlPanel&) override {
            if (id == uikit::IDCANCEL) EndDialog(uikit::IDCANCEL);
        }
        uikit::IControlPanel* panel = nullptr;

    private:
        uikit::DialogSpec m_spec;
    } model;
    uikitqt::RunQtModal(model, [&model](QDialog& d) {
        uikit::IControlPanel& panel = *model.panel;
        for (int id : {20, 21, 22}) {
            panel.Select(id, 0);
            ASSERT_TRUE(panel.DeleteRow(id, 0));
            EXPECT_EQ(panel.RowText(id, 0, 0), "b") << id;
            EXPECT_EQ(panel.Selected(id), -1) << id;
            panel.Select(id, 1);
            ASSERT_TRUE(panel.DeleteRow(id, 0));
            EXPECT_EQ(panel.Selected(id), 0) << id;
            EXPECT_EQ(panel.RowText(id, 0, 0), "c") << id;
        }
        d.reject();
    });
}

// A row that the model no longer chooses (Select -1, as Remove's Cancel does) shows neither a
// selection nor the caret's frame, also once the list has the focus back as when a question
// box closes: a framed row would look chosen where the next Remove finds none.
TEST(QtDialogView, AReportShowsNoFrameOnARowNoLongerChosen) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "uikitqt_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    class Report : public uikit::IDialogModel {
    public:
        Report() {
            uikit::ControlSpec report{20, ControlKind::List, ""};
            report.columns = {{"Name", 80}};
            m_spec.caption = "Report";
            m_spec.controls = {report, {uikit::IDCANCEL, ControlKind::Button, "Cancel"}};
        }
        const uikit::DialogSpec& Spec() const override { return m_spec; }
        void OnInitDialog(uikit::IControlPanel& p) override {
            panel = &p;
            for (const char* row : {"a", "b"}) p.AddRow(20, {row});
        }
        void OnCommand(int id, uikit::IControlPanel&) override {
            if (id == uikit::IDCANCEL) EndDialog(uikit::IDCANCEL);
        }
        uikit::IControlPanel* panel = nullptr;

    private:
        uikit::DialogSpec m_spec;
    } model;
    uikitqt::RunQtModal(model, [&model](QDialog& d) {
        auto* report = Control<QTreeWidget>(d, 20);
        ASSERT_NE(report, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        // The operator clicks the second row.
        QTest::mouseClick(report->viewport(), Qt::LeftButton, {},
                          report->visualItemRect(report->topLevelItem(1)).center());
        ASSERT_EQ(model.panel->Selected(20), 1);
        ASSERT_TRUE(report->hasFocus());

        model.panel->Select(20, -1);
        Control<QWidget>(d, uikit::IDCANCEL)->setFocus();
        report->setFocus(Qt::ActiveWindowFocusReason);
        ASSERT_TRUE(report->hasFocus());
        EXPECT_EQ(model.panel->Selected(20), -1);
        EXPECT_TRUE(report->selectedItems().isEmpty());
        EXPECT_EQ(report->currentItem(), nullptr);
        d.reject();
    });
}

// Return presses the dialog's default button from a field, a list or a check box; a button
// that has the focus takes Return for itself. A dialog that names no default button ignores
// Return.
TEST(QtDialogView, ReturnPressesTheDefaultButton) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "uikitqt_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    class Defaults : public uikit::IDialogModel {
    public:
        explicit Defaults(int defaultButton) {
            uikit::ControlSpec list{12, ControlKind::List, ""};
            list.columns = {{"Name", 80}};
            m_spec.caption = "Defaults";
            m_spec.controls = {{10, ControlKind::Edit, "&Name:"},
                               {11, ControlKind::Check, "&Tick"},
                               list,
                               {13, ControlKind::Button, "&Other"},
                               {uikit::IDOK, ControlKind::Button, "OK"},
                               {uikit::IDCANCEL, ControlKind::Button, "Cancel"}};
            m_spec.defaultButton = defaultButton;
        }
        const uikit::DialogSpec& Spec() const override { return m_spec; }
        void OnInitDialog(uikit::IControlPanel& panel) override { panel.AddRow(12, {"a"}); }
        void OnCommand(int id, uikit::IControlPanel&) override {
            commands.push_back(id);
            if (id == uikit::IDOK || id == uikit::IDCANCEL) EndDialog(id);
        }
        std::vector<int> commands;

    private:
        uikit::DialogSpec m_spec;
    };
    // Gives the control the focus and presses Return there; the commands the dialog got.
    const auto returnOn = [](int focus, int defaultButton) {
        Defaults model(defaultButton);
        uikitqt::RunQtModal(model, [focus](QDialog& d) {
            d.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
            QWidget* control = Control<QWidget>(d, focus);
            ASSERT_NE(control, nullptr);
            control->setFocus();
            QTest::keyClick(control, Qt::Key_Return);
            if (d.isVisible()) d.reject();  // Return ended nothing
        });
        return model.commands;
    };
    using Commands = std::vector<int>;
    for (const int focus : {10, 11, 12})
        EXPECT_EQ(returnOn(focus, uikit::IDOK), Commands{uikit::IDOK}) << focus;
    EXPECT_EQ(returnOn(10, 13), (Commands{13, uikit::IDCANCEL}));
    EXPECT_EQ(returnOn(uikit::IDCANCEL, uikit::IDOK), Commands{uikit::IDCANCEL});
    EXPECT_EQ(returnOn(13, uikit::IDOK), (Commands{13, uikit::IDCANCEL}));
    EXPECT_EQ(returnOn(10, 0), Commands{uikit::IDCANCEL});
}

}  // namespace
