// QUIL2SP's provider object: the QUIL provider object over this module's sessions, which
// reach the host through the Session library and live in the module's session pool. It
// keeps no change-change entry (such an entry goes to the host as it is), and its logger
// registry keeps the loggers of its objects until the last object goes.
#pragma once

#include "quil2sp/Session.h"
#include "quilprov/Provider.h"
#include "quilprov/ProviderCallbacks.h"

namespace quil2sp {

class spimp final : public CProvider {
public:
    explicit spimp(IProviderCallbacks& owner);

    // The active session is always one of this module's.
    CSession* ActiveSession() const noexcept {
        return static_cast<CSession*>(CProvider::ActiveSession());
    }
};

}  // namespace quil2sp
