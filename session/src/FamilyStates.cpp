// The ARLO and ZEL states: the same shape, each with its own field table.

#include "FamilyCopy.h"
#include "StateProtocolCheck.h"
#include "platform/Text.h"
#include "session/ARLOSessionState.h"
#include "session/SessionConfigBase.h"
#include "session/ZELSessionState.h"

namespace SessionNS {
namespace {

using Kind = CSerializable::EFieldKind;

// The record identifiers, stored keys and file names of the ZEL state's values, in the order that
// Serialize writes them. Deserialize looks up each field it reads by its two-character identifier.
constexpr CSerializable::FieldSpec kZelFields[] = {
    {"20", "HOSTBASE", "HOSTADDRESS", 3, Kind::Text},
    {"10", "PORTBASE", "PORT", 6, Kind::Unsigned},
    {"02", "LNIATA", "LNIATA", 1, Kind::Text},
};

// ARLO shares the port and LNIATA identifiers with ZEL. Where ZEL has the host address, ARLO has
// "34" under the key ARLO, which Fill always sets to the empty text.
constexpr CSerializable::FieldSpec kArloFields[] = {
    {"34", "ARLO", "ARLO", 3, Kind::Text},
    {"10", "PORTBASE", "PORT", 6, Kind::Unsigned},
    {"02", "LNIATA", "LNIATA", 1, Kind::Text},
};

// Maps the names that callers pass onto stored keys, ignoring case: "HOSTADDRESS" becomes HOSTBASE
// and "PORT" becomes PORTBASE. Null means the key is handed to the base unchanged.
const char* ZelKey(const char* key) {
    if (platform::EqualsNoCase(key, "HOSTADDRESS")) {
        return "HOSTBASE";
    }
    return platform::EqualsNoCase(key, "PORT") ? "PORTBASE" : nullptr;
}

// ARLO renames only "PORT". Any other key, "ARLO" among them, goes to the base's keyed access.
const char* ArloKey(const char* key) {
    return platform::EqualsNoCase(key, "PORT") ? "PORTBASE" : nullptr;
}

}  // namespace

// The common body of both families: serialising and reading with the family's table, and
// the keyed access with its renamed keys.
#define FAMILY_STATE_COMMON(Class, Family, ConfigClass, Fields, MapKey)                       \
    FAMILY_RECORD_AND_COPY(Class, CSessionStateBase, Family)                                  \
    CStream Class::Serialize() {                                                              \
        CStream record = SerializeBase();                                                     \
        UTKString::CString out;                                                               \
        for (const FieldSpec& spec : Fields) {                                                \
            WriteField(spec, _GetValue(spec.key).Get(), out);                                 \
        }                                                                                     \
        record += CStream(reinterpret_cast<const unsigned char*>(out.c_str()), out.length()); \
        return record;                                                                        \
    }                                                                                         \
    void Class::Deserialize(CStream& record) {                                                \
        CStream rest = DeserializeBase(record);                                               \
        const unsigned char* cursor = rest.data();                                            \
        auto remaining = static_cast<std::int32_t>(rest.length());                            \
        while (remaining > 0) {                                                               \
            char id[3] = {};                                                                  \
            GetFieldID(id, cursor, remaining, rest);                                          \
            const FieldSpec* spec = FindField(Fields, id);                                    \
            if (spec == nullptr) {                                                            \
                ThrowUnknownField(#Class, id, rest, remaining);                               \
            }                                                                                 \
            _SetValue(spec->key, ReadField(*spec, cursor, remaining, rest), true);            \
        }                                                                                     \
    }                                                                                         \
    void Class::SetString(const char* key, const char* value, int length) {                   \
        if (key == nullptr) {                                                                 \
            return;                                                                           \
        }                                                                                     \
        if (const char* mapped = MapKey(key)) {                                               \
            _SetValue(mapped, value, length, true);                                           \
            return;                                                                           \
        }                                                                                     \
        SetStringBase(key, value, length);                                                    \
    }                                                                                         \
    const char* Class::GetString(const char* key) {                                           \
        if (key == nullptr) {                                                                 \
            return "";                                                                        \
        }                                                                                     \
        const char* mapped = MapKey(key);                                                     \
        return mapped != nullptr ? _GetValue(mapped).GetString() : GetStringBase(key);        \
    }                                                                                         \
    void Class::ConfirmConfigProtocol(CSessionConfigBase& config) const {                     \
        detail::ConfirmStateProtocol(#Class, #ConfigClass, Family, config);                   \
    }

// Serialize appends each table entry after the base's part. Deserialize reads the base's part,
// then reads identifier after identifier while `remaining` is positive, so GetFieldID and
// ReadField must consume it. It stores each value dirty and hands any identifier missing from the
// table to ThrowUnknownField. A null key is ignored on set and answers "" on get. For example,
// SetString("port", "4000", 4) goes through ZelKey and stores "4000" under PORTBASE, dirty.
FAMILY_STATE_COMMON(CZELSessionState, ZEL, CZELSessionConfig, kZelFields, ZelKey)
FAMILY_STATE_COMMON(CARLOSessionState, ARLO, CARLOSessionConfig, kArloFields, ArloKey)

#undef FAMILY_STATE_COMMON

void CZELSessionState::Fill(CSessionConfigBase& config) {
    // After FillBase, the family's three values are copied from the configuration under their
    // stored names and marked clean. They become dirty only when SetString or a read record
    // changes them.
    FillBase(config);
    _SetValue("HOSTBASE", config.GetString("HOSTBASE"), false);
    _SetValue("PORTBASE", config.GetString("PORTBASE"), false);
    _SetValue("LNIATA", config.GetString("LNIATA"), false);
}

void CARLOSessionState::Fill(CSessionConfigBase& config) {
    FillBase(config);
    // ARLO is not taken from the configuration: a state filled here starts with it empty.
    _SetValue("ARLO", "", false);
    _SetValue("PORTBASE", config.GetString("PORTBASE"), false);
    _SetValue("LNIATA", config.GetString("LNIATA"), false);
}

}  // namespace SessionNS
