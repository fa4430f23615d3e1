/*
 * Resolves a connection route to a provider module through the machine-wide store and loads that
 * module. ReadStoreText reads one text value, ProviderOfRoute follows a route's key to its
 * provider's name, and LoadProvider follows the provider's key to a module file, maps and opens
 * it, and takes its two entry points. Each opened module goes into a process-wide table keyed by
 * its mapped path, behind a lock, so later calls for the same path get back the same
 * ProviderModule address without opening the library again.
 */
#include "brxconn/ProviderModules.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "platform/Mutex.h"
#include "platform/StoreKey.h"

namespace brxconn {

// The store's own error code comes back unchanged when the key won't open or the value can't be
// read, and a value that is not text gives ERROR_INVALID_DATA; value is assigned only on success.
long ReadStoreText(const std::string& key, const std::string& name, std::string& value) {
    platform::StoreKey handle;
    if (const long rc = handle.Open(platform::HKEY_LOCAL_MACHINE, key);
        rc != platform::ERROR_SUCCESS)
        return rc;
    platform::REGTYPE type = platform::REG_NONE;
    std::vector<std::uint8_t> data;
    if (const long rc = handle.GetValue(name, type, data); rc != platform::ERROR_SUCCESS) return rc;
    if (type != platform::REG_SZ) return platform::ERROR_INVALID_DATA;
    // The stored text ends at its first zero.
    value.assign(data.begin(), std::find(data.begin(), data.end(), std::uint8_t{0}));
    return platform::ERROR_SUCCESS;
}

// Gives false for an empty route, an unreadable value or an empty stored name, so after false
// provider may still have been set to an empty text.
bool ProviderOfRoute(const std::string& route, std::string& provider) {
    if (route.empty()) return false;
    const std::string key = std::string(kRoutesKey) + "\\" + route;
    return ReadStoreText(key, "Service Provider", provider) == platform::ERROR_SUCCESS &&
           !provider.empty();
}

namespace {

// A module with its entry points; kept for the life of the process.
struct LoadedModule {
    platform::DynamicLibrary library;
    ProviderModule entries;
};

// Copies the untyped address bytewise because a void* cannot be cast to a function pointer in
// standard C++; the static_assert keeps that copy exact.
template <typename F>
F EntryPoint(platform::DynamicLibrary& library, const char* name) {
    F function = nullptr;
    void* address = library.Symbol(name);
    static_assert(sizeof function == sizeof address);
    std::memcpy(&function, &address, sizeof function);
    return function;
}

}  // namespace

// Stops at the first missing link (no name, no "DLL Name", a name that maps to no path, or a
// module that won't open) and returns null, with the reason written to *why only when why is
// given.
const ProviderModule* LoadProvider(const std::string& provider, std::string* why) {
    auto fail = [why](std::string text) -> const ProviderModule* {
        if (why) *why = std::move(text);
        return nullptr;
    };
    if (provider.empty()) return fail("no service provider named");
    std::string dllName;
    const std::string key = std::string(kProvidersKey) + "\\" + provider;
    if (ReadStoreText(key, "DLL Name", dllName) != platform::ERROR_SUCCESS || dllName.empty())
        return fail("no \"DLL Name\" for service provider " + provider);
    const std::filesystem::path path = platform::MapLibraryName(dllName);
    if (path.empty()) return fail("no module name in \"" + dllName + "\"");

    // Modules stay loaded until the process ends: the table is never destroyed, so no
    // module is closed under objects of its own that live on.
    static platform::Mutex* const lock = new platform::Mutex;
    // Keyed by the mapped path, so two providers that name the same module share one load.
    static auto* const loaded = new std::map<std::filesystem::path, LoadedModule*>;
    platform::Mutex::Guard guard(*lock);
    const auto found = loaded->find(path);
    if (found != loaded->end()) return &found->second->entries;
    auto module = std::make_unique<LoadedModule>();
    // On failure the unique_ptr frees the attempt and nothing enters the table, so a later call
    // tries the open again.
    if (!module->library.Open(path)) {
        const std::string file = path.filename().string();
        const std::string folder = path.parent_path().string();
        std::error_code error;
        // The error_code overload keeps exists from throwing, and its answer separates a file that
        // is absent from one that is present but won't load.
        if (!std::filesystem::exists(path, error))
            return fail("its module " + file + " is not in the folder " + folder);
        return fail("its module " + file + " in the folder " + folder +
                    " cannot be loaded: " + module->library.error());
    }
    module->entries.create =
        EntryPoint<CreateBRXConnFunction>(module->library, kCreateBRXConnSymbol);
    module->entries.spConfig = EntryPoint<SPConfigFunction>(module->library, kSPConfigSymbol);
    // Released only after both entry points are read; the table then owns it and never deletes it.
    LoadedModule* kept = module.release();
    loaded->emplace(path, kept);
    return &kept->entries;
}

}  // namespace brxconn
