// The library's forms: records of the store that the configuration pages look up, add and
// list; printing only names them.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "FormjetCommon.h"
#include "formjet/Formjet.h"
#include "platform/StoreBatch.h"
#include "platform/StoreKey.h"

namespace {

using formjet::detail::Done;
using formjet::detail::Fail;

// Each form is a subkey of this key, named by the form, holding Prompt, Description and one DWORD
// value per stored field.
constexpr const char* kFormsKey =
    "Software\\The TREVO Group\\TREVODeviceManager\\Devices\\QT5200 Printer\\Forms";
constexpr std::size_t kMaxFormName = 260;
constexpr std::size_t kMaxForms = 4096;
// Fields below this index are never stored or read: a looked-up record has them zero, and
// PrinterAddForm ignores them.
constexpr int kFirstNumber = 3;
// One past the last field stored, so fields 3 through 19 are kept.
constexpr int kFields = 20;

std::string FieldName(int field) {
    return "Field " + std::to_string(field);
}

// A form name that can be a key of its own: not empty, not too long, no backslash.
bool IsFormName(const char* name) {
    if (name == nullptr) return false;
    // The scan stops one byte past the limit, so a longer name is not read to its end and still
    // fails the length test.
    const std::size_t n = ::strnlen(name, kMaxFormName + 1);
    // A backslash would carry the name into a deeper key once it is appended to the forms path.
    return n > 0 && n <= kMaxFormName && std::memchr(name, '\\', n) == nullptr;
}

bool Open(platform::StoreKey& key, const std::string& path) {
    // Any result other than success, a missing key included, counts as no such form.
    return key.Open(platform::HKEY_LOCAL_MACHINE, path) == platform::ERROR_SUCCESS;
}

// A text value as the forms keep it: with its terminating zero.
void PutString(platform::StoreBatch& batch, const std::string& path, const char* name,
               const char* value) {
    // A null text is stored as an empty string, so both text values are written for every form.
    const std::string text = value == nullptr ? std::string() : std::string(value);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.c_str());
    // The zero is part of the value: "DD" is written as 3 bytes.
    batch.SetValue(path, name, platform::REG_SZ, std::span(bytes, text.size() + 1));
}

// Texts laid after the records of a buffer.
class TextArea {
public:
    // at must point where the caller has already checked there is room for every text that will be
    // put.
    explicit TextArea(char* at) : m_at(at) {}
    const char* Put(const std::string& s) {
        std::memcpy(m_at, s.c_str(), s.size() + 1);
        const char* placed = m_at;
        m_at += s.size() + 1;
        return placed;
    }

private:
    char* m_at;
};

}  // namespace

