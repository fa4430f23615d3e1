/*
 * Registers into the store only those shipped providers whose module file exists. Each kept
 * provider's key and its two string values are queued on one StoreBatch, which is applied once at
 * the end. The caller learns the registered keys only when that apply succeeds.
 */
#include "registrar/ServiceProviders.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "platform/DynamicLibrary.h"
#include "platform/StoreBatch.h"

namespace registrar {

namespace {

constexpr char kProvidersKey[] = "Software\\The TREVO Group\\Common TREVO API\\Service Providers";

constexpr std::array<ServiceProvider, 4> kProviders{{
    {"QUIL", "QUILSP.DLL", "QUIL host connection over TCP/IP"},
    {"QUIL2", "QUIL2SP.DLL",
     "QUIL host connection through the session library and its QUIL driver"},
    {"ARLO", "ARLO.DLL", "ARLO front-end connection, found through its load balancers"},
    {"ZEL", "ZELSP.DLL", "ZEL gateway connection over TCP/IP"},
}};

// The error_code makes a filesystem failure count as not built instead of throwing; an empty
// mapped path also counts as not built.
bool Built(const ServiceProvider& provider) {
    const std::filesystem::path module = platform::MapLibraryName(provider.dllName);
    std::error_code ec;
    return !module.empty() && std::filesystem::is_regular_file(module, ec);
}

}  // namespace

std::span<const ServiceProvider> ServiceProviders() noexcept {
    return kProviders;
}

platform::LONG RegisterServiceProviders(std::vector<std::string>* registered) {
    platform::StoreBatch batch;
    std::vector<std::string> keys;
    for (const ServiceProvider& provider : kProviders) {
        if (!Built(provider)) continue;
        // For "QUIL" this is kProvidersKey followed by "\QUIL".
        const std::string key = std::string(kProvidersKey) + "\\" + provider.key;
        batch.CreateKey(key);
        batch.SetString(key, "DLL Name", provider.dllName);
        batch.SetString(key, "Description", provider.description);
        keys.emplace_back(provider.key);
    }
    // When no provider is built, nothing is applied and the result is ERROR_SUCCESS.
    const platform::LONG rc =
        keys.empty() ? platform::LONG{platform::ERROR_SUCCESS} : batch.Apply();
    // On failure the caller's vector is left unchanged.
    if (rc == platform::ERROR_SUCCESS && registered != nullptr) *registered = std::move(keys);
    return rc;
}

}  // namespace registrar
