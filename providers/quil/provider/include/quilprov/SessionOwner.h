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
    virtual void OnResource(const std::string& lniata, int number) = 0;
    // The route's "SegmentOverride" flag.
    virtual bool SegmentOverride() const = 0;
};

}  // namespace quilprov
