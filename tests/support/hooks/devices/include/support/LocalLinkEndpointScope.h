// Points the devices' local link at an end point of the test's own for as long as the scope
// lives, then puts back the one it replaced.
#pragma once

#include <utility>

#include "devices/LocalLinkSocket.h"

namespace support {

class LocalLinkEndpointScope {
public:
    explicit LocalLinkEndpointScope(devices::LocalLinkEndpoint endpoint)
        : m_before(devices::SetLocalLinkEndpoint(std::move(endpoint))) {}
    ~LocalLinkEndpointScope() { devices::SetLocalLinkEndpoint(std::move(m_before)); }
    LocalLinkEndpointScope(const LocalLinkEndpointScope&) = delete;
    LocalLinkEndpointScope& operator=(const LocalLinkEndpointScope&) = delete;

private:
    devices::LocalLinkEndpoint m_before;
};

}  // namespace support
