/*
 * The first wizard page, where the operator names a device, picks its type and sets whether it is
 * enabled. The page checks the name and records the type before moving on. The type list comes
 * from kDeviceTypes, each name loaded from the string table, and VEKACFG.ini can limit which types
 * are offered; listing a type that is not offered removes the stored devices of that type. Values
 * travel between the controls and the m_str members through ToControls and FromControls.
 * LoadExistingDevice fills the members from the stored device and route when m_strDeviceKey names
 * one. OnWizardNext refuses an empty or taken name, rewrites the scratch key with the chosen type
 * and sets the passport reader flag before the page sequence picks the next page.
 */
#include "wizard/VekaPrpDevice.h"

#include <algorithm>
#include <vector>

#include "core/TraceLog.h"
#include "core/VekaStrings.h"
#include "platform/Profile.h"
#include "platform/StoreBatch.h"
#include "platform/Text.h"
#include "wizard/Messages.h"
#include "wizard/PageSequence.h"
#include "wizard/PassportFlag.h"
#include "wizard/RouteRecords.h"
#include "wizard/Store.h"
#include "wizard/WizardIds.h"

namespace wizard {

namespace {

using uikit::ControlKind;

// A device type row: the string id of its name, a fallback name, and the string id of its
// description, which is 0 when the type has none.
struct DeviceTypeRow {
    std::uint32_t nameId;
    const char* name;  // used when the string cannot be loaded
    std::uint32_t descriptionId;
};

// GetDeviceType indexes this table from 0 to kTypeCount-1, and each row's nameId also serves as
// the type id that GetDeviceTypeID returns.
constexpr DeviceTypeRow kDeviceTypes[CVekaPrpDevice::kTypeCount] = {
    {110, kPrinter, 61224},        {111, kPrinterAtb2, 61225},
    {112, kFile, 61226},           {113, kQueue, 61227},
    {114, kPassportReader, 61228}, {127, kPrinterTnvKdm, 61229},
    {128, kPrinterAtb2Kdm, 61230}, {129, kSystem, 61231},
    {118, kPrinterKdm, 61232},     {119, kAsyncMini, 61233},
    {122, kInterfaceQueue, 61234}, {123, kPrinterAtb2Airline, 61235},
    {136, kNamedPipe, 61236},      {137, kPrinterBagtag, 0},
    {61239, kPrinterMitosaScn, 0}, {61240, kPrinterMitosaHardcopy, 0},
    {61245, kZeroziro, 61246},
};

constexpr char kProfile[] = "VEKACFG.ini";
constexpr char kOfferedSection[] = "VEKADEVICES";

uikit::DialogSpec PageSpec() {
    using C = CVekaPrpDevice;
    return {"Device",
            0,
            0,
            {{0, ControlKind::Group, "Device"},
             {0, ControlKind::Label, "&Name:"},
             {C::IDC_DEVICE_NAME, ControlKind::Edit, "", true, C::kMaxText},
             {0, ControlKind::Label, "&Type:"},
             {C::IDC_DEVICE_TYPE, ControlKind::DropList, ""},
             {C::IDC_ENABLED, ControlKind::Check, "&Enabled"},
             {C::IDC_DESCRIPTION, ControlKind::Label, ""}}};
}

// True when VEKACFG.ini limits the types offered: its section "VEKADEVICES" has entries.
bool OfferingIsLimited() {
    // Four bytes are enough, because only whether the section returns any characters matters.
    char entries[4] = "";
    return platform::GetPrivateProfileSection(kOfferedSection, entries, sizeof entries, kProfile) >
           0;
}

std::string WithoutLeadingBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    // A text made only of blanks gives an empty string.
    return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

CVekaPrpDevice::CVekaPrpDevice() : CWizardPage(IDD_DEVICE, PageSpec()) {}

// Gives everything before "Device ": for "\XDevice 02" that is "X", and a key without "Device "
// gives an empty instance.
std::string CVekaPrpDevice::InstanceId() const {
    const std::string id = DeviceIdOf(m_strDeviceKey);
    const auto at = id.find("Device ");
    return at == std::string::npos ? std::string() : id.substr(0, at);
}

std::string CVekaPrpDevice::GetDeviceType(int index) {
    if (index < 0 || index >= kTypeCount) {
        TRACE_STRING(CTraceLog::LEVEL_ERROR,
                     "CVekaPrpDevice::GetDeviceType(): LoadString():", "Out of bounds");
        return {};
    }
    const DeviceTypeRow& row = kDeviceTypes[index];
    std::string name = core::LoadVekaString(row.nameId);
    // When the name string cannot be loaded, the row's fallback name stands in.
    if (name.empty()) {
        TRACE_FORMAT(CTraceLog::LEVEL_ERROR,
                     "CVekaPrpDevice::GetDeviceType(): LoadString():", "IDS_DEVICETYPE%i failed",
                     index);
        name = row.name;
    }
    // A name missing from the section reads as 2, so when the section has entries, only an
    // explicit 1 offers the type.
    if (!OfferingIsLimited() ||
        platform::GetPrivateProfileInt(kOfferedSection, name.c_str(), 2, kProfile) == 1)
        return name;

    // Not offered: the installation keeps no device of that type.
    const std::string instance = InstanceId();
    const std::uint32_t limit = MaxDevices();
    platform::StoreKey key;
    // Every slot from 1 to MaxDevices is checked, and slots that cannot be opened are skipped.
    // Each device of this type loses its route, session and device key, and the count drops by
    // one.
    for (std::uint32_t n = 1; n <= limit; ++n) {
        const std::string id = DeviceKeyName(instance, n);
        if (OpenToRead(key, kApplicationKey + "\\" + id) != platform::ERROR_SUCCESS) continue;
        const std::string type = QueryString(key, "Device Type");
        if (type != name) continue;
        if (const platform::LONG rc =
                RemoveDeviceRecords(id, instance, "CVekaPrpDevice::GetDeviceType():");
            rc != platform::ERROR_SUCCESS)
            TRACE_FORMAT(CTraceLog::LEVEL_ERROR, "CVekaPrpDevice::GetDeviceType():",
                         "Removing the records of '%s' failed: %ld", id.c_str(),
                         static_cast<long>(rc));
    }
    // kNotFound tells LoadDeviceType to leave this type out of the list.
    return kNotFound;
}

std::uint32_t CVekaPrpDevice::GetDeviceTypeID(const std::string& typeName) {
    for (const DeviceTypeRow& row : kDeviceTypes)
        if (core::LoadVekaString(row.nameId) == typeName) return row.nameId;
    TRACE_STRING(CTraceLog::LEVEL_ERROR,
                 "CVekaPrpDevice::GetDeviceTypeID(): LoadString():", "Out of bounds");
    return 0;
}

std::uint32_t CVekaPrpDevice::GetDeviceDescriptionId(std::uint32_t typeId) {
    for (const DeviceTypeRow& row : kDeviceTypes)
        if (row.nameId == typeId && row.descriptionId != 0) return row.descriptionId;
    TRACE_STRING(CTraceLog::LEVEL_ERROR,
                 "CVekaPrpDevice::GetDeviceDescriptionId(): LoadString():", "Out of bounds");
    return 0;
}

void CVekaPrpDevice::LoadDeviceType(uikit::IControlPanel& panel) {
    std::vector<std::string> names;
    for (int i = 0; i < kTypeCount; ++i) {
        // Each call may remove stored devices of a type that is not offered.
        std::string name = GetDeviceType(i);
        if (name != kNotFound) names.push_back(std::move(name));
    }
    // The list is sorted, as its window sorts what is added.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return platform::LessNoCase(a, b);
    });
    panel.ClearRows(IDC_DEVICE_TYPE);
    for (const std::string& name : names) panel.AddRow(IDC_DEVICE_TYPE, {name});
}

