/*
 * Edits the settings of a file device that writes several files: a base file name, whether the
 * extension counts up or is time stamped, a file limit and a size limit. OnInitDialog seeds the
 * three texts from the string table, lets a stored File device replace them and sets the radios,
 * then shows the texts. The radios keep m_nExtensionKind and enable Maximum Files only for the
 * counting kind. FromControls reads the texts back and stops at the first one ExchangeText
 * rejects. OwnFieldsMessage returns the string id of the first broken rule on the file limit, or
 * 0.
 */
#include "wizard/VekaPrpFileMult.h"

#include "core/TraceLog.h"
#include "core/VekaStrings.h"
#include "wizard/DataExchange.h"
#include "wizard/Store.h"
#include "wizard/WizardIds.h"

namespace wizard {

namespace {

using uikit::ControlKind;

// Upper bound given to NumberInRange for Maximum Files; the lower bound is 1.
constexpr double kMaxFilesLimit = 999.0;

uikit::DialogSpec PageSpec() {
    using C = CVekaPrpFileMult;
    return {"Multiple File",
            0,
            0,
            {{0, ControlKind::Label, "File &Name:"},
             {C::IDC_FILE_NAME, ControlKind::Edit, "", true, static_cast<int>(C::kMaxName)},
             {0, ControlKind::Group, "File Extention"},
             {C::IDC_INCREMENT, ControlKind::Radio, "Increment by 001"},
             {C::IDC_TIME_STAMPED, ControlKind::Radio, "Time Stamped"},
             {0, ControlKind::Label, "Maximum &Files:"},
             {C::IDC_MAX_FILES, ControlKind::Edit, "", true, static_cast<int>(C::kMaxFiles)},
             {0, ControlKind::Label, "Maximum File &Size:"},
             {C::IDC_MAX_FILE_SIZE, ControlKind::Edit, "", true, static_cast<int>(C::kMaxSize)}}};
}

// A default text of the string table; a failed load is logged under its name.
std::string DefaultText(std::uint32_t id, const char* name) {
    std::string text = core::LoadVekaString(id);
    // An empty text counts as a failed load; it is still returned and becomes that field's
    // default.
    if (text.empty())
        TRACE_FORMAT(CTraceLog::LEVEL_ERROR,
                     "CVekaPrpFileMult::OnInitDialog(): LoadString():", "%s failed", name);
    return text;
}

}  // namespace

CVekaPrpFileMult::CVekaPrpFileMult() : CFilePage(IDD_FILE_MULTIPLE, PageSpec()) {}

// The defaults are loaded before LoadExistingDevice, so a stored device overrides them and a new
// device keeps them.
void CVekaPrpFileMult::OnInitDialog(uikit::IControlPanel& panel) {
    m_strFileName = DefaultText(IDS_DEFAULT_FILE_NAME, "IDS_DEFAULT_FILE_NAME");
    m_strMaxFiles = DefaultText(IDS_DEFAULT_MAX_FILES, "IDS_DEFAULT_MAX_FILES");
    m_strMaxSize = DefaultText(IDS_DEFAULT_MAX_FILE_SIZE, "IDS_DEFAULT_MAX_FILE_SIZE");
    LoadExistingDevice(panel);
    ToControls(panel);
}

// kind starts at 0, so a new device, an unreadable key or a device of another type gets the
// Increment radio. Stored numbers are DWORDs and are turned into text by Decimal before ToControls
// shows them.
void CVekaPrpFileMult::LoadExistingDevice(uikit::IControlPanel& panel) {
    int kind = 0;
    platform::StoreKey key;
    if (!m_strDeviceKey.empty() &&
        OpenToRead(key, kApplicationKey + m_strDeviceKey) == platform::ERROR_SUCCESS) {
        if (QueryString(key, "Device Type") == kFile) {
            m_strFileName = QueryString(key, "File Name");
            m_strMaxFiles = Decimal(QueryDword(key, "Multiple File Limit"));
            m_strMaxSize = Decimal(QueryDword(key, "Maximum File Size"));
            kind = static_cast<int>(QueryDword(key, "Extn. Type"));
        }
    }
    SetExtensionKind(panel, kind);
}

// Kind 0 checks Increment and enables Maximum Files; kind 1 checks Time Stamped and disables it. A
// stored value other than 0 or 1 checks neither radio and disables Maximum Files.
void CVekaPrpFileMult::SetExtensionKind(uikit::IControlPanel& panel, int kind) {
    m_nExtensionKind = kind;
    panel.SetCheck(IDC_INCREMENT, kind == 0);
    panel.SetCheck(IDC_TIME_STAMPED, kind == 1);
    panel.Enable(IDC_MAX_FILES, kind == 0);
}

// Both radios go through SetExtensionKind, so the member, the two checks and the Maximum Files
// enablement change together.
void CVekaPrpFileMult::OnCommand(int id, uikit::IControlPanel& panel) {
    if (id == IDC_INCREMENT)
        SetExtensionKind(panel, 0);
    else if (id == IDC_TIME_STAMPED)
        SetExtensionKind(panel, 1);
}

void CVekaPrpFileMult::ToControls(uikit::IControlPanel& panel) const {
    panel.SetText(IDC_FILE_NAME, m_strFileName);
    panel.SetText(IDC_MAX_FILES, m_strMaxFiles);
    panel.SetText(IDC_MAX_FILE_SIZE, m_strMaxSize);
}

// The && chain stops at the first field ExchangeText rejects, in the order name, size, files, so
// the fields after it keep their old member values.
bool CVekaPrpFileMult::FromControls(uikit::IControlPanel& panel) {
    return ExchangeText(panel, IDC_FILE_NAME, kMaxName, m_strFileName) &&
           ExchangeText(panel, IDC_MAX_FILE_SIZE, kMaxSize, m_strMaxSize) &&
           ExchangeText(panel, IDC_MAX_FILES, kMaxFiles, m_strMaxFiles);
}

// 0 means no message. An empty text is reported before the range check: "" gives
// IDS_MAX_FILES_REQUIRED, and "0" gives IDS_MAX_FILES_INVALID because it is below 1.
std::uint32_t CVekaPrpFileMult::OwnFieldsMessage() const {
    if (m_strMaxFiles.empty()) return IDS_MAX_FILES_REQUIRED;
    if (!NumberInRange(m_strMaxFiles, 1, kMaxFilesLimit)) return IDS_MAX_FILES_INVALID;
    return 0;
}

}  // namespace wizard
