/*
 * Reads the wizard's values from the local-machine store through the global registry facade, and
 * names the keys and values that describe devices. Before a key is opened, SettleAccessLevel has
 * the facade decide the process-wide access level once. ReadValue then refuses every read while
 * that level is below read access. The string and DWORD readers build on ReadValue, and the Query
 * forms turn a failed read into an empty string or a fallback.
 */
#include "wizard/Store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/Registry.h"
#include "core/TraceLog.h"
#include "wizard/WizardIds.h"

namespace wizard {

namespace {

// The value's bytes; false when the access level lets nothing be read or the value is not there.
bool ReadValue(const platform::StoreKey& key, const char* name, std::vector<std::uint8_t>& data) {
    if (CRegistryBase::AccessLevel() < CRegistryBase::ACCESS_READ) return false;
    platform::REGTYPE type = platform::REG_NONE;
    return key.GetValue(name, type, data) == platform::ERROR_SUCCESS;
}

// The first open of the program settles its access level: the facade decides it.
void SettleAccessLevel(CRegistry& reg, const std::string& path) {
    // Once the level is decided it stays, so later calls return here at once.
    if (CRegistryBase::AccessLevel() != CRegistryBase::ACCESS_UNDECIDED) return;
    // The facade's open serves only to decide the level: the key is closed at once, and a failed
    // close is only logged.
    if (reg.RegistryOpen(path, false) && !reg.RegistryClose())
        TRACE_FORMAT(CTraceLog::LEVEL_ERROR, "wizard::OpenToRead():", "Closing '%s' failed",
                     path.c_str());
}

}  // namespace

platform::LONG OpenToRead(platform::StoreKey& key, const std::string& path, bool log) {
    CRegistry& reg = GlobalRegistry();
    if (!reg.BackEnd()) return platform::ERROR_INVALID_FUNCTION;
    SettleAccessLevel(reg, path);
    const platform::LONG rc = key.Open(platform::HKEY_LOCAL_MACHINE, path);
    if (rc != platform::ERROR_SUCCESS && log)
        TRACE_FORMAT(CTraceLog::LEVEL_ERROR, "wizard::OpenToRead():", "Opening '%s' failed: %ld",
                     path.c_str(), static_cast<long>(rc));
    return rc;
}

bool ReadString(const platform::StoreKey& key, const char* name, std::string& value) {
    std::vector<std::uint8_t> data;
    if (!ReadValue(key, name, data)) return false;
    // The text ends at the first zero byte, or at the end of the data when it holds none.
    value.assign(data.begin(), std::find(data.begin(), data.end(), std::uint8_t{0}));
    return true;
}

std::string QueryString(const platform::StoreKey& key, const char* name) {
    std::string value;
    return ReadString(key, name, value) ? value : std::string();
}

bool ReadDword(const platform::StoreKey& key, const char* name, std::uint32_t& value) {
    std::vector<std::uint8_t> data;
    if (!ReadValue(key, name, data)) return false;
    // A shorter value fills only the first bytes; a longer one gives no more than 4.
    if (!data.empty()) std::memcpy(&value, data.data(), std::min(data.size(), sizeof value));
    return true;
}

std::uint32_t QueryDword(const platform::StoreKey& key, const char* name, std::uint32_t fallback) {
    std::uint32_t value = fallback;
    // ReadDword copies into value, which starts as the fallback, so a value shorter than 4 bytes
    // keeps the fallback's remaining bytes.
    return ReadDword(key, name, value) ? value : fallback;
}

bool KeyExists(const std::string& path) {
    platform::StoreKey key;
    return OpenToRead(key, path) == platform::ERROR_SUCCESS;
}

std::string ScratchDeviceType() {
    platform::StoreKey key;
    // A scratch key that cannot be opened reads as an empty device type.
    if (OpenToRead(key, kApplicationKey + kTempKey) != platform::ERROR_SUCCESS) return {};
    return QueryString(key, "Device Type");
}

std::uint32_t MaxDevices() {
    platform::StoreKey key;
    // A failed open here is logged; a missing key or a missing value gives kDefaultMaxDevices.
    if (OpenToRead(key, kApplicationKey + kDefaultsDeviceKey, true) != platform::ERROR_SUCCESS)
        return kDefaultMaxDevices;
    return QueryDword(key, "Maximum Devices Selectable", kDefaultMaxDevices);
}

std::string DeviceKeyName(const std::string& instanceId, std::uint32_t n) {
    char name[32];
    // Numbers below 10 get a leading zero. For example, instance "X" with 3 gives "XDevice 03",
    // and with 100 gives "XDevice 100".
    std::snprintf(name, sizeof name, "Device %02u", static_cast<unsigned>(n));
    return instanceId + name;
}

std::string DeviceCountName(const std::string& instanceId) {
    return instanceId + "Devices Selected";
}

bool StoreWritable() {
    SettleAccessLevel(GlobalRegistry(), kApplicationKey);
    // Only full access counts as writable; read access alone does not.
    return CRegistryBase::AccessLevel() == CRegistryBase::ACCESS_FULL;
}

std::string DeviceIdOf(const std::string& deviceKey) {
    // Drops one leading backslash, so "\XDevice 01" gives "XDevice 01"; any other key comes back
    // unchanged.
    return !deviceKey.empty() && deviceKey.front() == '\\' ? deviceKey.substr(1) : deviceKey;
}

}  // namespace wizard
