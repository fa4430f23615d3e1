// QUILSP's provider object: the QUIL provider object over this module's sessions, which reach
// the host over sockets of their own and live in the module's session pool.
#pragma once

#include "quilprov/Provider.h"
#include "quilprov/ProviderCallbacks.h"
#include "quilsp/Session.h"

namespace quilsp {

class spimp final : public CProvider {
public:
    explicit spimp(IProviderCallbacks& owner);

    // The active session is always one of this module's.
    CSession* ActiveSession() const noexcept {
        return static_cast<CSession*>(CProvider::ActiveSession());
    }
};

}  // namespace quilsp
