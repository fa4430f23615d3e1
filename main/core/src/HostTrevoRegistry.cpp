#include "core/HostTrevoRegistry.h"

#include <algorithm>

#include "core/Registry.h"
#include "core/TraceLog.h"
#include "platform/Registry.h"
#include "platform/StoreKey.h"

namespace core {

namespace {

// Opens the key for writing, creating it (and the keys above it) when it is missing.
bool OpenForWrite(CRegistry& registry, const std::string& key) {
    if (registry.RegistryOpen(key, false)) return true;
    return registry.RegistryOpen("", true) && registry.RegistryCreateKey(key, true);
}

// Reads one value with `read` (a typed read of the store, ERROR_INVALID_DATA for a value of
// another type), logging its failure as the facade logs one: a missing value only when asked.
template <class Read>
bool QueryTyped(const std::string& key, const std::string& name, bool bLogMissing, Read read) {
    platform::StoreKey store;
    platform::LONG rc = store.Open(platform::HKEY_LOCAL_MACHINE, key);
    if (rc == platform::ERROR_SUCCESS) rc = read(store);
    if (rc == platform::ERROR_SUCCESS) return true;
    if (rc != platform::ERROR_FILE_NOT_FOUND || bLogMissing)
        TRACE_ERROR_TEXT(
            "CHostTrevoRegistry::QueryTyped(): RegistryError(): '" + name + "', Error: ",
            static_cast<std::uint32_t>(rc));
    return false;
}

}  // namespace

// Each call's facade closes its key when it goes: every write's result is checked before.

bool CHostTrevoRegistry::QueryDWORD(const std::string& key, const std::string& name,
                                    std::uint32_t& value) {
    CRegistry registry;
    if (!registry.RegistryOpen(key, false)) return false;
    platform::DWORD data = value;
    const bool ok = registry.RegistryQueryDWORD(name, &data, true, true);
    if (ok) value = data;
    return ok;
}

bool CHostTrevoRegistry::SetDWORD(const std::string& key, const std::string& name,
                                  std::uint32_t value) {
    CRegistry registry;
    if (!OpenForWrite(registry, key)) return false;
    const bool ok = registry.RegistrySetDWORD(name, value, true, true);
    return ok;
}

bool CHostTrevoRegistry::SetString(const std::string& key, const std::string& name,
                                   const std::string& value) {
    CRegistry registry;
    if (!OpenForWrite(registry, key)) return false;
    const bool ok = registry.RegistrySetString(name, value, true, true);
    return ok;
}

bool CHostTrevoRegistry::QueryString(const std::string& key, const std::string& name,
                                     std::string& value) {
    CRegistry registry;
    if (!registry.RegistryOpen(key, true)) return false;
    std::string data;
    const bool ok = registry.RegistryQueryString(name, &data, true, true);
    if (ok) value = data;
    return ok;
}

bool CHostTrevoRegistry::QueryTypedString(const std::string& key, const std::string& name,
                                          std::string& value, bool bLogMissing) {
    return QueryTyped(key, name, bLogMissing, [&](const platform::StoreKey& store) {
        std::string text;
        const platform::LONG rc = store.GetString(name, text);
        // As the facade reads a text: up to its first zero byte.
        if (rc == platform::ERROR_SUCCESS)
            value.assign(text.begin(), std::find(text.begin(), text.end(), '\0'));
        return rc;
    });
}

bool CHostTrevoRegistry::QueryTypedDWORD(const std::string& key, const std::string& name,
                                         std::uint32_t& value, bool bLogMissing) {
    return QueryTyped(key, name, bLogMissing, [&](const platform::StoreKey& store) {
        std::uint32_t number = 0;
        const platform::LONG rc = store.GetDword(name, number);
        if (rc == platform::ERROR_SUCCESS) value = number;
        return rc;
    });
}

bool CHostTrevoRegistry::KeyExists(const std::string& key) {
    CRegistry registry;
    return registry.RegistryOpen(key, true);
}

std::uint64_t CHostTrevoRegistry::Version() {
    return platform::RegHiveVersion(platform::HKEY_LOCAL_MACHINE);
}

}  // namespace core
