/*
 * Wraps one open store key handle, m_key, which the StoreKey owns and closes on destruction or
 * reassignment; a move passes the handle on and leaves the source empty. Open and Create replace
 * the held key, and the Below forms open relative to another StoreKey. The typed getters and
 * setters all go through GetValue and SetValue, which check the handle and the name before calling
 * the registry functions. StringBytes and MultiStringBytes turn strings and lists into bytes, and
 * the getters undo that encoding.
 */
#include "platform/StoreKey.h"

#include <cstring>
#include <utility>

namespace platform {

namespace {

// Names in the store hold no zero byte: one that does cannot be passed on whole.
bool ToName(std::string_view name, std::string& out) {
    if (name.find('\0') != std::string_view::npos) return false;
    // The copy gives the registry calls the zero-terminated string they take through c_str.
    out.assign(name);
    return true;
}

}  // namespace

StoreKey::~StoreKey() {
    if (m_key) RegCloseKey(m_key);
}

StoreKey::StoreKey(StoreKey&& other) noexcept : m_key(std::exchange(other.m_key, nullptr)) {}

StoreKey& StoreKey::operator=(StoreKey&& other) noexcept {
    if (this != &other) {
        // The held key is closed before the other's is taken. A self-move is skipped, so the
        // handle is never closed and then kept.
        if (m_key) RegCloseKey(m_key);
        m_key = std::exchange(other.m_key, nullptr);
    }
    return *this;
}

LONG StoreKey::Open(HKEY parent, std::string_view path, Access access) {
    // If closing the current key fails, its code is returned and nothing is opened. On success
    // m_key stays null until the open fills it.
    if (const LONG rc = Close(); rc != ERROR_SUCCESS) return rc;
    std::string name;
    if (!ToName(path, name)) return ERROR_INVALID_PARAMETER;
    // Write access asks for KEY_ALL_ACCESS, and any other Access value reads only.
    return RegOpenKeyEx(parent, name.c_str(), 0,
                        access == Access::Write ? KEY_ALL_ACCESS : KEY_READ, &m_key);
}

LONG StoreKey::Create(HKEY parent, std::string_view path) {
    if (const LONG rc = Close(); rc != ERROR_SUCCESS) return rc;
    std::string name;
    if (!ToName(path, name)) return ERROR_INVALID_PARAMETER;
    return RegCreateKeyEx(parent, name.c_str(), 0, "", REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                          nullptr, &m_key, nullptr);
}

LONG StoreKey::OpenBelow(const StoreKey& parent, std::string_view path, Access access) {
    if (!parent.m_key) return ERROR_INVALID_HANDLE;
    // The parent may be this very key: it stays open until the new one is.
    StoreKey child;
    // Opening into a temporary leaves this key untouched on failure. Only a success moves the new
    // handle in, and the move closes the old one.
    const LONG rc = child.Open(parent.m_key, path, access);
    if (rc == ERROR_SUCCESS) *this = std::move(child);
    return rc;
}

LONG StoreKey::CreateBelow(const StoreKey& parent, std::string_view path) {
    if (!parent.m_key) return ERROR_INVALID_HANDLE;
    StoreKey child;
    // Works as OpenBelow does: on failure the key already held stays open.
    const LONG rc = child.Create(parent.m_key, path);
    if (rc == ERROR_SUCCESS) *this = std::move(child);
    return rc;
}

LONG StoreKey::Close() {
    if (!m_key) return ERROR_SUCCESS;
    return RegCloseKey(std::exchange(m_key, nullptr));
}

LONG StoreKey::GetValue(std::string_view name, REGTYPE& type,
                        std::vector<std::uint8_t>& data) const {
    if (!m_key) return ERROR_INVALID_HANDLE;
    std::string valueName;
    if (!ToName(name, valueName)) return ERROR_INVALID_PARAMETER;
    // The size asked first may grow before the read when another writer changes the value:
    // asked again then, a bounded number of times.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = 0;
        DWORD found = REG_NONE;
        // The first call passes no buffer, to learn the size. The second reads into a buffer of
        // that size and updates the size to what was written.
        LONG rc = RegQueryValueEx(m_key, valueName.c_str(), nullptr, &found, nullptr, &size);
        if (rc != ERROR_SUCCESS) return rc;
        data.resize(size);
        rc = RegQueryValueEx(m_key, valueName.c_str(), nullptr, &found, data.data(), &size);
        // ERROR_MORE_DATA means the value grew between the two calls. After four such tries that
        // code is returned.
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) return rc;
        // The resize trims to the bytes actually read, which can be fewer than first reported.
        // `type` is set only on success, while `data` may be changed on any path.
        data.resize(size);
        type = found;
        return ERROR_SUCCESS;
    }
    return ERROR_MORE_DATA;
}

LONG StoreKey::GetString(std::string_view name, std::string& value) const {
    REGTYPE type = REG_NONE;
    std::vector<std::uint8_t> data;
    if (const LONG rc = GetValue(name, type, data); rc != ERROR_SUCCESS) return rc;
    // REG_EXPAND_SZ is returned as stored, with nothing expanded.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    while (!data.empty() && data.back() == 0) data.pop_back();
    // All trailing zeros were dropped just before, so "ab\0\0" reads as "ab", while zeros inside
    // the string stay.
    value.assign(data.begin(), data.end());
    return ERROR_SUCCESS;
}

LONG StoreKey::GetDword(std::string_view name, std::uint32_t& value) const {
    REGTYPE type = REG_NONE;
    std::vector<std::uint8_t> data;
    if (const LONG rc = GetValue(name, type, data); rc != ERROR_SUCCESS) return rc;
    // Exactly four bytes are required, read least significant first: 78 56 34 12 gives 0x12345678.
    if (type != REG_DWORD || data.size() != 4) return ERROR_INVALID_DATA;
    value = static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
            static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    return ERROR_SUCCESS;
}

