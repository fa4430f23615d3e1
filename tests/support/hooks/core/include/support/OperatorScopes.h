// The process-wide operator hooks of the device core, set for as long as a scope lives and put
// back as they were when it ends, so that no test leaves its sink or mode to the next.
#pragma once

#include <cstdint>
#include <utility>

#include "core/OperatorQuestion.h"

namespace support {

class OperatorSinkScope {
public:
    explicit OperatorSinkScope(core::OperatorSink sink)
        : m_before(core::SetOperatorSink(std::move(sink))) {}
    ~OperatorSinkScope() { core::SetOperatorSink(std::move(m_before)); }
    OperatorSinkScope(const OperatorSinkScope&) = delete;
    OperatorSinkScope& operator=(const OperatorSinkScope&) = delete;

private:
    core::OperatorSink m_before;
};

class ServiceModeScope {
public:
    explicit ServiceModeScope(std::uint32_t mode) : m_before(core::GetServiceMode()) {
        core::SetServiceMode(mode);
    }
    ~ServiceModeScope() { core::SetServiceMode(m_before); }
    ServiceModeScope(const ServiceModeScope&) = delete;
    ServiceModeScope& operator=(const ServiceModeScope&) = delete;

private:
    std::uint32_t m_before;
};

}  // namespace support
