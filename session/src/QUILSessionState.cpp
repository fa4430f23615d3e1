/*
 * Keeps the QUIL protocol's session values and a per-host map of option bytes, and turns them to
 * and from a serialized record. Serialize appends this class's fields after the base record.
 * Deserialize first erases everything, then reads the fields in whatever order they come after the
 * base part and throws on any id it does not know. Option data is keyed by the current ACTIVEHOST
 * value, so SetOptionsData and GetOptionsData act on the entry of whichever host is active at the
 * call. SetString and GetString translate the aliases DEFAULTHOST, PORT and RID before falling
 * back to the base class.
 */
#include "session/QUILSessionState.h"

#include <cstdio>
#include <cstring>

#include "StateProtocolCheck.h"
#include "platform/Text.h"
#include "session/Exceptions.h"
#include "session/SessionConfigBase.h"

namespace SessionNS {
namespace {

using Kind = CSerializable::EFieldKind;

// In the order Serialize writes them.
constexpr CSerializable::FieldSpec kFields[] = {
    {"40", "HOSTBASE", "DEFAULTHOST", 3, Kind::Text},
    {"60", "ACTIVEHOST", "ACTIVEHOST", 3, Kind::Text},
    {"10", "PORTBASE", "PORT", 6, Kind::Unsigned},
    {"61", "OTHERHOSTS", "OTHERHOSTS", 4, Kind::Text},
    {"62", "PTRURLLIST", "PTRURLLIST", 4, Kind::Text},
    {"74", "STATE", "STATE", 1, Kind::Text},
    {"02", "LNIATA", "LNIATA", 1, Kind::Text},
};
// The lock id is kept apart from kFields because Serialize writes it from GetLockID and
// Deserialize stores it back through SetLockID rather than as plain text.
constexpr CSerializable::FieldSpec kLockIdField = {"75", "LID", "LID", 6, Kind::Unsigned};
// The option pair works like this: a 63 field names a host, and the 76 field that must follow it
// holds that host's data as hex text. With a length width of 3 the hex may be at most 4095
// characters, so at most 2047 bytes per host can be written.
constexpr CSerializable::FieldSpec kOptionsHostField = {"63", "", "OPTIONDATAHOST", 3, Kind::Text};
constexpr CSerializable::FieldSpec kOptionsDataField = {"76", "", "OPTIONDATA", 3, Kind::Text};

// Returns the internal key for an alias, matched without regard to case, so "port" gives PORTBASE.
// Any other key gives nullptr, and callers then fall back to the base class.
const char* MapKey(const char* key) {
    if (platform::EqualsNoCase(key, "DEFAULTHOST")) {
        return "HOSTBASE";
    }
    if (platform::EqualsNoCase(key, "PORT")) {
        return "PORTBASE";
    }
    if (platform::EqualsNoCase(key, "RID")) {
        return "LNIATA";
    }
    return nullptr;
}

}  // namespace

CQUILSessionState::CQUILSessionState(CStream& record) : CSessionStateBase(QUIL) {
    Deserialize(record);
}

CQUILSessionState::CQUILSessionState(const CQUILSessionState& other)
    : CSessionStateBase(other), m_OptionsData(other.m_OptionsData) {}

CQUILSessionState& CQUILSessionState::operator=(const CQUILSessionState& other) {
    if (this != &other) {
        CopyBase(other);
        m_OptionsData = other.m_OptionsData;
    }
    return *this;
}

CQUILSessionState::~CQUILSessionState() {
    m_OptionsData.clear();
}

void CQUILSessionState::SetState(char state) {
    const char text[2] = {state, '\0'};
    _SetValue("STATE", text, true);
}

void CQUILSessionState::SetLockID(unsigned lockId) {
    char text[16];
    // Always eight uppercase hex digits, zero padded, so lock id 26 is stored as "0000001A".
    std::snprintf(text, sizeof text, "%.8X", lockId);
    _SetValue("LID", text, true);
}

// Nothing is stored when no active host is set. A second call for the same host replaces the
// earlier data.
void CQUILSessionState::SetOptionsData(const CStream& data) {
    const UTKString::CString host = _GetValue("ACTIVEHOST").Get();
    if (!host.empty()) {
        m_OptionsData[host] = data;
    }
}

CStream CQUILSessionState::GetOptionsData() const {
    const UTKString::CString host = _GetValue("ACTIVEHOST").Get();
    // Returns an empty stream when there is no active host or when that host has no stored data.
    const auto it = host.empty() ? m_OptionsData.end() : m_OptionsData.find(host);
    return it != m_OptionsData.end() ? it->second : CStream();
}

// Both the default and the active host start as the configured HOSTBASE. The remaining QUIL fields
// and all option data are cleared.
void CQUILSessionState::Fill(CSessionConfigBase& config) {
    FillBase(config);
    _SetValue("HOSTBASE", config.GetString("HOSTBASE"), false);
    _SetValue("ACTIVEHOST", config.GetString("HOSTBASE"), false);
    _SetValue("PORTBASE", config.GetString("PORTBASE"), false);
    _SetValue("LNIATA", config.GetString("LNIATA"), false);
    for (const char* key : {"OTHERHOSTS", "PTRURLLIST", "STATE", "LID"}) {
        _SetValue(key, "", false);
    }
    m_OptionsData.clear();
}

void CQUILSessionState::Erase() {
    EraseBase();
    m_OptionsData.clear();
}

// The result is the base record followed by this class's fields as text. Empty values produce no
// output, so they read back as empty after Deserialize's Erase.
CStream CQUILSessionState::Serialize() {
    CStream record = SerializeBase();
    UTKString::CString out;
    for (const FieldSpec& spec : kFields) {
        WriteField(spec, _GetValue(spec.key).Get(), out);
    }
    if (!_GetValue("LID").Get().empty()) {
        SerializeUINT(kLockIdField.width, GetLockID(), kLockIdField.id, out);
    }
    for (const auto& [host, data] : m_OptionsData) {
        if (host.empty() || data.empty()) {
            continue;  // a host name without data could not be read back
        }
        SerializeString(kOptionsHostField.width, host.length(), host.c_str(), kOptionsHostField.id,
                        out);
        const UTKString::CString hex = ConvertToHexString(data);
        SerializeString(kOptionsDataField.width, hex.length(), hex.c_str(), kOptionsDataField.id,
                        out);
    }
    record += CStream(reinterpret_cast<const unsigned char*>(out.c_str()), out.length());
    return record;
}

void CQUILSessionState::Deserialize(CStream& record) {
    // Erasing first means fields absent from the record do not keep older values.
    Erase();
    CStream rest = DeserializeBase(record);
    const unsigned char* cursor = rest.data();
    auto remaining = static_cast<std::int32_t>(rest.length());
    UTKString::CString pendingHost;  // a "63" waiting for its "76"
    while (remaining > 0) {
        char id[3] = {};
        GetFieldID(id, cursor, remaining, rest);
        const bool optionsData = std::strcmp(id, kOptionsDataField.id) == 0;
        // A 76 counts as option data only right after a 63. A stray 76 falls through, matches no
        // other id and raises the unknown-field error.
        if (optionsData && !pendingHost.empty()) {
            const UTKString::CString hex = ReadField(kOptionsDataField, cursor, remaining, rest);
            unsigned char bytes[kMaxOptionsData] = {};
            unsigned count = 0;
            // Each pair of hex characters makes one byte, so "0AFF" gives 0x0A and 0xFF. An odd
            // trailing character is ignored, and decoding stops at kMaxOptionsData bytes.
            for (unsigned i = 0; i + 1 < hex.length() && count < kMaxOptionsData; i += 2) {
                const char pair[3] = {hex.c_str()[i], hex.c_str()[i + 1], '\0'};
                bytes[count++] = static_cast<unsigned char>(ParseHex(pair));
            }
            m_OptionsData[pendingHost] = CStream(bytes, count);
            pendingHost = "";
            continue;
        }
        pendingHost = "";  // a host name not followed by its data is dropped
        if (std::strcmp(id, kOptionsHostField.id) == 0) {
            pendingHost = ReadField(kOptionsHostField, cursor, remaining, rest);
        } else if (std::strcmp(id, kLockIdField.id) == 0) {
            SetLockID(ParseHex(
                ReadFieldText(kLockIdField.width, cursor, remaining, kLockIdField.name, rest)
                    .c_str()));
        } else if (const FieldSpec* spec = FindField(kFields, id)) {
            _SetValue(spec->key, ReadField(*spec, cursor, remaining, rest), true);
        } else {
            ThrowUnknownField("CQUILSessionState", id, rest, remaining);
        }
    }
}

void CQUILSessionState::SetString(const char* key, const char* value, int length) {
    if (key == nullptr) {
        return;
    }
    // REMOVE clears every value first. Because it is not an alias, it is then still passed on to
    // SetStringBase.
    if (platform::EqualsNoCase(key, "REMOVE")) {
        Erase();
    }
    if (const char* mapped = MapKey(key)) {
        _SetValue(mapped, value, length, true);
        return;
    }
    SetStringBase(key, value, length);
}

const char* CQUILSessionState::GetString(const char* key) {
    if (key == nullptr) {
        return "";
    }
    const char* mapped = MapKey(key);
    return mapped != nullptr ? _GetValue(mapped).GetString() : GetStringBase(key);
}

void CQUILSessionState::ConfirmConfigProtocol(CSessionConfigBase& config) const {
    detail::ConfirmStateProtocol("CQUILSessionState", "CQUILSessionConfig", QUIL, config);
}

}  // namespace SessionNS