void CVekaPrpDevice::LoadExistingDevice(uikit::IControlPanel& panel) {
    if (m_strDeviceKey.empty()) return;
    platform::StoreKey key;
    if (OpenToRead(key, kApplicationKey + m_strDeviceKey) == platform::ERROR_SUCCESS) {
        // The stored name is taken with its leading blanks stripped.
        m_strDeviceName = WithoutLeadingBlanks(QueryString(key, "Device Name"));
        m_strDeviceType = QueryString(key, "Device Type");
        // For a passport reader, no host, enabled state or route values are read, so the members
        // keep what they held.
        if (m_strDeviceType != kPassportReader) {
            m_strRemoteHost = QueryString(key, "Host");
            std::uint32_t enabled = 0;
            // A missing Enabled value keeps the 1 that OnInitDialog set, and any non-zero stored
            // value gives 1.
            if (ReadDword(key, "Enabled", enabled)) m_nEnabled = enabled != 0 ? 1 : 0;
        }
    }
    if (m_strDeviceType != kPassportReader &&
        OpenToRead(key, kRoutesKey + m_strDeviceKey) == platform::ERROR_SUCCESS) {
        const std::string provider = QueryString(key, "Service Provider");
        if (provider == "ZEL") {
            m_strLniata = QueryString(key, "Lniata");
            m_strHostAddress = QueryString(key, "Server IP Address");
        } else if (provider == "ARLO") {
            m_strLniata = QueryString(key, "LNIATA");
            m_strHostAddress = QueryString(key, "Load Balancer Name");
            // An absent "Idle Timeout" keeps the member's current value.
            m_dwIdleTimeout = QueryDword(key, "Idle Timeout", m_dwIdleTimeout);
        } else {
            // Any other provider, an empty one included, is logged and leaves the LNIATA and host
            // address unchanged.
            TRACE_FORMAT(CTraceLog::LEVEL_ERROR, "CVekaPrpDevicesChg::LoadExistingDevice():",
                         "Error: Unknown ServiceProvider %s", provider.c_str());
        }
    }
    ToControls(panel);
}

