/*
 * Takes the LNIATA and the lock id from a driver's session information text by finding each key
 * and copying a fixed count of characters after it.
 */
#include "sessioninfo/SessionInfo.h"

#include <cstring>

namespace SessionNS::detail {
namespace {

// Copies `count` characters behind `key` when the text holds them all.
bool Take(const char* info, const char* key, std::size_t count, char* out) {
    const char* at = std::strstr(info, key);
    if (at == nullptr) {
        return false;
    }
    const char* value = at + std::strlen(key);
    // strnlen stops at `count`, so a value cut short by the end of the text is refused.
    if (::strnlen(value, count) < count) {
        return false;
    }
    std::memcpy(out, value, count);
    out[count] = '\0';
    return true;
}

}  // namespace

SessionInfoFields ParseSessionInfo(const char* info) {
    SessionInfoFields fields;
    if (info != nullptr) {
        fields.hasLniata = Take(info, "LNIATA=", 6, fields.lniata);
        fields.hasLockId = Take(info, "LID=", 8, fields.lockId);
    }
    return fields;
}

}  // namespace SessionNS::detail
