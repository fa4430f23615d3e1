/*
 * Lets the operator pick a device alias from the printers that the Formjet library reports for the
 * device's class, and keeps the choice for the device wizard. Each activation refills the drop
 * list. It then reselects the alias taken on this page, else the one stored under the device's
 * key, else the first row. Next requires a selection, writes the alias into the scratch key and
 * picks the following page from the scratch device type.
 */
#include "wizard/VekaPrpExtDevices.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/TraceLog.h"
#include "formjet/Formjet.h"
#include "platform/StoreBatch.h"
#include "wizard/DataExchange.h"
#include "wizard/Messages.h"
#include "wizard/PageSequence.h"
#include "wizard/Store.h"
#include "wizard/WizardIds.h"

namespace wizard {

namespace {

using uikit::ControlKind;

constexpr std::uint32_t kClassAtb2 = 2;
constexpr std::uint32_t kClassTicket = 1;

uikit::DialogSpec PageSpec() {
    return {"Extended Devices Names",
            0,
            0,
            {{0, ControlKind::Label, "Device Alias :"},
             {CVekaPrpExtDevices::IDC_DEVICE_ALIAS, ControlKind::DropList, ""}}};
}

// The names of the device manager's printers of a class, as the library lists them.
std::vector<std::string> EnumPrinters(std::uint32_t printerClass) {
    // The first call, made without a buffer, only reports the size needed; a size of 0 means there
    // is nothing to list, and the count it gave is logged.
    std::uint32_t needed = 0;
    std::uint32_t count = 0;
    static_cast<void>(PrinterEnum(printerClass, nullptr, 0, &needed, &count));
    if (needed == 0) {
        TRACE_FORMAT(CTraceLog::LEVEL_INFO,
                     "CVekaPrpExtDevices::OnLoadAliases(): PrinterEnum():", "%d",
                     static_cast<int>(count));
        return {};
    }
    // Records hold pointers: the buffer is aligned for them.
    const std::size_t size = std::size_t{needed} + 4;
    // Four bytes are added to the needed size, and the buffer is rounded up to whole pointer-sized
    // cells: a needed size of 101 gives 105 bytes, which is 14 cells of 8 bytes.
    std::vector<std::uintptr_t> buffer((size + sizeof(std::uintptr_t) - 1) /
                                       sizeof(std::uintptr_t));
    count = 0;
    if (!PrinterEnum(printerClass, buffer.data(), static_cast<std::uint32_t>(size), &needed,
                     &count)) {
        const std::uint32_t error = FormjetGetLastError();
        char label[64];
        std::snprintf(label, sizeof label, "CCommKDM::OpenPort():PrinterEnum %d",
                      static_cast<int>(count));
        TRACE_FORMAT(CTraceLog::LEVEL_ERROR, label, "Error = %d", static_cast<int>(error));
        return {};
    }
    std::vector<std::string> names;
    // Only records that fit in the buffer are read, however large the reported count is, and
    // records without a name are skipped.
    const std::size_t fits = size / sizeof(FORMJET_PRINTER_RECORD);
    const auto* records = reinterpret_cast<const FORMJET_PRINTER_RECORD*>(buffer.data());
    for (std::size_t i = 0; i < count && i < fits; ++i)
        if (records[i].pName != nullptr) names.emplace_back(records[i].pName);
    return names;
}

}  // namespace

CVekaPrpExtDevices::CVekaPrpExtDevices() : CWizardPage(IDD_EXT_DEVICES, PageSpec()) {}

// ATB2 KDM printers list class 2; every other type lists class 1.
std::uint32_t CVekaPrpExtDevices::PrinterClass(const std::string& deviceType) {
    return deviceType == kPrinterAtb2Kdm ? kClassAtb2 : kClassTicket;
}

void CVekaPrpExtDevices::OnInitDialog(uikit::IControlPanel& /*panel*/) {
    // Reset for each dialog, so the first activation takes the alias from the store.
    m_nAliasTaken = 0;
}

void CVekaPrpExtDevices::OnSetActive(uikit::IControlPanel& panel) {
    LoadAliases(panel);
}

void CVekaPrpExtDevices::LoadAliases(uikit::IControlPanel& panel) {
    panel.ClearRows(IDC_DEVICE_ALIAS);
    for (const std::string& name : EnumPrinters(PrinterClass(ScratchDeviceType()))) {
        const int before = panel.RowCount(IDC_DEVICE_ALIAS);
        panel.AddRow(IDC_DEVICE_ALIAS, {name});
        if (panel.RowCount(IDC_DEVICE_ALIAS) != before + 1)
            TRACE_STRING(CTraceLog::LEVEL_ERROR,
                         "CVekaPrpExtDevices::OnLoadAliases(): AddString():", "AddString Failed");
    }

    std::string alias;
    bool found = false;
    // A new device, which has no device key, selects the first row; so does a failed store read.
    if (!m_strDeviceKey.empty()) {
        if (m_nAliasTaken != 0) {
            alias = m_strAlias;
            found = true;
        } else {
            platform::StoreKey key;
            if (OpenToRead(key, kApplicationKey + m_strDeviceKey) == platform::ERROR_SUCCESS) {
                found = ReadString(key, "Device Alias", alias);
            }
        }
    }
    if (found)
        SelectListText(panel, IDC_DEVICE_ALIAS, alias);
    else
        panel.Select(IDC_DEVICE_ALIAS, 0);
}

int CVekaPrpExtDevices::OnWizardNext(uikit::IControlPanel& panel) {
    // The page is pushed before the check, so it is pushed even when the operator must stay.
    PushThisPage();
    // Without a printer of the device manager the device could open no printer session.
    if (panel.Selected(IDC_DEVICE_ALIAS) < 0) {
        static_cast<void>(StopBox(IDS_SELECT_ALIAS));
        return kStay;
    }
    // Marks the alias as chosen on this page, so coming back to the page reselects this choice
    // rather than the stored one.
    m_nAliasTaken = 1;
    m_strAlias = ListText(panel, IDC_DEVICE_ALIAS);
    // Into the scratch key when there is one; the finish writes the alias with the device.
    platform::StoreBatch scratch;
    scratch.SetString(kApplicationKey + kTempKey, "Device Alias", m_strAlias);
    // A missing scratch key is not an error here; other failures are traced and the wizard still
    // moves on.
    if (const platform::LONG rc = scratch.Apply();
        rc != platform::ERROR_SUCCESS && rc != platform::ERROR_FILE_NOT_FOUND)
        TRACE_FORMAT(CTraceLog::LEVEL_ERROR,
                     "CVekaPrpExtDevices::OnWizardNext():", "Writing the scratch key failed: %ld",
                     static_cast<long>(rc));
    return NextAfterAlias(ScratchDeviceType());
}

}  // namespace wizard
