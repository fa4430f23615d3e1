/*
 * Edits VORS host access: whether VORS connectivity is required, whether C1C2 is translated, and
 * the five region switch commands. The required flag and C1C2 setting are stored in one profile
 * file, the commands in another under each region's section as CHGCHG. Commands are read into at
 * most nine characters and saved cut to nine and uppercased.
 */
#include "zel/VorsDlg.h"

#include <array>
#include <string>

#include "platform/Profile.h"
#include "platform/Text.h"
#include "zel/VorsSettings.h"

namespace zel {
namespace {

using uikit::ControlKind;
using uikit::IControlPanel;

// Profile values are read into kCommandLength + 1 bytes; edits are cut to kCommandLength before
// saving.
constexpr std::size_t kCommandLength = 9;

struct RegionField {
    int id;
    const char* section;
    const char* fallback;
};

// Each region's control id, profile section and default command used when the profile has none.
constexpr std::array<RegionField, 5> kFields{{
    {vorsdlg::kHome, "HOME", "..TREVO"},
    {vorsdlg::kNordia, "NORDIA", "..NOR"},
    {vorsdlg::kEstaria, "ESTARIA", "..EST"},
    {vorsdlg::kSudria, "SUDRIA", "..SUD"},
    {vorsdlg::kVestria, "VESTRIA", "..VES"},
}};

}  // namespace

const uikit::DialogSpec& CVorsDlg::Spec() const {
    static const uikit::DialogSpec spec{
        "Vors Host Configuration Options",
        366,
        226,
        {
            {0, ControlKind::Label,
             "This is the configuration utility to allow users to access VORS Hosts. Place a "
             "check in the checkbox below should you require access to VORS end systems."},
            {vorsdlg::kHome, ControlKind::Edit, "Cmd to switch back to Trevo", true, 9},
            {vorsdlg::kNordia, ControlKind::Edit, "Cmd to switch to Nordia", true, 9},
            {vorsdlg::kEstaria, ControlKind::Edit, "Cmd to switch to Estaria", true, 9},
            {vorsdlg::kSudria, ControlKind::Edit, "Cmd to switch to Sudria", true, 9},
            {vorsdlg::kVestria, ControlKind::Edit, "Cmd to switch to Vestria", true, 9},
            {vorsdlg::kC1C2, ControlKind::Check, "Translate Vors C1C2"},
            {vorsdlg::kRequire, ControlKind::Check, "Require VORS connectivity"},
            {vorsdlg::kOK, ControlKind::Button, "OK"},
            {vorsdlg::kCancel, ControlKind::Button, "Cancel"},
        },
        vorsdlg::kOK};
    return spec;
}

void CVorsDlg::OnInitDialog(IControlPanel& panel) {
    const std::string trevo = ProfileName(kTrevoIni);
    panel.SetCheck(vorsdlg::kRequire,
                   platform::GetPrivateProfileInt("VORS", "HostTrans", 0, trevo.c_str()) != 0);
    // C1C2 translation always starts unchecked; OK writes whatever is checked then.
    panel.SetCheck(vorsdlg::kC1C2, false);
    LoadCommands(panel);
}

void CVorsDlg::LoadCommands(IControlPanel& panel) {
    const std::string vors = ProfileName(kVorsIni);
    for (const RegionField& f : kFields) {
        char value[kCommandLength + 1] = {};
        (void)platform::GetPrivateProfileString(f.section, "CHGCHG", f.fallback, value,
                                                sizeof value, vors.c_str());
        panel.SetText(f.id, value);
    }
}

void CVorsDlg::OnCommand(int id, IControlPanel& panel) {
    switch (id) {
        case vorsdlg::kRequire:
            // Ticking the require box reloads the commands from the profile, discarding edits;
            // unticking leaves the fields as they are.
            if (panel.GetCheck(vorsdlg::kRequire)) LoadCommands(panel);
            return;
        case vorsdlg::kOK:
        case uikit::IDOK:
            OnOK(panel);
            return;
        case vorsdlg::kCancel:
        case uikit::IDCANCEL:
            EndDialog(uikit::IDCANCEL);
            return;
        default:
            return;
    }
}

void CVorsDlg::OnOK(IControlPanel& panel) {
    const std::string trevo = ProfileName(kTrevoIni);
    (void)platform::WritePrivateProfileString(
        "VORS", "C1C2Trans", panel.GetCheck(vorsdlg::kC1C2) ? "1" : "0", trevo.c_str());
    // Commands are written only when VORS is required, "nor1" being stored as "NOR1"; otherwise
    // only HostTrans 0 is written and the stored commands stay.
    if (panel.GetCheck(vorsdlg::kRequire)) {
        const std::string vors = ProfileName(kVorsIni);
        for (const RegionField& f : kFields) {
            const std::string command =
                platform::ToUpperAscii(panel.GetText(f.id).substr(0, kCommandLength));
            (void)platform::WritePrivateProfileString(f.section, "CHGCHG", command.c_str(),
                                                      vors.c_str());
        }
        (void)platform::WritePrivateProfileString("VORS", "HostTrans", "1", trevo.c_str());
    } else {
        (void)platform::WritePrivateProfileString("VORS", "HostTrans", "0", trevo.c_str());
    }
    EndDialog(uikit::IDOK);
}

}  // namespace zel
