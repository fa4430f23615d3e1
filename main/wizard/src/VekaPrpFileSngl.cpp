/*
 * Edits the settings of a file device that writes one file: its name, its extension, what to do
 * when the file already exists, and a size limit. OnInitDialog fills the two-row If Existing list,
 * seeds name, extension and size from the string table, and lets a stored File device replace them
 * before showing all four. FromControls reads the texts back through ExchangeText and stops at the
 * first one it rejects. OwnFieldsMessage asks only for an extension.
 */
#include "wizard/VekaPrpFileSngl.h"

#include "core/TraceLog.h"
#include "core/VekaStrings.h"
#include "wizard/DataExchange.h"
#include "wizard/Store.h"
#include "wizard/WizardIds.h"

namespace wizard {

namespace {

using uikit::ControlKind;

uikit::DialogSpec PageSpec() {
    using C = CVekaPrpFileSngl;
    return {"Single File",
            0,
            0,
            {{0, ControlKind::Label, "File &Name:"},
             {C::IDC_FILE_NAME, ControlKind::Edit, "", true, static_cast<int>(C::kMaxName)},
             {0, ControlKind::Label, "File &Ext:"},
             {C::IDC_FILE_EXT, ControlKind::Edit, "", true, static_cast<int>(C::kMaxExtension)},
             {0, ControlKind::Label, "&If Existing File:"},
             {C::IDC_IF_EXISTING, ControlKind::DropList, ""},
             {0, ControlKind::Label, "Maximum File &Size:"},
             {C::IDC_MAX_FILE_SIZE, ControlKind::Edit, "", true, static_cast<int>(C::kMaxSize)}}};
}

}  // namespace

CVekaPrpFileSngl::CVekaPrpFileSngl() : CFilePage(IDD_FILE_SINGLE, PageSpec()) {}

// Only rows 0 and 1 exist, loaded from IDS_APPEND + index, so the two string ids must be
// consecutive; any other index is logged and gives an empty text.
std::string CVekaPrpFileSngl::GetIfExistingFile(int index) {
    if (index == 0 || index == 1) return core::LoadVekaString(IDS_APPEND + index);
    TRACE_STRING(CTraceLog::LEVEL_ERROR,
                 "CVekaPrpFileSngl::GetIfExistingFile(): LoadString():", "Out of bounds");
    return {};
}

// Clears before adding so repeated calls do not stack rows; a row count that did not grow by one
// is logged, and the loop continues.
void CVekaPrpFileSngl::LoadIfExistingFile(uikit::IControlPanel& panel) {
    panel.ClearRows(IDC_IF_EXISTING);
    for (int index = 0; index < 2; ++index) {
        const int before = panel.RowCount(IDC_IF_EXISTING);
        panel.AddRow(IDC_IF_EXISTING, {GetIfExistingFile(index)});
        if (panel.RowCount(IDC_IF_EXISTING) != before + 1)
            TRACE_STRING(
                CTraceLog::LEVEL_ERROR,
                "CVekaPrpFileSngl::LoadIfExistingFile(): AddString():", "IfExistingFile failed");
    }
}

// The list is filled before ToControls so SelectListText has rows to match. m_strIfExisting gets
// no string-table default; only a stored device or FromControls sets it.
void CVekaPrpFileSngl::OnInitDialog(uikit::IControlPanel& panel) {
    LoadIfExistingFile(panel);
    m_strFileName = core::LoadVekaString(IDS_DEFAULT_FILE_NAME);
    m_strExtension = core::LoadVekaString(IDS_DEFAULT_FILE_TYPE);
    m_strMaxSize = core::LoadVekaString(IDS_DEFAULT_MAX_FILE_SIZE);
    LoadExistingDevice();
    ToControls(panel);
}

// Returns with nothing changed for a new device, an unreadable key or another device type. The
// append flag maps to the rows in reverse: a non-zero value picks row 0 (IDS_APPEND), and zero
// picks row 1.
void CVekaPrpFileSngl::LoadExistingDevice() {
    platform::StoreKey key;
    if (m_strDeviceKey.empty() ||
        OpenToRead(key, kApplicationKey + m_strDeviceKey) != platform::ERROR_SUCCESS)
        return;
    if (QueryString(key, "Device Type") == kFile) {
        m_strFileName = QueryString(key, "File Name");
        m_strMaxSize = Decimal(QueryDword(key, "Maximum File Size"));
        m_strExtension = QueryString(key, "Single File Type");
        m_strIfExisting = GetIfExistingFile(QueryDword(key, "Single File Append") != 0 ? 0 : 1);
    }
}

void CVekaPrpFileSngl::ToControls(uikit::IControlPanel& panel) const {
    panel.SetText(IDC_FILE_NAME, m_strFileName);
    panel.SetText(IDC_FILE_EXT, m_strExtension);
    SelectListText(panel, IDC_IF_EXISTING, m_strIfExisting);
    panel.SetText(IDC_MAX_FILE_SIZE, m_strMaxSize);
}

// Name and extension are checked first, and a rejection returns before the list is read. The list
// text needs no check, and the size comes last.
bool CVekaPrpFileSngl::FromControls(uikit::IControlPanel& panel) {
    if (!ExchangeText(panel, IDC_FILE_NAME, kMaxName, m_strFileName) ||
        !ExchangeText(panel, IDC_FILE_EXT, kMaxExtension, m_strExtension))
        return false;
    m_strIfExisting = ListText(panel, IDC_IF_EXISTING);
    return ExchangeText(panel, IDC_MAX_FILE_SIZE, kMaxSize, m_strMaxSize);
}

// 0 means no message; on this page only the extension is required.
std::uint32_t CVekaPrpFileSngl::OwnFieldsMessage() const {
    if (m_strExtension.empty()) return IDS_FILE_TYPE_REQUIRED;
    return 0;
}

}  // namespace wizard
