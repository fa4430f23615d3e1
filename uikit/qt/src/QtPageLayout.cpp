/*
 * Arranges a page's placed controls from top to bottom in a vertical layout. LayOutTopDown walks
 * the controls in order: a group control and the run of controls GroupEnd gives it go to AddGroup,
 * which lays a form over the group's frame, and every other run up to the next group goes into a
 * plain form. AddRows fills a form, putting buttons that follow one another on one row and pairing
 * a control with the next one where Beside allows. A final stretch keeps everything at the top of
 * the page.
 */
#include "uikitqt/QtPageLayout.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace uikitqt {

namespace {

using uikit::ControlKind;
using Controls = std::vector<PlacedControl>;

bool IsField(ControlKind kind) {
    return kind == ControlKind::Edit || kind == ControlKind::DropList;
}

// Trailing spaces are skipped, so "Size: " counts as ending with a colon; an empty or all-space
// text does not.
bool EndsWithColon(const std::string& text) {
    const auto last = text.find_last_not_of(' ');
    return last != std::string::npos && text[last] == ':';
}

// Whether `next` stands beside `control` on one row. A longer text (a sentence or more) stands
// above what follows it; a field with its own name takes no other caption.
bool Beside(const uikit::ControlSpec& control, const uikit::ControlSpec& next) {
    constexpr std::size_t kCaption = 40;  // the longest text taken for a field's caption
    // A named field gets its own caption from the panel, so neither a label nor a radio pairs with
    // it.
    if (IsField(next.kind) && !next.label.empty()) return false;
    // A radio pairs only with an unnamed field right after it, which then stands in the radio's
    // row.
    if (control.kind == ControlKind::Radio) return IsField(next.kind);
    // Example: a label "Name:" before an unnamed edit shares its row, as it does before another
    // label; a label of 41 characters stands alone.
    if (control.kind != ControlKind::Label || control.label.size() > kCaption) return false;
    return IsField(next.kind) || (next.kind == ControlKind::Label && EndsWithColon(control.label));
}

// OK and Cancel end a group in GroupEnd, so they never go inside its frame.
bool IsDialogButton(const uikit::ControlSpec& control) {
    return control.kind == ControlKind::Button &&
           (control.id == uikit::IDOK || control.id == uikit::IDCANCEL);
}

// The end of the controls the group at `group` holds.
std::size_t GroupEnd(const Controls& controls, std::size_t group) {
    std::size_t end = group + 1;
    // When the group's first control is a radio, the group holds only radios and fields that
    // directly follow a radio. Example: Group, Radio, Radio, Edit, Label gives end 4, leaving the
    // label outside the frame.
    const bool radios = end < controls.size() && controls[end].spec->kind == ControlKind::Radio;
    for (; end < controls.size(); ++end) {
        const uikit::ControlSpec& c = *controls[end].spec;
        if (c.kind == ControlKind::Group || IsDialogButton(c)) break;
        const bool radioField =
            IsField(c.kind) && controls[end - 1].spec->kind == ControlKind::Radio;
        if (radios && c.kind != ControlKind::Radio && !radioField) break;
    }
    // Equals group + 1 when the group holds nothing.
    return end;
}

QFormLayout* NewForm() {
    auto* form = new QFormLayout;
    // Fields stretch to the form's width, and captions stay beside their fields instead of
    // wrapping above them.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return form;
}

// Rows for controls [begin, end): buttons one after another share a row.
void AddRows(QFormLayout& form, const Controls& controls, std::size_t begin, std::size_t end) {
    // The row taking buttons; null while the previous control was not a button.
    QHBoxLayout* buttons = nullptr;
    for (std::size_t i = begin; i < end; ++i) {
        const PlacedControl& c = controls[i];
        if (c.spec->kind == ControlKind::Button) {
            if (buttons == nullptr) {
                buttons = new QHBoxLayout;
                form.addRow(buttons);
            }
            buttons->addWidget(c.widget);
            continue;
        }
        // The stretch after a run of buttons keeps them at the row's left.
        if (buttons != nullptr) buttons->addStretch();
        buttons = nullptr;
        if (c.caption != nullptr) {
            form.addRow(c.caption, c.widget);
        } else if (i + 1 < end && Beside(*c.spec, *controls[i + 1].spec)) {
            // A caption in the label column stays on one line; the panel makes every label wrap.
            if (auto* label = qobject_cast<QLabel*>(c.widget)) label->setWordWrap(false);
            form.addRow(c.widget, controls[i + 1].widget);
            // The paired control is placed already, so it is skipped.
            ++i;
        } else {
            form.addRow(c.widget);
        }
    }
    if (buttons != nullptr) buttons->addStretch();
}

// The group's frame, with its controls laid over it inside the frame.
void AddGroup(QVBoxLayout& layout, QWidget& page, QWidget& frame, const Controls& controls,
              std::size_t begin, std::size_t end) {
    // The frame and the form's body share grid cell (0,0), so the body lies over the frame and not
    // in the group box's own layout.
    auto* cell = new QGridLayout;
    cell->setContentsMargins(0, 0, 0, 0);
    cell->addWidget(&frame, 0, 0);
    auto* body = new QWidget(&page);
    QFormLayout* form = NewForm();
    body->setLayout(form);
    const int margin = frame.style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    // The top margin adds a line of the frame's font height so the first row clears the group's
    // title.
    form->setContentsMargins(margin, frame.fontMetrics().height() + margin, margin, margin);
    AddRows(*form, controls, begin, end);
    cell->addWidget(body, 0, 0);
    layout.addLayout(cell);
}

}  // namespace

void LayOutTopDown(QVBoxLayout& layout, QWidget& page, const Controls& controls) {
    std::size_t i = 0;
    while (i < controls.size()) {
        const PlacedControl& c = controls[i];
        if (c.spec->kind == ControlKind::Group) {
            const std::size_t end = GroupEnd(controls, i);
            if (end == i + 1) {
                // Its title alone: the style would draw a frame, empty, below it.
                if (auto* box = qobject_cast<QGroupBox*>(c.widget)) {
                    box->setFlat(true);
                    box->setStyleSheet("QGroupBox { border: none; }");
                }
                layout.addWidget(c.widget);
            } else {
                AddGroup(layout, page, *c.widget, controls, i + 1, end);
            }
            // The group's controls are used up with it.
            i = end;
            continue;
        }
        std::size_t end = i + 1;
        while (end < controls.size() && controls[end].spec->kind != ControlKind::Group) ++end;
        QFormLayout* form = NewForm();
        layout.addLayout(form);
        AddRows(*form, controls, i, end);
        i = end;
    }
    // The stretch keeps the controls at the top when the page is taller than they need.
    layout.addStretch(1);
}

}  // namespace uikitqt
