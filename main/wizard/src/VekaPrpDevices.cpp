/*
 * Lists one instance's devices from the store and lets the operator add, edit or remove them, or
 * open the SCN dialog for an SCN printer. Rows are read once at dialog start from device slots 1
 * to MaxDevices. Add takes the first free slot and Properties reuses the selected row's id. Both
 * run the CVekaPrpAddPrp wizard and, only when it finishes, queue the device's key, the instance's
 * count, its session and its route into one StoreBatch before the row is listed. The list's id
 * column is how every later command finds a device's key, and closing the page deletes the
 * wizard's scratch key.
 */
#include "wizard/VekaPrpDevices.h"

#include <cstdlib>

#include "core/Branding.h"
#include "core/TraceLog.h"
#include "core/VekaStrings.h"
#include "devices/SCNDialog.h"
#include "platform/StoreBatch.h"
#include "wizard/Messages.h"
#include "wizard/RouteRecords.h"
#include "wizard/Store.h"
#include "wizard/TerminatorData.h"
#include "wizard/VekaPrpAddPrp.h"
#include "wizard/WizardIds.h"

namespace wizard {

namespace {

using uikit::ControlKind;

constexpr int kCharWidth = 7;  // pixels per character of the list's font

// The width comes from the sample text, not the title: "XXXXXXXXXXXXX " has 14 characters, so the
// column is 14 × 7 = 98 pixels wide.
uikit::ListColumn Column(std::uint32_t titleId, const char* sample) {
    return {core::LoadVekaString(titleId),
            static_cast<int>(std::char_traits<char>::length(sample)) * kCharWidth};
}

uikit::DialogSpec PageSpec() {
    using C = CVekaPrpDevices;
    // The columns must stay in the order AddRow gives its values: name, type, enabled flag, then
    // id.
    uikit::ControlSpec list{C::IDC_DEVICE_LIST, ControlKind::List, ""};
    list.columns = {Column(IDS_COLUMN_NAME, "XXXXXXXXXXXXX "),
                    Column(IDS_COLUMN_TYPE, "XXXXXXXXXXXXX "),
                    Column(IDS_COLUMN_ENABLED, "XXXXXX "), Column(IDS_COLUMN_ID, "XXXXXXXXXXX ")};
    return {"Devices",
            0,
            0,
            {list,
             {C::IDC_ADD, ControlKind::Button, "&Add"},
             {C::IDC_REMOVE, ControlKind::Button, "&Remove"},
             {C::IDC_PROPERTIES, ControlKind::Button, "&Properties"},
             {C::IDC_SCN, ControlKind::Button, "&SCN", false}},
            C::IDC_PROPERTIES};
}

// A text's leading decimal number; 0 without one (or beyond 32 bits).
std::uint32_t Number(const std::string& text) {
    // strtoull stops at the first non-digit, so "9600 baud" gives 9600 and "abc" gives 0; a text
    // too large for 64 bits saturates, and the check below turns that into 0 as well.
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    return value > 0xFFFFFFFFull ? 0 : static_cast<std::uint32_t>(value);
}

// "%s\%s.%s" of the passport file, the folder without a trailing backslash ("C:\" is "C:").
std::string PassportFileName(std::string folder, const std::string& name, const std::string& ext) {
    // Only one trailing backslash is dropped: ("D:\scans\", "pass", "txt") gives
    // "D:\scans\pass.txt", and an empty folder gives "\pass.txt".
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return folder + "\\" + name + "." + ext;
}

// What the operator is told when the store refuses the device's records.
constexpr char kNotSaved[] = "The device could not be saved: its previous settings are unchanged.";
constexpr char kNotRemoved[] = "The device could not be removed: its settings are unchanged.";

}  // namespace

// The SCN runner can be injected; an empty one is replaced below.
CVekaPrpDevices::CVekaPrpDevices(std::string instanceId, ScnDialogRunner scn)
    : uikit::CPropertyPage(IDD_DEVICES, PageSpec()),
      m_strInstanceId(std::move(instanceId)),
      m_scn(std::move(scn)) {
    // Without an injected runner, the SCN dialog is run modally for the device id and its result
    // is ignored.
    if (!m_scn)
        m_scn = [](const std::string& deviceId) {
            devices::CSCNDialog dialog(deviceId);
            static_cast<void>(uikit::RunModal(dialog));
        };
}

// The count is a stored value under the application key, not a count of the slots; it is 0 when
// that key cannot be opened.
std::uint32_t CVekaPrpDevices::DeviceCount() const {
    platform::StoreKey key;
    if (OpenToRead(key, kApplicationKey, true) != platform::ERROR_SUCCESS) return 0;
    return QueryDword(key, DeviceCountName(m_strInstanceId).c_str());
}

void CVekaPrpDevices::AddRow(uikit::IControlPanel& panel, const std::string& name,
                             const std::string& type, bool enabled, const std::string& deviceId) {
    panel.AddRow(IDC_DEVICE_LIST, {name, type, enabled ? "Y" : "N", deviceId});
}

// Every slot from 1 to MaxDevices is tried, and slots whose key does not open are skipped, so gaps
// are allowed and rows appear in slot order. The last column shows the stored Device Session,
// which WriteRecord sets to the device id.
void CVekaPrpDevices::OnInitDialog(uikit::IControlPanel& panel) {
    const std::uint32_t limit = MaxDevices();
    platform::StoreKey key;
    for (std::uint32_t n = 1; n <= limit; ++n) {
        if (OpenToRead(key, kApplicationKey + "\\" + DeviceKeyName(m_strInstanceId, n)) !=
            platform::ERROR_SUCCESS)
            continue;
        const std::string type = QueryString(key, "Device Type");
        const std::string name = QueryString(key, "Device Name");
        const bool enabled = QueryDword(key, "Enabled") != 0;
        const std::string session = QueryString(key, "Device Session");
        AddRow(panel, name, type, enabled, session);
    }
}

// Add and Remove are only ever disabled here, never re-enabled, and Properties stays usable on a
// read-only store.
void CVekaPrpDevices::OnSetActive(uikit::IControlPanel& panel) {
    if (!StoreWritable()) {
        panel.Enable(IDC_ADD, false);
        panel.Enable(IDC_REMOVE, false);
    }
}

// Notifications from the list itself arrive with the list's id and refresh the SCN button.
void CVekaPrpDevices::OnCommand(int id, uikit::IControlPanel& panel) {
    switch (id) {
        case IDC_ADD:
            OnAdd(panel);
            break;
        case IDC_PROPERTIES:
            OnProperties(panel);
            break;
        case IDC_REMOVE:
            OnRemove(panel);
            break;
        case IDC_SCN:
            OnScn(panel);
            break;
        case IDC_DEVICE_LIST:
            OnSelectionChanged(panel);
            break;
        default:
            break;
    }
}

void CVekaPrpDevices::OnDoubleClick(int id, uikit::IControlPanel& panel) {
    if (id == IDC_DEVICE_LIST) OnProperties(panel);
}

void CVekaPrpDevices::OnDestroy() {
    // The wizard's scratch key goes with the page; one left behind is made anew by the next
    // wizard, so the operator closing the page is not stopped for it.
    platform::StoreBatch batch;
    batch.DeleteKeyTree(kApplicationKey + kTempKey);
    if (const platform::LONG rc = batch.Apply(); rc != platform::ERROR_SUCCESS)
        TRACE_FORMAT(CTraceLog::LEVEL_ERROR,
                     "CVekaPrpDevices::OnDestroy():", "Deleting the scratch key failed: %ld",
                     static_cast<long>(rc));
}

// SCN is enabled only for a selected row whose device key names the SCN printer type. The store is
// read on every selection change, so a row without a key leaves it disabled.
void CVekaPrpDevices::OnSelectionChanged(uikit::IControlPanel& panel) {
    const int row = panel.Selected(IDC_DEVICE_LIST);
    panel.Enable(IDC_SCN, row >= 0 && IsScnPrinter(panel.RowText(IDC_DEVICE_LIST, row, kColumnId)));
}

// A row of -1 clears the selection, which through OnSelectionChanged also disables SCN.
void CVekaPrpDevices::SelectRow(uikit::IControlPanel& panel, int row) {
    panel.Select(IDC_DEVICE_LIST, row);
    OnSelectionChanged(panel);
}

// An empty id, or a key that cannot be opened, counts as not an SCN printer.
bool CVekaPrpDevices::IsScnPrinter(const std::string& deviceId) {
    platform::StoreKey key;
    if (deviceId.empty() ||
        OpenToRead(key, kApplicationKey + "\\" + deviceId) != platform::ERROR_SUCCESS)
        return false;
    const std::string type = QueryString(key, "Device Type");
    return type == kPrinterMitosaScn;
}

// The type is checked again against the store before the dialog runs. Afterwards SCN stays
// disabled until the selection changes.
void CVekaPrpDevices::OnScn(uikit::IControlPanel& panel) {
    const int row = panel.Selected(IDC_DEVICE_LIST);
    if (row < 0) return;
    const std::string deviceId = panel.RowText(IDC_DEVICE_LIST, row, kColumnId);
    if (!IsScnPrinter(deviceId)) return;
    m_scn(deviceId);
    panel.Enable(IDC_SCN, false);
}

// The sheet gets the branded properties caption, and its complete page gets the device id as the
// route name. finished runs only on ID_WIZFINISH, while the sheet still exists; the modal result
// is returned to the caller.
int CVekaPrpDevices::RunWizard(const std::string& deviceId,
                               const std::function<void(CVekaPrpAddPrp&)>& finished) {
    CVekaPrpAddPrp sheet(
        core::LoadVekaString(core::BrandStringId(core::BrandText::PropertiesCaption)), 0, deviceId);
    sheet.GetCompletePage().SetRouteName(deviceId);
    const int result = uikit::RunModal(sheet);
    if (result == uikit::ID_WIZFINISH) finished(sheet);
    return result;
}

// The stored count is checked first, then the slots are searched for the first one without a key.
// With slots 1 and 3 taken and a limit of 4, slot 2 is used. Nothing is written unless the wizard
// finishes.
void CVekaPrpDevices::OnAdd(uikit::IControlPanel& panel) {
    const std::uint32_t limit = MaxDevices();
    if (DeviceCount() >= limit) {
        static_cast<void>(StopBox(IDS_MAX_DEVICES));
        return;
    }
    std::string deviceId;
    for (std::uint32_t n = 1; n <= limit && deviceId.empty(); ++n) {
        const std::string id = DeviceKeyName(m_strInstanceId, n);
        if (!KeyExists(kApplicationKey + "\\" + id)) deviceId = id;
    }
    // Even with the stored count below the limit, every slot may already hold a key, so the search
    // can come up empty; that case is only traced.
    if (deviceId.empty()) {
        TRACE_STRING(CTraceLog::LEVEL_ERROR,
                     "CVekaPrpdevices::DoAdd():", "Unable to locate a free Device Id");
        return;
    }
    const int result =
        RunWizard(deviceId, [&](CVekaPrpAddPrp& sheet) { DoAdd(deviceId, sheet, panel); });
    // A result of 0 is traced as a failed run, finish and cancel are expected, and any other value
    // is traced as invalid.
    if (result == 0)
        TRACE_STRING(CTraceLog::LEVEL_ERROR, "CVekaPrpDevices::OnAdd(): PropSheet.DoModal()",
                     "Failed");
    else if (result != uikit::ID_WIZFINISH && result != uikit::IDCANCEL)
        TRACE_FORMAT(CTraceLog::LEVEL_ERROR, "CVekaPrpDevices::OnAdd(): PropSheet.DoModal()",
                     "Invalid return %i", result);
}

// An empty list returns silently, and no selection asks the operator to choose a row. The row
// index is taken before the wizard runs and is used in the finish callback.
void CVekaPrpDevices::OnProperties(uikit::IControlPanel& panel) {
    if (panel.RowCount(IDC_DEVICE_LIST) == 0) return;
    const int row = panel.Selected(IDC_DEVICE_LIST);
    if (row < 0) {
        static_cast<void>(StopBox(IDS_SELECT_DEVICE));
        return;
    }
    const std::string deviceId = panel.RowText(IDC_DEVICE_LIST, row, kColumnId);
    const int result = RunWizard(deviceId, [&](CVekaPrpAddPrp& sheet) {
        // When the store refuses the records, the old row stays where it was.
        if (!WriteDevice(deviceId, sheet, true)) return;
        static_cast<void>(panel.DeleteRow(IDC_DEVICE_LIST, row));
        ListDevice(deviceId, sheet, panel);
        // The device's row moved to the end; the selection goes with it, so that what is
        // done next (Remove, say) is done to the device the operator chose.
        SelectRow(panel, panel.RowCount(IDC_DEVICE_LIST) - 1);
    });
    // Only a result of 0 is traced here; cancel and finish both pass silently.
    if (result == 0)
        TRACE_STRING(CTraceLog::LEVEL_ERROR,
                     "CVekaPrpDevices::OnProperties(): PropSheet.DoModal():", "Failed");
}

void CVekaPrpDevices::OnRemove(uikit::IControlPanel& panel) {
    if (panel.RowCount(IDC_DEVICE_LIST) == 0) return;
    const int row = panel.Selected(IDC_DEVICE_LIST);
    if (row < 0) {
        static_cast<void>(StopBox(IDS_SELECT_DEVICE));
        return;
    }
    // Cancel is the default button of the confirmation; declining it also clears the selection.
    if (StopBox(IDS_REMOVE_DEVICE, MB_OKCANCEL | MB_DEFBUTTON2) != uikit::IDOK) {
        SelectRow(panel, -1);
        return;
    }
    // The records are removed before the row, so a refused removal keeps the row listed, matching
    // the unchanged settings.
    const std::string deviceId = panel.RowText(IDC_DEVICE_LIST, row, kColumnId);
    if (const platform::LONG rc = RemoveDeviceRecords(deviceId, m_strInstanceId);
        rc != platform::ERROR_SUCCESS) {
        TRACE_FORMAT(CTraceLog::LEVEL_ERROR,
                     "CVekaPrpDevices::OnRemove():", "Removing the records of '%s' failed: %ld",
                     deviceId.c_str(), static_cast<long>(rc));
        static_cast<void>(TextBox(kNotRemoved));
        return;
    }
    if (!panel.DeleteRow(IDC_DEVICE_LIST, row))
        TRACE_STRING(CTraceLog::LEVEL_ERROR,
                     "CVekaPrpDevices::OnRemove(): DeleteItem():", "Failed");
    // Refreshes SCN for whatever the list selects after the delete.
    OnSelectionChanged(panel);
    // CancelToClose goes to the owning sheet, when there is one, only after the store has changed.
    if (Sheet()) Sheet()->CancelToClose();
}

void CVekaPrpDevices::DoAdd(const std::string& deviceId, CVekaPrpAddPrp& wizard,
                            uikit::IControlPanel& panel) {
    // Add's finish step: the device is listed only when its records were written.
    if (WriteDevice(deviceId, wizard, false)) ListDevice(deviceId, wizard, panel);
}

// Returns whether the batch applied. On a refusal it traces the code, tells the operator and
// leaves the store as it was.
bool CVekaPrpDevices::WriteDevice(const std::string& deviceId, CVekaPrpAddPrp& wizard,
                                  bool replacing) {
    // The device's key, its count, its session and its route are written together: when the
    // store refuses any of it, the records the device had stay as they were.
    platform::StoreBatch batch;
    const std::string key = kApplicationKey + "\\" + deviceId;
    const std::uint32_t count = DeviceCount();
    // The count grows by one only for a new device. With 3 stored, adding writes 4 and replacing
    // writes 3 − 1 + 1 = 3; replacing with a stored 0 writes 1.
    const std::uint32_t counted = replacing && count > 0 ? count - 1 : count;
    batch.CreateKey(key);
    batch.SetDword(kApplicationKey, DeviceCountName(m_strInstanceId), counted + 1);
    WriteRecord(batch, key, deviceId, wizard);
    const CVekaPrpDevice& device = wizard.GetDevicePage();
    // The session and route take the device page's Lniata, remote host, host address and idle
    // timeout, queued into the same batch as the key.
    AddSessionAndRoute(batch, deviceId,
                       {device.GetLniata(), device.GetRemoteHost(), device.GetHostAddress(),
                        device.GetIdleTimeout()});
    const platform::LONG rc = batch.Apply();
    if (rc == platform::ERROR_SUCCESS) return true;
    TRACE_FORMAT(CTraceLog::LEVEL_ERROR,
                 "CVekaPrpDevices::DoAdd():", "Writing the records of '%s' failed: %ld",
                 deviceId.c_str(), static_cast<long>(rc));
    static_cast<void>(TextBox(kNotSaved));
    return false;
}

// The row is built from the wizard's device page, so it shows what was just written. It is
// appended at the end of the list.
void CVekaPrpDevices::ListDevice(const std::string& deviceId, CVekaPrpAddPrp& wizard,
                                 uikit::IControlPanel& panel) {
    const CVekaPrpDevice& device = wizard.GetDevicePage();
    AddRow(panel, device.GetDeviceName(), device.GetDeviceType(), device.GetEnabled() != 0,
           deviceId);
    if (Sheet()) Sheet()->CancelToClose();
}

// Only queues values into the batch under the device's key: first the common values, then the
// extended style values, then those of the one page the device type uses. The caller's Apply
// stores them all or none.
void CVekaPrpDevices::WriteRecord(platform::StoreBatch& batch, const std::string& key,
                                  const std::string& deviceId, CVekaPrpAddPrp& wizard) {
    const auto SetString = [&](const char* name, const std::string& value) {
        batch.SetString(key, name, value);
    };
    const auto SetDword = [&](const char* name, std::uint32_t value) {
        batch.SetDword(key, name, value);
    };
    const CVekaPrpDevice& device = wizard.GetDevicePage();
    const std::string& type = device.GetDeviceType();
    SetString("Device Name", device.GetDeviceName());
    SetString("Device Type", type);
    SetString("Device Session", deviceId);
    SetString("Host", device.GetRemoteHost());
    SetDword("Enabled", static_cast<std::uint32_t>(device.GetEnabled()));

    // Passport readers get no terminator values, and an interface queue gets all of them except
    // Answer Back.
    if (type != kPassportReader) {
        const CVekaPrpExtedStyle& ext = wizard.GetExtedStylePage();
        if (type != kInterfaceQueue)
            SetDword("Answer Back", static_cast<std::uint32_t>(ext.GetAnswerBack()));
        SetDword("Insert Line Feed", static_cast<std::uint32_t>(ext.GetInsertLineFeed()));
        SetDword("Terminator Type", static_cast<std::uint32_t>(ext.GetTerminatorType()));
        SetDword("Final Line Feeds", ext.GetFinalLineFeeds());
        // An empty field queues no Terminator Field value, while Terminator Data is queued in
        // every case.
        if (!ext.GetTerminatorField().empty())
            SetString("Terminator Field", ext.GetTerminatorField());
        // Written whole: a custom terminator may hold a zero byte.
        SetString("Terminator Data",
                  MakeTerminatorData(ext.GetTerminatorType(), ext.GetFinalLineFeeds(),
                                     ext.GetTerminatorField()));
    }

    // Port types are split by port name. A name starting with "COM" gets the serial settings, with
    // Emulation fixed to "DTR"; any other port stores only its name.
    if (CVekaPrpPort::IsPortType(type)) {
        const std::string& port = wizard.GetPortPage().GetSelectedPort();
        if (port.rfind("COM", 0) == 0) {
            const CVekaPrpPortCom& com = wizard.GetPortComPage();
            // Number turns the page's texts into numbers, so a baud rate or data bits text without
            // leading digits is stored as 0.
            SetDword("Baud Rate", Number(com.GetBaudRate()));
            SetDword("Data Bits", Number(com.GetDataBits()));
            SetString("Emulation", "DTR");
            SetString("Flow Control", com.GetFlowControl());
            SetString("Parity", com.GetParity());
            SetString("Port", port);
            SetString("Protocol", com.GetProtocol());
            SetString("Stop Bits", com.GetStopBits());
            // A passport reader writes a file name only when its data goes to a file; folder, name
            // and extension are joined with a single backslash.
            if (type == kPassportReader && com.GetPassportDataToFile() != 0) {
                const CVekaPrpPassport& passport = wizard.GetPassportPage();
                SetString("File Name",
                          PassportFileName(passport.GetLocation(), passport.GetFileName(),
                                           passport.GetExtension()));
            }
        } else {
            SetString("Port", port);
        }
        if (type == kPrinterMitosaHardcopy)
            SetString("Bin Choice", wizard.GetMitosaFormsPage().GetBinChoice());
    } else if (type == kFile) {
        const CVekaPrpFile& file = wizard.GetFilePage();
        SetString("File Location", file.GetFolder());
        // Single or multiple files is decided by comparing the page's text with the loaded
        // IDS_FILE_SINGLE string. A single file still gets a file limit of 999 with multiple files
        // off, and it appends only when its if-existing text equals the loaded IDS_APPEND string.
        if (file.GetFileType() == core::LoadVekaString(IDS_FILE_SINGLE)) {
            const CVekaPrpFileSngl& single = wizard.GetFileSnglPage();
            SetString("File Name", single.GetFileName());
            SetDword("Maximum File Size", Number(single.GetMaxFileSize()));
            SetDword("Multiple File Limit", 999);
            SetDword("Multiple Files", 0);
            SetDword("Single File Append",
                     single.GetIfExisting() == core::LoadVekaString(IDS_APPEND) ? 1 : 0);
            SetString("Single File Type", single.GetExtension());
        } else {
            const CVekaPrpFileMult& multiple = wizard.GetFileMultPage();
            SetString("File Name", multiple.GetFileName());
            SetDword("Maximum File Size", Number(multiple.GetMaxFileSize()));
            SetDword("Multiple File Limit", Number(multiple.GetMaxFiles()));
            SetDword("Multiple Files", 1);
            SetDword("Single File Append", 0);
            // The single-file values are still written for multiple files, fixed to no append and
            // "000".
            SetString("Single File Type", "000");
            SetDword("Extn. Type", static_cast<std::uint32_t>(multiple.GetExtensionKind()));
        }
    } else if (type == kInterfaceQueue) {
        // The interface queue page queues its own values into the same batch, under the same key.
        wizard.GetInterfaceQueuePage().Save(batch, key);
    } else if (type == kQueue) {
        const CVekaPrpQueue& queue = wizard.GetQueuePage();
        // The device prints to the printer it names; the queue name stays for the page.
        SetString("Queue Name", queue.GetQueueName());
        SetString("Printer Name", queue.GetQueueName());
        SetDword("Column Offset", queue.GetColumnOffset());
    } else if (type == kSystem || type == kZeroziro) {
        // System and Zeroziro devices store the same values, each taken from its own page.
        const CVekaPrpSystem& printer =
            type == kSystem ? wizard.GetSystemPage() : wizard.GetSystemFFPage();
        SetString("Printer Name", printer.GetPrinterName());
        SetString("Font", printer.GetFont());
        SetString("Font Size", printer.GetFontSize());
        SetDword("Orientation", printer.GetOrientation());
        SetDword("MarginTop", printer.GetMarginTop());
        SetDword("MarginBottom", printer.GetMarginBottom());
        SetDword("MarginLeft", printer.GetMarginLeft());
        SetDword("MarginRight", printer.GetMarginRight());
    } else if (type == kPrinterTnvKdm || type == kPrinterKdm) {
        const CVekaPrpForm& form = wizard.GetFormPage();
        SetString("Device Alias", wizard.GetExtDevicesPage().GetAlias());
        SetString("Form", form.GetFormName());
        SetDword("FormType", form.GetFormType());
        SetDword("FFPresent", form.GetFormFeedBar());
    } else if (type == kPrinterAtb2Kdm) {
        SetString("Device Alias", wizard.GetExtDevicesPage().GetAlias());
    } else if (type == kNamedPipe) {
        SetString("Pipe Name", wizard.GetNamedPipePage().GetPipeName());
    } else {
        // An unknown type is only traced; the common values and terminator values queued above
        // still go into the caller's batch.
        TRACE_FORMAT(CTraceLog::LEVEL_ERROR,
                     "CVekaPrpDevices::DoAdd():", "Unknown DeviceType=%s for DeviceId=%s",
                     type.c_str(), deviceId.c_str());
    }
}

}  // namespace wizard
