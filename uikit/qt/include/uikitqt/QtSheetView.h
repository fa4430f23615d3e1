// The Qt view of a property sheet: each page laid out from its own control list before the
// sheet shows. A wizard is a dialog with its pages stacked and Back, Next (or Finish) and
// Cancel buttons of its own that follow the sheet: the sheet decides where Back and Next
// lead. Each page opens with the focus in its first field. Return presses the wizard's
// default button (Next, or Finish in its place), and its buttons keep their access keys
// (Alt+B, Alt+N) on every page: a page's control with one of those keys shows without it. A
// tabbed sheet shows its pages as tabs with OK and Cancel, the first page with the focus in its
// first field; Return presses the default button of the page in front, OK when it names none.
// A button that has the focus takes Return for itself. Buttons are named "sheet-back",
// "sheet-next", "sheet-finish", "sheet-ok" and "sheet-cancel"; controls "control-<id>" as in
// the dialog view. The sheet is as large as its largest page, whatever page it opens on and
// whatever its pages say.
#pragma once

#include <functional>

#include "uikit/PropertySheet.h"

class QDialog;

namespace uikitqt {

// Shows the sheet modally (a QApplication must exist); `drive`, when given, runs once the
// dialog is up. The sheet's result, IDCANCEL when it did not end itself.
int RunQtSheet(uikit::CPropertySheet& sheet, const std::function<void(QDialog&)>& drive = {});

}  // namespace uikitqt
