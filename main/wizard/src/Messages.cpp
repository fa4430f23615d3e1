/*
 * Shows operator message boxes captioned with the product name, and builds texts from the Veka
 * string table with one "%1" insert.
 */
#include "wizard/Messages.h"

#include "core/Branding.h"
#include "core/OperatorQuestion.h"
#include "core/VekaStrings.h"

namespace wizard {

namespace {

int Box(const std::string& text, std::uint32_t style) {
    const std::string caption =
        core::LoadVekaString(core::BrandStringId(core::BrandText::ProductName));
    // A style without icon bits gets the stop icon; a style that names an icon keeps it.
    return core::OperatorMessageBox(
        text, caption, (style & uikit::MB_ICONMASK) != 0 ? style : style | MB_ICONSTOP);
}

}  // namespace

int StopBox(std::uint32_t textId, std::uint32_t style) {
    return Box(core::LoadVekaString(textId), style);
}

int TextBox(const std::string& text, std::uint32_t style) {
    return Box(text, style);
}

std::string FormatString1(std::uint32_t textId, const std::string& insert) {
    std::string text = core::LoadVekaString(textId);
    // The search resumes after the inserted text, so an insert that itself contains "%1" is not
    // expanded again. For example, "%1 to %1" with "A" gives "A to A".
    for (auto at = text.find("%1"); at != std::string::npos;
         at = text.find("%1", at + insert.size()))
        text.replace(at, 2, insert);
    return text;
}

int FormatBox(std::uint32_t textId, const std::string& insert, std::uint32_t style) {
    return Box(FormatString1(textId, insert), style);
}

}  // namespace wizard
