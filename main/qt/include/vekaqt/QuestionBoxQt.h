// The operator's questions in the program with a display: a modal message box with the
// caption, text, icon and buttons of the question's style (as message boxes have it), its
// default button the one the style names, and the button pressed as the answer (IDOK,
// IDCANCEL, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No). A system-modal question stays above the
// other windows. Closing the box without a button answers as its Escape key does: Cancel
// where the box has it, else the one button of an OK box, else No or Abort.
//
// Threads: the thread of the QApplication only (the question box hook asks nothing on any
// other and gives nothing there); the box's loop keeps serving that thread while it waits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vekaqt {

std::optional<int> AskQuestionQt(const std::string& text, const std::string& caption,
                                 std::uint32_t style);

}  // namespace vekaqt
