// The about box as Qt draws it: the branded caption and text, and the version list with its
// two columns and a row per part.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <cstdlib>

#include "QtTestApp.h"
#include "res/VekaStringTable.h"
#include "shell/AboutBox.h"
#include "support/TempRoot.h"
#include "uikitqt/QtDialogView.h"

namespace {

// Derives from the temporary-root fixture, which supplies root, the place where the test writes
// its ini file.
class AboutBoxQt : public support::TempRootTest {
protected:
    static void SetUpTestSuite() { vekaqttest::EnsureApp(); }
    // The strings are registered before each test because the box reads its captions and headers
    // from them.
    void SetUp() override { res::RegisterVekaStrings(); }
};

}  // namespace

TEST_F(AboutBoxQt, TheProductAndTheVersionsOfItsParts) {
    // This setting gives the branded name that the caption and the text are expected to carry.
    root.WriteFile("windows/VEKACFG.ini", "[NAMETYPE]\nVEKANAME=Trevo Print\n");
    shell::CAboutBox box;
    // RunQtModal shows the box modally and runs the lambda against the shown dialog. It returns
    // the result the dialog ended with, which here comes from the OK click.
    const int result = uikitqt::RunQtModal(box, [&](QDialog& view) {
        EXPECT_EQ(view.windowTitle(), "About Trevo Print");
        // Controls are found by object names built from their control ids.
        auto* text = view.findChild<QLabel*>("control-1044");
        auto* list = view.findChild<QTreeWidget*>("control-1111");
        auto* ok = view.findChild<QPushButton*>("control-1");
        auto* icon = view.findChild<QLabel*>("control-1045");
        ASSERT_TRUE(text && list && ok && icon);
        // The program's icon, 32 by 32.
        EXPECT_EQ(icon->pixmap().size(), QSize(32, 32));
        EXPECT_EQ(text->text(), "Trevo Print 4.6.0.19 ");
        ASSERT_EQ(list->columnCount(), 2);
        EXPECT_EQ(list->headerItem()->text(0), "File Name");
        EXPECT_EQ(list->headerItem()->text(1), "Version");
        EXPECT_EQ(list->columnWidth(0), 100);
        // One list row for each entry of VersionRows(), in the same order.
        EXPECT_EQ(list->topLevelItemCount(),
                  static_cast<int>(shell::CAboutBox::VersionRows().size()));
        ASSERT_GT(list->topLevelItemCount(), 0);
        EXPECT_EQ(list->topLevelItem(0)->text(0), "veka");
        EXPECT_EQ(list->topLevelItem(0)->text(1), "4.6.0.19");
        ok->click();
    });
    EXPECT_EQ(result, uikit::IDOK);
}
