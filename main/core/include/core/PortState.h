// What a device's port keeps for the device's display: whether the port is open, available
// or closed, and the text of its last error. Each has its own lock, so any of a device's
// threads may set or read them; a change of state (and, where the owner asks, each error
// text) goes to the trace under the owner's label.
#pragma once

#include <string>

#include "platform/Mutex.h"

namespace core {

enum ePortState : int { PORT_OPEN = 0, PORT_AVAILABLE = 1, PORT_CLOSED = 2 };

class CPortState {
public:
    // strName, when not empty, stands before each trace text.
    CPortState(const char* szLabel, std::string strName, bool bTraceErrors);

    void SetPortState(int eState);
    ePortState GetPortState() const;
    void SetLastError(const std::string& text);
    std::string GetLastError() const;

private:
    const char* m_szLabel;
    std::string m_strName;
    bool m_bTraceErrors;
    mutable platform::Mutex m_csPortState;
    ePortState m_ePortState TREVO_GUARDED_BY(m_csPortState) = PORT_CLOSED;
    mutable platform::Mutex m_csLastError;
    std::string m_strLastError TREVO_GUARDED_BY(m_csLastError);
};

}  // namespace core
