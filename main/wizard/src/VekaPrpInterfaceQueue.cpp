/*
 * Edits an interface queue device: the queue number, the folder holding the queue's work file, and
 * the file format. OnInitDialog fills both drop lists and, for a stored interface-queue device,
 * rebuilds the folder from its stored drive and work-file path. Exchange moves the three values
 * between members and controls in either direction, and checks the path when saving. OnWizardNext
 * takes the drive letter and the queue name from the choices. Save later makes the folder and the
 * drive's \KBO folder before writing all five values to the batch, so it relies on OnWizardNext
 * having set the drive and the name.
 */
#include "wizard/VekaPrpInterfaceQueue.h"

#include <algorithm>

#include "core/Registry.h"
#include "platform/StoreBatch.h"
#include "wizard/FolderSelectDialog.h"
#include "wizard/Folders.h"
#include "wizard/Messages.h"
#include "wizard/PageSequence.h"
#include "wizard/PathExchange.h"
#include "wizard/Store.h"
#include "wizard/WizardIds.h"

namespace wizard {

namespace {

using C = CVekaPrpInterfaceQueue;

// kQueueNames runs parallel to kQueueNumbers: row i of the Queue Number list stores kQueueNames[i]
// as QueueName, so row 0 stores an empty name.
constexpr const char* kQueueNumbers[] = {"<None>", "30", "27"};
constexpr const char* kQueueNames[] = {"", "\\KBO\\@Trevo30", "\\KBO\\@Trevo27"};
// The row index in this list is what gets stored as NativeFormat.
constexpr const char* kFileFormats[] = {
    "QWORK.SF   [LEGACY]", "     *.PNR       [IQR]", "     *.FIL          [IQR w/ CRLF]",
    " INP.FIL         [DEDUZI]", " INP.FIL         [TREVO Quick]"};
constexpr const char kWorkFile[] = "\\QWORK.SF";

uikit::DialogSpec PageSpec() {
    using uikit::ControlKind;
    return {"Interface Queue",
            0,
            0,
            {{0, ControlKind::Label, "Queue &Number :"},
             {C::IDC_QUEUE_NUMBER, ControlKind::DropList, ""},
             {0, ControlKind::Label, "&Path :"},
             {C::IDC_PATH, ControlKind::Edit, "", true, static_cast<int>(kMaxPath)},
             {C::IDC_CHANGE_PATH, ControlKind::Button, "&Change Path"},
             {0, ControlKind::Label, "&File :"},
             {C::IDC_FILE_FORMAT, ControlKind::DropList, ""}}};
}

// Enters the folder, making it when it is missing; shows `failure` when it cannot be made.
void EnsureFolder(const std::string& folder, std::uint32_t failure) {
    // Nothing is returned, so Save goes on writing values after a failure; only the message is
    // shown.
    if (!FolderExists(folder) && !MakeFolder(folder)) static_cast<void>(FormatBox(failure, {}));
}

}  // namespace

CVekaPrpInterfaceQueue::CVekaPrpInterfaceQueue() : CWizardPage(IDD_INTERFACE_QUEUE, PageSpec()) {}

// Drops the first two characters (the drive and colon), makes sure a backslash leads, then appends
// the work file, e.g. "D:\Spool" gives "\Spool\QWORK.SF". A folder of two characters or fewer
// gives "\" followed by "\QWORK.SF".
std::string CVekaPrpInterfaceQueue::QueuePathOf(const std::string& folder) {
    std::string path = folder.size() > 2 ? folder.substr(2) : std::string();
    if (path.empty() || path.front() != '\\') path.insert(0, 1, '\\');
    return path + kWorkFile;
}

void CVekaPrpInterfaceQueue::OnInitDialog(uikit::IControlPanel& panel) {
    panel.ClearRows(IDC_QUEUE_NUMBER);
    for (const char* number : kQueueNumbers) panel.AddRow(IDC_QUEUE_NUMBER, {number});
    panel.ClearRows(IDC_FILE_FORMAT);
    for (const char* format : kFileFormats) panel.AddRow(IDC_FILE_FORMAT, {format});
    platform::StoreKey key;
    if (!m_strDeviceKey.empty() &&
        OpenToRead(key, kApplicationKey + m_strDeviceKey) == platform::ERROR_SUCCESS) {
        // Another kind of device keeps no queue: it starts from the new device's values.
        if (QueryString(key, "Device Type") == kInterfaceQueue) {
            const std::string path = QueryString(key, "QueuePath");
            // QueueName is not read back; OnWizardNext sets it again from the chosen number.
            m_nFileFormat = static_cast<int>(QueryDword(key, "NativeFormat"));
            m_nQueueNumber = static_cast<int>(QueryDword(key, "QueueType"));
            m_strQueueDrive = QueryString(key, "QueueDrive");
            // QueuePath has the form QueuePathOf writes, so cutting at the last backslash and
            // prefixing the drive rebuilds the folder, e.g. drive "D" and "\Spool\QWORK.SF" give
            // "D:\Spool". A path without a backslash gives just "D:".
            const std::size_t last = path.rfind('\\');
            m_strFolder = m_strQueueDrive + ":" +
                          (last == std::string::npos ? std::string() : path.substr(0, last));
        }
    }
    // Loads the controls; the load direction always returns true.
    static_cast<void>(Exchange(false, panel));
}

void CVekaPrpInterfaceQueue::OnSetActive(uikit::IControlPanel& panel) {
    // Change Path is enabled only at full access level.
    panel.Enable(IDC_CHANGE_PATH, CRegistryBase::AccessLevel() >= CRegistryBase::ACCESS_FULL);
}

bool CVekaPrpInterfaceQueue::Exchange(bool bSave, uikit::IControlPanel& panel) {
    if (!bSave) {
        panel.Select(IDC_QUEUE_NUMBER, m_nQueueNumber);
        panel.SetText(IDC_PATH, m_strFolder);
        panel.Select(IDC_FILE_FORMAT, m_nFileFormat);
        return true;
    }
    // max(0, ...) turns a missing (negative) selection into row 0.
    m_nQueueNumber = std::max(0, panel.Selected(IDC_QUEUE_NUMBER));
    // A missing path stops the exchange here, before the file format is read; whether the path is
    // valid is checked last.
    if (!DDX_PathRequired(true, panel, IDC_PATH, m_strFolder)) return false;
    m_nFileFormat = std::max(0, panel.Selected(IDC_FILE_FORMAT));
    return DDX_PathValid(true, panel, IDC_PATH);
}

void CVekaPrpInterfaceQueue::OnCommand(int id, uikit::IControlPanel& panel) {
    if (id == IDC_FILE_FORMAT) {
        // Saving then loading validates the path and rewrites the controls from the members; if
        // saving fails, the controls are left as typed.
        if (Exchange(true, panel)) static_cast<void>(Exchange(false, panel));
    } else if (id == IDC_CHANGE_PATH) {
        FolderSelectDialog dialog;
        // The dialog is seeded with a single space when no folder is known. Its path goes only
        // into the edit, and m_strFolder changes at the next Exchange(true).
        dialog.SetPath(m_strFolder.empty() ? " " : m_strFolder);
        static_cast<void>(uikit::RunModal(dialog));
        panel.SetText(IDC_PATH, dialog.GetPath());
    }
}

int CVekaPrpInterfaceQueue::OnWizardNext(uikit::IControlPanel& panel) {
    PushThisPage();
    if (!Exchange(true, panel)) return kStay;
    // The drive is the folder's first character, e.g. "D" from "D:\Spool".
    m_strQueueDrive = m_strFolder.substr(0, 1);
    // "<None>" is no queue: a name kept from another choice goes with it.
    if (m_nQueueNumber < 3) m_strQueueName = kQueueNames[m_nQueueNumber];
    return NextAfter(IDD_INTERFACE_QUEUE);
}

// Creates the folder and then <drive>:\KBO (e.g. "D:\KBO") when they are missing, showing
// IDS_SPL_FAILED or IDS_KBO_FAILED on failure. The values are written either way: the path is
// built from m_strFolder, and the drive and name come from OnWizardNext.
void CVekaPrpInterfaceQueue::Save(platform::StoreBatch& batch, const std::string& key) {
    EnsureFolder(m_strFolder, IDS_SPL_FAILED);
    const std::string queuePath = QueuePathOf(m_strFolder);
    EnsureFolder(m_strQueueDrive + ":\\KBO", IDS_KBO_FAILED);
    batch.SetString(key, "QueueName", m_strQueueName);
    batch.SetString(key, "QueuePath", queuePath);
    batch.SetString(key, "QueueDrive", m_strQueueDrive);
    batch.SetDword(key, "NativeFormat", static_cast<std::uint32_t>(m_nFileFormat));
    batch.SetDword(key, "QueueType", static_cast<std::uint32_t>(m_nQueueNumber));
}

}  // namespace wizard
