#include "wizard/VekaPrpFile.h"

#include "core/TraceLog.h"
#include "core/VekaStrings.h"
#include "wizard/DataExchange.h"
#include "wizard/Folders.h"
#include "wizard/Messages.h"
#include "wizard/PageSequence.h"
#include "wizard/Store.h"
#include "wizard/WizardIds.h"

namespace wizard {

namespace {

using uikit::ControlKind;

// Fallback folder used when neither the defaults key nor a stored device gives one.
constexpr char kDefaultFolder[] = "C:\\";

// Only the layout is fixed here; the drop list's rows are added at run time by LoadFileType.
uikit::DialogSpec PageSpec() {
    using C = CVekaPrpFile;
    return {"File",
            0,
            0,
            {{0, ControlKind::Label, "&Select Type:"},
             {C::IDC_SELECT_FILE, ControlKind::DropList, ""},
             {0, ControlKind::Label, "File &Location:"},
             {C::IDC_FILE_LOCATION, ControlKind::Edit, ""},
             {C::IDC_BROWSE, ControlKind::Button, "&Browse"}}};
}

}  // namespace

CVekaPrpFile::CVekaPrpFile() : CWizardPage(IDD_FILE, PageSpec()) {}

// Only rows 0 and 1 exist, and their text is string IDS_FILE_SINGLE + index, so the two string ids
// must be consecutive; any other index is logged and gives an empty text.
std::string CVekaPrpFile::GetFileType(int index) {
    if (index == 0 || index == 1) return core::LoadVekaString(IDS_FILE_SINGLE + index);
    TRACE_STRING(CTraceLog::LEVEL_ERROR,
                 "CVekaPrpFile::GetFileType(): LoadString():", "Out of bounds");
    return {};
}

// The list is cleared first so a second call does not duplicate rows; a row count that did not
// grow by exactly one after AddRow is logged, and the loop goes on.
void CVekaPrpFile::LoadFileType(uikit::IControlPanel& panel) {
    panel.ClearRows(IDC_SELECT_FILE);
    for (int index = 0; index < 2; ++index) {
        const int before = panel.RowCount(IDC_SELECT_FILE);
        panel.AddRow(IDC_SELECT_FILE, {GetFileType(index)});
        if (panel.RowCount(IDC_SELECT_FILE) != before + 1)
            TRACE_STRING(CTraceLog::LEVEL_ERROR,
                         "CVekaPrpFile::LoadFileType(): AddString():", "FileType failed");
    }
}

void CVekaPrpFile::OnInitDialog(uikit::IControlPanel& panel) {
    LoadFileType(panel);
    if (platform::StoreKey defaults;
        OpenToRead(defaults, kApplicationKey + kDefaultsDeviceKey) == platform::ERROR_SUCCESS)
        m_strFolder = QueryString(defaults, "File Location");
    if (m_strFolder.empty()) m_strFolder = kDefaultFolder;
    LoadExistingDevice();
    ToControls(panel);
}

// Returns with nothing changed for a new device (empty key), an unreadable key or a stored device
// of another type. A Multiple Files value of 0 picks row 0 and any non-zero value picks row 1,
// e.g. 5 gives GetFileType(1).
void CVekaPrpFile::LoadExistingDevice() {
    platform::StoreKey device;
    if (m_strDeviceKey.empty() ||
        OpenToRead(device, kApplicationKey + m_strDeviceKey) != platform::ERROR_SUCCESS)
        return;
    if (QueryString(device, "Device Type") == kFile) {
        m_strFileType = GetFileType(QueryDword(device, "Multiple Files") == 0 ? 0 : 1);
        // A folder that cannot be read leaves the default one.
        ReadString(device, "File Location", m_strFolder);
    }
}

void CVekaPrpFile::OnSetActive(uikit::IControlPanel& panel) {
    DisableBrowseWhenReadOnly(panel);
}

// Always lets the page be left; the folder is checked only in OnWizardNext.
bool CVekaPrpFile::OnKillActive(uikit::IControlPanel& panel) {
    FromControls(panel);
    return true;
}

void CVekaPrpFile::ToControls(uikit::IControlPanel& panel) const {
    SelectListText(panel, IDC_SELECT_FILE, m_strFileType);
    panel.SetText(IDC_FILE_LOCATION, m_strFolder);
}

void CVekaPrpFile::FromControls(const uikit::IControlPanel& panel) {
    m_strFileType = ListText(panel, IDC_SELECT_FILE);
    m_strFolder = panel.GetText(IDC_FILE_LOCATION);
}

void CVekaPrpFile::OnCommand(int id, uikit::IControlPanel& panel) {
    if (id == IDC_BROWSE) OnBrowse(panel);
}

// Reads the controls first so the browse starts from the folder as typed; a browse that returns no
// value keeps it, and ToControls shows the result either way.
void CVekaPrpFile::OnBrowse(uikit::IControlPanel& panel) {
    FromControls(panel);
    if (const auto folder = BrowseForFolder("", m_strFolder)) m_strFolder = *folder;
    ToControls(panel);
}

// Logs the missing folder by name; an empty folder is already caught in OnWizardNext before this
// runs.
bool CVekaPrpFile::FileLocationExists() const {
    if (FolderExists(m_strFolder)) return true;
    TRACE_FORMAT(CTraceLog::LEVEL_ERROR, "CVekaPrpFile::FileLocationExists():", "szFileLocation=%s",
                 m_strFolder.c_str());
    return false;
}

// Checks run in order: an empty folder, then a folder that does not exist, each showing a stop box
// and returning kStay; only after both pass is the next page chosen.
int CVekaPrpFile::OnWizardNext(uikit::IControlPanel& panel) {
    PushThisPage();
    FromControls(panel);
    if (m_strFolder.empty()) {
        static_cast<void>(StopBox(IDS_LOCATION_REQUIRED));
        return kStay;
    }
    if (!FileLocationExists()) {
        static_cast<void>(StopBox(IDS_LOCATION_MISSING));
        return kStay;
    }
    // NextAfterFile maps the selected row to a page; a kStay result is logged and returned, so the
    // user stays here.
    const int next = NextAfterFile(panel.Selected(IDC_SELECT_FILE));
    if (next == kStay)
        TRACE_STRING(CTraceLog::LEVEL_ERROR,
                     "CVekaPrpFile::OnWizardNext():", "Selection not valid");
    return next;
}

}  // namespace wizard
