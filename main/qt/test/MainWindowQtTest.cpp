/*
 * Checks the Qt main window against a fake model that records what the window asks of it and what
 * it sends back. The window reads its title, columns, rows and status text from the model. It
 * forwards menu actions, list double clicks, tray clicks and close requests to the model as
 * commands or calls. It attaches itself as the model's view while it exists. One test also shows
 * that the window's Qt loop delivers messages and timers posted to the program's own event loop.
 */
#include "vekaqt/MainWindowQt.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTreeWidget>
#include <QWindowStateChangeEvent>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "QtTestApp.h"
#include "platform/EventLoop.h"
#include "vekaqt/TrayIconQt.h"

namespace {

using shell::IWindowModel;

// Stands in for the real model. Each field is public so a test can set answers before building the
// window and read back what the window did afterwards.
class FakeModel final : public IWindowModel, public platform::IMessageTarget {
public:
    platform::EventLoop& Loop() override { return loop; }
    std::string Title() override { return "Trevo Quorvix"; }
    std::vector<shell::WindowColumn> Columns() override {
        return {{"Device Name", 17},   {"Device Type", 14},       {"Trevo Address", 13},
                {"Device Status", 10}, {"Connection Status", 13}, {"Host Status", 8},
                {"Message", 80}};
    }
    // Returns a copy on every call, so a change to rows reaches the window only when the window
    // asks again, as the redraw check near the end of the first test relies on.
    std::vector<std::array<std::string, 7>> Rows() override { return rows; }
    std::string StatusBarText() override { return status; }
    bool ConfigurationAllowed() override { return configurationAllowed; }
    void AttachView(shell::IWindowView* v) override { view = v; }
    bool StartHidden() override { return false; }
    // Keeps each click as an icon and mouse value pair in arrival order, so a test can compare the
    // whole sequence at once.
    void OnTrayNotify(std::uint32_t icon, int mouseMessage) override {
        trayClicks.emplace_back(icon, mouseMessage);
    }
    void OnCommand(int id) override { commands.push_back(id); }
    // Whatever mayClose holds decides whether a close goes through; it starts false, so a window
    // closes only after a test sets it.
    bool OnClose() override { return mayClose; }
    bool Ended() override { return false; }
    // Counts only the two message kinds the loop test posts; every other message is ignored and
    // answered with 0.
    platform::LRESULT OnMessage(platform::UINT msg, platform::WPARAM, platform::LPARAM) override {
        if (msg == platform::WM_USER) ++posts;
        if (msg == platform::WM_TIMER) ++ticks;
        return 0;
    }

    platform::EventLoop loop;
    std::vector<std::array<std::string, 7>> rows;
    std::string status = "Ready";
    bool configurationAllowed = true;
    // False by default, so a plain close() is refused just as the model refuses it for a service.
    bool mayClose = false;
    std::vector<int> commands;
    shell::IWindowView* view = nullptr;
    std::vector<std::pair<std::uint32_t, int>> trayClicks;
    int posts = 0;
    int ticks = 0;
};

class MainWindowQt : public ::testing::Test {
protected:
    // Runs once before any test in the suite, so a QApplication exists before the first widget is
    // built.
    static void SetUpTestSuite() { vekaqttest::EnsureApp(); }
    // Forwards to the shared helper; the tests assert on its bool result instead of sleeping for a
    // fixed time.
    static bool Until(const std::function<bool()>& cond) { return vekaqttest::Until(cond); }
    FakeModel model;
};

}  // namespace

