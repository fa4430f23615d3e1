// How the Qt view places the controls of a page (or of a dialog) it made from the page's control
// list: top-down in the list's order, the free space at the bottom. A short static text (a
// caption) stands beside the field after it (an edit, a drop-down list, or a value shown as text
// after a caption that ends in a colon), a radio button beside its edit, an edit's own name
// beside it; other texts and the lists they name take a row of their own. A group box frames the
// controls the page puts inside it: those after it, up to the next group or the dialog's OK and
// Cancel (a group of radio buttons holds only its radios and their edits). Its frame is drawn
// behind them, so disabling or hiding the group leaves them as they are. A group that holds nothing
// is a plain section title.
#pragma once

#include <vector>

#include "uikit/Dialog.h"

class QLabel;
class QVBoxLayout;
class QWidget;

namespace uikitqt {

struct PlacedControl {
    const uikit::ControlSpec* spec;
    QWidget* widget;            // made by the panel, a child of `page`
    QLabel* caption = nullptr;  // the field's own name (QtPanel::Caption), when it has one
};

// Lays `controls`, in the page's order, out into `layout`, the layout of `page`.
void LayOutTopDown(QVBoxLayout& layout, QWidget& page, const std::vector<PlacedControl>& controls);

}  // namespace uikitqt
