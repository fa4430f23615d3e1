/*
 * Tests the dialog hooks. RunModal gives IDCANCEL until a runner is installed and then returns the
 * runner's result, which here drives the model against a MemoryPanel. Message and question boxes
 * without their own caption take the title source's text, read at the moment each box is shown.
 * Each test puts every hook back to nullptr, since the hooks are shared by the whole process.
 */
#include "uikit/Dialog.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace uikit {
namespace {

class Counter : public IDialogModel {
public:
    Counter() {
        // Edit 10 is made disabled, which the runner checks through IsEnabled.
        m_spec.controls = {{10, ControlKind::Edit, "", false, 3}, {1, ControlKind::Button, "OK"}};
    }
    const DialogSpec& Spec() const override { return m_spec; }
    void OnInitDialog(IControlPanel& panel) override { panel.SetText(10, "0"); }
    void OnCommand(int id, IControlPanel& panel) override {
        // Pressing 1 ends with IDOK only when the edit holds "2".
        if (id == 1) EndDialog(panel.GetText(10) == "2" ? IDOK : IDCANCEL);
    }

private:
    DialogSpec m_spec;
};

TEST(Dialog, RunsThroughTheInstalledRunnerAndCancelsWithoutOne) {
    Counter model;
    EXPECT_EQ(RunModal(model), IDCANCEL);
    SetModalRunner([](IDialogModel& m) {
        MemoryPanel panel(m.Spec());
        EXPECT_FALSE(panel.IsEnabled(10));
        m.OnInitDialog(panel);
        panel.SetText(10, "2");
        // The loop stops as soon as the model has ended, and after three presses at most.
        for (int i = 0; i < 3 && !m.Ended(); ++i) m.OnCommand(1, panel);
        return m.Result();
    });
    EXPECT_EQ(RunModal(model), IDOK);
    SetModalRunner(nullptr);

    std::string shown;
    SetMessageSink([&](const std::string& text, const std::string& caption, MessageIcon) {
        shown = caption + ": " + text;
    });
    ShowMessage("hello");
    // No title source is installed, so the caption is empty.
    EXPECT_EQ(shown, ": hello");
    SetMessageSink(nullptr);
    // With no chooser installed, nothing is chosen.
    EXPECT_FALSE(ChooseFile("log", "x.log").has_value());
}

// A box without a caption of its own is put under the application's title, read when the box
// is shown; a caption of its own stays.
TEST(Dialog, BoxesWithoutACaptionTakeTheApplicationTitle) {
    std::vector<std::string> shown;
    SetMessageSink([&](const std::string& text, const std::string& caption, MessageIcon) {
        shown.push_back(caption + ": " + text);
    });
    SetQuestionBox([&](const std::string& text, const std::string& caption, std::uint32_t) {
        shown.push_back(caption + ": " + text);
        return std::optional<int>(IDOK);
    });
    std::string title = "Trevo Printing Module";
    SetApplicationTitle([&] { return title; });
    ShowMessage("a");
    ShowMessage("b", MessageIcon::Stop, "Arlo Front-End Service Provider");
    // The title changes after both messages, so box "c" shows the new title while "a" kept the old
    // one.
    title = "Trevo Print";
    EXPECT_EQ(AskQuestion("c", "", MB_OKCANCEL), IDOK);
    EXPECT_EQ(AskQuestion("d", "Error", MB_OK), IDOK);
    SetApplicationTitle(nullptr);
    SetQuestionBox(nullptr);
    SetMessageSink(nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{"Trevo Printing Module: a",
                                               "Arlo Front-End Service Provider: b",
                                               "Trevo Print: c", "Error: d"}));
}

}  // namespace
}  // namespace uikit
