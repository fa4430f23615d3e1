/*
 * Collects store edits as steps and applies them later as one batch. Each builder call appends a
 * Step holding its kind, path, value name, type, bytes and a validity flag, and nothing is checked
 * when it is recorded. Apply hands the whole list to RegChangeHive on m_hive. Run then performs
 * each step against the hive's root key in the order the steps were added, and it stops at the
 * first step that does not succeed and returns that step's code.
 */
#include "platform/StoreBatch.h"

#include "platform/StoreKey.h"

namespace platform {

namespace {

// Splits "A\B\C" into its names (a backslash at either end is allowed); false for a bad name
// or a path deeper than the store allows.
bool SplitPath(std::string_view path, std::vector<std::string_view>& names) {
    // One backslash is trimmed from each end, so "\A\B\" gives {A, B}, and an empty path or "\"
    // gives no names, which means the root.
    if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    while (!path.empty()) {
        const std::size_t cut = path.find('\\');
        const std::string_view name = path.substr(0, cut);
        // Depth is checked before the push, so at most kMaxKeyDepth names are accepted.
        if (!ValidKeyName(name) || names.size() >= kMaxKeyDepth) return false;
        names.push_back(name);
        if (cut == std::string_view::npos) break;
        path.remove_prefix(cut + 1);
        // Reached when a separator was the last character left, as in "A\\", whose second
        // backslash survives the trim. The empty final name is refused.
        if (path.empty()) return false;
    }
    return true;
}

// Follows the names from root one level at a time. It returns null as soon as a level is missing,
// and returns root itself when there are no names.
RegistryKey* Walk(RegistryKey& root, const std::vector<std::string_view>& names) {
    RegistryKey* key = &root;
    for (const std::string_view name : names) {
        key = key->FindSubkey(name);
        if (!key) return nullptr;
    }
    return key;
}

}  // namespace

void StoreBatch::CreateKey(std::string_view path) {
    m_steps.push_back({Kind::CreateKey, std::string(path), {}, REG_NONE, {}, true});
}

void StoreBatch::SetString(std::string_view path, std::string_view name, std::string_view value) {
    SetValue(path, name, REG_SZ, StoreKey::StringBytes(value));
}

void StoreBatch::SetDword(std::string_view path, std::string_view name, std::uint32_t value) {
    // Bytes are stored least significant first: 0x12345678 becomes 78 56 34 12, the order
    // StoreKey::GetDword reassembles.
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    SetValue(path, name, REG_DWORD, bytes);
}

void StoreBatch::SetBinary(std::string_view path, std::string_view name,
                           std::span<const std::uint8_t> value) {
    SetValue(path, name, REG_BINARY, value);
}

void StoreBatch::SetMultiString(std::string_view path, std::string_view name,
                                const std::vector<std::string>& value) {
    // SetValue must push first, because the check below marks the step it just added. An empty
    // item, or one holding a zero, would end the list early when it is read back.
    SetValue(path, name, REG_MULTI_SZ, StoreKey::MultiStringBytes(value));
    // A list that cannot be stored fails the batch when it is applied.
    for (const std::string& item : value)
        if (item.empty() || item.find('\0') != std::string::npos) m_steps.back().valid = false;
}

void StoreBatch::SetValue(std::string_view path, std::string_view name, REGTYPE type,
                          std::span<const std::uint8_t> data) {
    m_steps.push_back({Kind::SetValue,
                       std::string(path),
                       std::string(name),
                       type,
                       {data.begin(), data.end()},
                       true});
}

void StoreBatch::DeleteValue(std::string_view path, std::string_view name) {
    m_steps.push_back(
        {Kind::DeleteValue, std::string(path), std::string(name), REG_NONE, {}, true});
}

void StoreBatch::DeleteKeyTree(std::string_view path) {
    m_steps.push_back({Kind::DeleteKeyTree, std::string(path), {}, REG_NONE, {}, true});
}

// `changed` is only ever set to true here and never cleared, so across a batch it tells whether
// any step altered the hive. Each step's path is split again when the step runs.
LONG StoreBatch::Run(const Step& step, RegistryKey& root, bool& changed) {
    std::vector<std::string_view> names;
    if (!SplitPath(step.path, names)) return ERROR_INVALID_PARAMETER;
    switch (step.kind) {
        case Kind::CreateKey: {
            RegistryKey* key = &root;
            for (const std::string_view name : names) {
                // Existing levels are reused and only missing ones are added, so creating a key
                // that already exists succeeds and leaves `changed` alone.
                RegistryKey* next = key->FindSubkey(name);
                if (!next) {
                    next = &key->AddSubkey(name);
                    changed = true;
                }
                key = next;
            }
            return ERROR_SUCCESS;
        }
        case Kind::SetValue: {
            // The `valid` flag is how a list refused by SetMultiString fails here, when the batch
            // is applied rather than when the step was recorded.
            if (!ValidValueName(step.name) || step.data.size() > kMaxValueSize || !step.valid)
                return ERROR_INVALID_PARAMETER;
            RegistryKey* key = Walk(root, names);
            // No key is made for a value on demand: an earlier CreateKey step in the batch must
            // make it, or it must already exist.
            if (!key) return ERROR_FILE_NOT_FOUND;
            if (key->SetValue(step.name, step.type, step.data)) changed = true;
            return ERROR_SUCCESS;
        }
        case Kind::DeleteValue: {
            if (!ValidValueName(step.name)) return ERROR_INVALID_PARAMETER;
            RegistryKey* key = Walk(root, names);
            // A missing key or value counts as success with no change, so a repeated delete also
            // succeeds.
            if (key && key->RemoveValue(step.name)) changed = true;
            return ERROR_SUCCESS;
        }
        case Kind::DeleteKeyTree: {
            // The hive's root cannot go.
            if (names.empty()) return ERROR_INVALID_PARAMETER;
            // The last name is removed from its parent, which is found by walking the other names.
            // A missing parent or subkey counts as success with no change.
            const std::string_view last = names.back();
            names.pop_back();
            RegistryKey* parent = Walk(root, names);
            if (parent && parent->RemoveSubkey(last)) changed = true;
            return ERROR_SUCCESS;
        }
    }
    // Reached only for a kind value that none of the switch's cases match.
    return ERROR_INVALID_PARAMETER;
}

LONG StoreBatch::Apply() const {
    // An empty batch returns at once without calling RegChangeHive.
    if (m_steps.empty()) return ERROR_SUCCESS;
    return RegChangeHive(m_hive, [this](RegistryKey& root, bool& changed) -> LONG {
        // One `changed` flag is shared by every step, and the first failing code stops the steps
        // that remain.
        for (const Step& step : m_steps)
            if (const LONG rc = Run(step, root, changed); rc != ERROR_SUCCESS) return rc;
        return ERROR_SUCCESS;
    });
}

}  // namespace platform
