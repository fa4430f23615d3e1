// The Qt view of property sheets, on the offscreen platform.
#include "uikitqt/QtSheetView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>
#include <initializer_list>

#include "uikitqt/QtDialogView.h"

namespace {

using uikit::ControlKind;

// A page with an edit (id = template id + 1): Next refuses while it is empty; the last page
// asks for Finish.
class Page : public uikit::CPropertyPage {
public:
    Page(int id, bool last)
        : uikit::CPropertyPage(id,
                               {"P" + std::to_string(id), 0, 0, {{id + 1, ControlKind::Edit, ""}}}),
          m_last(last) {}
    void OnSetActive(uikit::IControlPanel&) override {
        Sheet()->SetWizardButtons(m_last ? uikit::PSWIZB_BACK | uikit::PSWIZB_FINISH
                                         : uikit::PSWIZB_BACK | uikit::PSWIZB_NEXT);
    }
    void OnCommand(int id, uikit::IControlPanel& panel) override {
        text = panel.GetText(id);
        if (!m_last)
            Sheet()->SetWizardButtons(text.empty() ? uikit::PSWIZB_BACK
                                                   : uikit::PSWIZB_BACK | uikit::PSWIZB_NEXT);
    }
    bool OnKillActive(uikit::IControlPanel& panel) override {
        return !panel.GetText(TemplateId() + 1).empty() || m_last;
    }
    std::string text;

private:
    bool m_last;
};

struct App {
    App() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);  // never a real display
        app = std::make_unique<QApplication>(argc, argv);
    }
    int argc = 1;
    char name[16] = "uikitqt_test";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
};

template <typename T>
T* Find(QDialog& d, const QString& name) {
    return d.findChild<T*>(name);
}

TEST(QtSheetView, WizardButtonsFollowTheSheet) {
    App app;
    Page a(10, false), b(20, true);
    uikit::CPropertySheet sheet("Wizard");
    sheet.AddPage(a);
    sheet.AddPage(b);
    sheet.SetWizardMode();
    const int result = uikitqt::RunQtModal(sheet, [&](QDialog& d) {
        auto* next = Find<QPushButton>(d, "sheet-next");
        auto* back = Find<QPushButton>(d, "sheet-back");
        auto* finish = Find<QPushButton>(d, "sheet-finish");
        auto* pages = Find<QStackedWidget>(d, "pages");
        ASSERT_TRUE(next && back && finish && pages);
        EXPECT_TRUE(next->isEnabled());
        EXPECT_TRUE(finish->isHidden());
        next->click();  // the page keeps an empty edit
        EXPECT_EQ(pages->currentIndex(), 0);
        QTest::keyClicks(d.findChild<QLineEdit*>("control-11"), "x");
        EXPECT_EQ(a.text, "x");
        next->click();
        EXPECT_EQ(pages->currentIndex(), 1);
        EXPECT_TRUE(next->isHidden());
        EXPECT_TRUE(finish->isVisible());
        back->click();
        EXPECT_EQ(pages->currentIndex(), 0);
        next->click();
        finish->click();
    });
    EXPECT_EQ(result, uikit::ID_WIZFINISH);

    Page c(10, false), e(20, true);
    uikit::CPropertySheet closed("Wizard");
    closed.AddPage(c);
    closed.AddPage(e);
    closed.SetWizardMode();
    EXPECT_EQ(uikitqt::RunQtModal(closed, [](QDialog& d) { d.reject(); }), uikit::IDCANCEL);
}

// A page whose field has a name with an access key: by default Alt+N, as the wizard's Next.
class NamedPage : public Page {
public:
    NamedPage(int id, bool last, const char* name = "&Name:") : Page(id, last) {
        MutableSpec().controls.insert(MutableSpec().controls.begin(),
                                      {0, ControlKind::Label, name});
    }
};

