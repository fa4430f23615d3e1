/*
 * Forwards reads and writes of section and key values to an implementor object, which the
 * constructor creates only for IMPLEMENTOR_FILE. Every forwarder checks the pointer, so without an
 * implementor reads and writes return false, refresh reports E_NO_CHANGE and the error calls
 * report the missing object. The typed getters build on Get: GetMapped changes the case of the
 * text, GetWord compares the upper-cased text with one word, and GetLong parses a number that
 * saturates at the ends of its range. The setters turn their value into text and call Set.
 */
#include "toolkit/Config.h"

#include "platform/Text.h"

#include <climits>
#include <cstdio>
#include <new>

namespace CConfigNS {

using UTKString::CString;
using UTKTools::CGuard;

// The nothrow new can leave the pointer null when allocation fails, and any type other than
// IMPLEMENTOR_FILE leaves it null too; every method below allows for that.
IConfig::IConfig(IMPLEMENTOR_TYPE type) : m_type(type) {
    CGuard guard(m_mutex);
    if (m_type == IMPLEMENTOR_FILE) {
        m_pImplementor = new (std::nothrow) CConfigFileImplementor();
    }
}

IConfig::~IConfig() {
    CGuard guard(m_mutex);
    delete m_pImplementor;
    m_pImplementor = nullptr;
}

CConfig::~CConfig() = default;

void IConfig::SetSource(const CString& source) {
    if (m_pImplementor != nullptr) {
        m_pImplementor->SetSource(source);
    }
}

CString IConfig::GetSource() {
    return m_pImplementor != nullptr ? m_pImplementor->GetSource() : CString();
}

// Without an implementor, a refresh reports that nothing changed rather than an error.
IConfigImplementor::E_RESULTCODE IConfig::RefreshFromMedia() {
    return m_pImplementor != nullptr ? m_pImplementor->RefreshFromMedia()
                                     : IConfigImplementor::E_NO_CHANGE;
}

bool IConfig::FlushToMedia() {
    return m_pImplementor != nullptr && m_pImplementor->FlushToMedia();
}

bool IConfig::Get(const char* section, const char* key, CString& value,
                  const CString& defaultValue) {
    // The caller's value is emptied first, so when there is no implementor it holds "" and the
    // call returns false.
    value = "";
    return m_pImplementor != nullptr && m_pImplementor->Get(section, key, value, defaultValue);
}

bool IConfig::GetMapped(const char* section, const char* key, CString& value,
                        const CString& defaultValue, bool upper) {
    value = "";
    // The text is read into a scratch string so that value can be built up one mapped character at
    // a time.
    CString scratch;
    if (!Get(section, key, scratch, defaultValue)) {
        return false;
    }
    for (std::uint32_t i = 0; i < scratch.length(); ++i) {
        char c = scratch.c_str()[i];
        value += upper ? platform::ToUpperAscii(c) : platform::ToLowerAscii(c);
    }
    return true;
}

bool IConfig::GetUpper(const char* section, const char* key, CString& value,
                       const CString& defaultValue) {
    return GetMapped(section, key, value, defaultValue, true);
}

bool IConfig::GetLower(const char* section, const char* key, CString& value,
                       const CString& defaultValue) {
    return GetMapped(section, key, value, defaultValue, false);
}

// A missing key or empty text gives the default; any other text counts as true only when it equals
// the word exactly after upper-casing. With YES, "yes" gives true but "Y" gives false, even when
// defaultValue is true.
bool IConfig::GetWord(const char* section, const char* key, bool defaultValue, const char* yes) {
    CString text;
    if (!GetUpper(section, key, text, CString()) || text.empty()) {
        return defaultValue;
    }
    return text == yes;
}

bool IConfig::GetYesNo(const char* section, const char* key, bool defaultValue) {
    return GetWord(section, key, defaultValue, "YES");
}

bool IConfig::GetTrueFalse(const char* section, const char* key, bool defaultValue) {
    return GetWord(section, key, defaultValue, "TRUE");
}

namespace {
// A signed decimal number as atol reads it, saturated at the ends of the 32-bit range.
std::int32_t ParseLong(const char* text) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' ||
           *text == '\v') {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    std::int64_t magnitude = 0;
    // The negative limit is 2147483648, held in 64 bits because negating INT_MIN overflows a
    // 32-bit int. The check is >=, so "2147483647" already returns INT_MAX.
    const std::int64_t limit = negative ? -std::int64_t{INT_MIN} : INT_MAX;
    for (; *text >= '0' && *text <= '9'; ++text) {
        magnitude = magnitude * 10 + (*text - '0');
        if (magnitude >= limit) {
            return negative ? INT_MIN : INT_MAX;
        }
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}
}  // namespace

// Always returns true. value keeps the default when the key is missing or the parse lands on
// INT_MIN or INT_MAX, so "2147483647" itself gives the default. "abc" parses to 0 and replaces the
// default.
bool IConfig::GetLong(const char* section, const char* key, std::int32_t& value,
                      std::int32_t defaultValue) {
    value = defaultValue;
    CString text;
    if (!Get(section, key, text, CString())) {
        return true;
    }
    const std::int32_t number = ParseLong(text.c_str());
    if (number != INT_MIN && number != INT_MAX) {
        value = number;
    }
    return true;
}

bool IConfig::Set(const char* section, const char* key, const char* value) {
    return m_pImplementor != nullptr && m_pImplementor->Set(section, key, value);
}

bool IConfig::SetTrueFalse(const char* section, const char* key, bool value) {
    return Set(section, key, value ? "TRUE" : "FALSE");
}

bool IConfig::SetYesNo(const char* section, const char* key, bool value) {
    return Set(section, key, value ? "YES" : "NO");
}

bool IConfig::SetLong(const char* section, const char* key, long value) {
    char text[32];
    // The value is converted to int before it is formatted; 32 bytes hold any int with its sign.
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    return Set(section, key, text);
}

bool IConfig::RemoveSection(const char* section) {
    return m_pImplementor != nullptr && m_pImplementor->RemoveSection(section);
}

bool IConfig::RemoveKey(const char* section, const char* key) {
    return m_pImplementor != nullptr && m_pImplementor->RemoveKey(section, key);
}

// Without an implementor, the code E_NO_IMPLEMENTAION_OBJ is reported, matching the text that
// GetLastErrorString returns.
IConfigImplementor::E_RESULTCODE IConfig::GetLastError() {
    return m_pImplementor != nullptr ? m_pImplementor->GetLastError()
                                     : IConfigImplementor::E_NO_IMPLEMENTAION_OBJ;
}

const char* IConfig::GetLastErrorString() {
    return m_pImplementor != nullptr ? m_pImplementor->GetLastErrorString()
                                     : "No Implementation Object";
}

void IConfig::ClearLastError() {
    if (m_pImplementor != nullptr) {
        m_pImplementor->ClearLastError();
    }
}

}  // namespace CConfigNS
