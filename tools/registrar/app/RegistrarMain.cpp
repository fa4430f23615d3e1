// registrar: the install step. Writes a control module's classes into the machine's store, or
// removes them, and registers the service providers whose modules are installed.
//   registrar [/u] [module]
// The module is a path, or a library name found in the plug-in folder ("BRXAPI" by
// default). Without a module named, the providers whose modules are in the plug-in folder are
// registered too (each with its "DLL Name" and "Description"); removing leaves them, as they
// may hold an administrator's settings. Exit status 0 on success; otherwise the module's
// result, or the store's, is printed.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ComRegistry.h"
#include "platform/DynamicLibrary.h"
#include "registrar/ServiceProviders.h"

int main(int argc, char** argv) {
    bool remove = false;
    bool named = false;
    std::string name = "BRXAPI";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "/u") == 0 || std::strcmp(argv[i], "-u") == 0) {
            remove = true;
        } else if (std::strcmp(argv[i], "/?") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: registrar [/u] [module]\n");
            return 0;
        } else {
            name = argv[i];
            named = true;
        }
    }
    const std::filesystem::path module = name.find('/') != std::string::npos
                                             ? std::filesystem::path(name)
                                             : platform::MapLibraryName(name);
    const platform::HRESULT hr =
        remove ? platform::UnregisterServer(module) : platform::RegisterServer(module);
    if (platform::FAILED(hr)) {
        std::fprintf(stderr, "registrar: %s %s failed: 0x%08X %s\n",
                     remove ? "removing" : "registering", module.c_str(), static_cast<unsigned>(hr),
                     platform::ComLastErrorText().c_str());
        return 1;
    }
    std::printf("%s %s\n", remove ? "removed" : "registered", module.c_str());
    if (remove || named) return 0;
    std::vector<std::string> providers;
    if (const platform::LONG rc = registrar::RegisterServiceProviders(&providers);
        rc != platform::ERROR_SUCCESS) {
        std::fprintf(stderr, "registrar: the store refused the service providers (error %ld)\n",
                     static_cast<long>(rc));
        return 1;
    }
    for (const std::string& provider : providers)
        std::printf("registered service provider %s\n", provider.c_str());
    return 0;
}