void CVekaPrpDevice::ToControls(uikit::IControlPanel& panel) const {
    panel.SetText(IDC_DEVICE_NAME, m_strDeviceName);
    // A drop-down list shows the first entry that begins with the text.
    if (!m_strDeviceType.empty())
        panel.Select(IDC_DEVICE_TYPE,
                     uikit::FindRowByPrefix(panel, IDC_DEVICE_TYPE, m_strDeviceType));
    panel.SetCheck(IDC_ENABLED, m_nEnabled != 0);
}

void CVekaPrpDevice::FromControls(const uikit::IControlPanel& panel) {
    // The name is cut to kMaxText characters.
    m_strDeviceName = panel.GetText(IDC_DEVICE_NAME).substr(0, kMaxText);
    const int selected = panel.Selected(IDC_DEVICE_TYPE);
    // With no row selected, the type is empty.
    m_strDeviceType = selected >= 0 ? panel.RowText(IDC_DEVICE_TYPE, selected, 0) : std::string();
    m_nEnabled = panel.GetCheck(IDC_ENABLED) ? 1 : 0;
}

void CVekaPrpDevice::TrimName() {
    m_strDeviceName = WithoutLeadingBlanks(m_strDeviceName);
}

void CVekaPrpDevice::ShowDescription(uikit::IControlPanel& panel) {
    const int selected = panel.Selected(IDC_DEVICE_TYPE);
    const std::string type = selected >= 0 ? panel.RowText(IDC_DEVICE_TYPE, selected, 0) : "";
    // The type name leads to its name id and then to its description id. An unknown type, or one
    // without a description, clears the text.
    const std::uint32_t description = GetDeviceDescriptionId(GetDeviceTypeID(type));
    panel.SetText(IDC_DESCRIPTION, description != 0 ? core::LoadVekaString(description) : "");
}

void CVekaPrpDevice::OnInitDialog(uikit::IControlPanel& panel) {
    LoadDeviceType(panel);
    // A new device starts enabled, and LoadExistingDevice may change that.
    m_nEnabled = 1;
    LoadExistingDevice(panel);
    // When nothing ended up selected, the first type in the sorted list is chosen.
    if (panel.RowCount(IDC_DEVICE_TYPE) > 0 && panel.Selected(IDC_DEVICE_TYPE) < 0)
        panel.Select(IDC_DEVICE_TYPE, 0);
    ShowDescription(panel);
    ToControls(panel);
}

