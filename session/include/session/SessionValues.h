// SessionNS::CSessionValues: the keyed text values behind a session configuration and a
// session state, each with its dirty flag. It holds the map and the rules both share:
// storing under a non-empty key (the flag replaced, not combined), the one empty value
// every miss reads, overriding by the dirty values of another map, forcing the empty
// values dirty, and copying. The two bases keep their own value types and failure texts
// and delegate here; nothing outside the library calls it. Not locked.
#pragma once

#include <map>

#include "toolkit/String.h"

namespace SessionNS {

template <class TValue>
class CSessionValues {
public:
    // The entry of the key, inserted when absent, with its dirty flag set to `dirty`; an
    // empty key fails with COMM_ERR_BADINPUT and `emptyKeyMessage`.
    TValue& Put(const UTKString::CString& key, bool dirty, const char* emptyKeyMessage);
    // The entry of the key, or the shared empty, clean value; an empty key fails like Put.
    const TValue& Find(const UTKString::CString& key, const char* emptyKeyMessage) const;
    // Stores every dirty value of `other` here, dirty; clean ones change nothing.
    void OverrideFrom(const CSessionValues& other);
    // Marks every value with an empty text dirty, so that an override carries it over.
    void ForceEmptyDirty();
    // Replaces this map with a copy of `other`, flags included.
    void CopyFrom(const CSessionValues& other);
    void Clear() { m_Map.clear(); }

    // At most `length` characters of `value`, fewer when it ends sooner; "" for null.
    static UTKString::CString Counted(const char* value, unsigned length);

private:
    std::map<UTKString::CString, TValue> m_Map;
};

}  // namespace SessionNS
