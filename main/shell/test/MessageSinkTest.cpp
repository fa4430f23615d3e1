/*
 * Tests a message sink that, while installed, takes over operator message boxes and questions. It
 * keeps each as "caption: text" and answers from a script in order. Once the script runs out, it
 * gives each style the answer a box would get if nobody pressed anything.
 */
#include "shell/MessageSink.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/OperatorQuestion.h"
#include "uikit/Dialog.h"

using shell::CMessageSink;

TEST(MessageSink, BoxesAreWrittenAndAnsweredFromTheScriptThenAsNobodyWouldAnswer) {
    CMessageSink sink(nullptr);
    sink.Install();
    // The two scripted answers go to the first two boxes, whatever their style.
    sink.Script({uikit::IDOK, 6});
    EXPECT_EQ(core::OperatorMessageBox("Retry Printing ?", "Veka", uikit::MB_OKCANCEL),
              uikit::IDOK);
    EXPECT_EQ(core::OperatorMessageBox("Q", "Veka", uikit::MB_YESNO), 6);
    // With the script used up, OK answers IDOK, Yes/No answers IDNO, and styles with Cancel answer
    // IDCANCEL.
    const struct {
        std::uint32_t style;
        int answer;
    } absent[] = {{uikit::MB_OK | uikit::MB_ICONSTOP, uikit::IDOK},
                  {uikit::MB_OKCANCEL, uikit::IDCANCEL},
                  {uikit::MB_YESNO, uikit::IDNO},
                  {uikit::MB_YESNOCANCEL, uikit::IDCANCEL},
                  {uikit::MB_RETRYCANCEL, uikit::IDCANCEL}};
    for (const auto& a : absent)
        EXPECT_EQ(core::OperatorMessageBox("X", "Veka", a.style), a.answer) << a.style;
    uikit::ShowMessage("A page says so", uikit::MessageIcon::Stop);
    const auto shown = sink.Shown();
    // Eight lines: the two scripted boxes, the five unscripted ones and the ShowMessage call.
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(shown[0], "Veka: Retry Printing ?");
    EXPECT_EQ(shown.back(), "Trevo Printing Module: A page says so");
    sink.Uninstall();
}

// A device's question has no caption of its own: it is put under the application's title,
// on the screen as in the log, never under the program's file name.
TEST(MessageSink, AQuestionWithoutACaptionHasTheApplicationTitle) {
    CMessageSink sink(nullptr);
    sink.Install();
    std::vector<std::string> asked;
    // The question box answers IDOK, and it records the caption the question is actually given.
    uikit::SetQuestionBox([&](const std::string& text, const std::string& caption, std::uint32_t) {
        asked.push_back(caption + ": " + text);
        return std::optional<int>(uikit::IDOK);
    });
    EXPECT_EQ(core::AskOperator("Retry Printing ?", core::MB_SYSTEMMODAL_OKCANCEL), uikit::IDOK);
    uikit::SetQuestionBox({});
    sink.Uninstall();
    EXPECT_EQ(asked, std::vector<std::string>{"Trevo Printing Module: Retry Printing ?"});
    // The sink's record holds the same caption the question box got.
    EXPECT_EQ(sink.Shown(), asked);
}
