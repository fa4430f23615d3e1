// CSessionBase: the driver's callbacks and the default storage and logging back end.
// Nothing thrown inside a callback leaves it: the driver's threads must not see it.
#include <cstdio>
#include <cstring>
#include <exception>

#include "session/QUILSessionState.h"
#include "session/SessionBase.h"
#include "sessioninfo/SessionInfo.h"

namespace SessionNS {

using P = UTKLogger::CPriority;

namespace {

// Runs a callback's body; whatever it throws ends there.
template <typename Body>
void Guarded(Body&& body) noexcept {
    // Catches everything, including non-standard exceptions, and the function is noexcept, so a
    // callback body cannot end the driver thread.
    try {
        body();
    } catch (...) {  // NOLINT(bugprone-empty-catch): a driver thread must not see it
    }
}

}  // namespace

// Parses the driver's session info, or a null pointer when there is no driver. It copies the
// LNIATA into the state and, when withLockId is set, also the eight-character lock id.
void CSessionBase::TakeSessionInfo(bool withLockId) {
    CHostDrvInterface* driver = m_pDrvInt;
    const detail::SessionInfoFields fields =
        detail::ParseSessionInfo(driver != nullptr ? driver->GetDriverSessionInfo() : nullptr);
    if (fields.hasLniata) {
        {
            UTKTools::CGuard guard(m_StateLock);
            if (m_pState != nullptr) {
                m_pState->SetLNIATA(fields.lniata);
            }
        }
        // Called after the guard's scope ends, so m_StateLock is not held while the context is
        // rebuilt.
        UpdateContext();
    }
    if (withLockId && fields.hasLockId) {
        {
            UTKTools::CGuard guard(m_StateLock);
            if (m_pState != nullptr) {
                m_pState->SetString("LID", fields.lockId, 8);
            }
        }
        UpdateContext();
    }
}

void CSessionBase::OnReceive(int rc) {
    Guarded([&] {
        char context[256];
        BuildLocalContext(context, sizeof context, "CSessionBase::OnReceive");
        Log(rc != 0 ? P::ERROR : P::INFO, context, "called! RetCode=%d.", rc);
        TakeSessionInfo(true);
        // Success clears the reconnect flag, and COMM_ERR_RECONNECT or COMM_ERR_OUTOFMEMORY sets
        // it. Any other error leaves it as it was.
        m_LastError = Convert(rc);
        if (rc == 0) {
            m_NeedToReconnect = 0;
        } else if (rc == COMM_ERR_RECONNECT || rc == COMM_ERR_OUTOFMEMORY) {
            Log(P::INFO, context, "m_NeedToReconnect = TRUE");
            m_NeedToReconnect = 1;
        }
        Log(P::INFO, context, "Signaling Receive Semaphore");
    });
    // The waiting caller must hear of it even when the logging above failed.
    m_RecvSem.Post();
}

void CSessionBase::OnConnect(int rc) {
    Guarded([&] {
        char context[256];
        BuildLocalContext(context, sizeof context, "CSessionBase::OnConnect");
        Log(rc != 0 ? P::ERROR : P::INFO, context, "called! RetCode=%d.", rc);
        // Only the LNIATA is taken on connect; the lock id is taken on receive.
        TakeSessionInfo(false);
        BuildLocalContext(context, sizeof context, "CSessionBase::OnConnect");
        {
            // The error and the report count change together under m_ConnectOutcomeLock, so a
            // reader never sees a new count with an old error.
            platform::Mutex::Guard lock(m_ConnectOutcomeLock);
            m_LastError = Convert(rc);
            ++m_ConnectReports;
        }
        if (rc == 0) {
            m_NeedToReconnect = 0;
            UTKTools::CGuard guard(m_StateLock);
            // RefreshOptions runs with m_StateLock held.
            RefreshOptions();
        } else {
            m_NeedToReconnect = 1;
        }
        Log(P::DEBUG, context,
            "Inside of OnConnect() with return code %d so signaling the connect call to notify "
            "the calling app",
            rc);
    });
    // Signalled outside Guarded so the connecting caller wakes even when the body threw. The
    // callback then waits a bounded time for an acknowledgement and ignores the result.
    m_ConnectCond.Signal();
    Guarded([&] {
        char context[256];
        BuildLocalContext(context, sizeof context, "CSessionBase::OnConnect");
        Log(P::INFO, context, "Returning");
    });
    (void)m_ConnectAckCond.Wait(100);
}

void CSessionBase::OnDisconnect(int rc) {
    Guarded([&] {
        char context[256];
        SetLocalContext(context, sizeof context, "CSessionBase::OnDisconnect");
        Log(rc != 0 ? P::ERROR : P::INFO, context, "called! RetCode=%d.", rc);
        m_LastError = Convert(rc);
        Log(P::DEBUG, context,
            "Inside of OnDisconnect() with error code of %d. Issueing Host Disconnect() for "
            "caller",
            rc);
        // Asks the driver to drop the host connection on the caller's behalf, but only when a
        // driver is present.
        if (CHostDrvInterface* driver = m_pDrvInt) {
            (void)driver->DisconnectFromHost();
        }
    });
    // Set outside Guarded so a later call knows to reconnect even when the body threw.
    m_NeedToReconnect = 1;
    Guarded([&] {
        char context[256];
        SetLocalContext(context, sizeof context, "CSessionBase::OnDisconnect");
        Log(P::INFO, context, "Returning");
    });
}

// The base class ignores these callbacks and does no storage or logging. Where a result is needed
// it returns 0 or false.
void CSessionBase::OnHostAvailable(bool) {}
void CSessionBase::OnHostAddress(char*, bool) {}
void CSessionBase::OnURLNotification(char*, int) {}
void CSessionBase::OnLogDbgData(unsigned char*, int) {}
void CSessionBase::OnLogEBCDICData(unsigned char*, int) {}
void CSessionBase::OnLogASCIIData(unsigned char*, int) {}
void CSessionBase::OnLogVA(EPRIORITY, const char*, const char*, va_list) {}
void CSessionBase::OnLogEBCDIC(EPRIORITY, const char*, unsigned long, unsigned char*) {}
void CSessionBase::OnLogASCII(EPRIORITY, const char*, unsigned long, unsigned char*) {}
void CSessionBase::UpdateContext() {}

char* CSessionBase::SetLocalContext(char* buffer, unsigned int size, const char* method) {
    if (buffer != nullptr && size != 0) {
        std::snprintf(buffer, size, "%s", method != nullptr ? method : "");
    }
    return buffer;
}

int CSessionBase::GetConfigFileName(UTKString::CString&) {
    return 0;
}
void CSessionBase::ReadConfigFileCache() {}
void CSessionBase::RefreshConfigFileCache() {}
void CSessionBase::FillSessionConfigFromConfigFileCache() {}
void CSessionBase::OnStoreSessionChanges(const char*, const char*, unsigned long) {}
void CSessionBase::OnGetSessionData(const char*, char*, unsigned long*) {}
void CSessionBase::ClearEntryFromSessionFile(const char*, const char*) {}
bool CSessionBase::OnGetCfgInfo(const char*, const char*, char*, unsigned long*) {
    return false;
}
bool CSessionBase::OnStoreCfgInfo(const char*, const char*, const char*, unsigned long) {
    return false;
}
void CSessionBase::Log(EPRIORITY, const char*, const char*, ...) {}
void CSessionBase::LogEBCDIC(EPRIORITY, const char*, unsigned long, const unsigned char*) {}
void CSessionBase::LogASCII(EPRIORITY, const char*, unsigned long, const unsigned char*) {}
void CSessionBase::ResetSessionContext() {}

const char* CSessionBase::BuildLocalContext(char* buffer, unsigned int size, const char* method) {
    // Without an override, the context is just the method name as SetLocalContext writes it.
    return SetLocalContext(buffer, size, method);
}

}  // namespace SessionNS
