// What the shared files take from the store: the group it names for them.
#include <cstring>
#include <string>

#include "SharedGroup.h"
#include "platform/Registry.h"
#include "platform/SharedFiles.h"

namespace platform {

namespace {

constexpr const char* kGroupKey = "Software\\The TREVO Group\\Common TREVO API";
constexpr const char* kGroupValue = "Shared Group";

}  // namespace

bool LoadSharedGroup() {
    std::string name;
    HKEY key = nullptr;
    // A missing key, a missing value or a type other than REG_SZ leaves the name empty.
    // TakeStoreGroup takes an empty name as no store group and accepts it.
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kGroupKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        char value[256] = {};
        // One byte is held back so the buffer keeps a final zero. strnlen then cuts the name at
        // its first zero, which drops a stored terminator.
        DWORD size = sizeof value - 1;
        DWORD type = 0;
        if (RegQueryValueEx(key, kGroupValue, nullptr, &type, reinterpret_cast<BYTE*>(value),
                            &size) == ERROR_SUCCESS &&
            type == REG_SZ)
            name.assign(value, ::strnlen(value, size));
        RegCloseKey(key);
    }
    return detail::TakeStoreGroup(name);
}

}  // namespace platform
