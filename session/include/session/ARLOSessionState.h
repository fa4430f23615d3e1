// SessionNS::CARLOSessionState: the run-time state of an ARLO session: the front end that
// serves it, the port and the LNIATA.
#pragma once

#include "session/SessionStateBase.h"

namespace SessionNS {

class SESSION_API CARLOSessionState : public CSessionStateBase {
public:
    CARLOSessionState() : CSessionStateBase(ARLO) {}
    explicit CARLOSessionState(CStream& record);
    CARLOSessionState(const CARLOSessionState& other) = default;
    CARLOSessionState& operator=(const CARLOSessionState& other);
    ~CARLOSessionState() override;

    void SetARLOName(const char* name) { _SetValue("ARLO", name, true); }
    const char* GetARLOName() const { return _GetValue("ARLO").GetString(); }
    void SetPortA(unsigned port) { _SetValue("PORTBASE", port, true); }

    SESSION_FAMILY_STATE_OPERATIONS
    void Erase() override { EraseBase(); }
    const char* GetHostName() const override { return GetARLOName(); }

protected:
    void ConfirmConfigProtocol(CSessionConfigBase& config) const override;
};

}  // namespace SessionNS