void CVekaPrpDevice::OnSetActive(uikit::IControlPanel& panel) {
    // Only Next is offered, since this first page has no Back.
    Sheet()->SetWizardButtons(uikit::PSWIZB_NEXT);
    TrimName();
    ToControls(panel);
}

bool CVekaPrpDevice::OnKillActive(uikit::IControlPanel& panel) {
    // Back is enabled here for the page that follows, and the members take the controls' values as
    // the page is left.
    Sheet()->SetWizardButtons(uikit::PSWIZB_BACK | uikit::PSWIZB_NEXT);
    FromControls(panel);
    return true;
}

void CVekaPrpDevice::OnCommand(int id, uikit::IControlPanel& panel) {
    if (id != IDC_DEVICE_TYPE) return;
    // With an empty name box nothing is copied, so both the name and type members keep their
    // values.
    if (!panel.GetText(IDC_DEVICE_NAME).empty()) FromControls(panel);
    ShowDescription(panel);
}

int CVekaPrpDevice::OnWizardBack(uikit::IControlPanel& /*panel*/) {
    return 0;
}

bool CVekaPrpDevice::IsNameTaken() const {
    // The device's own slot is skipped, so keeping its current name does not count as a clash.
    const std::string own = DeviceIdOf(m_strDeviceKey);
    const std::string instance = InstanceId();
    const std::uint32_t limit = MaxDevices();
    platform::StoreKey key;
    for (std::uint32_t n = 1; n <= limit; ++n) {
        const std::string id = DeviceKeyName(instance, n);
        if (id == own || OpenToRead(key, kApplicationKey + "\\" + id) != platform::ERROR_SUCCESS)
            continue;
        const std::string name = QueryString(key, "Device Name");
        // Names are compared exactly, case included, against the stored text as it is, leading
        // blanks and all.
        if (name == m_strDeviceName) return true;
    }
    return false;
}

int CVekaPrpDevice::OnWizardNext(uikit::IControlPanel& panel) {
    // History is cleared and this page pushed before the checks, so after a refused Next the
    // history still starts at this page.
    Sheet()->ClearHistory();
    PushThisPage();
    FromControls(panel);
    TrimName();
    const auto refuse = [this](std::uint32_t textId) {
        static_cast<void>(StopBox(textId));
        // Leaving set Back for the next page; the first page, kept, has none.
        Sheet()->SetWizardButtons(uikit::PSWIZB_NEXT);
        return kStay;
    };
    if (m_strDeviceName.empty()) return refuse(IDS_NAME_REQUIRED);
    if (IsNameTaken()) return refuse(IDS_NAME_TAKEN);
    // The scratch key starts anew with the chosen type. A store that refuses it keeps the
    // wizard going for whoever may only look; the finish reports what it cannot save.
    platform::StoreBatch scratch;
    // The key is deleted and then created, so no value from an earlier run survives beside the new
    // "Device Type".
    scratch.DeleteKeyTree(kApplicationKey + kTempKey);
    scratch.CreateKey(kApplicationKey + kTempKey);
    scratch.SetString(kApplicationKey + kTempKey, "Device Type", m_strDeviceType);
    if (const platform::LONG rc = scratch.Apply(); rc != platform::ERROR_SUCCESS)
        TRACE_FORMAT(CTraceLog::LEVEL_ERROR,
                     "CVekaPrpDevice::OnWizardNext():", "Writing the scratch key failed: %ld",
                     static_cast<long>(rc));
    // The route page lets a passport reader pass; any other type is configured there, even
    // when an earlier run of the wizard configured a passport reader.
    SetPassportReaderFlag(m_strDeviceType == kPassportReader);
    // The page sequence picks the next page for the type. kStay means the type has no next page,
    // so the page stays, showing only Next.
    const int next = NextAfterDeviceType(m_strDeviceType);
    if (next == kStay) {
        TRACE_STRING(CTraceLog::LEVEL_ERROR,
                     "CVekaPrpDevice::OnWizardNext():", "Selection not valid");
        Sheet()->SetWizardButtons(uikit::PSWIZB_NEXT);
    }
    return next;
}

}  // namespace wizard
