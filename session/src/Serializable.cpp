/*
 * Writes and reads the text field format of session records: a two-character id, then the value's
 * length as zero-padded hex digits of a fixed width, then the value bytes. A record begins with
 * one protocol character, checked by GetProtocol and RequireProtocol. Writers append to an output
 * string, while readers advance a cursor and a remaining count through GetFieldID, GetFieldLength
 * and GetFieldValue, which ReadFieldText and ReadField chain. Each reader throws with the byte
 * position and the whole record text when the input is short or malformed. Unsigned values are
 * held as decimal text but written as hex.
 */
#include "session/Serializable.h"

#include <cstdio>
#include <cstring>

#include "platform/Text.h"
#include "session/Exceptions.h"

namespace SessionNS {
namespace {

// The largest number a length of `width` hex digits can state.
unsigned long long WidthLimit(unsigned width) {
    // Width 2 gives 0xFF (255) and width 3 gives 0xFFF (4095). Widths of 8 or more stop at
    // 0xFFFFFFFF.
    return width >= 8 ? 0xFFFFFFFFull : (1ull << (4 * width)) - 1;
}

// Throws before appending anything, so out is unchanged on failure. For id "40", width 3 and value
// "ABC" it appends "40003ABC".
void AppendField(const char* fieldId, unsigned width, unsigned length, const char* value,
                 unsigned valueLength, UTKString::CString& out) {
    if (length > WidthLimit(width)) {
        throw CArgumentException(COMM_ERR_BADINPUT, "Field %s too long for its length width %u. %u",
                                 fieldId, width, length);
    }
    char lengthText[16];
    std::snprintf(lengthText, sizeof lengthText, "%0*X", static_cast<int>(width), length);
    out += fieldId;
    out += lengthText;
    for (unsigned i = 0; i < valueLength; ++i) {
        out += value[i];
    }
}

int Position(const CStream& record, std::int32_t remaining) {
    // Gives the cursor's byte offset for error messages: a 20-byte record with 6 bytes remaining
    // gives 14.
    return static_cast<int>(record.length()) - remaining;
}

}  // namespace

CSerializable::~CSerializable() = default;

void CSerializable::SerializeProtocol(EProtocol protocol, UTKString::CString& out) const {
    switch (protocol) {
        case QUIL:
            out = "3";
            return;
        case ARLO:
            out = "2";
            return;
        case ZEL:
            out = "1";
            return;
    }
    // Reached only for a value outside the three enumerators, since every listed case returns.
    throw CArgumentException(COMM_ERR_BAD_CONFIG_VALUE, "PROTOCOL is unrecognized. %d",
                             static_cast<int>(protocol));
}

CSerializable::EProtocol CSerializable::GetProtocol(const CStream& record) const {
    if (record.empty()) {
        throw CArgumentException(COMM_ERR_BAD_CONFIG_VALUE,
                                 "SerializedStream too short to contain PROTOCOL entry");
    }
    // Only the first byte is examined; the rest of the record is left to the field readers.
    switch (record.data()[0]) {
        case '3':
            return QUIL;
        case '2':
            return ARLO;
        case '1':
            return ZEL;
        default:
            break;
    }
    const char entry[2] = {static_cast<char>(record.data()[0]), '\0'};
    throw CArgumentException(COMM_ERR_BAD_CONFIG_VALUE, "PROTOCOL entry is unrecognized. %s",
                             entry);
}

void CSerializable::RequireProtocol(const CStream& record, EProtocol protocol) const {
    const EProtocol found = GetProtocol(record);
    if (found != protocol) {
        throw CArgumentException(COMM_ERR_BAD_CONFIG_VALUE, "%s is %d when %d was expected",
                                 "PROTOCOL", static_cast<int>(found), static_cast<int>(protocol));
    }
}

int CSerializable::SerializeString(unsigned width, unsigned length, const char* value,
                                   const char* fieldId, UTKString::CString& out) const {
    // A missing argument or a zero length writes nothing and returns 0, so empty strings never
    // reach the record.
    if (value == nullptr || fieldId == nullptr || width == 0 || length == 0) {
        return 0;
    }
    AppendField(fieldId, width, length, value, length, out);
    return 1;
}

int CSerializable::SerializeBOOL(int value, const char* fieldId, UTKString::CString& out) const {
    if (fieldId == nullptr) {
        return 0;
    }
    out += fieldId;
    // The length digit is always 1 followed by one character, matching ReadField's width of 1 for
    // Bool, so true appends the id and then "11".
    out += value ? "11" : "10";
    return 1;
}

int CSerializable::SerializeUINT(unsigned width, unsigned value, const char* fieldId,
                                 UTKString::CString& out) const {
    if (fieldId == nullptr) {
        return 0;
    }
    char digits[16];
    // The length written is the count of hex digits, not the field width. 8080 becomes "1F90", so
    // with width 6 the field reads "000004" then "1F90".
    const int count = std::snprintf(digits, sizeof digits, "%X", value);
    AppendField(fieldId, width, static_cast<unsigned>(count), digits, static_cast<unsigned>(count),
                out);
    return 1;
}

void CSerializable::GetFieldID(char* id, const unsigned char*& cursor, std::int32_t& remaining,
                               const CStream& record) const {
    // An id is exactly two bytes, so fewer than two remaining means the record ended inside a
    // field.
    if (remaining < 2) {
        throw CAPIException(COMM_ERR_BADINPUT,
                            "Error parsing FieldID from Stream at byte %d. \"%s\"",
                            Position(record, remaining), RecordText(record).c_str());
    }
    id[0] = static_cast<char>(cursor[0]);
    id[1] = static_cast<char>(cursor[1]);
    cursor += 2;
    remaining -= 2;
}

void CSerializable::GetFieldLength(long& length, long width, const unsigned char*& cursor,
                                   std::int32_t& remaining, const char* fieldName,
                                   const CStream& record) const {
    // Rejects a width outside 1 to 8 or one longer than the bytes left. Parsing stops at the first
    // non-hex character, but the cursor still moves the full width, so "01G" reads as length 1.
    if (width <= 0 || width > 8 || remaining < width) {
        throw CAPIException(COMM_ERR_BADINPUT,
                            "Unable to parse %s FieldLength from Stream at byte %d. \"%s\"",
                            fieldName, Position(record, remaining), RecordText(record).c_str());
    }
    long value = 0;
    for (long i = 0; i < width; ++i) {
        const int digit = platform::HexDigitValue(static_cast<char>(cursor[i]));
        if (digit < 0) {
            break;
        }
        value = value * 16 + digit;
    }
    cursor += width;
    remaining -= static_cast<std::int32_t>(width);
    length = value;
}

void CSerializable::GetFieldValue(char* buffer, long length, const unsigned char*& cursor,
                                  std::int32_t& remaining, const char* fieldName,
                                  const CStream& record) const {
    // The buffer must hold kMaxFieldValue plus one bytes for the terminator. A longer length, or
    // one past the end of the record, throws before any copy.
    if (length > static_cast<long>(kMaxFieldValue) || length > remaining) {
        throw CAPIException(COMM_ERR_BADINPUT,
                            "Unable to parse %s FieldValue from Stream at byte %d. \"%s\"",
                            fieldName, Position(record, remaining), RecordText(record).c_str());
    }
    // A zero length gives an empty string and leaves the cursor where it is.
    if (length <= 0) {
        buffer[0] = '\0';
        return;
    }
    std::memcpy(buffer, cursor, static_cast<std::size_t>(length));
    buffer[length] = '\0';
    cursor += length;
    remaining -= static_cast<std::int32_t>(length);
}

UTKString::CString CSerializable::ReadFieldText(unsigned width, const unsigned char*& cursor,
                                                std::int32_t& remaining, const char* fieldName,
                                                const CStream& record) const {
    long length = 0;
    GetFieldLength(length, static_cast<long>(width), cursor, remaining, fieldName, record);
    char buffer[kMaxFieldValue + 1];
    GetFieldValue(buffer, length, cursor, remaining, fieldName, record);
    return UTKString::CString(buffer);
}

void CSerializable::WriteField(const FieldSpec& spec, const UTKString::CString& value,
                               UTKString::CString& out) const {
    // An empty value writes nothing, so an absent field and an empty field read back the same.
    if (value.empty()) {
        return;
    }
    switch (spec.kind) {
        case EFieldKind::Text:
            SerializeString(spec.width, value.length(), value.c_str(), spec.id, out);
            break;
        case EFieldKind::Unsigned:
            // The stored decimal text goes out as hex, so "8080" is written as 1F90.
            SerializeUINT(spec.width, ParseDecimal(value.c_str()), spec.id, out);
            break;
        case EFieldKind::Bool:
            SerializeBOOL(value == "1", spec.id, out);
            break;
        case EFieldKind::TrueFalse:
        case EFieldKind::Priority:
            break;  // written by the configurations
    }
}

UTKString::CString CSerializable::ReadField(const FieldSpec& spec, const unsigned char*& cursor,
                                            std::int32_t& remaining, const CStream& stream) const {
    // Bool and TrueFalse fields always use a one-digit length, whatever width the spec gives.
    const unsigned width =
        spec.kind == EFieldKind::Bool || spec.kind == EFieldKind::TrueFalse ? 1 : spec.width;
    UTKString::CString text = ReadFieldText(width, cursor, remaining, spec.name, stream);
    if (spec.kind == EFieldKind::Unsigned) {
        // Reverses WriteField's conversion, so hex "1F90" comes back as "8080".
        return Decimal(ParseHex(text.c_str()));
    }
    return text;
}

UTKString::CString CSerializable::RecordText(const CStream& record) {
    UTKString::CString text;
    // Copies the bytes one by one into text for error messages. A stream with no data gives an
    // empty string.
    if (record.data() != nullptr) {
        text.reserve(static_cast<std::uint32_t>(record.length()) + 1);
        for (unsigned long i = 0; i < record.length(); ++i) {
            text += static_cast<char>(record.data()[i]);
        }
    }
    return text;
}

CStream CSerializable::Rest(const unsigned char* cursor, std::int32_t remaining) {
    // A zero or negative remaining count gives an empty stream.
    return remaining > 0 ? CStream(cursor, static_cast<unsigned long>(remaining)) : CStream();
}

void CSerializable::ThrowUnknownField(const char* className, const char* id, const CStream& stream,
                                      std::int32_t remaining) {
    throw CAPIException(COMM_ERR_BADINPUT,
                        "%s::Deserialize. Unrecognized FieldID \"%s\" at byte %d. \"%s\"",
                        className, id, Position(stream, remaining), RecordText(stream).c_str());
}

unsigned CSerializable::ParseHex(const char* text) {
    unsigned value = 0;
    // Reads hex digits up to the first other character. Null or empty text gives 0, and "1Fz"
    // gives 31. More than eight digits wrap modulo 2 to the 32nd power.
    for (; text != nullptr && *text != '\0'; ++text) {
        const int digit = platform::HexDigitValue(*text);
        if (digit < 0) break;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

unsigned CSerializable::ParseDecimal(const char* text) {
    unsigned value = 0;
    // Works the same way for decimal digits: "42abc" gives 42, and a leading sign or space gives
    // 0.
    for (; text != nullptr && *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + static_cast<unsigned>(*text - '0');
    }
    return value;
}

UTKString::CString CSerializable::Decimal(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    return UTKString::CString(text);
}

}  // namespace SessionNS
