/*
 * Holds the front-end callback's destructor and the log context a session writes without a front
 * end: a fixed placeholder, then the method name.
 */
#include "hostdriver/FrontEndCallback.h"

#include <cstdio>
#include <cstring>

namespace quildrv {

namespace {

constexpr const char* kPlaceholder = "[?????????????:?????:??????]";

}  // namespace

CMFECallback::~CMFECallback() = default;

char* PlaceholderContext(char* buffer, unsigned int size, const char* method) {
    if (buffer == nullptr || method == nullptr) return buffer;
    const std::size_t length = std::strlen(method);
    // Without room for both, only the method name is written, and if even that does not fit the
    // buffer is left as it was.
    if (length + std::strlen(kPlaceholder) < size)
        std::snprintf(buffer, size, "%s%s", kPlaceholder, method);
    else if (length < size)
        std::snprintf(buffer, size, "%s", method);
    return buffer;
}

}  // namespace quildrv
