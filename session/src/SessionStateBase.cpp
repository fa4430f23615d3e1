/*
 * Holds a session's state as text values keyed by name, each a CValue in m_Values, with typed
 * setters that format into text and getters that parse it back. Every write also sets the value's
 * dirty flag: values read from a stream are dirty, the defaults seeded by FillBase are not, and
 * OverrideBase copies across only the dirty ones. SerializeBase writes the protocol, then
 * ACCUMULATE, TRANSLATE and ENCODING as fields "57", "58" and "59", and DeserializeBase reads
 * those fields back. Override and copy both require the two states to have the same protocol.
 */
#include "session/SessionStateBase.h"

#include <cstdio>
#include <cstdlib>

#include "platform/Text.h"
#include "session/Exceptions.h"
#include "session/SessionConfigBase.h"

namespace SessionNS {
namespace {

bool EqualsNoCase(const UTKString::CString& text, const char* word) {
    return platform::EqualsNoCase(text.c_str(), word);
}

}  // namespace

// Returns an empty string for a value outside the three enumerators.
const char* ProtocolWord(CSerializable::EProtocol protocol) {
    switch (protocol) {
        case CSerializable::QUIL:
            return "QUIL";
        case CSerializable::ARLO:
            return "ARLO";
        case CSerializable::ZEL:
            return "ZEL";
    }
    return "";
}

void CSessionStateBase::CValue::Set(unsigned value) {
    m_Text = Decimal(value);
}

void CSessionStateBase::CValue::Set(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    m_Text = text;
}

// Written in hex, so GetProtocol must parse hex as well: an enumerator of value 26 is stored as
// "1A" and read back as 26.
void CSessionStateBase::CValue::Set(EProtocol value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
    m_Text = text;
}

// The comparison ignores case, and any other text, the empty string included, reads as false. The
// same holds for GetYesNo and GetOnOff.
bool CSessionStateBase::CValue::GetTrueFalse() const {
    return EqualsNoCase(m_Text, "TRUE");
}

bool CSessionStateBase::CValue::GetYesNo() const {
    return EqualsNoCase(m_Text, "YES");
}

bool CSessionStateBase::CValue::GetOnOff() const {
    return EqualsNoCase(m_Text, "ON");
}

unsigned CSessionStateBase::CValue::GetUINT() const {
    return ParseDecimal(m_Text.c_str());
}

int CSessionStateBase::CValue::GetINT() const {
    return static_cast<int>(std::strtol(m_Text.c_str(), nullptr, 10));
}

// An empty value raises COMM_ERR_BAD_CONFIG_VALUE instead of being parsed as a protocol.
CSerializable::EProtocol CSessionStateBase::CValue::GetProtocol() const {
    if (m_Text.empty()) {
        throw CAPIException(COMM_ERR_BAD_CONFIG_VALUE, "No Protocol has been specified");
    }
    return static_cast<EProtocol>(ParseHex(m_Text.c_str()));
}

// Only "ANSII", in any case, gives ANSI; empty or unknown text falls back to ASCII.
CSessionStateBase::EEncoding CSessionStateBase::CValue::GetEncoding() const {
    return EqualsNoCase(m_Text, "ANSII") ? ANSI : ASCII;
}

CSessionStateBase::~CSessionStateBase() {
    m_Values.Clear();
}

// Creates the entry when it is missing. Every call resets its dirty flag to the given value, so
// rewriting a dirty value with dirty false clears the flag.
CSessionStateBase::CValue& CSessionStateBase::Entry(const UTKString::CString& key, bool dirty) {
    return m_Values.Put(key, dirty, "CSessionStateBase::_SetValue: KeyName may not be empty");
}

void CSessionStateBase::_SetValue(const UTKString::CString& key, const UTKString::CString& value,
                                  bool dirty) {
    Entry(key, dirty).Set(value);
}

void CSessionStateBase::_SetValue(const UTKString::CString& key, const char* value, bool dirty) {
    Entry(key, dirty).Set(value);
}

void CSessionStateBase::_SetValue(const UTKString::CString& key, const char* value, int length,
                                  bool dirty) {
    // The length counts as unsigned: a negative one keeps the whole text.
    Entry(key, dirty).Set(CSessionValues<CValue>::Counted(value, static_cast<unsigned>(length)));
}

void CSessionStateBase::_SetValue(const UTKString::CString& key, bool value, bool dirty) {
    Entry(key, dirty).Set(value);
}

void CSessionStateBase::_SetValue(const UTKString::CString& key, unsigned value, bool dirty) {
    Entry(key, dirty).Set(value);
}

void CSessionStateBase::_SetValue(const UTKString::CString& key, int value, bool dirty) {
    Entry(key, dirty).Set(value);
}

void CSessionStateBase::_SetValue(const UTKString::CString& key, EProtocol value, bool dirty) {
    Entry(key, dirty).Set(value);
}

void CSessionStateBase::_SetValue(const UTKString::CString& key, EEncoding value, bool dirty) {
    Entry(key, dirty).Set(value);
}

void CSessionStateBase::_SetTrueFalseValue(const UTKString::CString& key, bool value, bool dirty) {
    Entry(key, dirty).SetTrueFalse(value);
}

void CSessionStateBase::_SetYesNoValue(const UTKString::CString& key, bool value, bool dirty) {
    Entry(key, dirty).SetYesNo(value);
}

void CSessionStateBase::_SetOnOffValue(const UTKString::CString& key, bool value, bool dirty) {
    Entry(key, dirty).SetOnOff(value);
}

const CSessionStateBase::CValue& CSessionStateBase::_GetValue(const UTKString::CString& key) const {
    return m_Values.Find(key, "CSessionStateBase::_GetValue: KeyName may not be empty");
}

// Seeds the three base keys as empty, non-dirty values, so SerializeBase finds them and skips them
// until something is set.
void CSessionStateBase::FillBase(CSessionConfigBase& config) {
    ConfirmConfigProtocol(config);
    _SetValue("ACCUMULATE", "", false);
    _SetValue("TRANSLATE", "", false);
    _SetValue("ENCODING", "", false);
}

void CSessionStateBase::OverrideBase(CSessionStateBase& other) {
    if (other.m_Protocol != m_Protocol) {
        throw CArgumentException(COMM_ERR_BADINPUT,
                                 "CSessionStateBase::OverrideBase SessionState types do not match");
    }
    // Only the values marked dirty in other replace this state's values; the rest are left as they
    // are.
    m_Values.OverrideFrom(other.m_Values);
}

// Marks every empty value dirty, so an OverrideBase from this state copies those empty values over
// the target's.
void CSessionStateBase::ForceOverridesBase() {
    m_Values.ForceEmptyDirty();
}

CSessionStateBase& CSessionStateBase::CopyBase(const CSessionStateBase& other) {
    if (other.m_Protocol != m_Protocol) {
        throw CArgumentException(COMM_ERR_BADINPUT,
                                 "CSessionStateBase::CopyBase protocol types do not match");
    }
    m_Values.CopyFrom(other.m_Values);
    return *this;
}

CStream CSessionStateBase::SerializeBase() {
    UTKString::CString out;
    out.reserve(81);
    SerializeProtocol(m_Protocol, out);
    const CValue& accumulate = _GetValue("ACCUMULATE");
    // Empty values are left out of the stream, so a state fresh from FillBase serializes as the
    // protocol alone.
    if (!accumulate.Get().empty()) {
        SerializeBOOL(accumulate.GetBool(), "57", out);
    }
    const CValue& translate = _GetValue("TRANSLATE");
    if (!translate.Get().empty()) {
        SerializeBOOL(translate.GetBool(), "58", out);
    }
    const CValue& encoding = _GetValue("ENCODING");
    if (!encoding.Get().empty()) {
        SerializeUINT(1, static_cast<unsigned>(encoding.GetEncoding()), "59", out);
    }
    return CStream(reinterpret_cast<const unsigned char*>(out.c_str()), out.length());
}

CStream CSessionStateBase::DeserializeBase(CStream& record) {
    const auto take = [&](const UTKString::CString& field, const unsigned char*& cursor,
                          std::int32_t& remaining) {
        // Values read back are stored dirty, so they win when this state is later passed to
        // OverrideBase.
        if (field == "57" || field == "58") {
            const char* key = field == "57" ? "ACCUMULATE" : "TRANSLATE";
            _SetValue(key, ReadFieldText(1, cursor, remaining, key, record), true);
            return EBaseField::Next;
        }
        if (field == "59") {
            const UTKString::CString text = ReadFieldText(1, cursor, remaining, "ENCODING", record);
            _SetValue("ENCODING", static_cast<EEncoding>(ParseHex(text.c_str())), true);
            return EBaseField::Last;
        }
        // The family's reader takes it from here (and refuses it if it is not its own).
        return EBaseField::Family;
    };
    return ReadBaseSection(record, m_Protocol, take);
}

const char* CSessionStateBase::GetStringBase(const char* key) {
    if (key == nullptr) {
        return "";
    }
    if (platform::EqualsNoCase(key, "PROTOCOL")) {
        return ProtocolWord(m_Protocol);
    }
    // PROTOCOL is answered from m_Protocol, before the map is consulted. An empty key returns ""
    // here because _GetValue would raise on it, and an unknown key gets the shared empty value
    // from Find.
    if (*key == '\0') {
        return "";
    }
    return _GetValue(key).GetString();
}

void CSessionStateBase::SetStringBase(const char* key, const char* value, int length) {
    _SetValue(key, value, length, true);
}

UTKString::CString CSessionStateBase::ConvertToHexString(const CStream& stream) {
    CStream copy(stream);
    return UTKString::CString(copy.hex());
}

}  // namespace SessionNS
