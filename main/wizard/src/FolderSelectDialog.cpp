/*
 * A "Change Path" dialog that edits a folder path next to a list of drives C: to Z:, with Browse
 * and Create Directory buttons. Picking a drive, browsing or typing all update m_strPath, and
 * SelectDrive keeps the drive list on the path's first letter. OK stores the selected drive and
 * closes only when the path checks pass. Cancel closes, first putting back the path the dialog
 * opened with if the current one names no existing folder.
 */
#include "wizard/FolderSelectDialog.h"

#include "core/VekaStrings.h"
#include "wizard/Folders.h"
#include "wizard/Messages.h"
#include "wizard/PathExchange.h"

namespace wizard {

namespace {

// The controls in the order they are laid out; the last field makes OK the default button.
uikit::DialogSpec DialogSpec() {
    using C = FolderSelectDialog;
    using uikit::ControlKind;
    return {"Change Path",
            0,
            0,
            {{0, ControlKind::Label, "Browse for existing, or specify new path"},
             {0, ControlKind::Label, "&Path :"},
             {C::IDC_PATH, ControlKind::Edit, ""},
             {0, ControlKind::Label, "&Drives :"},
             {C::IDC_DRIVES, ControlKind::DropList, ""},
             {C::IDC_BROWSE, ControlKind::Button, "&Browse..."},
             {C::IDC_CREATE_DIRECTORY, ControlKind::Button, "&Create Directory"},
             {uikit::IDOK, ControlKind::Button, "OK"},
             {uikit::IDCANCEL, ControlKind::Button, "Cancel"}},
            uikit::IDOK};
}

// The drive list's entry of a folder: its first letter followed by ":\".
std::string DriveEntryOf(const std::string& folder) {
    // Takes the first character whatever it is: "C:\SPL" gives "C:\", and "\SPL" gives "\:\",
    // which matches no drive row.
    return folder.empty() ? std::string() : folder.substr(0, 1) + ":\\";
}

}  // namespace

FolderSelectDialog::FolderSelectDialog() : m_spec(DialogSpec()) {}

// When no row matches, or the path is empty, the current selection is left as it is.
void FolderSelectDialog::SelectDrive(uikit::IControlPanel& panel) const {
    const std::string entry = DriveEntryOf(m_strPath);
    for (int row = 0; row < panel.RowCount(IDC_DRIVES); ++row)
        if (!entry.empty() && panel.RowText(IDC_DRIVES, row, 0) == entry) {
            panel.Select(IDC_DRIVES, row);
            return;
        }
}

void FolderSelectDialog::OnInitDialog(uikit::IControlPanel& panel) {
    panel.SetText(IDC_PATH, m_strPath);
    // Kept so that Cancel can restore it.
    m_strInitialPath = m_strPath;
    panel.ClearRows(IDC_DRIVES);
    // Starts at C, so A and B never appear even when present.
    for (char letter = 'C'; letter <= 'Z'; ++letter)
        if (DriveExists(letter)) panel.AddRow(IDC_DRIVES, {std::string(1, letter) + ":\\"});
    SelectDrive(panel);
}

void FolderSelectDialog::OnCreateDirectory(const uikit::IControlPanel& panel) const {
    // Cut to kMaxPath before any check, so a longer typed path is checked and made in its
    // shortened form.
    const std::string text = panel.GetText(IDC_PATH).substr(0, kMaxPath);
    if (text.empty()) {
        static_cast<void>(FormatBox(IDS_NO_PATH, {}));
        return;
    }
    if (!CheckFolderForm(text)) return;
    // An existing folder is reported, not made again; a failed creation names the path in its
    // message.
    if (FolderExists(text))
        static_cast<void>(FormatBox(IDS_DIRECTORY_EXISTS, text));
    else if (!MakeFolder(text))
        static_cast<void>(FormatBox(IDS_CREATE_FAILED, text));
}

void FolderSelectDialog::OnOK(uikit::IControlPanel& panel) {
    const int drive = panel.Selected(IDC_DRIVES);
    // Taken before the path checks, so it is updated even when OK is refused; empty when no drive
    // is selected.
    m_strDrive = drive < 0 ? std::string() : panel.RowText(IDC_DRIVES, drive, 0);
    // The validity check runs only once a path is present, and the dialog stays open if either
    // check fails.
    if (DDX_PathRequired(true, panel, IDC_PATH, m_strPath) && DDX_PathValid(true, panel, IDC_PATH))
        EndDialog(uikit::IDOK);
}

void FolderSelectDialog::OnCommand(int id, uikit::IControlPanel& panel) {
    switch (id) {
        case IDC_DRIVES: {
            const int row = panel.Selected(IDC_DRIVES);
            if (row < 0) return;
            // Choosing a drive replaces the whole path with its root, for example "D:\".
            m_strPath = panel.RowText(IDC_DRIVES, row, 0);
            panel.SetText(IDC_PATH, m_strPath);
            return;
        }
        case IDC_PATH:
            m_strPath = panel.GetText(IDC_PATH);
            // Every edit updates the path; the drive list follows only while the first letter is
            // an existing drive.
            if (!m_strPath.empty() && DriveExists(m_strPath[0])) SelectDrive(panel);
            return;
        case IDC_BROWSE:
            // An empty result (the browse was cancelled) leaves the path and the controls
            // unchanged.
            if (std::optional<std::string> folder =
                    BrowseForFolder(core::LoadVekaString(IDS_BROWSE_TITLE), m_strPath)) {
                m_strPath = *folder;
                panel.SetText(IDC_PATH, m_strPath);
                SelectDrive(panel);
            }
            return;
        case IDC_CREATE_DIRECTORY:
            OnCreateDirectory(panel);
            return;
        case uikit::IDOK:
            OnOK(panel);
            return;
        case uikit::IDCANCEL:
            // A typed path that names an existing folder survives Cancel; any other is replaced by
            // the path the dialog opened with.
            if (!FolderExists(m_strPath)) m_strPath = m_strInitialPath;
            EndDialog(uikit::IDCANCEL);
            return;
        default:
            return;
    }
}

}  // namespace wizard
