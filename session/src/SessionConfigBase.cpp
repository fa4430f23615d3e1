/*
 * Keeps a session's configuration as named text values that are read from a configuration file,
 * merged with another configuration, copied, and turned into and out of a serialized record. Every
 * typed _SetValue overload goes through m_Values.Put, which checks for an empty key and tags the
 * entry as dirty or clean. CValue keeps each value as text and converts priority and log-interface
 * names on the way in and out. Values from the file are stored clean, while values from callers or
 * from records are stored dirty. SerializeBase writes the shared fields and WriteFamilyFields
 * appends a family's own fields from a ConfigField table, while DeserializeBase and
 * ReadFamilyFields read them back by field id.
 */
#include "session/SessionConfigBase.h"

#include <cstring>

#include "platform/Text.h"
#include "session/Exceptions.h"
#include "session/SessionStateBase.h"

namespace SessionNS {
namespace {

// One row pairs a logger priority with the name kept as text and the single digit used in
// serialized records. Every priority conversion in this file walks kPriorities.
struct PriorityName {
    UTKLogger::CPriority::EPRIORITY priority;
    const char* name;
    char digit;
};

using P = UTKLogger::CPriority;
// The OFF row uses priority value 0 cast to the enum. Each lookup below scans in this order and
// stops at the first match, so names and digits must stay unique.
constexpr PriorityName kPriorities[] = {
    {static_cast<P::EPRIORITY>(0), "OFF", '1'},
    {P::FATAL, "FATAL", '2'},
    {P::ALERT, "ALERT", '3'},
    {P::CRIT, "CRIT", '4'},
    {P::ERROR, "ERROR", '5'},
    {P::WARN, "WARN", '6'},
    {P::NOTICE, "NOTICE", '7'},
    {P::INFO, "INFO", '8'},
    {P::DEBUG, "DEBUG", '9'},
};

// A default no configuration file holds: tells a missing key from an empty one.
constexpr const char* kMissing = "\x01";

// What an empty key gives, by the kind of value being stored.
#define EMPTY_KEY(kind) "CSessionConfigBase::_SetValue(" kind "): KeyName may not be empty"
// The five messages differ only in the value kind named inside the parentheses. Each overload
// passes its own message to Put, so the empty-key text names the overload that got it.
constexpr const char* kEmptyKeyText = EMPTY_KEY("CString");
constexpr const char* kEmptyKeyBool = EMPTY_KEY("bool");
constexpr const char* kEmptyKeyUnsigned = EMPTY_KEY("UINT");
constexpr const char* kEmptyKeyLogInterface = EMPTY_KEY("EDrvLogInterface");
constexpr const char* kEmptyKeyPriority = EMPTY_KEY("EPRIORITY");
#undef EMPTY_KEY

}  // namespace

// Stores the priority's name, so P::WARN becomes "WARN". A value missing from kPriorities is
// stored as "DEBUG" instead of leaving the old text.
void CSessionConfigBase::CValue::Set(EPRIORITY value) {
    for (const PriorityName& entry : kPriorities) {
        if (entry.priority == value) {
            m_Text = entry.name;
            return;
        }
    }
    m_Text = "DEBUG";
}

// The match ignores case, so "prioritized" also gives PRIORITIZED. Any other text, including
// empty, reads as SIMPLE.
CSessionConfigBase::EDrvLogInterface CSessionConfigBase::CValue::GetLogInterface() const {
    return platform::EqualsNoCase(m_Text.c_str(), "PRIORITIZED") ? PRIORITIZED : SIMPLE;
}

// The name match ignores case, so "warn" gives WARN. Unknown or empty text gives DEBUG, the same
// fallback Set uses.
CSessionConfigBase::EPRIORITY CSessionConfigBase::CValue::GetPriority() const {
    for (const PriorityName& entry : kPriorities) {
        if (platform::EqualsNoCase(m_Text.c_str(), entry.name)) {
            return entry.priority;
        }
    }
    return P::DEBUG;
}

// The protocol is fixed here, and OverrideBase and CopyBase refuse another configuration whose
// protocol differs.
CSessionConfigBase::CSessionConfigBase(EProtocol protocol, const char* routeName)
    : m_Protocol(protocol) {
    SetRouteName(routeName);
}

CSessionConfigBase::~CSessionConfigBase() {
    m_Values.Clear();
}

void CSessionConfigBase::SetSessionFile(const char* file) {
    // A null file is ignored and any earlier SESSFILE is kept. An empty string is still stored, as
    // a dirty value.
    if (file != nullptr) {
        _SetValue("SESSFILE", file, true);
    }
}

void CSessionConfigBase::_SetValue(const UTKString::CString& key, const UTKString::CString& value,
                                   bool dirty) {
    m_Values.Put(key, dirty, kEmptyKeyText).Set(value);
}

void CSessionConfigBase::_SetValue(const UTKString::CString& key, const char* value, bool dirty) {
    m_Values.Put(key, dirty, kEmptyKeyText).Set(value);
}

// A negative length throws CArgumentException with COMM_ERR_BADINPUT before anything is stored.
// Otherwise Counted builds the text from the pointer and the length.
void CSessionConfigBase::_SetValue(const UTKString::CString& key, const char* value, int length,
                                   bool dirty) {
    if (length < 0) {
        throw CArgumentException(
            COMM_ERR_BADINPUT,
            "CSessionConfigBase::_SetValue(Length): Length may not be a negative value. %d",
            length);
    }
    const UTKString::CString text =
        CSessionValues<CValue>::Counted(value, static_cast<unsigned>(length));
    m_Values.Put(key, dirty, kEmptyKeyText).Set(text);
}

void CSessionConfigBase::_SetValue(const UTKString::CString& key, bool value, bool dirty) {
    m_Values.Put(key, dirty, kEmptyKeyBool).Set(value);
}

void CSessionConfigBase::_SetValue(const UTKString::CString& key, unsigned value, bool dirty) {
    m_Values.Put(key, dirty, kEmptyKeyUnsigned).Set(value);
}

void CSessionConfigBase::_SetValue(const UTKString::CString& key, EDrvLogInterface value,
                                   bool dirty) {
    m_Values.Put(key, dirty, kEmptyKeyLogInterface).Set(value);
}

void CSessionConfigBase::_SetValue(const UTKString::CString& key, EPRIORITY value, bool dirty) {
    m_Values.Put(key, dirty, kEmptyKeyPriority).Set(value);
}

const CSessionConfigBase::CValue& CSessionConfigBase::_GetValue(
    const UTKString::CString& key) const {
    return m_Values.Find(key, "CSessionConfigBase::_GetValue: KeyName may not be empty");
}

// A null or empty key gives "" without any lookup. PROTOCOL is not looked up among the values: it
// is answered from m_Protocol through ProtocolWord and copied into a member buffer, so the pointer
// stays usable after the call. Any other key goes to _GetString.
const char* CSessionConfigBase::GetStringBase(const char* key) {
    if (key == nullptr || *key == '\0') {
        return "";
    }
    if (platform::EqualsNoCase(key, "PROTOCOL")) {
        std::strncpy(m_ProtocolWord, ProtocolWord(m_Protocol), sizeof m_ProtocolWord - 1);
        return m_ProtocolWord;
    }
    return _GetString(key);
}

// Caller-set strings are always dirty. A negative length makes the length overload throw.
void CSessionConfigBase::SetStringBase(const char* key, const char* value, int length) {
    _SetValue(key, value, length, true);
}

void CSessionConfigBase::Fill(UTKTools::CConfigFileAdapter& adapter) {
    const char* route = GetRouteName();
    UTKString::CString text;
    // A zero result from GetString is taken as the route having no PROTOCOL entry.
    if (adapter.GetString(route, "PROTOCOL", text, "") == 0) {
        throw CArgumentException(COMM_ERR_BAD_CONFIG_VALUE, "%s RouteName=%s %s entry not found",
                                 "CSessionConfigBase::Fill", route, "PROTOCOL");
    }
    const char* expected = ProtocolWord(m_Protocol);
    // This is checked after the read, so an m_Protocol with no word reports its number instead of
    // a mismatch against empty text.
    if (*expected == '\0') {
        throw CArgumentException(COMM_ERR_BAD_CONFIG_VALUE, "%s Unrecognized EProtocol %d",
                                 "CSessionConfigBase::Fill", static_cast<int>(m_Protocol));
    }
    if (text != expected) {
        throw CArgumentException(
            COMM_ERR_BAD_CONFIG_VALUE, "%s RouteName=%s %s=%s expected, %s=%s found",
            "CSessionConfigBase::Fill", route, "PROTOCOL", expected, "PROTOCOL", text.c_str());
    }
    adapter.GetString(route, "LNIATA", text, "");
    // LNIATA is stored even when empty. The global SESSFILE is read only when the route gives no
    // LNIATA, so a route with an LNIATA keeps whatever SESSFILE it already had.
    _SetValue("LNIATA", text, false);
    if (text.empty()) {
        adapter.GetString("GLOBAL", "SESSFILE", text, "");
        _SetValue("SESSFILE", text, false);
    }
    // A route without the key reads as SIMPLE, and SERVERMODE below comes from the GLOBAL section
    // for every route.
    adapter.GetString(route, "DRVLOGINTERFACE", text, "SIMPLE");
    _SetValue("DRVLOGINTERFACE", text, false);
    adapter.GetString("GLOBAL", "SERVERMODE", text, "");
    _SetValue("SERVERMODE", text, false);
}

// Route fields read only the route's section. Global fields read only GLOBAL. GlobalThenRoute
// reads GLOBAL first and then lets the route replace it. The result is stored clean under the
// spec's key.
void CSessionConfigBase::FillField(UTKTools::CConfigFileAdapter& adapter,
                                   const ConfigField& field) {
    UTKString::CString text;
    if (field.section == ESection::Route) {
        adapter.GetString(GetRouteName(), field.fileKey, text, "");
    } else {
        adapter.GetString("GLOBAL", field.fileKey, text, "");
        if (field.section == ESection::GlobalThenRoute) {
            // The route's own value wins; a route without the key keeps the global one.
            UTKString::CString routeText;
            // kMissing as the default separates an absent key from an empty one. If GLOBAL gives
            // "X" and the route holds the key with no value, routeText is "", which differs from
            // kMissing, so the empty route value replaces "X".
            adapter.GetString(GetRouteName(), field.fileKey, routeText, kMissing);
            if (routeText != kMissing) {
                text = routeText;
            }
        }
    }
    _SetValue(field.spec.key, text, false);
}

void CSessionConfigBase::OverrideBase(CSessionConfigBase& other) {
    // A mismatch here throws COMM_ERR_BADINPUT, while CopyBase throws COMM_ERR_BAD_CONFIG_VALUE
    // for the same case.
    if (other.m_Protocol != m_Protocol) {
        throw CArgumentException(COMM_ERR_BADINPUT,
                                 "CSessionConfigBase::OverrideBase SessionConfig protocols do not "
                                 "match");
    }
    m_Values.OverrideFrom(other.m_Values);
}

void CSessionConfigBase::ForceOverridesBase() {
    m_Values.ForceEmptyDirty();
}

CSessionConfigBase& CSessionConfigBase::CopyBase(const CSessionConfigBase& other) {
    // The protocol is checked before anything is copied, so on a mismatch m_Values is left as it
    // was. The method returns *this so calls can chain.
    if (other.m_Protocol != m_Protocol) {
        throw CArgumentException(COMM_ERR_BAD_CONFIG_VALUE, "%s Protocol mismatch!",
                                 "CSessionConfigBase::CopyBase");
    }
    m_Values.CopyFrom(other.m_Values);
    return *this;
}

// Fields go out in a fixed order: protocol, route "01", session file "03", LNIATA "02", then log
// interface "04" and server mode "77". The first three are written even when empty, and the last
// two only when their stored text is non-empty. DeserializeBase ends the base section at "77", so
// it must stay last.
CStream CSessionConfigBase::SerializeBase() {
    UTKString::CString out;
    out.reserve(81);
    SerializeProtocol(m_Protocol, out);
    const UTKString::CString route = _Get("ROUTENAME");
    SerializeString(3, route.length(), route.c_str(), "01", out);
    const UTKString::CString file = _Get("SESSFILE");
    SerializeString(3, file.length(), file.c_str(), "03", out);
    const UTKString::CString lniata = _Get("LNIATA");
    SerializeString(1, lniata.length(), lniata.c_str(), "02", out);
    if (!_Get("DRVLOGINTERFACE").empty()) {
        // The log interface goes out with width 1 and two characters: "06" for SIMPLE and "05" for
        // anything else. DeserializeBase maps "06" back to SIMPLE and any other text to
        // PRIORITIZED.
        SerializeString(1, 2, _GetLogInterface() == SIMPLE ? "06" : "05", "04", out);
    }
    if (!_Get("SERVERMODE").empty()) {
        SerializeBOOL(_GetBool("SERVERMODE"), "77", out);
    }
    return CStream(reinterpret_cast<const unsigned char*>(out.c_str()), out.length());
}

// ReadBaseSection calls take once per field id. The lambda returns Next to keep reading, Last
// after "77", and Family on an id outside the base set.
CStream CSessionConfigBase::DeserializeBase(CStream& record) {
    const auto take = [&](const UTKString::CString& field, const unsigned char*& cursor,
                          std::int32_t& remaining) {
        // The widths must match those SerializeBase writes: 3 for route and session file, 1 for
        // the rest.
        const auto text = [&](unsigned width, const char* key) {
            return ReadFieldText(width, cursor, remaining, key, record);
        };
        if (field == "01") {
            _SetValue("ROUTENAME", text(3, "ROUTENAME"), true);
        } else if (field == "03") {
            _SetValue("SESSFILE", text(3, "SESSFILE"), true);
        } else if (field == "02") {
            _SetValue("LNIATA", text(1, "LNIATA"), true);
        } else if (field == "04") {
            _SetValue("DRVLOGINTERFACE", text(1, "DRVLOGINTERFACE") == "06" ? SIMPLE : PRIORITIZED,
                      true);
        } else if (field == "77") {
            _SetValue("SERVERMODE", text(1, "SERVERMODE"), true);
            return EBaseField::Last;
        } else {
            // The family's reader takes it from here (and refuses it if it is not its own).
            return EBaseField::Family;
        }
        return EBaseField::Next;
    };
    return ReadBaseSection(record, m_Protocol, take);
}

// The table is walked in order and empty values are skipped, so they never reach the record.
// TrueFalse writes true only for "TRUE" in any case. Priority writes one digit, so WARN goes out
// as "6". Every other kind goes through WriteField. The built text is appended to record.
void CSessionConfigBase::WriteFamilyFields(const ConfigField* fields, std::size_t count,
                                           CStream& record) const {
    UTKString::CString out;
    out.reserve(2048);
    for (std::size_t i = 0; i < count; ++i) {
        const FieldSpec& spec = fields[i].spec;
        const UTKString::CString& value = _GetValue(spec.key).Get();
        if (value.empty()) {
            continue;
        }
        if (spec.kind == EFieldKind::TrueFalse) {
            SerializeBOOL(platform::EqualsNoCase(value.c_str(), "TRUE"), spec.id, out);
        } else if (spec.kind == EFieldKind::Priority) {
            // The digit comes from GetPriority, so an unknown stored name goes out as DEBUG's '9'.
            const char digit[2] = {PriorityDigit(_GetValue(spec.key).GetPriority()), '\0'};
            SerializeString(spec.width, 1, digit, spec.id, out);
        } else {
            WriteField(spec, value, out);
        }
    }
    record += CStream(reinterpret_cast<const unsigned char*>(out.c_str()), out.length());
}

// Each pass reads an id, takes the first spec whose id matches it exactly, and reads that field.
// The loop depends on GetFieldID and ReadField moving cursor forward and lowering remaining until
// it reaches zero.
void CSessionConfigBase::ReadFamilyFields(const ConfigField* fields, std::size_t count,
                                          const char* className, CStream& rest) {
    const unsigned char* cursor = rest.data();
    auto remaining = static_cast<std::int32_t>(rest.length());
    while (remaining > 0) {
        // The buffer holds two characters plus a terminator and starts zeroed, so strcmp always
        // sees a terminated string.
        char id[3] = {};
        GetFieldID(id, cursor, remaining, rest);
        const FieldSpec* spec = nullptr;
        for (std::size_t i = 0; i < count && spec == nullptr; ++i) {
            if (std::strcmp(fields[i].spec.id, id) == 0) {
                spec = &fields[i].spec;
            }
        }
        if (spec == nullptr) {
            // An id missing from the table goes to ThrowUnknownField along with the class name and
            // the position that is left.
            ThrowUnknownField(className, id, rest, remaining);
        }
        const UTKString::CString text = ReadField(*spec, cursor, remaining, rest);
        if (spec->kind == EFieldKind::TrueFalse) {
            // Only "1" gives TRUE. Any other text, including empty, gives FALSE.
            _SetValue(spec->key, text == "1" ? "TRUE" : "FALSE", true);
        } else if (spec->kind == EFieldKind::Priority) {
            // Only the first character is used. Empty text gives '\0', which matches no row, so
            // the value becomes DEBUG.
            _SetValue(spec->key, PriorityFromDigit(text.c_str()[0]), true);
        } else {
            _SetValue(spec->key, text, true);
        }
    }
}

// ERROR gives '5'. A priority missing from the table gives '0', which PriorityFromDigit does not
// know, so it reads back as DEBUG.
char CSessionConfigBase::PriorityDigit(EPRIORITY priority) {
    for (const PriorityName& entry : kPriorities) {
        if (entry.priority == priority) {
            return entry.digit;
        }
    }
    return '0';
}

// The digit '6' gives WARN. An unknown digit gives DEBUG.
CSessionConfigBase::EPRIORITY CSessionConfigBase::PriorityFromDigit(char digit) {
    for (const PriorityName& entry : kPriorities) {
        if (entry.digit == digit) {
            return entry.priority;
        }
    }
    return P::DEBUG;
}

}  // namespace SessionNS
