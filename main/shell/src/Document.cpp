/*
 * Owns one instance's devices and its part of the store. Construction writes the store's default
 * keys and values. It then makes one device per enabled, numbered device key through the given
 * constructor callback, keeping them in creation order. A slot is a position in that order, and
 * each host event handler passes its event to the device in that slot. Closing or destruction
 * shuts every device down before any is destroyed.
 */
#include "shell/Document.h"

#include <cstdio>
#include <exception>

#include "core/Device.h"
#include "core/OperatorQuestion.h"
#include "core/Registry.h"
#include "core/TraceLog.h"
#include "core/VekaStrings.h"

namespace shell {

namespace {

constexpr std::uint32_t IDS_REGISTRY_ACCESS = 425;

void Box(const std::string& text, std::uint32_t style) {
    static_cast<void>(
        core::OperatorMessageBox(text, core::LoadVekaString(core::IDS_PRINTING_MODULE), style));
}

// Reads a DWORD of the current key; when it is missing writes `value` instead.
void DwordOrDefault(CRegistry& reg, const char* name, std::uint32_t& value) {
    platform::DWORD read = 0;
    // A value read replaces the caller's. Otherwise the caller's current value is written, so it
    // serves as the default: m_dwDevicesSelected starts at 0, so a missing count is stored as 0.
    if (reg.RegistryQueryDWORD(name, &read, true, false)) {
        value = read;
        return;
    }
    static_cast<void>(reg.RegistrySetDWORD(name, value, true, true));
}

void StringOrDefault(CRegistry& reg, const char* name, const char* value) {
    std::string read;
    // The value read is not used; only its absence matters.
    if (!reg.RegistryQueryString(name, &read, true, false))
        static_cast<void>(reg.RegistrySetString(name, value, true, true));
}

// Opens `path`, creates each sub-key in turn below it and closes again.
bool CreateKeys(CRegistry& reg, const std::string& path, std::initializer_list<const char*> keys) {
    CRegistryScope scope(reg, path, true);
    if (!scope.IsOpen()) return false;
    // The first key that cannot be created stops the rest. The result is that of closing the
    // scope, not of the creations.
    for (const char* key : keys)
        if (!reg.RegistryCreateKey(key, true)) break;
    return scope.Close();
}

}  // namespace

CVekaDoc::CVekaDoc(AppState& app, DeviceConstructor construct)
    : m_app(app), m_construct(std::move(construct)) {
    // An exception out of the set-up is logged and swallowed, so the document exists with whatever
    // devices were made before it.
    try {
        Initialize();
    } catch (const std::exception& e) {
        TRACE_EXCEPTION(e, "CVekaDoc::CVekaDoc(): Initialize()", "Exception:");
    }
}

CVekaDoc::~CVekaDoc() {
    ShutDownDevices();
}

std::string CVekaDoc::DeviceKeyName(const std::string& instanceId, std::uint32_t n) {
    char name[32];
    // Example: instance id "003" and n = 7 give "003Device 07"; with no id, the name is "Device
    // 07".
    std::snprintf(name, sizeof name, "Device %02u", n);
    return instanceId + name;
}

void CVekaDoc::Initialize() {
    m_dwDevicesSelected = 0;
    m_dwMaxDevicesSelectable = kDefaultMaxDevices;
    // Devices are made only once the store's keys are in place. If the store cannot be opened, the
    // document has none.
    if (InitializeRegistry()) InitializeDevices();
}

bool CVekaDoc::InitializeRegistry() {
    CRegistry& reg = GlobalRegistry();
    {
        const CRegistryScope software(reg, "Software", true, true);
        if (!software.IsOpen()) {
            Box(core::LoadVekaString(IDS_REGISTRY_ACCESS), uikit::MB_OK | uikit::MB_ICONSTOP);
            return false;
        }
        for (const char* key :
             {"\\The TREVO Group", "\\Common TREVO API", "\\Applications", "\\TREVO VEKA"})
            static_cast<void>(reg.RegistryCreateKey(key, true));
        DwordOrDefault(reg, m_app.deviceCountValueName.c_str(), m_dwDevicesSelected);
        static_cast<void>(reg.RegistryCreateKey("\\Defaults", true));
        static_cast<void>(reg.RegistryCreateKey("\\Device", true));
        // The default is kDefaultMaxDevices, set by Initialize. A stored value replaces it and
        // bounds the device-key loop.
        DwordOrDefault(reg, "Maximum Devices Selectable", m_dwMaxDevicesSelectable);
        TRACE_FORMAT(
            CTraceLog::LEVEL_INFO,
            "CVekaDoc::InitializeRegistry():", "DevicesSelected=%i, MaxDevicesSelectable=%i",
            static_cast<int>(m_dwDevicesSelected), static_cast<int>(m_dwMaxDevicesSelectable));
    }

    static_cast<void>(CreateKeys(reg, kKeyRoot, {"\\State"}));
    if (const CRegistryScope defaults(reg, std::string(kKeyRoot) + "\\Defaults", true);
        defaults.IsOpen() && reg.RegistryCreateKey("\\Host", true))
        StringOrDefault(reg, "End System", "TREVO");
    static_cast<void>(CreateKeys(reg, kRoot, {"\\End Systems"}));
    if (const CRegistryScope root(reg, kRoot, true);
        root.IsOpen() && reg.RegistryCreateKey("\\Service Providers", true) &&
        reg.RegistryCreateKey("\\ZEL", true))
        StringOrDefault(reg, "DLL Name", "ZELSP.DLL");
    if (const CRegistryScope providers(reg, std::string(kRoot) + "\\Service Providers", true);
        providers.IsOpen() && reg.RegistryCreateKey("\\ARLO", true))
        StringOrDefault(reg, "DLL Name", "ARLO.DLL");
    if (const CRegistryScope root(reg, kRoot, true);
        root.IsOpen() && reg.RegistryCreateKey("\\Trace", true)) {
        StringOrDefault(reg, "Trace File Name", "C:\\BRXAPI.LOG");
        // The tracing value is read only so that a missing one gets written as 0; what is read is
        // not kept.
        std::uint32_t tracing = 0;
        DwordOrDefault(reg, "Tracing Active", tracing);
    }
    return true;
}

void CVekaDoc::InitializeDevices() {
    CRegistry& reg = GlobalRegistry();
    m_dwDevicesEnabled = 0;
    // Key numbers run from 1 to the maximum. A number with no key is skipped, so gaps are allowed.
    for (std::uint32_t n = 1; n <= m_dwMaxDevicesSelectable; ++n) {
        const std::string key = DeviceKeyName(m_app.instanceId, n);
        CRegistryScope device(reg, std::string(kKeyRoot) + "\\" + key, false);
        if (!device.IsOpen()) continue;

        std::string type;
        if (!reg.RegistryQueryString("Device Type", &type, true, true)) {
            Box("Registry Error: 'Device Type' required for '" + key + "'", uikit::MB_OK);
            // A key without a device type, or further on without Enabled, ends the whole loop: no
            // later device key is read.
            return;
        }
        if (const auto successor = LegacyDeviceTypeSuccessor(type)) {
            static_cast<void>(reg.RegistrySetString("Device Type", *successor, true, true));
            TRACE_FORMAT(CTraceLog::LEVEL_INFO, "CVekaDoc::ConvertLegacyDeviceTypes():",
                         "'%s' Device Type converted from '%s' to '%s'", key.c_str(), type.c_str(),
                         successor->c_str());
            // The new type name is also written back to the store, so the next run reads the new
            // type directly.
            type = *successor;
        }
        platform::DWORD enabled = 0;
        if (!reg.RegistryQueryDWORD("Enabled", &enabled, true, true)) {
            Box("Registry Error: 'Enabled' required for '" + key + "'", uikit::MB_OK);
            return;
        }
        // The key is closed before the device is made: the device reads its own key
        // through the same store facade.
        if (!device.Close()) break;
        TRACE_FORMAT(CTraceLog::LEVEL_INFO,
                     "CVekaDoc::InitializeDevices():", "'%s', Type='%s', Enabled=%s", key.c_str(),
                     type.c_str(), enabled ? "Y" : "N");
        // A disabled key makes no device and takes no slot. With Device 01 disabled and Device 02
        // enabled, slot 0 is Device 02.
        if (enabled) InitializeDevice(type, key);
    }
    TRACE_FORMAT(CTraceLog::LEVEL_INFO,
                 "CVekaDoc::InitializeDevices():", "DevicesSelected=%d, DevicesEnabled=%d",
                 static_cast<int>(m_dwDevicesSelected), static_cast<int>(m_dwDevicesEnabled));
}

void CVekaDoc::InitializeDevice(const std::string& typeName, const std::string& key) {
    std::optional<DeviceOrder> order = FindDeviceType(typeName);
    const bool passport = order && order->deviceClass == DeviceClass::Passport;
    // Only the first passport reader is made. A later passport key is skipped with no log and no
    // count.
    if (passport && m_bPassportReaderCreated) return;
    TRACE_FORMAT(CTraceLog::LEVEL_INFO, "CVekaDoc::InitializeDevice():", "'%s'", key.c_str());
    std::unique_ptr<core::CDevice> device;
    if (order) {
        order->key = key;
        order->instanceId = m_app.instanceId;
        // The found order gets the key and instance id before it is handed to the callback.
        device = m_construct(*order);
    }
    // An unknown type and a callback that returns null both end here: the case is logged and no
    // slot is taken.
    if (!device) {
        TRACE_FORMAT(CTraceLog::LEVEL_ERROR,
                     "CVekaDoc::InitializeDevice():", "'%s' Unknown Device Type=%s", key.c_str(),
                     typeName.c_str());
        return;
    }
    // A device's slot is its index here, so slots follow creation order and stay fixed until
    // shutdown.
    m_devices.push_back(std::move(device));
    ++m_dwDevicesEnabled;
    if (passport) {
        m_bPassportReaderCreated = true;
        m_app.passportReaderPresent = true;
    }
}

core::CDevice* CVekaDoc::Device(std::size_t slot) const {
    // A slot past the end gives null. Each event handler below treats that as no device and drops
    // the event without a log.
    return slot < m_devices.size() ? m_devices[slot].get() : nullptr;
}

core::CDevice* CVekaDoc::EventDevice(const char* label, std::size_t slot) const {
    core::CDevice* device = Device(slot);
    if (device)
        TRACE_FORMAT(CTraceLog::LEVEL_INFO, label, "'%s', Type='%s', Name='%s'",
                     device->GetDeviceKey().c_str(), device->GetDeviceType().c_str(),
                     device->GetDeviceName().c_str());
    return device;
}

void CVekaDoc::OnReceive(std::size_t slot) {
    if (core::CDevice* d = EventDevice("CVekaDoc::OnReceive():", slot)) d->OnHostReceive();
}

void CVekaDoc::OnResource(std::size_t slot, bool b) {
    if (core::CDevice* d = EventDevice("CVekaDoc::OnResource():", slot)) d->OnResource(b);
}

void CVekaDoc::OnConnect(std::size_t slot, bool b) {
    if (core::CDevice* d = EventDevice("CVekaDoc::OnConnect():", slot)) d->OnConnect(b);
}

void CVekaDoc::OnDisconnect(std::size_t slot, bool b) {
    if (core::CDevice* d = EventDevice("CVekaDoc::OnDisconnect():", slot)) d->OnDisconnect(b);
}

void CVekaDoc::OnSend(std::size_t slot, bool b) {
    if (core::CDevice* d = EventDevice("CVekaDoc::OnSend():", slot)) d->OnSend(b);
}

void CVekaDoc::OnSystemAvailable(std::size_t slot, bool b) {
    if (core::CDevice* d = EventDevice("CVekaDoc::OnSystemAvailable():", slot))
        d->OnSystemAvailable(b);
}

void CVekaDoc::OnLock(std::size_t slot, bool b) {
    if (core::CDevice* d = EventDevice("CVekaDoc::OnLock():", slot)) d->OnLock(b);
}

void CVekaDoc::OnUnLock(std::size_t slot, bool b) {
    if (core::CDevice* d = EventDevice("CVekaDoc::OnUnLock():", slot)) d->OnUnLock(b);
}

bool CVekaDoc::OnCloseDocument() {
    TRACE_FORMAT(CTraceLog::LEVEL_INFO, "CVekaDoc::OnCloseDocument():", "%s", "");
    // When CloseAllowed refuses, the devices keep running, and false tells the caller the close
    // did not happen.
    if (!CloseAllowed()) return false;
    ShutDownDevices();
    return true;
}

void CVekaDoc::ShutDownDevices() {
    // Every device ends its threads and starts its end with its host before any device goes:
    // a device going waits for its host's answer, and meanwhile the other hosts answer theirs,
    // so the ends take as long as the slowest host, not as long as all of them together.
    for (std::unique_ptr<core::CDevice>& device : m_devices) {
        // An exception from one device is logged, and the remaining devices still get their
        // shutdown.
        try {
            device->ShutDown();
        } catch (const std::exception& e) {
            TRACE_EXCEPTION(e, "CVekaDoc::OnCloseDocument():", "Exception:");
        }
    }
    // Devices are destroyed only after every ShutDown has returned. After the clear, a later call,
    // as from the destructor after a close, finds no devices.
    for (std::unique_ptr<core::CDevice>& device : m_devices) device.reset();
    m_devices.clear();
}

}  // namespace shell
