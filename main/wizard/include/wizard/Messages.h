// The configuration pages' message boxes: a string-table text with the stop icon, through
// the program's message sink, captioned with the product's name.
#pragma once

#include <cstdint>
#include <string>

#include "uikit/MessageBox.h"

namespace wizard {

using uikit::IDYES;
using uikit::MB_DEFBUTTON2;
using uikit::MB_ICONQUESTION;
using uikit::MB_ICONSTOP;
using uikit::MB_OK;
using uikit::MB_OKCANCEL;
using uikit::MB_YESNOCANCEL;

// Shows the text of `textId` with the stop icon and the buttons of `style`; the answer.
int StopBox(std::uint32_t textId, std::uint32_t style = MB_OK);

// Shows a text of the program's own with the stop icon and the buttons of `style`; the answer.
int TextBox(const std::string& text, std::uint32_t style = MB_OK);

// The text of `textId` with every "%1" replaced by `insert`.
std::string FormatString1(std::uint32_t textId, const std::string& insert);
// Shows that text with the icon and buttons of `style` (the stop icon when it names none);
// the answer.
int FormatBox(std::uint32_t textId, const std::string& insert, std::uint32_t style = MB_OK);

}  // namespace wizard