extern "C" {

int PrinterGetForm(FORMJET_HANDLE hPrinter, const char* pFormName, void* pBuffer,
                   std::uint32_t dwSize, std::uint32_t* pdwNeeded) {
    try {
        if (!formjet::detail::IsOpenHandle(hPrinter)) return Fail(FORMJET_INVALID_HANDLE);
        // A null buffer is refused only with a nonzero size; null with size 0 asks for the size
        // alone.
        if (pdwNeeded == nullptr || (pBuffer == nullptr && dwSize != 0))
            return Fail(FORMJET_INVALID_PARAMETER);
        *pdwNeeded = 0;
        // From here *pdwNeeded is 0, so a missing or badly named form reports no size.
        platform::StoreKey key;
        if (!IsFormName(pFormName) || !Open(key, std::string(kFormsKey) + "\\" + pFormName))
            return Fail(FORMJET_INVALID_FORM_NAME);
        const std::string name = pFormName;
        const std::string prompt = formjet::detail::QueryString(key, "Prompt");
        const std::string description = formjet::detail::QueryString(key, "Description");
        // The record, then the three texts with a zero each: name "A" with empty prompt and
        // description needs sizeof record + 4 bytes (1 + 0 + 0 + 3).
        const std::size_t needed =
            sizeof(FORMJET_FORM_RECORD) + name.size() + prompt.size() + description.size() + 3;
        *pdwNeeded = static_cast<std::uint32_t>(needed);
        // The size was already reported, so the caller can allocate and call again.
        if (dwSize < needed) return Fail(FORMJET_INSUFFICIENT_BUFFER);
        FORMJET_FORM_RECORD record{};
        for (int field = kFirstNumber; field < kFields; ++field)
            record.dwField[field] = formjet::detail::QueryDword(key, FieldName(field).c_str());
        // The texts are copied straight after the record's place; the record is built aside and
        // copied last, once its pointers are set.
        TextArea texts(static_cast<char*>(pBuffer) + sizeof record);
        record.pName = texts.Put(name);
        record.pPrompt = texts.Put(prompt);
        record.pDescription = texts.Put(description);
        std::memcpy(pBuffer, &record, sizeof record);
        return Done();
    } catch (...) {
        // Any exception, such as a failed allocation, becomes a failure instead of leaving the C
        // entry point.
        return Fail(FORMJET_INVALID_PARAMETER);
    }
}

int PrinterAddForm(FORMJET_HANDLE hPrinter, const FORMJET_FORM_RECORD* pForm,
                   std::uint32_t dwLevel) {
    try {
        if (!formjet::detail::IsOpenHandle(hPrinter)) return Fail(FORMJET_INVALID_HANDLE);
        if (pForm == nullptr || dwLevel != 1) return Fail(FORMJET_INVALID_PARAMETER);
        if (!IsFormName(pForm->pName)) return Fail(FORMJET_INVALID_FORM_NAME);
        const std::string path = std::string(kFormsKey) + "\\" + pForm->pName;
        // A form of that name stays as it is. The look asks for write access, so that a store
        // that may not be written refuses the add as before.
        if (platform::StoreKey existing;
            existing.Open(platform::HKEY_LOCAL_MACHINE, path, platform::StoreKey::Access::Write) ==
            platform::ERROR_SUCCESS)
            return Fail(FORMJET_FILE_EXISTS);
        // The form is written whole or not at all.
        platform::StoreBatch batch;
        batch.CreateKey(path);
        PutString(batch, path, "Prompt", pForm->pPrompt);
        PutString(batch, path, "Description", pForm->pDescription);
        // Every field from 3 to 19 is written, zero included, so a look-up reads each one back.
        for (int field = kFirstNumber; field < kFields; ++field)
            batch.SetDword(path, FieldName(field), pForm->dwField[field]);
        if (batch.Apply() != platform::ERROR_SUCCESS) return Fail(FORMJET_INVALID_PARAMETER);
        return Done();
    } catch (...) {
        return Fail(FORMJET_INVALID_PARAMETER);
    }
}

int PrinterEnumForms(FORMJET_HANDLE hPrinter, void* pBuffer, std::uint32_t dwSize,
                     std::uint32_t* pdwNeeded, std::uint32_t* pdwCount) {
    try {
        if (!formjet::detail::IsOpenHandle(hPrinter)) return Fail(FORMJET_INVALID_HANDLE);
        if (pdwNeeded == nullptr || pdwCount == nullptr || (pBuffer == nullptr && dwSize != 0))
            return Fail(FORMJET_INVALID_PARAMETER);
        // A missing forms key or a failed listing both give an empty list, which succeeds with
        // count 0 and 0 bytes needed.
        std::vector<std::string> names;
        platform::StoreKey forms;
        if (!Open(forms, kFormsKey) || forms.SubkeyNames(names) != platform::ERROR_SUCCESS)
            names.clear();
        if (names.size() > kMaxForms) names.resize(kMaxForms);
        // A pointer per name, then the names with their zeros: "A" and "BC" with 8-byte pointers
        // need 16 + 2 + 3 = 21 bytes.
        std::size_t needed = names.size() * sizeof(const char*);
        for (const std::string& n : names) needed += n.size() + 1;
        *pdwNeeded = static_cast<std::uint32_t>(needed);
        *pdwCount = 0;
        if (dwSize < needed) return Fail(FORMJET_INSUFFICIENT_BUFFER);
        auto* pointers = static_cast<const char**>(pBuffer);
        TextArea texts(static_cast<char*>(pBuffer) + names.size() * sizeof(const char*));
        // The pointers point into the same buffer, so they stay valid as long as it does.
        for (std::size_t i = 0; i < names.size(); ++i) pointers[i] = texts.Put(names[i]);
        *pdwCount = static_cast<std::uint32_t>(names.size());
        return Done();
    } catch (...) {
        return Fail(FORMJET_INVALID_PARAMETER);
    }
}

}  // extern "C"
