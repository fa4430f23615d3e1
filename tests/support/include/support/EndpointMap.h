// Points the host protocol driver's terminal and printer ports (30031, 30051) on loopback at
// a test's host simulator, through the process's dial map, while the object lives.
#pragma once

#include <cstdint>
#include <string>

#include "platform/DialMap.h"

namespace support {

class EndpointMap {
public:
    explicit EndpointMap(std::uint16_t port) {
        const std::string to = "127.0.0.1:" + std::to_string(port);
        platform::SetDialMap("127.0.0.1:30031=" + to + ";127.0.0.1:30051=" + to);
    }
    ~EndpointMap() { platform::SetDialMap(""); }
};

}  // namespace support
