// Access keys within a dialog.
#pragma once

class QWidget;

namespace uikitqt {

// While `dialog` lives, Alt with the access key of one of its buttons or field names types
// nothing into the field that has the focus: a greyed control takes no key, and the field
// would take it for text.
void KeepAccessKeysOutOfFields(QWidget& dialog);

}  // namespace uikitqt
