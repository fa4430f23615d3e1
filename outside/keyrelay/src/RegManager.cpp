/*
 * Writes one value under a key of the machine hive, or deletes a key, using state set beforehand
 * through the setters (path, value name, type, and a number or text). SendToCfgSvrc creates the
 * key at m_path and then, only when a name is set, writes a DWORD or string value into it.
 * DeleteRegKey splits the path at its last backslash, opens the part above it for writing and
 * deletes the last part.
 */
#include "keyrelay/RegManager.h"

#include <cstdint>
#include <span>

#include "platform/StoreKey.h"

using namespace platform;

// A null name clears the stored one, so SendToCfgSvrc then only creates the key and writes no
// value.
void CRegManager::SetRegKeyToModify(const char* name) {
    if (name) {
        m_name = name;
    } else {
        m_name.reset();
    }
}

int CRegManager::SendToCfgSvrc() {
    // Checked before anything is opened, so a rejected request leaves the store untouched.
    if (m_path.empty()) return ERROR_INVALID_PARAMETER;
    if (m_type != TFR_DWORD && m_type != TFR_STRING) return ERROR_INVALID_PARAMETER;
    StoreKey key;
    if (const LONG rc = key.Create(HKEY_LOCAL_MACHINE, m_path); rc != ERROR_SUCCESS) return rc;
    if (m_name) {
        LONG rc = ERROR_SUCCESS;
        if (m_type == TFR_DWORD) {
            // Least significant byte first whatever the host order: 0x01020304 is stored as 04 03
            // 02 01.
            const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(m_number),
                                           static_cast<std::uint8_t>(m_number >> 8),
                                           static_cast<std::uint8_t>(m_number >> 16),
                                           static_cast<std::uint8_t>(m_number >> 24)};
            rc = key.SetValue(*m_name, REG_DWORD, bytes);
        } else {
            // The text's bytes are written as they are, with no terminating zero added here and
            // any embedded zero bytes kept.
            rc = key.SetValue(
                *m_name, REG_SZ,
                std::span(reinterpret_cast<const std::uint8_t*>(m_text.data()), m_text.size()));
        }
        if (rc != ERROR_SUCCESS) return rc;
    }
    // The close result is the answer, so a refused close still reports failure after the value was
    // set.
    return key.Close();
}

int CRegManager::DeleteRegKey() {
    const std::size_t cut = m_path.rfind('\\');
    // A path ending in a backslash names no last part and answers 0. When there is no backslash,
    // cut is npos and cut + 1 wraps to 0, so the whole path is then a key directly under the root.
    if (m_path.empty() || cut + 1 == m_path.size()) return 0;
    StoreKey parent;
    // For example, "Software\\T\\A" gives above "Software\\T" and last "A".
    const std::string above = cut == std::string::npos ? std::string() : m_path.substr(0, cut);
    if (parent.Open(HKEY_LOCAL_MACHINE, above, StoreKey::Access::Write) != ERROR_SUCCESS) return 0;
    const std::string last = cut == std::string::npos ? m_path : m_path.substr(cut + 1);
    // Answers 1 only when both the delete and the close succeed.
    return parent.DeleteSubkey(last) == ERROR_SUCCESS && parent.Close() == ERROR_SUCCESS ? 1 : 0;
}
