// Access keys within a dialog.
#pragma once

class QWidget;

namespace uikitqt {

// While `dialog` lives, Alt with a letter types nothing into the field that has the focus,
// whether the letter is the access key of a control on the page shown, of a greyed control
// (which takes no key, so the field would get it) or of none: what a control takes as its
// access key it takes first, and the rest is dropped.
void KeepAltKeysOutOfFields(QWidget& dialog);

}  // namespace uikitqt
