#include "quil2sp/GlobalValues.h"

#include <cstring>

namespace QUIL2SessionNS {

namespace {

constexpr std::size_t kValueBuffer = 256;

}  // namespace

GlobalRead GlobalValues::Read(const char* name) {
    const std::uint64_t version = platform::RegHiveVersion(platform::HKEY_LOCAL_MACHINE);
    if (version != 0) {
        std::lock_guard guard(m_lock);
        const auto it = m_kept.find(name);
        if (it != m_kept.end() && it->second.version == version) return it->second.read;
    }
    GlobalRead read = LookUp(name);
    // Kept only when the hive did not change while it was read: a change made meanwhile moves
    // the version, and the next read looks again.
    if (version == 0 || platform::RegHiveVersion(platform::HKEY_LOCAL_MACHINE) != version)
        return read;
    std::lock_guard guard(m_lock);
    if (m_kept.size() >= kMaxNames) m_kept.clear();
    m_kept.insert_or_assign(name, Kept{version, read});
    return read;
}

GlobalRead GlobalValues::LookUp(const char* name) const {
    GlobalRead read;
    platform::HKEY key = nullptr;
    read.open = platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, m_key, 0,
                                       platform::KEY_ALL_ACCESS, &key);
    if (read.open == platform::ERROR_ACCESS_DENIED) {
        read.refused = true;
        read.open = platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, m_key, 0,
                                           platform::KEY_READ, &key);
    }
    if (read.open != platform::ERROR_SUCCESS) return read;
    char buffer[kValueBuffer] = {};
    platform::DWORD type = 0;
    platform::DWORD size = sizeof buffer - 1;
    read.query = platform::RegQueryValueEx(key, name, nullptr, &type,
                                           reinterpret_cast<platform::BYTE*>(buffer), &size);
    (void)platform::RegCloseKey(key);
    if (read.query == platform::ERROR_SUCCESS && type == platform::REG_DWORD && size == 4) {
        std::uint32_t number = 0;
        std::memcpy(&number, buffer, sizeof number);
        read.value = std::to_string(number);
    } else if (read.query == platform::ERROR_SUCCESS && type == platform::REG_SZ) {
        read.value.assign(buffer, strnlen(buffer, size));
    } else if (read.query == platform::ERROR_SUCCESS) {
        read.query = platform::ERROR_INVALID_DATA;
    }
    return read;
}

}  // namespace QUIL2SessionNS