LONG StoreKey::GetBinary(std::string_view name, std::vector<std::uint8_t>& value) const {
    REGTYPE type = REG_NONE;
    std::vector<std::uint8_t> data;
    if (const LONG rc = GetValue(name, type, data); rc != ERROR_SUCCESS) return rc;
    if (type != REG_BINARY) return ERROR_INVALID_DATA;
    value = std::move(data);
    return ERROR_SUCCESS;
}

LONG StoreKey::GetMultiString(std::string_view name, std::vector<std::string>& value) const {
    REGTYPE type = REG_NONE;
    std::vector<std::uint8_t> data;
    // If the read or the type check fails, the caller's `value` is left as it was; it is cleared
    // only once the data is known to be a list.
    if (const LONG rc = GetValue(name, type, data); rc != ERROR_SUCCESS) return rc;
    if (type != REG_MULTI_SZ) return ERROR_INVALID_DATA;
    // Strings end at each zero; the empty string before the final zero ends the list.
    value.clear();
    std::string current;
    for (const std::uint8_t byte : data) {
        if (byte != 0) {
            current.push_back(static_cast<char>(byte));
        } else if (current.empty()) {
            break;
        } else {
            value.push_back(std::move(current));
            current.clear();
        }
    }
    // Text that no zero closes is still kept, so "a\0b" yields {a, b}. Empty data yields an empty
    // list.
    if (!current.empty()) value.push_back(std::move(current));
    return ERROR_SUCCESS;
}

LONG StoreKey::SetValue(std::string_view name, REGTYPE type, std::span<const std::uint8_t> data) {
    if (!m_key) return ERROR_INVALID_HANDLE;
    std::string valueName;
    // The size limit is checked before the size is cast to DWORD below.
    if (!ToName(name, valueName) || data.size() > kMaxValueSize) return ERROR_INVALID_PARAMETER;
    return RegSetValueEx(m_key, valueName.c_str(), 0, type, data.data(),
                         static_cast<DWORD>(data.size()));
}

LONG StoreKey::SetString(std::string_view name, std::string_view value) {
    // StringBytes adds no terminating zero, and GetString drops trailing zeros, so a string that
    // ends in zeros loses them when read back.
    return SetValue(name, REG_SZ, StringBytes(value));
}

LONG StoreKey::SetDword(std::string_view name, std::uint32_t value) {
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return SetValue(name, REG_DWORD, bytes);
}

LONG StoreKey::SetBinary(std::string_view name, std::span<const std::uint8_t> value) {
    return SetValue(name, REG_BINARY, value);
}

LONG StoreKey::SetMultiString(std::string_view name, const std::vector<std::string>& value) {
    // An empty item would write two zeros in a row and end the list there on read, and an inner
    // zero would split the item, so both are refused before anything is written. An empty list is
    // allowed and is stored as a single zero.
    for (const std::string& item : value)
        if (item.empty() || item.find('\0') != std::string::npos) return ERROR_INVALID_PARAMETER;
    return SetValue(name, REG_MULTI_SZ, MultiStringBytes(value));
}

LONG StoreKey::DeleteValue(std::string_view name) {
    if (!m_key) return ERROR_INVALID_HANDLE;
    std::string valueName;
    if (!ToName(name, valueName)) return ERROR_INVALID_PARAMETER;
    return RegDeleteValue(m_key, valueName.c_str());
}

LONG StoreKey::DeleteSubkey(std::string_view name) {
    if (!m_key) return ERROR_INVALID_HANDLE;
    std::string keyName;
    if (!ToName(name, keyName)) return ERROR_INVALID_PARAMETER;
    return RegDeleteKey(m_key, keyName.c_str());
}

LONG StoreKey::SubkeyNames(std::vector<std::string>& names) const {
    if (!m_key) return ERROR_INVALID_HANDLE;
    // If enumeration fails, the names gathered so far stay in `names` alongside the code returned.
    names.clear();
    char name[kMaxKeyNameLength + 1];
    for (DWORD index = 0;; ++index) {
        // The length is both input and output. It must be reset to the buffer's size before every
        // call, because the previous call left the name's length in it.
        DWORD length = sizeof name;
        const LONG rc =
            RegEnumKeyEx(m_key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (rc != ERROR_SUCCESS) return rc;
        names.emplace_back(name, length);
    }
}

LONG StoreKey::ValueNames(std::vector<std::string>& names) const {
    if (!m_key) return ERROR_INVALID_HANDLE;
    names.clear();
    std::vector<char> name(kMaxValueNameLength + 1);
    for (DWORD index = 0;; ++index) {
        // Reset on each pass for the same reason as in SubkeyNames. The buffer holds
        // kMaxValueNameLength characters plus one for the terminator.
        auto length = static_cast<DWORD>(name.size());
        const LONG rc =
            RegEnumValue(m_key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (rc != ERROR_SUCCESS) return rc;
        names.emplace_back(name.data(), length);
    }
}

std::vector<std::uint8_t> StoreKey::StringBytes(std::string_view value) {
    // Only the characters are stored, with no terminating zero, so the size written is the
    // string's length.
    return {value.begin(), value.end()};
}

// Each item is followed by a zero and the list by one more: {"ab", "c"} becomes a b 0 c 0 0, and
// an empty list becomes a single 0.
std::vector<std::uint8_t> StoreKey::MultiStringBytes(const std::vector<std::string>& value) {
    std::vector<std::uint8_t> bytes;
    for (const std::string& item : value) {
        bytes.insert(bytes.end(), item.begin(), item.end());
        bytes.push_back(0);
    }
    bytes.push_back(0);
    return bytes;
}

}  // namespace platform