// The keyboard drives a wizard: Return presses its default button (Next, then Finish on the
// last page), and Alt+N presses Next although a page's field name claims the same key; that
// name shows without its key.
TEST(QtSheetView, TheKeyboardDrivesTheWizard) {
    App app;
    NamedPage a(10, false), b(20, false), c(30, true);
    uikit::CPropertySheet sheet("Wizard");
    for (uikit::CPropertyPage* page :
         {static_cast<uikit::CPropertyPage*>(&a), static_cast<uikit::CPropertyPage*>(&b),
          static_cast<uikit::CPropertyPage*>(&c)})
        sheet.AddPage(*page);
    sheet.SetWizardMode();
    const int result = uikitqt::RunQtSheet(sheet, [&](QDialog& d) {
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        auto* pages = Find<QStackedWidget>(d, "pages");
        auto* next = Find<QPushButton>(d, "sheet-next");
        auto* finish = Find<QPushButton>(d, "sheet-finish");
        ASSERT_TRUE(pages && next && finish);
        EXPECT_TRUE(next->isDefault());
        auto* first = d.findChild<QLineEdit*>("control-11");
        first->setFocus();
        QTest::keyClicks(first, "x");
        QTest::keyClick(first, Qt::Key_Return);
        EXPECT_EQ(pages->currentIndex(), 1);
        auto* second = d.findChild<QLineEdit*>("control-21");
        second->setFocus();
        QTest::keyClicks(second, "y");
        const auto names = pages->currentWidget()->findChildren<QLabel*>();
        ASSERT_EQ(names.size(), 1);
        EXPECT_EQ(names.front()->text(), "Name:");
        QTest::keyClick(second, Qt::Key_N, Qt::AltModifier);
        // A button pressed by its key is let go of a moment later, as a click by the key shows.
        EXPECT_TRUE(QTest::qWaitFor([&] { return pages->currentIndex() == 2; }, 5000));
        EXPECT_TRUE(finish->isVisible());
        EXPECT_TRUE(finish->isDefault());
        if (auto* last = d.findChild<QLineEdit*>("control-31"))
            QTest::keyClick(last, Qt::Key_Return);
        if (!sheet.Ended()) d.reject();  // a wizard the keys did not finish ends here
    });
    EXPECT_EQ(result, uikit::ID_WIZFINISH);
}

// A wizard's first page, with Next only.
class FirstPage : public Page {
public:
    FirstPage() : Page(10, false) {}
    void OnSetActive(uikit::IControlPanel&) override {
        Sheet()->SetWizardButtons(uikit::PSWIZB_NEXT);
    }
    void OnCommand(int, uikit::IControlPanel&) override {}
};

// A dialog with an edit (10) and a greyed "&Apply".
class ApplyDialog : public uikit::IDialogModel {
public:
    const uikit::DialogSpec& Spec() const override { return m_spec; }
    void OnInitDialog(uikit::IControlPanel& panel) override { panel.Enable(11, false); }
    void OnCommand(int id, uikit::IControlPanel&) override {
        if (id == uikit::IDCANCEL) EndDialog(uikit::IDCANCEL);
    }

private:
    uikit::DialogSpec m_spec{"Dialog",
                             0,
                             0,
                             {{10, ControlKind::Edit, ""},
                              {11, ControlKind::Button, "&Apply"},
                              {uikit::IDCANCEL, ControlKind::Button, "Cancel"}}};
};

// Alt with a letter types nothing into the field that has the focus, where the display hands
// the key on as no control takes it: the access key of a greyed button (the first page's
// Back, a dialog's Apply), of a field on a page not shown, or of nothing; the same before
// and after the other pages were shown. Other keys still type.
TEST(QtSheetView, AltWithALetterTypesNothingIntoAField) {
    App app;
    const auto press = [](QWidget* field, Qt::Key key, Qt::KeyboardModifiers mods,
                          const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(field, &event);
    };
    const auto check = [&](QDialog& d, const char* field, const char* button,
                           std::initializer_list<Qt::Key> keys) {
        auto* edit = d.findChild<QLineEdit*>(field);
        ASSERT_NE(edit, nullptr);
        if (button) {
            auto* greyed = d.findChild<QPushButton*>(button);
            ASSERT_NE(greyed, nullptr);
            EXPECT_FALSE(greyed->isEnabled());
        }
        for (const Qt::Key key : keys) {
            const QString letter = QKeySequence(key).toString().toLower();
            SCOPED_TRACE(letter.toStdString());
            edit->setText("Ticket one");
            edit->selectAll();
            press(edit, key, Qt::AltModifier, letter);
            EXPECT_EQ(edit->text(), "Ticket one");
            press(edit, Qt::Key_X, Qt::NoModifier, "x");
            EXPECT_EQ(edit->text(), "x");
        }
    };

    FirstPage first;
    NamedPage last(20, true, "&Seat:");
    uikit::CPropertySheet sheet("Wizard");
    sheet.AddPage(first);
    sheet.AddPage(last);
    sheet.SetWizardMode();
    uikitqt::RunQtSheet(sheet, [&](QDialog& d) {
        const std::initializer_list<Qt::Key> keys{Qt::Key_B, Qt::Key_S, Qt::Key_Q};
        {
            SCOPED_TRACE("the first page, the second not shown yet");
            check(d, "control-11", "sheet-back", keys);
        }
        Find<QPushButton>(d, "sheet-next")->click();
        ASSERT_EQ(sheet.ActiveIndex(), 1);
        check(d, "control-21", nullptr, {Qt::Key_Q});
        Find<QPushButton>(d, "sheet-back")->click();
        ASSERT_EQ(sheet.ActiveIndex(), 0);
        {
            SCOPED_TRACE("the first page, the second shown before");
            check(d, "control-11", "sheet-back", keys);
        }
        d.reject();
    });

    ApplyDialog dialog;
    uikitqt::RunQtModal(dialog, [&](QDialog& d) {
        check(d, "control-10", "control-11", {Qt::Key_A, Qt::Key_Q});
        d.reject();
    });
}

