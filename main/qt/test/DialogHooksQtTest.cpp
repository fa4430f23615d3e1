// The dialog hooks of the program with a display, with a provider's route dialog reached the
// way the program reaches it: the configuration library loads the provider by name.
#include "vekaqt/DialogHooksQt.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QDialog>
#include <QFileDialog>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QtTestApp.h"
#include "brxapicfg/BRXConfig.h"
#include "support/TempRoot.h"
#include "uikit/PrintSetup.h"

namespace {

using vekaqttest::ModalScript;

// Finds a dialog's control by the object name built from its id, e.g. 1010 gives "control-1010";
// the result is null when there is none.
template <typename T>
T* Control(QWidget& dialog, int id) {
    return dialog.findChild<T*>(QString("control-%1").arg(id));
}

// Message boxes and file dialogs are QDialogs too, so it is the exact title that tells the route
// dialog apart from them.
bool IsRouteDialog(QWidget& w) {
    return qobject_cast<QDialog*>(&w) != nullptr && w.windowTitle() == "Common Trevo API - QUIL";
}

// The application is made once for the suite, while the hooks are installed for each test and
// removed after it, so no test leaves Qt hooks behind.
class DialogHooksQt : public ::testing::Test {
protected:
    static void SetUpTestSuite() { vekaqttest::EnsureApp(); }
    void SetUp() override { vekaqt::InstallDialogHooks(); }
    void TearDown() override { vekaqt::RemoveDialogHooks(); }

    // GetValue's result is ignored: a value the read left untouched shows as "(none)", which none
    // of the expectations accept.
    std::string RouteText(const char* name) {
        std::string value = "(none)";
        (void)BRXConfig().GetValue(BRXConfig::kRoutesKey, "R1", name, &value);
        return value;
    }

