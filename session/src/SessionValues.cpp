/*
 * Wraps the key-to-value map behind session state and configuration values, and is instantiated
 * for both CValue types at the end. Put and Find reject an empty key with the caller's own
 * message. The other members copy values between maps according to their dirty flags.
 */
#include "session/SessionValues.h"

#include "session/Exceptions.h"
#include "session/SessionConfigBase.h"
#include "session/SessionStateBase.h"

namespace SessionNS {

template <class TValue>
TValue& CSessionValues<TValue>::Put(const UTKString::CString& key, bool dirty,
                                    const char* emptyKeyMessage) {
    if (key.empty()) {
        throw CArgumentException(COMM_ERR_BADINPUT, "%s", emptyKeyMessage);
    }
    TValue& value = m_Map[key];
    value.SetDirty(dirty);
    return value;
}

template <class TValue>
const TValue& CSessionValues<TValue>::Find(const UTKString::CString& key,
                                           const char* emptyKeyMessage) const {
    // A missing key returns this shared, default-constructed value rather than inserting one, so
    // lookups never grow the map.
    static const TValue empty;
    if (key.empty()) {
        throw CArgumentException(COMM_ERR_BADINPUT, "%s", emptyKeyMessage);
    }
    const auto it = m_Map.find(key);
    return it != m_Map.end() ? it->second : empty;
}

template <class TValue>
void CSessionValues<TValue>::OverrideFrom(const CSessionValues& other) {
    for (const auto& [key, value] : other.m_Map) {
        if (value.IsDirty()) {
            m_Map[key] = value;
        }
    }
}

template <class TValue>
void CSessionValues<TValue>::ForceEmptyDirty() {
    for (auto& [key, value] : m_Map) {
        if (value.Get().empty()) {
            value.SetDirty(true);
        }
    }
}

template <class TValue>
void CSessionValues<TValue>::CopyFrom(const CSessionValues& other) {
    if (this != &other) {
        m_Map = other.m_Map;
    }
}

template <class TValue>
UTKString::CString CSessionValues<TValue>::Counted(const char* value, unsigned length) {
    UTKString::CString text;
    if (value != nullptr && length > 0) {
        const std::uint32_t n = UTKString::strnlen(value, length);
        text.reserve(n + 1);
        for (std::uint32_t i = 0; i < n; ++i) {
            text += value[i];
        }
    }
    return text;
}

template class CSessionValues<CSessionConfigBase::CValue>;
template class CSessionValues<CSessionStateBase::CValue>;

}  // namespace SessionNS
