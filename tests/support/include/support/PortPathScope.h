// Maps a port to a path for as long as the scope lives, then puts back the mapping it
// replaced (or none), so that a test leaves the process's port table as it found it.
#pragma once

#include <string>
#include <utility>

#include "platform/PortMap.h"

namespace support {

class PortPathScope {
public:
    PortPathScope(std::string name, const std::string& path)
        : m_name(std::move(name)), m_before(platform::SetPortPath(m_name, path)) {}
    ~PortPathScope() { platform::SetPortPath(m_name, m_before); }
    PortPathScope(const PortPathScope&) = delete;
    PortPathScope& operator=(const PortPathScope&) = delete;

    // Maps the port to another path; the destructor still puts back the first mapping.
    void Set(const std::string& path) { platform::SetPortPath(m_name, path); }

private:
    std::string m_name;
    std::string m_before;
};

}  // namespace support