TEST_F(MainWindowQt, TheFrameShowsTheModelAndItsMenusReachIt) {
    model.rows.push_back({"Files", "File", "0A1B2C", "AVAILABLE", "CONNECTED", "AVAILABLE", ""});
    model.status = "Scroll right for message(s).";
    vekaqt::CMainWindowQt window(model);
    window.show();
    EXPECT_EQ(window.size(), QSize(654, 209));
    // A fixed frame: no size but its own, a minimise box and no maximise box; the program's icon.
    EXPECT_EQ(window.minimumSize(), QSize(654, 209));
    EXPECT_EQ(window.maximumSize(), QSize(654, 209));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(window.statusBar()->isSizeGripEnabled());
    EXPECT_EQ(window.windowIcon().pixmap(32, 32).size(), QSize(32, 32));
    EXPECT_EQ(window.windowTitle(), "Trevo Quorvix");
    // Asserted rather than expected, because the lines below index column 4 and row 0 and must not
    // run on a shorter list.
    ASSERT_EQ(window.StatusList()->columnCount(), 7);
    EXPECT_EQ(window.StatusList()->headerItem()->text(4), "Connection Status");
    ASSERT_EQ(window.StatusList()->topLevelItemCount(), 1);
    EXPECT_EQ(window.StatusList()->topLevelItem(0)->text(2), "0A1B2C");
    EXPECT_EQ(window.statusBar()->currentMessage(), "Scroll right for message(s).");

    // Each action must exist before it is triggered; a null action stops the test and reports
    // which id was missing.
    for (int id : {IWindowModel::ID_DEVICES_PROPERTIES, IWindowModel::ID_DEVICES_RECONNECT,
                   IWindowModel::ID_APP_ABOUT}) {
        ASSERT_NE(window.Action(id), nullptr) << id;
        window.Action(id)->trigger();
    }
    // A double click on a row sends the same command as the properties action, which is why that
    // id appears twice in the expected list.
    emit window.StatusList()->itemDoubleClicked(window.StatusList()->topLevelItem(0), 0);
    EXPECT_EQ(
        model.commands,
        (std::vector<int>{IWindowModel::ID_DEVICES_PROPERTIES, IWindowModel::ID_DEVICES_RECONNECT,
                          IWindowModel::ID_APP_ABOUT, IWindowModel::ID_DEVICES_PROPERTIES}));

    // A row that changes is redrawn after the next command.
    model.rows[0][4] = "DISCONNECTED";
    // Any command works as the trigger here; the window rereads Rows() after it, and the copy now
    // holds the changed cell.
    window.Action(IWindowModel::ID_DEVICES_RECONNECT)->trigger();
    EXPECT_EQ(window.StatusList()->topLevelItem(0)->text(4), "DISCONNECTED");
}

// In the window's default width every column shows its whole title, the last one's ("Message")
// within the list's view.
TEST_F(MainWindowQt, TheColumnTitlesShowWhole) {
    vekaqt::CMainWindowQt window(model);
    window.show();
    // Column widths and header hints are read only after the window is actually shown, since a
    // hidden list need not have laid them out.
    ASSERT_TRUE(Until([&] { return window.isVisible(); }));
    QTreeWidget* list = window.StatusList();
    const QHeaderView* header = list->header();
    for (int i = 0; i < list->columnCount(); ++i)
        EXPECT_GE(list->columnWidth(i), header->sectionSizeHint(i))
            << list->headerItem()->text(i).toStdString();
    // Column 6 is the last one, "Message"; its start plus its wanted width must fit in the
    // viewport, so its title shows without scrolling.
    EXPECT_LE(header->sectionViewportPosition(6) + header->sectionSizeHint(6),
              list->viewport()->width());
}

TEST_F(MainWindowQt, WithoutConfigurationPropertiesLeaveTheDeviceMenu) {
    model.configurationAllowed = false;
    vekaqt::CMainWindowQt window(model);
    QMenu* device = window.menuBar()->actions().at(0)->menu();
    ASSERT_NE(device, nullptr);
    // Before the menu first opens it still holds all four entries.
    EXPECT_EQ(device->actions().size(), 4);
    emit device->aboutToShow();
    // Emitting twice checks that the trimming happens only once, leaving 2 entries and not fewer.
    emit device->aboutToShow();  // once only
    EXPECT_EQ(device->actions().size(), 2);
    EXPECT_EQ(window.Action(32772), nullptr);
    EXPECT_NE(window.Action(32775), nullptr);
}

TEST_F(MainWindowQt, AClosePassesThroughTheModel) {
    vekaqt::CMainWindowQt window(model);
    window.show();
    // close() returns false while the model refuses, and the window stays visible.
    EXPECT_FALSE(window.close());  // a service keeps its window
    EXPECT_TRUE(window.isVisible());
    model.mayClose = true;
    EXPECT_TRUE(window.close());
}

