/*
 * Turns one message-box style word into a modal Qt box and its answer. The type bits choose the
 * buttons and their order, the icon bits the icon, the default bits the index of the default
 * button, and the system-modal bit keeps the box on top. The buttons are added in the order of
 * `Buttons`, and that order maps the pressed button back to its answer id; a box closed without a
 * matched button gets the answer of `ClosedAnswer`. Without a QApplication, or off its thread,
 * nothing is shown and the result is empty.
 */
#include "vekaqt/QuestionBoxQt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <vector>

#include "uikit/MessageBox.h"

namespace vekaqt {

namespace {

// A button of a box and the answer it gives.
struct Answer {
    QMessageBox::StandardButton button;
    int id;
};

constexpr Answer kOk{QMessageBox::Ok, uikit::IDOK};
constexpr Answer kCancel{QMessageBox::Cancel, uikit::IDCANCEL};
constexpr Answer kAbort{QMessageBox::Abort, uikit::IDABORT};
constexpr Answer kRetry{QMessageBox::Retry, uikit::IDRETRY};
constexpr Answer kIgnore{QMessageBox::Ignore, uikit::IDIGNORE};
constexpr Answer kYes{QMessageBox::Yes, uikit::IDYES};
constexpr Answer kNo{QMessageBox::No, uikit::IDNO};

// The buttons of each style, in their order on the box (an unknown style has OK only).
std::vector<Answer> Buttons(std::uint32_t style) {
    // Only the type bits count here, so icon, default and modality bits in the same word never
    // change the buttons.
    switch (style & uikit::MB_TYPEMASK) {
        case uikit::MB_OKCANCEL:
            return {kOk, kCancel};
        case uikit::MB_ABORTRETRYIGNORE:
            return {kAbort, kRetry, kIgnore};
        case uikit::MB_YESNOCANCEL:
            return {kYes, kNo, kCancel};
        case uikit::MB_YESNO:
            return {kYes, kNo};
        case uikit::MB_RETRYCANCEL:
            return {kRetry, kCancel};
        default:
            return {kOk};
    }
}

QMessageBox::Icon BoxIcon(std::uint32_t style) {
    // A style whose icon bits match none of these shows no icon at all.
    switch (style & uikit::MB_ICONMASK) {
        case uikit::MB_ICONSTOP:
            return QMessageBox::Critical;
        case uikit::MB_ICONQUESTION:
            return QMessageBox::Question;
        case uikit::MB_ICONEXCLAMATION:
            return QMessageBox::Warning;
        case uikit::MB_ICONINFORMATION:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// What a box closed without a button answers, as its Escape key does: its Cancel, else its
// one button, else Abort of Abort/Retry/Ignore and No of Yes/No.
int ClosedAnswer(const std::vector<Answer>& buttons) {
    // Cancel wins wherever it sits, so Yes/No/Cancel answers Cancel and not No.
    for (const Answer& a : buttons)
        if (a.id == kCancel.id) return a.id;
    if (buttons.size() == 1) return buttons.front().id;
    // With no Cancel and more than one button, only Abort/Retry/Ignore and Yes/No are left: the
    // first answers Abort, Yes/No answers No.
    return buttons.front().id == kAbort.id ? kAbort.id : kNo.id;
}

}  // namespace

std::optional<int> AskQuestionQt(const std::string& text, const std::string& caption,
                                 std::uint32_t style) {
    // Widgets can only be made on the application's own thread, so an empty result tells the
    // caller that nothing was asked.
    if (QApplication::instance() == nullptr ||
        QThread::currentThread() != QApplication::instance()->thread())
        return std::nullopt;
    const std::vector<Answer> buttons = Buttons(style);
    QMessageBox box(BoxIcon(style), QString::fromStdString(caption), QString::fromStdString(text));
    box.setObjectName("question");
    std::vector<QPushButton*> pushButtons;
    for (const Answer& a : buttons) pushButtons.push_back(box.addButton(a.button));
    // The default bits shifted down give a zero-based index, so a default field of 1 marks No in
    // Yes/No.
    const std::size_t preferred = (style & uikit::MB_DEFMASK) >> uikit::kDefButtonShift;
    // An index past the buttons falls back to the first one, e.g. a third-button default on an
    // OK/Cancel box makes OK the default.
    box.setDefaultButton(pushButtons[preferred < pushButtons.size() ? preferred : 0]);
    box.setWindowModality(Qt::ApplicationModal);
    if ((style & uikit::MB_SYSTEMMODAL) != 0)
        box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    (void)box.exec();
    const auto* clicked = box.clickedButton();
    // The pointers are matched in the order of `buttons`, so a match at i gives buttons[i].id.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (clicked == pushButtons[i]) return buttons[i].id;
    return ClosedAnswer(buttons);
}

}  // namespace vekaqt
