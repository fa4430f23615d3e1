// What a session calls on the provider object it reports to.
#pragma once

#include <string>

namespace quilprov {

class CProviderSession;

class ISessionOwner {
public:
    virtual ~ISessionOwner() = default;

    virtual void OnConnect(int error) = 0;
    virtual void OnReceive(int error, CProviderSession* session) = 0;
    virtual void OnSend(int error) = 0;
    virtual void OnDisconnect(int error, CProviderSession* session) = 0;
    // The host closed (or reset) the connection of a connected session.
    virtual void OnHostClosed(int error, CProviderSession* session) = 0;
    // Whether the session carries the route now (the creator's entries go to it): a session
    // a change-change left, or one that only listens for another host, does not. An owner of
    // a single session answers yes.
    virtual bool Carries(const CProviderSession* /*session*/) const { return true; }
    virtual void OnResource(const std::string& lniata, int number) = 0;
    // The route's "SegmentOverride" flag.
    virtual bool SegmentOverride() const = 0;
};

}  // namespace quilprov
