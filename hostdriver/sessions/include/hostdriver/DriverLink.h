// CDriverLink: the driver object as its front end sees it, the way back to the session (its
// callbacks, configuration and session data) and the driver's log. The driver object
// (hostdriver/HostDrvInt.h) implements it and hands itself to the front end it owns; each call
// comes on the driver's threads.
#pragma once

#include <cstdarg>

#include "session/DriverAbi.h"

namespace quildrv {

class CDriverLink {
public:
    virtual void LogEBCDIC(EPRIORITY priority, const char* context, unsigned long length,
                           const unsigned char* data) = 0;
    virtual void LogASCII(EPRIORITY priority, const char* context, unsigned long length,
                          const unsigned char* data) = 0;
    virtual void LogVA(EPRIORITY priority, const char* context, const char* format, va_list args)
        __attribute__((format(printf, 4, 0))) = 0;

    virtual void OnReceive(int code) = 0;
    virtual void OnHostAvailable(bool available) = 0;
    virtual void OnConnect(int code) = 0;
    virtual void OnDisconnect(int code) = 0;
    virtual void OnHostAddress(char* text, bool available) = 0;
    virtual void OnStoreSessionChanges(const char* key, const char* data, unsigned int length) = 0;
    virtual void OnURLNotification(char* text, int value) = 0;
    virtual void OnGetSessionData(const char* key, char* buffer, unsigned int* length) = 0;
    virtual bool OnGetCfgInfo(const char* section, const char* key, char* buffer,
                              unsigned int* length) = 0;
    virtual bool OnStoreCfgInfo(const char* section, const char* key, const char* value,
                                unsigned int length) = 0;
    virtual char* SetLocalContext(char* buffer, unsigned int size, const char* method) = 0;

protected:
    ~CDriverLink() = default;
};

}  // namespace quildrv
