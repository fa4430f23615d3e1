// SessionNS::CZELSessionState: the run-time state of a ZEL session: the gateway's address
// and port and the LNIATA.
#pragma once

#include "session/SessionStateBase.h"

namespace SessionNS {

// The state of the ZEL family: FAMILY_STATE_COMMON defines its record constructor, assignment,
// destructor and keyed access, and Fill seeds its three values from a configuration.
class SESSION_API CZELSessionState : public CSessionStateBase {
public:
    CZELSessionState() : CSessionStateBase(ZEL) {}
    explicit CZELSessionState(CStream& record);
    CZELSessionState(const CZELSessionState& other) = default;
    CZELSessionState& operator=(const CZELSessionState& other);
    ~CZELSessionState() override;

    // Stored under HOSTBASE, the key that GetString and SetString use for "HOSTADDRESS". Fill
    // writes the same key clean.
    void SetHostAddress(const char* address) { _SetValue("HOSTBASE", address, true); }
    const char* GetHostAddress() const { return _GetValue("HOSTBASE").GetString(); }
    // Stored under PORTBASE, the key that GetString and SetString map "PORT" onto.
    void SetPortA(unsigned port) { _SetValue("PORTBASE", port, true); }

    SESSION_FAMILY_STATE_OPERATIONS
    void Erase() override { EraseBase(); }
    // The host name this state reports is the gateway address held under HOSTBASE.
    const char* GetHostName() const override { return GetHostAddress(); }

protected:
    void ConfirmConfigProtocol(CSessionConfigBase& config) const override;
};

}  // namespace SessionNS
