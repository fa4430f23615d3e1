// Store files as an administrator (or a broken disk) may leave them: whatever parses must
// write back to a text that parses to the same tree and the same text, and what was read
// past is noted line by line, a bounded number of times.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/RegistryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using platform::RegistryFile;
    using platform::RegistryKey;
    RegistryKey root;
    std::string error;
    std::vector<std::string> notes;
    if (!RegistryFile::Parse(std::span(data, size), "HKEY_LOCAL_MACHINE", root, error, &notes)) {
        if (error.rfind("line ", 0) != 0) std::abort();
        return 0;
    }
    if (notes.size() > RegistryFile::kMaxNotes) std::abort();
    for (const std::string& note : notes) {
        if (note.rfind("line ", 0) != 0) std::abort();
    }
    const std::string text = RegistryFile::Serialize(root, "HKEY_LOCAL_MACHINE");
    RegistryKey again;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (!RegistryFile::Parse(std::span(bytes, text.size()), "HKEY_LOCAL_MACHINE", again, error))
        std::abort();
    if (RegistryFile::Serialize(again, "HKEY_LOCAL_MACHINE") != text) std::abort();
    return 0;
}
