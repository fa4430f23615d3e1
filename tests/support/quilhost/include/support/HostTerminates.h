// The TERMINATEs the QUIL host simulator received: how many, and a wait for the first.
#pragma once

#include <cstddef>
#include <vector>

#include "quil/SessionHeader.h"
#include "quilhost/QuilHost.h"

namespace support {

inline std::size_t TerminatesIn(const std::vector<quilhost::HostEvent>& events) {
    std::size_t n = 0;
    for (const auto& e : events)
        if (e.kind == quilhost::EventKind::Received && e.record.kind == quil::kSessionTerminate)
            ++n;
    return n;
}

// Whether the host has received a TERMINATE within timeoutMs.
inline bool HostGotTerminate(const quilhost::QuilHost& host, int timeoutMs = 10000) {
    return host.WaitFor(
        [](const std::vector<quilhost::HostEvent>& events) { return TerminatesIn(events) > 0; },
        timeoutMs);
}

}  // namespace support
