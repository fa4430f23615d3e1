// The ARLO and ZEL configurations: a few keys each, read and written with their tables.

#include <cstring>
#include <iterator>

#include "FamilyCopy.h"
#include "platform/Text.h"
#include "session/ARLOSessionConfig.h"
#include "session/ZELSessionConfig.h"

namespace SessionNS {
namespace {

using Kind = CSerializable::EFieldKind;
using Section = CSessionConfigBase::ESection;

constexpr CSessionConfigBase::ConfigField kZelFields[] = {
    {{"20", "HOSTBASE", "HOSTADDRESS", 3, Kind::Text}, "HOSTADDRESS", Section::Route},
    {{"10", "PORTBASE", "PORT", 6, Kind::Unsigned}, "PORT", Section::Route},
};

// In the order Serialize writes them; Fill reads POOLCLASS before KEEPALIVE.
constexpr CSessionConfigBase::ConfigField kArloFields[] = {
    {{"30", "HOSTBASE", "LB1", 3, Kind::Text}, "LB1", Section::Route},
    {{"31", "LB2", "LB2", 3, Kind::Text}, "LB2", Section::Route},
    {{"32", "PORTBASE", "LBPORT", 6, Kind::Unsigned}, "LBPORT", Section::Route},
    {{"11", "KEEPALIVE", "KEEPALIVE", 1, Kind::Bool}, "KEEPALIVE", Section::Route},
    {{"33", "POOLCLASS", "POOLCLASS", 2, Kind::Text}, "POOLCLASS", Section::Route},
};
constexpr int kArloFillOrder[] = {0, 1, 2, 4, 3};

// The stored key behind a renamed file key, or null.
template <std::size_t N>
const char* StoredKey(const CSessionConfigBase::ConfigField (&fields)[N], const char* key) {
    for (const auto& field : fields) {
        if (std::strcmp(field.spec.key, field.fileKey) != 0 &&
            platform::EqualsNoCase(key, field.fileKey)) {
            return field.spec.key;
        }
    }
    return nullptr;
}

}  // namespace

// The common body of both families: the record constructor, assignment, and keyed
// writing, serialising and reading with the family's table.
#define FAMILY_CONFIG_COMMON(Class, Family, Fields)                             \
    FAMILY_RECORD_AND_COPY(Class, CSessionConfigBase, Family, "")               \
    void Class::SetString(const char* key, const char* value, int length) {     \
        const char* stored = key != nullptr ? StoredKey(Fields, key) : nullptr; \
        SetStringBase(stored != nullptr ? stored : key, value, length);         \
    }                                                                           \
    CStream Class::Serialize() {                                                \
        CStream record = SerializeBase();                                       \
        WriteFamilyFields(Fields, std::size(Fields), record);                   \
        return record;                                                          \
    }                                                                           \
    void Class::Deserialize(CStream& record) {                                  \
        CStream rest = DeserializeBase(record);                                 \
        ReadFamilyFields(Fields, std::size(Fields), #Class, rest);              \
    }

FAMILY_CONFIG_COMMON(CZELSessionConfig, ZEL, kZelFields)
FAMILY_CONFIG_COMMON(CARLOSessionConfig, ARLO, kArloFields)

#undef FAMILY_CONFIG_COMMON

// ZEL answers "PROTOCOL" through the base; ARLO, like QUIL, only from its values.
const char* CZELSessionConfig::GetString(const char* key) {
    if (key == nullptr) {
        return "";
    }
    const char* stored = StoredKey(kZelFields, key);
    return stored != nullptr ? _GetString(stored) : GetStringBase(key);
}

const char* CARLOSessionConfig::GetString(const char* key) {
    if (key == nullptr || *key == '\0') {
        return "";
    }
    const char* stored = StoredKey(kArloFields, key);
    return _GetString(stored != nullptr ? stored : key);
}

void CZELSessionConfig::Fill(UTKTools::CConfigFileAdapter& adapter) {
    CSessionConfigBase::Fill(adapter);
    for (const ConfigField& field : kZelFields) {
        FillField(adapter, field);
    }
}

void CARLOSessionConfig::Fill(UTKTools::CConfigFileAdapter& adapter) {
    CSessionConfigBase::Fill(adapter);
    for (int index : kArloFillOrder) {
        FillField(adapter, kArloFields[index]);
    }
}

}  // namespace SessionNS
