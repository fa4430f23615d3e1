// What a QUIL provider module gives each of its provider objects: where the object's sessions
// come from and where they go (the module's session pool, held for the object's lifetime),
// and the ways in which the two providers' objects differ.
#pragma once

#include <memory>

#include "quilprov/PoolKey.h"

class Notify;

namespace quilprov {

class CProviderSession;
class ISessionOwner;

// How a provider object behaves with its back end.
struct ProviderWays {
    // An entry of two change characters and a host name switches hosts (else it goes to the
    // host as it is).
    bool switchesHosts;
    // Every disconnect the creator asked for ends with its report, whichever session it was.
    bool reportsAskedEnd;
    // On a printer route the creator hears nothing of an end that no session reports.
    bool quietPrinterLoss;
};

class ISessionBackEnd {
public:
    enum class Take { Existing, New, Failed };

    virtual ~ISessionBackEnd() = default;

    // The session of the key for the owner, made when absent. New: the owner sets it up and
    // connects it.
    virtual Take TakeSession(ISessionOwner* owner, const CPoolKey& key, bool isDefault,
                             CProviderSession*& session) = 0;
    virtual void RemoveSession(const CProviderSession& session) = 0;
    // Sessions that report to the owner report to nobody from now on (the owner is going).
    virtual void ForgetOwner(const ISessionOwner* owner) = 0;
    // The logger the provider object made on its first connect.
    virtual void KeepLogger(const std::shared_ptr<Notify>& logger) = 0;
    virtual ProviderWays Ways() const = 0;
};

}  // namespace quilprov