    support::TempRoot root;
};

TEST_F(DialogHooksQt, AProvidersRouteDialogRunsWithItsMessagesAndFileChoice) {
    // The provider is registered under the name the configure call below loads it by, with its
    // library name.
    ASSERT_EQ(BRXConfig().SetValue(BRXConfig::kProvidersKey, "QUIL", "DLL Name", "QUILSP.DLL"), 0);
    const std::string traceFile = (root / "route.log").string();
    std::vector<std::string> boxes;
    // The script's steps answer the modal windows in the order given; Done at the end checks that
    // every step ran.
    ModalScript script;
    script.Then(IsRouteDialog, [](QWidget& d) {
        Control<QLineEdit>(d, 1010)->setText("host1");
        // This first LNIATA value is refused on OK, which is why the next step expects a message
        // box.
        Control<QLineEdit>(d, 1013)->setText("GG2B01");
        Control<QPushButton>(d, 1)->click();  // refused: a message box comes
    });
    script.Then([](QWidget& w) { return qobject_cast<QMessageBox*>(&w) != nullptr; },
                [&boxes](QWidget& w) {
                    auto& box = static_cast<QMessageBox&>(w);
                    boxes.push_back(box.text().toStdString());
                    // The refusal uses the stop icon, which the message hook shows as Critical.
                    EXPECT_EQ(box.icon(), QMessageBox::Critical);
                    box.accept();
                });
    // The same predicate meets the route dialog again once the box is gone, now for its second
    // round.
    script.Then(IsRouteDialog, [](QWidget& d) {
        EXPECT_TRUE(d.isVisible());  // still open after the refusal
        Control<QLineEdit>(d, 1013)->setText("1A2B01");
        // Ticking 1015 is what makes the Browse button below enabled, as the assertion checks.
        Control<QCheckBox>(d, 1015)->click();
        ASSERT_TRUE(Control<QPushButton>(d, 1019)->isEnabled());
        Control<QPushButton>(d, 1019)->click();  // Browse: a file dialog comes
    });
    script.Then([](QWidget& w) { return qobject_cast<QFileDialog*>(&w) != nullptr; },
                [&traceFile](QWidget& w) {
                    auto& files = static_cast<QFileDialog&>(w);
                    auto* name = files.findChild<QLineEdit*>("fileNameEdit");
                    ASSERT_NE(name, nullptr);
                    // A full path typed into the name field is what ChooseFileQt hands back as the
                    // first selected file.
                    name->setText(QString::fromStdString(traceFile));
                    static_cast<QDialog&>(files).accept();
                });
    script.Then(IsRouteDialog, [&traceFile](QWidget& d) {
        // The chosen file comes back into the route dialog's field 1018.
        EXPECT_EQ(Control<QLineEdit>(d, 1018)->text().toStdString(), traceFile);
        Control<QPushButton>(d, 1)->click();
    });

    EXPECT_EQ(BRXAPIConfigureServiceProvider("QUIL", "R1", 1), 1);
    EXPECT_TRUE(script.Done());
    // Exactly one message came, the refusal.
    EXPECT_EQ(boxes, std::vector<std::string>{"The Line is invalid"});
    EXPECT_EQ(RouteText("Remote IP Address"), "host1");
    EXPECT_EQ(RouteText("LNIATA"), "1A2B01");
    EXPECT_EQ(RouteText("Trace File Name"), traceFile);
}

TEST_F(DialogHooksQt, ACancelledFileChoiceGivesNothing) {
    ModalScript script;
    script.Then([](QWidget& w) { return qobject_cast<QFileDialog*>(&w) != nullptr; },
                [](QWidget& w) { static_cast<QFileDialog&>(w).reject(); });
    // A rejected file dialog gives no name at all, even with an initial file set.
    EXPECT_EQ(vekaqt::ChooseFileQt("log", "x.log"), std::nullopt);
    EXPECT_TRUE(script.Done());
}

// The folder dialog offers folders only under its title and gives the chosen one; Cancel
// gives nothing.
TEST_F(DialogHooksQt, AFolderIsChosenOrNot) {
    std::filesystem::create_directories(root / "drive_d" / "OUT");
    const std::string chosen = (root / "drive_d" / "OUT").string();
    // Both outcomes run in one loop, each with a fresh script so that steps do not carry over.
    for (const bool accept : {true, false}) {
        ModalScript script;
        script.Then([](QWidget& w) { return qobject_cast<QFileDialog*>(&w) != nullptr; },
                    [&](QWidget& w) {
                        auto& files = static_cast<QFileDialog&>(w);
                        EXPECT_EQ(files.windowTitle(), "Pick one");
                        EXPECT_EQ(files.fileMode(), QFileDialog::Directory);
                        if (!accept) return files.reject();
                        // In Directory mode the folder the dialog shows on accept is the one
                        // returned, so setting it stands for picking it.
                        files.setDirectory(QString::fromStdString(chosen));
                        static_cast<QDialog&>(files).accept();
                    });
        EXPECT_EQ(vekaqt::ChooseFolderQt("Pick one"),
                  accept ? std::optional<std::string>(chosen) : std::nullopt);
        EXPECT_TRUE(script.Done());
    }
}

// In the folder picker and the file chooser, Alt with a letter types nothing into the name
// field ("Directory:", "File name:"), where the display hands the key on as no control takes
// it: neither the key the field has nor one the list of names completing it has (open while a
// name is typed, that list takes the keys and hands them to the field). The letter alone types.
TEST_F(DialogHooksQt, AltWithALetterTypesNothingIntoAFileDialogsName) {
    // The event goes straight to the receiver and not through focus, so each receiver is tried on
    // its own.
    const auto press = [](QWidget* receiver, int key, Qt::KeyboardModifiers mods,
                          const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(receiver, &event);
    };
    const std::pair<const char*, std::function<std::optional<std::string>()>> dialogs[] = {
        {"the folder picker",
         [&] { return vekaqt::ChooseFolderQt("Pick one", root.path().string()); }},
        {"the file chooser", [] { return vekaqt::ChooseFileQt("LOG", ""); }},
    };
    for (const auto& [name, open] : dialogs) {
        SCOPED_TRACE(name);
        ModalScript script;
        script.Then([](QWidget& w) { return qobject_cast<QFileDialog*>(&w) != nullptr; },
                    [&](QWidget& w) {
                        auto* field = w.findChild<QLineEdit*>("fileNameEdit");
                        ASSERT_NE(field, nullptr);
                        ASSERT_NE(field->completer(), nullptr);
                        // The completions popup is a window of its own that passes keys on to the
                        // field, so it needs the same check as the field.
                        QWidget* const receivers[] = {field, field->completer()->popup()};
                        for (QWidget* receiver : receivers) {
                            SCOPED_TRACE(receiver == field ? "the field" : "the completions");
                            for (int key = Qt::Key_A; key <= Qt::Key_Z; ++key) {
                                // Key_A gives "a", the text a plain press would type.
                                const QString letter = QKeySequence(key).toString().toLower();
                                SCOPED_TRACE(letter.toStdString());
                                // The field is cleared for each letter so that each check sees
                                // only this key's effect.
                                field->clear();
                                press(receiver, key, Qt::AltModifier, letter);
                                EXPECT_EQ(field->text().toStdString(), "");
                                press(receiver, key, Qt::NoModifier, letter);
                                // The plain letter still types, so the empty field above comes
                                // from Alt alone and not from a receiver that drops every key.
                                EXPECT_EQ(field->text(), letter);
                            }
                        }
                        // Rejected, so both dialogs end with an empty result, which the next line
                        // checks.
                        static_cast<QDialog&>(w).reject();
                    });
        EXPECT_EQ(open(), std::nullopt);
        EXPECT_TRUE(script.Done());
    }
}

// The print settings' hooks are Qt's: the page setup dialog (landscape taken when
// confirmed), and the font database's families.
TEST_F(DialogHooksQt, ThePageSetupAndTheFontsAreQts) {
    ModalScript script;
    script.Then([](QWidget& w) { return w.objectName() == "page-setup"; },
                [](QWidget& w) {
                    auto* landscape = w.findChild<QRadioButton*>("landscape");
                    ASSERT_NE(landscape, nullptr);
                    landscape->click();
                    static_cast<QDialog&>(w).accept();
                });
    // Portrait with all four margins at 1000: only the orientation is expected to change.
    uikit::PageSetup setup{uikit::DMORIENT_PORTRAIT, 1000, 1000, 1000, 1000};
    uikit::RunPageSetup(setup);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(setup, (uikit::PageSetup{uikit::DMORIENT_LANDSCAPE, 1000, 1000, 1000, 1000}));
    std::vector<std::string> families;
    for (const QString& family : QFontDatabase::families())
        families.push_back(family.toStdString());
    EXPECT_FALSE(families.empty());
    // The hook's families must equal the database's list, in the same order.
    EXPECT_EQ(uikit::FontFamilies(), families);
}

}  // namespace