TEST_F(MainWindowQt, QtsLoopDrivesTheProgramsLoop) {
    // Registers the model with its own loop; the returned handle is the address for the post and
    // the timer below, and it is removed at the end so the loop does not keep a target that is
    // about to be destroyed.
    const platform::HWND h = model.loop.AddTarget(model);
    vekaqt::CMainWindowQt window(model);
    // Posted from another thread and joined, so the message arrives from outside the Qt thread.
    // Until then waits for the window's loop to deliver it.
    std::thread([&] { ASSERT_TRUE(platform::PostMessage(h, platform::WM_USER, 0, 0)); }).join();
    EXPECT_TRUE(Until([&] { return model.posts == 1; }));
    // Two ticks rather than one show that the timer repeats and is not a single shot.
    ASSERT_TRUE(platform::SetTimer(h, 1, 20));
    EXPECT_TRUE(Until([&] { return model.ticks >= 2; }));
    model.loop.RemoveTarget(h);
}

TEST_F(MainWindowQt, TheTrayIconsClicksReachTheModelAndItsMenuTheWindow) {
    {
        vekaqt::CMainWindowQt window(model);
        // Building the window attaches it to the model as its view; the check after the inner
        // block shows that destroying it detaches it again.
        ASSERT_EQ(model.view, &window);
        vekaqt::CTrayIconQt* tray = window.TrayIcon();
        ASSERT_EQ(window.Tray(), tray);
        // Only a desktop with a tray takes the icon; no picture, no icon.
        EXPECT_EQ(tray->Add(451, "Trevo Quorvix"), QSystemTrayIcon::isSystemTrayAvailable());
        // Add fails for an id that has no icon picture, on any desktop.
        EXPECT_FALSE(tray->Add(999, "Trevo Quorvix"));

        emit tray->Icon()->activated(QSystemTrayIcon::DoubleClick);
        emit tray->Icon()->activated(QSystemTrayIcon::Context);
        // A single click produces no call, so only the double click and the context request reach
        // the model, in that order.
        emit tray->Icon()->activated(QSystemTrayIcon::Trigger);  // a single click: nothing
        const std::uint32_t icon = tray->CurrentIcon();
        EXPECT_EQ(model.trayClicks,
                  (std::vector<std::pair<std::uint32_t, int>>{{icon, 0x0203}, {icon, 0x0204}}));

        // Builds the tray menu from id and label pairs, in the order given; the test then triggers
        // each entry.
        window.TrackMenu({{IWindowModel::ID_RESTORE, "&Restore"},
                          {IWindowModel::ID_DEVICES_RECONNECT, "&Reconnect"},
                          {IWindowModel::ID_APP_EXIT, "E&xit"}});
        ASSERT_NE(window.TrayMenu(), nullptr);
        const QList<QAction*> items = window.TrayMenu()->actions();
        ASSERT_EQ(items.size(), 3);
        EXPECT_EQ(items[0]->text(), "&Restore");
        // Hidden first, so triggering Restore has something to undo.
        window.hide();
        items[0]->trigger();
        EXPECT_TRUE(window.isVisible());
        items[1]->trigger();
        EXPECT_EQ(model.commands, std::vector<int>{IWindowModel::ID_DEVICES_RECONNECT});
        // Exit goes through the model's close check, and mayClose is still false, so the window
        // stays.
        items[2]->trigger();  // the model keeps a service's window
        EXPECT_TRUE(window.isVisible());
    }
    EXPECT_EQ(model.view, nullptr);
}

TEST_F(MainWindowQt, WithoutATrayIconAMinimisedWindowStaysReachable) {
    vekaqt::CMainWindowQt window(model);
    window.show();
    // The window manager minimised it.
    window.overrideWindowState(Qt::WindowMinimized);
    QWindowStateChangeEvent change(Qt::WindowNoState);
    QApplication::sendEvent(&window, &change);
    QApplication::processEvents();
    // No tray icon was added in this test, so a minimised window must stay visible rather than
    // hide itself into a tray that is not there.
    EXPECT_TRUE(window.isVisible());
}
