/*
 * Tracks a port's state and its last error text, each behind its own mutex, and reports changes to
 * the trace log under the label given at construction. Setting the state traces the state's name,
 * with the port name in front when one was given. The last error is traced only when the object
 * was built to trace errors and the text is not empty.
 */
#include "core/PortState.h"

#include <utility>

#include "core/TraceLog.h"

namespace core {

namespace {

// Gives nullptr for any value outside the three known states, which SetPortState then reports as
// invalid.
const char* PortStateName(int eState) {
    switch (eState) {
        case PORT_OPEN:
            return "PORT_OPEN";
        case PORT_AVAILABLE:
            return "PORT_AVAILABLE";
        case PORT_CLOSED:
            return "PORT_CLOSED";
        default:
            return nullptr;
    }
}

}  // namespace

CPortState::CPortState(const char* szLabel, std::string strName, bool bTraceErrors)
    : m_szLabel(szLabel), m_strName(std::move(strName)), m_bTraceErrors(bTraceErrors) {}

void CPortState::SetPortState(int eState) {
    platform::Mutex::Guard lock(m_csPortState);
    if (const char* name = PortStateName(eState)) {
        if (m_strName.empty())
            TRACE_FORMAT(0, m_szLabel, "%s", name);
        else
            TRACE_FORMAT(0, m_szLabel, "%s %s", m_strName.c_str(), name);
    } else {
        TRACE_FORMAT(2, m_szLabel, "Invalid ePortState=%i", eState);
    }
    // The value is stored even when it names no known state, after the level-2 trace has reported
    // it.
    m_ePortState = static_cast<ePortState>(eState);
}

ePortState CPortState::GetPortState() const {
    platform::Mutex::Guard lock(m_csPortState);
    return m_ePortState;
}

void CPortState::SetLastError(const std::string& text) {
    platform::Mutex::Guard lock(m_csLastError);
    m_strLastError = text;
    // Clearing the error with an empty text is stored but never traced.
    if (m_bTraceErrors && !text.empty())
        TRACE_FORMAT(0, m_szLabel, " %s %s", m_strName.c_str(), text.c_str());
}

std::string CPortState::GetLastError() const {
    platform::Mutex::Guard lock(m_csLastError);
    return m_strLastError;
}

}  // namespace core
