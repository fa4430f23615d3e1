/*
 * Reads, writes and deletes values of keys below HKEY_LOCAL_MACHINE and lists sub-keys, each call
 * opening its own key through platform::StoreKey and giving the store's result unchanged. Every
 * call builds its key path from a root and an optional sub-key, so the session and end-system
 * helpers are the plain calls with a fixed root and value name. Text reads go through
 * brxconn::ReadStoreText, the same reader that resolves routes to providers. The two free
 * functions wrap these calls so that no exception leaves them: one answers an application's
 * default session from the store, the other hands a route to the provider module's own
 * configuration entry.
 */
#include "brxapicfg/BRXConfig.h"

#include <cstdint>
#include <span>
#include <vector>

#include "brxconn/ProviderModules.h"
#include "platform/StoreKey.h"

namespace {

// An empty key names the root itself; otherwise the root kRoutesKey and the key "R1" give
// kRoutesKey followed by "\R1".
std::string KeyPath(const std::string& root, const std::string& key) {
    return key.empty() ? root : root + "\\" + key;
}

// Writes the value into its key, creating the key (and the keys above) when missing; the
// store's result of the write, or of closing the key written.
long WriteValue(const std::string& path, const std::string& name, platform::REGTYPE type,
                std::span<const std::uint8_t> data) {
    // Create opens the key and makes it, and any missing keys above it, when absent, so a first
    // write to a new route or application needs no separate step.
    platform::StoreKey key;
    if (const long rc = key.Create(platform::HKEY_LOCAL_MACHINE, path);
        rc != platform::ERROR_SUCCESS)
        return rc;
    if (const long rc = key.SetValue(name, type, data); rc != platform::ERROR_SUCCESS) return rc;
    // Only reached when the write succeeded; the result of closing the key is returned, so a
    // failure there still reaches the caller.
    return key.Close();
}

}  // namespace

BRXConfigError BRXConfig::GetValue(const std::string& root, const std::string& key,
                                   const std::string& name, std::string* value) {
    // A null target is refused before the store is touched.
    if (!value) return platform::ERROR_INVALID_PARAMETER;
    return brxconn::ReadStoreText(KeyPath(root, key), name, *value);
}

BRXConfigError BRXConfig::GetValue(const std::string& root, const std::string& key,
                                   const std::string& name, unsigned long* value) {
    if (!value) return platform::ERROR_INVALID_PARAMETER;
    platform::StoreKey handle;
    if (const long rc = handle.Open(platform::HKEY_LOCAL_MACHINE, KeyPath(root, key));
        rc != platform::ERROR_SUCCESS)
        return rc;
    // *value is written only when GetDword succeeds; a missing value (2) or one stored as text
    // (13) leaves it as it was.
    std::uint32_t number = 0;
    const long rc = handle.GetDword(name, number);
    if (rc == platform::ERROR_SUCCESS) *value = number;
    return rc;
}

BRXConfigError BRXConfig::SetValue(const std::string& root, const std::string& key,
                                   const std::string& name, const std::string& value) {
    // The text as it is, without a terminating zero: the store keeps a REG_SZ byte for byte,
    // and one with a zero would stand in its file as bytes (hex(1):) where a person looks
    // for the text to edit.
    const auto* text = reinterpret_cast<const std::uint8_t*>(value.data());
    return WriteValue(KeyPath(root, key), name, platform::REG_SZ, std::span(text, value.size()));
}

BRXConfigError BRXConfig::SetValue(const std::string& root, const std::string& key,
                                   const std::string& name, unsigned long value) {
    // Only the low 32 bits are kept, laid out least significant byte first; for example 30051
    // (0x7563) is stored as 63 75 00 00.
    const auto number = static_cast<std::uint32_t>(value);
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
        static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
    return WriteValue(KeyPath(root, key), name, platform::REG_DWORD, bytes);
}

BRXConfigError BRXConfig::DeleteValue(const std::string& root, const std::string& key,
                                      const std::string& name) {
    platform::StoreKey handle;
    // Opened for writing without creating, so a missing key gives the store's error (2) and no
    // empty key is left behind.
    if (const long rc = handle.Open(platform::HKEY_LOCAL_MACHINE, KeyPath(root, key),
                                    platform::StoreKey::Access::Write);
        rc != platform::ERROR_SUCCESS)
        return rc;
    // Deleting a value that is not there fails as well, so a second delete of the same value
    // reports 2.
    if (const long rc = handle.DeleteValue(name); rc != platform::ERROR_SUCCESS) return rc;
    return handle.Close();
}

BRXConfigError BRXConfig::EnumKey(const std::string& root, std::string* name, int index) {
    // A negative index is refused here rather than converted to a huge unsigned index below.
    if (!name || index < 0) return platform::ERROR_INVALID_PARAMETER;
    platform::StoreKey handle;
    if (const long rc = handle.Open(platform::HKEY_LOCAL_MACHINE, root);
        rc != platform::ERROR_SUCCESS)
        return rc;
    std::vector<std::string> names;
    // All sub-key names are read on every call and one is picked out, so walking n keys reads the
    // list n times; the order is the one SubkeyNames gives.
    if (const long rc = handle.SubkeyNames(names); rc != platform::ERROR_SUCCESS) return rc;
    if (static_cast<std::size_t>(index) >= names.size()) return platform::ERROR_NO_MORE_ITEMS;
    *name = names[static_cast<std::size_t>(index)];
    return platform::ERROR_SUCCESS;
}

BRXConfigError BRXConfig::GetDefaultSession(const std::string& application, std::string* session) {
    return GetValue(kApplicationsKey, application, "Default Session", session);
}

BRXConfigError BRXConfig::SetDefaultSession(const std::string& application,
                                            const std::string& session) {
    return SetValue(kApplicationsKey, application, "Default Session", session);
}

BRXConfigError BRXConfig::GetDefaultEndSystem(const std::string& session, std::string* endSystem) {
    return GetValue(kSessionsKey, session, "Default EndSystem", endSystem);
}

BRXConfigError BRXConfig::SetDefaultEndSystem(const std::string& session,
                                              const std::string& endSystem) {
    return SetValue(kSessionsKey, session, "Default EndSystem", endSystem);
}

// Gives 0 for a null target, an empty application name, any store error or an empty stored
// session; *session is written only on the path that returns 1.
int BRXAPIConfiguration(const std::string& application, std::string* session) {
    try {
        std::string found;
        if (!session || application.empty() ||
            BRXConfig().GetDefaultSession(application, &found) != 0 || found.empty())
            return 0;
        *session = found;
        return 1;
    } catch (...) {
        return 0;
    }
}

int BRXAPIConfigureServiceProvider(const std::string& provider, const std::string& route,
                                   int deviceKind, std::string* why) {
    try {
        // LoadProvider fills `why` itself when the provider key, its module's file or the module
        // itself cannot be found or loaded.
        const brxconn::ProviderModule* module = brxconn::LoadProvider(provider, why);
        if (!module) return 0;
        if (!module->spConfig) {
            if (why) *why = "its module has no configuration entry";
            return 0;
        }
        // The provider's answer is returned unchanged, so values other than 0 and 1 pass through
        // as the provider gives them.
        return module->spConfig(route.c_str(), deviceKind);
    } catch (...) {
        return 0;
    }
}
