// What a host session calls back on its front end (CMFECallback), and the placeholder context
// of a log line. The front ends implement it (hostdriver/FrontEnd.h); the sessions know no
// more of them than this. The order of the virtual operations is fixed: front ends are called
// by position.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "session/DriverAbi.h"

namespace quildrv {

class CDriverLink;
class CHostSession;

class CMFECallback {
public:
    virtual ~CMFECallback();
    // A complete host message: the 3 RID bytes and the message, in a malloc'ed block that the
    // front end now owns.
    virtual void OnHostData(unsigned char* data, unsigned int length, CHostSession* session) = 0;
    virtual void OnDisconnect(int code) = 0;
    virtual void OnSysUnavail(bool available) = 0;
    virtual void OnConnect(int code, bool flag) = 0;
    virtual void OnReceive(int code) = 0;
    virtual void OnResource(const char* lniata) = 0;
    virtual void OnURLAddress(const unsigned char* data, unsigned int length) = 0;
    // A value the session wants kept for it (ACTIVEHOST, STATE, LID, RID, REMOVE, ...).
    virtual void OnStoreSessionChanges(const char* key, const char* data, unsigned int length,
                                       CHostSession* session) = 0;
    virtual bool OnGetCfgInfo(const char* section, const char* key, char* buffer,
                              unsigned int* length) = 0;
    virtual bool OnStoreCfgInfo(const char* section, const char* key, const char* value,
                                unsigned int length) = 0;
    virtual void SetHostState(int state, const char* host) = 0;
    // 5 when the host has no cluster record.
    virtual int GetHostState(const char* host) = 0;
    virtual bool GetAccumulateMsg() = 0;
    virtual bool IsOptionSet() { return false; }
    // A malloc'ed copy the caller frees, or null.
    virtual char* GetActiveHost() = 0;
    virtual const char* GetDefaultHost() = 0;
    virtual int GetPort() = 0;
    virtual int GetHostSessionState(const char* host, CHostSession* session) = 0;
    virtual bool GetSegmentOverride() = 0;
    virtual std::uint32_t GetLID(const char* host) = 0;
    virtual bool GetEndToEndLogging() = 0;
    virtual bool GetDebug() = 0;
    virtual const char* GetConfiguredLNIATA() = 0;
    virtual const char* GetPoolType() = 0;
    virtual const char* GetPoolName() = 0;
    virtual const char* GetKeyName() = 0;
    virtual const char* GetBasePCC() = 0;
    virtual const char* GetBranchPCC() = 0;
    virtual const char* GetCityCode() = 0;
    virtual const char* GetPartition() = 0;
    virtual bool GetKeepAlive() = 0;
    // A malloc'ed 3-byte RID the caller frees, or null.
    virtual unsigned char* GetRID(const char* host) = 0;
    virtual bool OnHandleError(CHostSession* session, const unsigned char* data,
                               unsigned int length) = 0;
    virtual bool RestartSession(CHostSession* session) = 0;
    virtual void Log(EPRIORITY priority, const char* context, const char* format, ...)
        __attribute__((format(printf, 4, 5))) = 0;
    virtual void LogVA(EPRIORITY priority, const char* context, const char* format, va_list args)
        __attribute__((format(printf, 4, 0))) = 0;
    virtual void LogEBCDIC(EPRIORITY priority, const char* context, unsigned long length,
                           const unsigned char* data) = 0;
    virtual void LogASCII(EPRIORITY priority, const char* context, unsigned long length,
                          const unsigned char* data) = 0;
    virtual char* SetLocalContext(char* buffer, unsigned int size, const char* method) = 0;
    virtual CDriverLink* GetHostDrvInterface() = 0;
    // The terminal address text (six hex digits) the front end keeps for its session; the
    // session copies its own in after each begin and whenever the two differ.
    virtual void CopyLniata(const char* text) = 0;
    virtual std::string FrontEndLniata() = 0;
    // Asked by the keep-alive thread for a printer session (port 30051) whose keep-alive went
    // unanswered: true lets its timer go inactive.
    virtual bool AgreesToStopKeepAlive(CHostSession* /*session*/) { return false; }
};

// The placeholder context of a log line when there is no session to ask for one: the
// placeholder and the method, the method alone when only that fits, else nothing.
char* PlaceholderContext(char* buffer, unsigned int size, const char* method);

}  // namespace quildrv