// Tabs: a page that does not let go keeps its tab in front; OK ends with IDOK.
TEST(QtSheetView, TabsAskThePageToLetGo) {
    App app;
    Page a(10, false), b(20, false);
    uikit::CPropertySheet sheet("Sheet");
    sheet.AddPage(a);
    sheet.AddPage(b);
    const int result = uikitqt::RunQtSheet(sheet, [&](QDialog& d) {
        auto* tabs = Find<QTabWidget>(d, "pages");
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->tabText(1), "P20");
        tabs->setCurrentIndex(1);
        EXPECT_EQ(tabs->currentIndex(), 0);
        QTest::keyClicks(d.findChild<QLineEdit*>("control-11"), "y");
        tabs->setCurrentIndex(1);
        EXPECT_EQ(sheet.ActiveIndex(), 1);
        QTest::keyClicks(d.findChild<QLineEdit*>("control-21"), "z");
        sheet.CancelToClose();
        EXPECT_EQ(Find<QPushButton>(d, "sheet-cancel")->text(), "Close");
        Find<QPushButton>(d, "sheet-ok")->click();
    });
    EXPECT_EQ(result, uikit::IDOK);
    EXPECT_EQ(b.text, "z");
}

// A wizard's page opens with the focus in its first field (after its name), so that typing
// goes there at once, on the first page and on each page Next leads to.
TEST(QtSheetView, EachWizardPageOpensWithTheFocusInItsFirstField) {
    App app;
    NamedPage a(10, false), b(20, true);
    uikit::CPropertySheet sheet("Wizard");
    sheet.AddPage(a);
    sheet.AddPage(b);
    sheet.SetWizardMode();
    uikitqt::RunQtSheet(sheet, [&](QDialog& d) {
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        EXPECT_EQ(QApplication::focusWidget(), d.findChild<QLineEdit*>("control-11"));
        if (QWidget* field = QApplication::focusWidget()) QTest::keyClicks(field, "x");
        EXPECT_EQ(a.text, "x");
        Find<QPushButton>(d, "sheet-next")->click();
        EXPECT_EQ(QApplication::focusWidget(), d.findChild<QLineEdit*>("control-21"));
        d.reject();
    });
}

// A page that names a default button of its own: Return on the page presses it, and
// pressing it does not end the sheet.
class DefaultPage : public uikit::CPropertyPage {
public:
    DefaultPage(int id, bool ownDefault)
        : uikit::CPropertyPage(
              id, {"P" + std::to_string(id),
                   0,
                   0,
                   {{id + 1, ControlKind::Edit, ""}, {id + 2, ControlKind::Button, "&Run"}},
                   ownDefault ? id + 2 : 0}) {}
    void OnCommand(int id, uikit::IControlPanel&) override { commands.push_back(id); }
    std::vector<int> commands;
};

// Tabs: the sheet opens with the focus in the first page's first field; Return presses the
// default button of the page in front, and OK on a page that names none.
TEST(QtSheetView, ReturnPressesTheDefaultButtonOfThePageInFront) {
    App app;
    DefaultPage a(10, true), b(20, false);
    uikit::CPropertySheet sheet("Sheet");
    sheet.AddPage(a);
    sheet.AddPage(b);
    const int result = uikitqt::RunQtSheet(sheet, [&](QDialog& d) {
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        auto* first = d.findChild<QLineEdit*>("control-11");
        EXPECT_EQ(QApplication::focusWidget(), first);
        QTest::keyClick(first, Qt::Key_Return);
        EXPECT_EQ(a.commands, std::vector<int>{12});
        EXPECT_FALSE(sheet.Ended());
        Find<QTabWidget>(d, "pages")->setCurrentIndex(1);
        auto* second = d.findChild<QLineEdit*>("control-21");
        second->setFocus();
        QTest::keyClick(second, Qt::Key_Return);
        if (!sheet.Ended()) d.reject();
    });
    EXPECT_EQ(result, uikit::IDOK);
    EXPECT_TRUE(b.commands.empty());
}

}  // namespace
