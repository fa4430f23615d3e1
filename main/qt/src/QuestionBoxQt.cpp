#include "vekaqt/QuestionBoxQt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <vector>

namespace vekaqt {

namespace {

constexpr std::uint32_t kButtonsMask = 0x0F;
constexpr std::uint32_t kIconMask = 0xF0;
constexpr std::uint32_t kDefaultMask = 0xF00;
constexpr std::uint32_t kDefaultShift = 8;
constexpr std::uint32_t kSystemModal = 0x1000;

// A button of a box and the answer it gives.
struct Answer {
    QMessageBox::StandardButton button;
    int id;
};

constexpr Answer kOk{QMessageBox::Ok, 1};
constexpr Answer kCancel{QMessageBox::Cancel, 2};
constexpr Answer kAbort{QMessageBox::Abort, 3};
constexpr Answer kRetry{QMessageBox::Retry, 4};
constexpr Answer kIgnore{QMessageBox::Ignore, 5};
constexpr Answer kYes{QMessageBox::Yes, 6};
constexpr Answer kNo{QMessageBox::No, 7};

// The buttons of each style, in their order on the box (an unknown style has OK only).
std::vector<Answer> Buttons(std::uint32_t style) {
    switch (style & kButtonsMask) {
        case 1:
            return {kOk, kCancel};
        case 2:
            return {kAbort, kRetry, kIgnore};
        case 3:
            return {kYes, kNo, kCancel};
        case 4:
            return {kYes, kNo};
        case 5:
            return {kRetry, kCancel};
        default:
            return {kOk};
    }
}

QMessageBox::Icon BoxIcon(std::uint32_t style) {
    switch (style & kIconMask) {
        case 0x10:
            return QMessageBox::Critical;
        case 0x20:
            return QMessageBox::Question;
        case 0x30:
            return QMessageBox::Warning;
        case 0x40:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// What a box closed without a button answers, as its Escape key does: its Cancel, else its
// one button, else Abort of Abort/Retry/Ignore and No of Yes/No.
int ClosedAnswer(const std::vector<Answer>& buttons) {
    for (const Answer& a : buttons)
        if (a.id == kCancel.id) return a.id;
    if (buttons.size() == 1) return buttons.front().id;
    return buttons.front().id == kAbort.id ? kAbort.id : kNo.id;
}

}  // namespace

std::optional<int> AskQuestionQt(const std::string& text, const std::string& caption,
                                 std::uint32_t style) {
    if (QApplication::instance() == nullptr ||
        QThread::currentThread() != QApplication::instance()->thread())
        return std::nullopt;
    const std::vector<Answer> buttons = Buttons(style);
    QMessageBox box(BoxIcon(style), QString::fromStdString(caption), QString::fromStdString(text));
    box.setObjectName("question");
    std::vector<QPushButton*> pushButtons;
    for (const Answer& a : buttons) pushButtons.push_back(box.addButton(a.button));
    const std::size_t preferred = (style & kDefaultMask) >> kDefaultShift;
    box.setDefaultButton(pushButtons[preferred < pushButtons.size() ? preferred : 0]);
    box.setWindowModality(Qt::ApplicationModal);
    if ((style & kSystemModal) != 0)
        box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    (void)box.exec();
    const auto* clicked = box.clickedButton();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (clicked == pushButtons[i]) return buttons[i].id;
    return ClosedAnswer(buttons);
}

}  // namespace vekaqt
