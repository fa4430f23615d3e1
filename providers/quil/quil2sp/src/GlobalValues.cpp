/*
 * Reads a named value below the HKEY_LOCAL_MACHINE key m_key as text, keeping each answer by name
 * with the hive's change version. Read serves a kept answer while that version holds and otherwise
 * calls LookUp, which opens, queries and converts; failed answers are kept and served just like
 * good ones.
 */
#include "quil2sp/GlobalValues.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/StoreKey.h"

namespace QUIL2SessionNS {

namespace {

// A value longer than this is not read (ERROR_MORE_DATA).
constexpr std::size_t kMaxValue = 255;

}  // namespace

GlobalRead GlobalValues::Read(const char* name) {
    // A version of 0 turns keeping off: each read looks the value up again and nothing is stored.
    const std::uint64_t version = platform::RegHiveVersion(platform::HKEY_LOCAL_MACHINE);
    if (version != 0) {
        platform::Mutex::Guard guard(m_lock);
        const auto it = m_kept.find(name);
        if (it != m_kept.end() && it->second.version == version) return it->second.read;
    }
    GlobalRead read = LookUp(name);
    // Kept only when the hive did not change while it was read: a change made meanwhile moves
    // the version, and the next read looks again.
    if (version == 0 || platform::RegHiveVersion(platform::HKEY_LOCAL_MACHINE) != version)
        return read;
    platform::Mutex::Guard guard(m_lock);
    // A full store is dropped whole rather than one entry at a time.
    if (m_kept.size() >= kMaxNames) m_kept.clear();
    m_kept.insert_or_assign(name, Kept{version, read});
    return read;
}

GlobalRead GlobalValues::LookUp(const char* name) const {
    GlobalRead read;
    platform::StoreKey key;
    read.open = key.Open(platform::HKEY_LOCAL_MACHINE, m_key, platform::StoreKey::Access::Write);
    // When write access is refused the key is opened again with the default access, and refused is
    // set for the caller's log.
    if (read.open == platform::ERROR_ACCESS_DENIED) {
        read.refused = true;
        read.open = key.Open(platform::HKEY_LOCAL_MACHINE, m_key);
    }
    if (read.open != platform::ERROR_SUCCESS) return read;
    platform::REGTYPE type = platform::REG_NONE;
    std::vector<std::uint8_t> data;
    read.query = key.GetValue(name, type, data);
    if (read.query == platform::ERROR_SUCCESS && data.size() > kMaxValue)
        read.query = platform::ERROR_MORE_DATA;
    if (read.query != platform::ERROR_SUCCESS) return read;
    // A four-byte DWORD becomes decimal text (300 gives "300") and a string ends at its first zero
    // byte; any other type, or more than 255 bytes, is an error code instead.
    if (type == platform::REG_DWORD && data.size() == 4) {
        std::uint32_t number = 0;
        std::memcpy(&number, data.data(), sizeof number);
        read.value = std::to_string(number);
    } else if (type == platform::REG_SZ) {
        read.value.assign(data.begin(), std::find(data.begin(), data.end(), std::uint8_t{0}));
    } else {
        read.query = platform::ERROR_INVALID_DATA;
    }
    return read;
}

}  // namespace QUIL2SessionNS
