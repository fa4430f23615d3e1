/*
 * Reaches the loopback service provider's control function and seeds the store so that an
 * application's default session routes to that provider. Loopback() maps the provider library and
 * binds its control symbol on first use under a mutex, then calls the control function on every
 * use. The Write functions lay down a chain of text values: application to session, session to end
 * system, end system to route, route to provider, and provider to DLL name. WriteLoopbackSession
 * writes the route entries last through WriteLoopbackRoute.
 */
#include "support/LoopbackProvider.h"

#include <mutex>

#include "platform/DynamicLibrary.h"
#include "platform/Registry.h"
#include "support/StoreSeed.h"

namespace support {
namespace {

const std::string kApi = "SOFTWARE\\The TREVO Group\\Common TREVO API";

// Quietly: a refused write shows as the route missing when the test opens it.
void WriteText(const std::string& key, const char* name, const std::string& value) {
    // REG_SZ data carries its terminating NUL, so "abc" is written as four bytes.
    std::string bytes = value;
    bytes.push_back('\0');
    static_cast<void>(WriteStoreValue(key, name, platform::REG_SZ, bytes));
}

}  // namespace

LoopbackControl* Loopback() {
    // Mapped once with the copy the connection library loads; kept for the run.
    static std::mutex mutex;
    static platform::DynamicLibrary module;
    static LoopbackControlFunction control = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    // Only a call that finds no bound control tries to map and bind; when the library cannot be
    // opened or its symbol bound, null is returned.
    if (!control) {
        platform::SymbolBinding binding = platform::BindSymbol(kLoopbackControlSymbol, control);
        if (!module.Open(platform::MapLibraryName(kLoopbackDllName)) ||
            !module.Bind(std::span(&binding, 1))) {
            return nullptr;
        }
    }
    // The control function is called afresh on each Loopback() call, still under the lock.
    return control();
}

void WriteLoopbackRoute(const std::string& route) {
    // For route "R1", "Service Provider" is written under the key ending "\Routes\R1", and the
    // provider's own key gets its "DLL Name".
    WriteText(kApi + "\\Routes\\" + route, "Service Provider", kLoopbackProvider);
    WriteText(kApi + "\\Service Providers\\" + kLoopbackProvider, "DLL Name", kLoopbackDllName);
}

void WriteLoopbackSession(const std::string& application, const std::string& session,
                          const std::string& endSystem, const std::string& route) {
    WriteText(kApi + "\\Applications\\" + application, "Default Session", session);
    WriteText(kApi + "\\Sessions\\" + session, "Default EndSystem", endSystem);
    WriteText(kApi + "\\Sessions\\" + session + "\\" + endSystem, "Route Name", route);
    WriteLoopbackRoute(route);
}

}  // namespace support
