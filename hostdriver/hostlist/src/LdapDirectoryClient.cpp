/*
 * Forwards each directory call to ldapbind::CLdapLibrary, except that GetValues copies the
 * library's null-terminated array of C strings into std::string values before giving the array
 * back.
 */
#include "hostdriver/LdapDirectoryClient.h"

#include <utility>

namespace quildrv {

CLdapDirectoryClient::CLdapDirectoryClient(std::filesystem::path library)
    : m_library(std::move(library)) {}

bool CLdapDirectoryClient::Connect(const std::string& host, int port, const std::string& base,
                                   int timeoutSeconds) {
    return m_library.Connect(host, port, base, timeoutSeconds);
}

bool CLdapDirectoryClient::Search(const std::vector<std::string>& attributes) {
    return m_library.Search(attributes);
}

std::vector<std::string> CLdapDirectoryClient::GetValues(const std::string& attribute) {
    std::vector<std::string> out;
    char** values = m_library.GetValues(attribute.c_str());
    // A null array counts as no values; copying stops at the null entry that ends the array.
    for (char** v = values; v != nullptr && *v != nullptr; ++v) out.emplace_back(*v);
    // Given back right after the copy, so none of the library's memory outlives the call.
    m_library.FreeValues(values);
    return out;
}

bool CLdapDirectoryClient::NextEntry() {
    return m_library.NextEntry();
}

void CLdapDirectoryClient::Close() {
    m_library.Close();
}

}  // namespace quildrv
