// CSessionBase: the operations a caller uses once a session is connected.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "session/QUILSessionState.h"
#include "session/SessionBase.h"

namespace SessionNS {

using P = UTKLogger::CPriority;
using QorTranNS::CQorTran;

namespace {

// A final byte equal to either value counts as an end-of-message marker that is already in place.
// When untranslated data ends with neither, kEom4E is appended.
constexpr unsigned char kEom4E = 0x4E;
constexpr unsigned char kEom6D = 0x6D;

// What the operations say for Send and EnqueueToDriver.
struct SendTexts {
    const char* method;
    const char* empty;
    const char* badPointer;
    const char* noState;
    const char* eomPresent;
    const char* noBuffer;
    const char* eomAdded;
    const char* badEncoding;
    const char* clientData;  // "<encoding> Data to ..."
    const char* result;      // "SendToHost" or "EnqueueDataToChain"
};

// Send and EnqueueToDriver run the same SendOrEnqueue body, and only these texts and the driver
// method differ. The fields are filled by position, so a new field must go in the same place in
// both kSend and kEnqueue.
constexpr SendTexts kSend = {
    "CSessionBase::Send",
    "Request is empty. Returning COMM_ERR_BADINPUT",
    "Request contains a bad read ptr. Returning COMM_ERR_BADINPUT",
    "No State object. Returning COMM_ERR_RECONNECT",
    "EBCDIC Data to Send To Host",
    "Unable to allocate buffer for expanded Request.data buffer. Returning "
    "COMM_ERR_OUTOFMEMORY",
    "EBCDIC Data to Send To Host",
    "Unrecognized encoding mode %d. Returning COMM_ERR_BADAPIOPTION",
    "send to host",
    "SendToHost",
};

constexpr SendTexts kEnqueue = {
    "CSessionBase::EnqueueToDriver",
    "Request.data is empty. Returning COMM_ERR_BADINPUT",
    "Request.data is a bad read ptr. Returning COMM_ERR_BADINPUT",
    "No State object exists. Returning COMM_ERR_RECONNECT",
    "EBCDIC Data to Enqueue",
    "Unable to allocate buffer for expanded SendData buffer. Returning COMM_ERR_OUTOFMEMORY",
    "EBCDIC Data to Enqueue in the Driver",
    "Invalid encoding mode. Returning COMM_ERR_BADAPIOPTION",
    "enqueue in the driver",
    "EnqueueDataToChain",
};

// Only ANSI gives the word "ANSII"; every other value, unrecognized ones included, logs as
// "ASCII". The spelling is the one CValue::GetEncoding parses back to ANSI.
const char* EncodingWord(CSessionStateBase::EEncoding encoding) {
    return encoding == CSessionStateBase::ANSI ? "ANSII" : "ASCII";
}

// Copies at most 255 characters of a driver's text into a result buffer of the session.
char* CopyResult(char (&buffer)[256], const char* text) {
    // A null text from the driver becomes an empty string, and longer text is cut to 255
    // characters plus the terminator. The pointer returned is the session's member buffer, which
    // the next call overwrites.
    std::snprintf(buffer, sizeof buffer, "%s", text != nullptr ? text : "");
    return buffer;
}

}  // namespace

// Picks the session's translator for the encoding. Any other value, which SetEncodingMode will
// store, is reported through Fail with COMM_ERR_BADAPIOPTION instead of returning a translator.
const QorTranNS::CQorTran& CSessionBase::Translator(EEncoding encoding, const char* context) {
    switch (encoding) {
        case CSessionStateBase::ASCII:
            return m_AsciiTran;
        case CSessionStateBase::ANSI:
            return m_AnsiTran;
    }
    Fail(context, P::ERROR, COMM_ERR_BADAPIOPTION, true,
         "Unrecognized encoding mode %d. Returning COMM_ERR_BADAPIOPTION",
         static_cast<int>(encoding));
}

// Disconnects the driver, then removes a pooled session's entries from the session file. The
// driver's result goes into m_LastError at once but is raised only at the end, so the session-file
// cleanup runs even when DisconnectFromHost fails.
void CSessionBase::Disconnect() {
    char context[256];
    BuildLocalContext(context, sizeof context, "CSessionBase::Disconnect");
    Log(P::DEBUG, context, "called!");
    // Set before anything can fail, so a missing driver or a failed disconnect still leaves the
    // session marked as needing a reconnect.
    m_NeedToReconnect = 1;
    CHostDrvInterface* driver = m_pDrvInt;
    if (driver == nullptr) {
        Fail(context, P::ERROR, COMM_ERR_OUTOFMEMORY, true,
             "No Valid Driver Interface pointer available");
    }
    const COMMError result = Convert(driver->DisconnectFromHost());
    m_LastError = result;
    // Two bytes hold one state character plus its terminator. Only a state of '0' together with a
    // nonzero session ID leads to the cleanup below.
    char stateText[2] = {};
    unsigned long length = sizeof stateText;
    OnGetSessionData("STATE", stateText, &length);
    if (stateText[0] == '0' && GetSessionID() != 0) {
        UTKTools::CGuard guard(m_ConfigLock);
        if (m_pConfig == nullptr) {
            Fail(context, P::ERROR, COMM_ERR_NOCFGFILE, true,
                 "No Valid configuration object available");
        }
        // The session file names a pooled session's section in decimal; an older one was
        // named in hexadecimal. Both go.
        char section[16];
        // Example: session ID 26 first clears section "26", then section "0000001A", because %.8lX
        // pads the hexadecimal form to eight digits.
        std::snprintf(section, sizeof section, "%lu", GetSessionID());
        ClearEntryFromSessionFile(section, m_pConfig->GetSessionFile());
        std::snprintf(section, sizeof section, "%.8lX", GetSessionID());
        ClearEntryFromSessionFile(section, m_pConfig->GetSessionFile());
    }
    if (result != COMM_NO_ERROR) {
        Fail(context, P::ERROR, result, false, "m_pDrvInt->DisconnectFromHost() failed: %s",
             CommErrorName(result));
    }
}

void CSessionBase::Send(CRequest& request) {
    SendOrEnqueue(request, false);
}

void CSessionBase::EnqueueToDriver(CRequest& request) {
    SendOrEnqueue(request, true);
}

// Validates the request, copies the translation settings under the state lock, then hands the
// bytes to the driver in one of three ways: untranslated with a marker already present,
// untranslated with a marker appended, or translated by ClientToQFE. Each path stores the driver's
// result in m_LastError before finish reports it.
void CSessionBase::SendOrEnqueue(CRequest& request, bool enqueue) {
    const SendTexts& texts = enqueue ? kEnqueue : kSend;
    char context[256];
    BuildLocalContext(context, sizeof context, texts.method);
    Log(P::DEBUG, context, "called!");
    const unsigned char* bytes = request.data.data();
    const auto length = static_cast<std::uint32_t>(request.data.length());
    // A null pointer with a nonzero length is caught first. A zero length, null or not, then gives
    // the empty-request error, so bytes[length - 1] below has at least one byte to read.
    if (bytes == nullptr && length != 0) {
        Fail(context, P::ERROR, COMM_ERR_BADINPUT, true, "%s", texts.badPointer);
    }
    if (length == 0) {
        Fail(context, P::ERROR, COMM_ERR_BADINPUT, true, "%s", texts.empty);
    }
    CHostDrvInterface* driver = RequireDriver(context);
    bool translate = false;
    EEncoding encoding = CSessionStateBase::ASCII;
    {
        // Both settings are copied while m_StateLock is held, and the lock is released before any
        // driver call. Sending therefore never runs under the state lock, and a concurrent
        // SetTranslationMode cannot switch modes halfway through.
        UTKTools::CGuard guard(m_StateLock);
        RequireState(context, texts.noState);
        translate = m_pState->GetTranslation();
        encoding = m_pState->GetEncoding();
    }
    // hand picks the driver method by the enqueue flag so all three paths share one call site.
    // finish raises a nonzero result through Fail with the path's prefix, and otherwise logs
    // success.
    const auto hand = [&](const unsigned char* data, std::uint32_t count) {
        return Convert(enqueue ? driver->EnqueueDataToChain(data, count)
                               : driver->SendToHost(data, count));
    };
    const auto finish = [&](const char* prefix, COMMError result) {
        if (result != COMM_NO_ERROR) {
            Fail(context, P::ERROR, result, false, "%s%s. Returning %s", prefix, texts.result,
                 CommErrorName(result));
        }
        Log(P::INFO, context, "%s%s. Returning COMM_NO_ERROR", prefix, texts.result);
    };

    if (!translate) {
        // Example: data 01 02 6D already ends with a marker and is handed over unchanged, while
        // data 01 02 gets 4E appended and three bytes go to the driver.
        const unsigned char last = bytes[length - 1];
        if (last == kEom4E || last == kEom6D) {
            Log(P::INFO, context, "%s", texts.eomPresent);
            LogEBCDIC(P::INFO, context, length, bytes);
            m_LastError = hand(bytes, length);
            finish("", m_LastError);
            return;
        }
        // calloc zero-fills length + 2 bytes, of which only length + 1 are sent: the copied data
        // plus the appended marker.
        auto* expanded = static_cast<unsigned char*>(std::calloc(length + 2, 1));
        if (expanded == nullptr) {
            Fail(context, P::ERROR, COMM_ERR_OUTOFMEMORY, true, "%s", texts.noBuffer);
        }
        std::memcpy(expanded, bytes, length);
        expanded[length] = kEom4E;
        Log(P::INFO, context, "No EOM char found. Adding EOMC");
        Log(P::INFO, context, "%s", texts.eomAdded);
        LogEBCDIC(P::INFO, context, length + 1, expanded);
        const COMMError result = hand(expanded, length + 1);
        // The copy is freed before finish, so a driver error raised there does not leave it
        // allocated.
        std::free(expanded);
        m_LastError = result;
        finish("EOM char added, ", result);
        return;
    }

    // An unrecognized encoding stops here with COMM_ERR_BADAPIOPTION, before anything is logged or
    // translated.
    const CQorTran& translator = Translator(encoding, context);
    Log(P::INFO, context, "%s Data to %s", EncodingWord(encoding), texts.clientData);
    LogASCII(P::INFO, context, length, bytes);
    std::uint8_t* host = nullptr;
    std::uint32_t hostLength = 0;
    // The EOM_4E option goes to the translator. This path neither checks for a marker nor appends
    // one itself.
    const CQorTran::RESULTCODE translated =
        translator.ClientToQFE(bytes, length, &host, &hostLength, 0, CQorTran::EOM_4E, 0);
    // Starting from COMM_ERR_TRANLATION_FAILED skips the driver call when translation fails, and
    // lets that failure reach finish like a driver error, with the "After translation, " prefix.
    COMMError result = COMM_ERR_TRANLATION_FAILED;
    if (translated == CQorTran::QORTRAN_SUCCESS) {
        Log(P::INFO, context, enqueue ? "EBCDIC Data being enqueued" : "EBCDIC Data being sent");
        LogEBCDIC(P::INFO, context, hostLength, host);
        result = hand(host, hostLength);
    }
    // Runs on success and on failure alike, so the translator's output is released before finish
    // can raise an error.
    CQorTran::DeallocateLastMessage(&host);
    m_LastError = result;
    finish("After translation, ", result);
}

// Reads one block from the driver and returns it either raw or translated to the client encoding.
// The response is emptied first, so any error leaves the caller with no data. The translator is
// chosen before the driver read, so a bad encoding fails without consuming a block.
void CSessionBase::Receive(CResponse& response) {
    char context[256];
    BuildLocalContext(context, sizeof context, "CSessionBase::Receive");
    Log(P::DEBUG, context, "called!");
    response.data.erase();
    CHostDrvInterface* driver = RequireDriver(context);
    bool translate = false;
    EEncoding encoding = CSessionStateBase::ASCII;
    const CQorTran* translator = nullptr;
    {
        UTKTools::CGuard guard(m_StateLock);
        RequireState(context);
        translate = m_pState->GetTranslation();
        encoding = m_pState->GetEncoding();
        if (translate) {
            translator = &Translator(encoding, context);
        }
    }
    unsigned char* bytes = nullptr;
    unsigned int length = 0;
    const COMMError result = Convert(driver->RecvFromHost(&bytes, &length));
    m_LastError = result;
    // The driver's block goes back to the process heap on every path.
    struct Block {
        unsigned char*& bytes;
        ~Block() { std::free(bytes); }
    } block{bytes};
    if (result != COMM_NO_ERROR) {
        Fail(context, P::ERROR, result, false,
             translate ? "RecvFromHost error. Returning %s" : "Error on RecvFromHost. Returning %s",
             CommErrorName(result));
    }
    {
        UTKTools::CGuard guard(m_StateLock);
        RefreshOptions();
    }
    if (!translate) {
        response.data.set(bytes, length);
        Log(P::INFO, context, "EBCDIC Data Len from Host:%d", static_cast<int>(length));
        LogEBCDIC(P::INFO, context, length, bytes);
        Log(P::INFO, context, "Untranslated data. Returning COMM_NO_ERROR");
        return;
    }
    Log(P::INFO, context, "EBCDIC Data Len from Host before translation:%d",
        static_cast<int>(length));
    LogEBCDIC(P::INFO, context, length, bytes);
    std::uint8_t* client = nullptr;
    std::uint32_t clientLength = 0;
    // The span status lives in m_SpanStatus between calls. It is copied out under the lock, passed
    // to QFEToClient, which can change it, and stored back, so the next Receive starts from the
    // status this one ended with.
    CQorTran::EOM_STATUS eom = CQorTran::EOM_NOT_FOUND;
    CQorTran::SEGMENT_SPAN_STATUS span;
    {
        UTKTools::CGuard guard(m_StateLock);
        span = m_SpanStatus;
    }
    const CQorTran::RESULTCODE translated =
        translator->QFEToClient(bytes, length, &client, &clientLength, eom, span, 0, 0, 1, 0, 1);
    {
        UTKTools::CGuard guard(m_StateLock);
        m_SpanStatus = span;
    }
    // A truncated output counts as success, and its data is still returned. Any other result frees
    // the output and empties the response before raising COMM_ERR_TRANLATION_FAILED.
    if (translated != CQorTran::QORTRAN_SUCCESS &&
        translated != CQorTran::QORTRAN_OUTPUT_TRUNCATED) {
        CQorTran::DeallocateLastMessage(&client);
        response.data.erase();
        Fail(context, P::ERROR, COMM_ERR_TRANLATION_FAILED, true,
             "Translation error (%s). Returning COMM_ERR_TRANLATION_FAILED",
             CQorTran::GetResultCodeText(translated));
    }
    response.data.set(client, clientLength);
    CQorTran::DeallocateLastMessage(&client);
    Log(P::INFO, context, "%s Data From Host len:%d", EncodingWord(encoding),
        static_cast<int>(clientLength));
    LogASCII(P::INFO, context, response.data.length(), response.data.data());
    Log(P::INFO, context, "RecvFromHost. Returning COMM_NO_ERROR");
}

// Waits up to timeoutSeconds for the receive semaphore, then reads through Receive(response). On a
// healthy connection it waits the full timeout. Otherwise a semaphore that is already signaled
// still lets pending data be read, and only when nothing is pending is the reason diagnosed.
void CSessionBase::Receive(CResponse& response, unsigned int timeoutSeconds) {
    char context[256];
    BuildLocalContext(context, sizeof context, "CSessionBase::Receive(TO)");
    Log(P::DEBUG, context, "called!");
    response.data.erase();
    if (IsHostConnected() && IsHostAvailable() && !NeedToReconnect()) {
        // Computed in 64 bits so seconds * 1000 cannot wrap, then clamped. Example: 5,000,000
        // seconds is 5,000,000,000 ms, above 0x7FFFFFFE, so the wait becomes 0x7FFFFFFE ms. A
        // timeout of 0 polls once and fails with COMM_ERR_TIMEOUT when nothing is signaled.
        const std::uint64_t ms = static_cast<std::uint64_t>(timeoutSeconds) * 1000u;
        const auto wait = static_cast<std::int32_t>(ms < 0x7FFFFFFEu ? ms : 0x7FFFFFFEu);
        if (m_RecvSem.Wait(wait) != UTKTools::EWAIT_SIGNALED) {
            Fail(context, P::ERROR, COMM_ERR_TIMEOUT, true,
                 "Blocking Recv() called with a %d second timeout and no data was in the recv "
                 "queue. Returning COMM_ERR_TIMEOUT",
                 static_cast<int>(timeoutSeconds));
        }
        // An error already in m_LastError when the wait ends is raised instead of reading.
        if (m_LastError != COMM_NO_ERROR) {
            Fail(context, P::ERROR, m_LastError, false, "Error on Receive. Returning %s",
                 CommErrorName(m_LastError));
        }
    } else if (m_RecvSem.Wait(0) == UTKTools::EWAIT_SIGNALED) {
        if (m_LastError != COMM_NO_ERROR) {
            Fail(context, P::ERROR, m_LastError, false, "Error on signaled Receive. Returning %s",
                 CommErrorName(m_LastError));
        }
    } else if (!IsHostConnected()) {
        Fail(context, P::ERROR, COMM_ERR_RECONNECT, true,
             "Host not connected. Returning COMM_ERR_RECONNECT");
    } else if (!IsHostAvailable()) {
        Fail(context, P::ERROR, COMM_ERR_HOSTUNAVAIL, true,
             "Host not available. Returning COMM_ERR_HOSTUNAVAIL");
    } else if (NeedToReconnect()) {
        Fail(context, P::ERROR, COMM_ERR_RECONNECT, true,
             "Need to re-connect. Returning COMM_ERR_RECONNECT");
    } else {
        Fail(context, P::ERROR, COMM_ERR_UNKNOWN, true,
             "Need to re-connect. Returning COMM_ERR_UNKNOWN");
    }
    // Reached only after a signaled semaphore with no stored error.
    Receive(response);
    Log(P::INFO, context, "Receive(Response). Returning %s", CommErrorName(m_LastError));
}

// Drains the queue by calling Receive(TO) with a zero timeout until it raises. COMM_NO_RECV_DATA
// or COMM_ERR_TIMEOUT means the queue is empty: m_LastError is cleared and the call ends normally.
// Any other error propagates.
void CSessionBase::ClearReceiveQueue() {
    char context[256];
    BuildLocalContext(context, sizeof context, "CSessionBase::ClearReceiveQueue");
    Log(P::DEBUG, context, "called!");
    // m_StateLock stays held for the whole drain, and Receive takes the same lock again for each
    // message.
    UTKTools::CGuard guard(m_StateLock);
    if (m_pState == nullptr) {
        Log(P::WARN, context, "No state object available, returning!");
        return;
    }
    try {
        for (;;) {
            CResponse discarded;
            Receive(discarded, 0);
        }
    } catch (const CExceptionBase& e) {
        if (e.error() != COMM_NO_RECV_DATA && e.error() != COMM_ERR_TIMEOUT) {
            throw;
        }
        m_LastError = COMM_NO_ERROR;
    } catch (const std::exception& e) {
        // Non-session exceptions are logged, then rethrown unchanged.
        Log(P::ERROR, context, "%s", e.what());
        throw;
    }
}

int CSessionBase::IsHostAvailable() {
    return AskDriver("CSessionBase::IsHostAvailable", &CHostDrvInterface::IsHostAvailable);
}

int CSessionBase::IsHostConnected() {
    return AskDriver("CSessionBase::IsHostConnected", &CHostDrvInterface::IsConnected);
}

// Calls the given CHostDrvInterface predicate and maps its answer to 1 or 0. A missing driver
// answers 0 without raising, and a false answer is logged at ERROR level.
int CSessionBase::AskDriver(const char* method, bool (CHostDrvInterface::*question)()) {
    char context[256];
    BuildLocalContext(context, sizeof context, method);
    Log(P::DEBUG, context, "called!");
    CHostDrvInterface* driver = m_pDrvInt;
    if (driver == nullptr) {
        Log(P::ERROR, context, "No Driver Interface. Returning FALSE");
        return 0;
    }
    const bool yes = (driver->*question)();
    Log(yes ? P::INFO : P::ERROR, context, yes ? "Returning TRUE" : "Returning FALSE");
    return yes ? 1 : 0;
}

const char* CSessionBase::GetSessionErrorString(int code) {
    char context[256];
    BuildLocalContext(context, sizeof context, "CSessionBase::GetSessionErrorString");
    Log(P::DEBUG, context, "called!");
    // -1 selects the session's last error; any other code is looked up directly.
    return CommErrorText(code == -1 ? GetLastSessionError() : code);
}

// Stores the encoding even when it is neither ASCII nor ANSI. Such a value is only logged here and
// surfaces later as COMM_ERR_BADAPIOPTION, when Send, EnqueueToDriver or a translated Receive
// calls Translator.
void CSessionBase::SetEncodingMode(EEncoding encoding) {
    char context[256];
    BuildLocalContext(context, sizeof context, "CSessionBase::SetEncodingMode");
    Log(P::DEBUG, context, "called!");
    UTKTools::CGuard guard(m_StateLock);
    RequireState(context);
    switch (encoding) {
        case CSessionStateBase::ASCII:
            Log(P::INFO, context, "ASCII Encoding specified");
            break;
        case CSessionStateBase::ANSI:
            Log(P::INFO, context, "ANSI Encoding specified");
            break;
        default:
            Log(P::INFO, context, "Unrecognized EncodingMode set (%d)", static_cast<int>(encoding));
            break;
    }
    m_pState->SetEncoding(encoding);
    m_LastError = COMM_NO_ERROR;
}

void CSessionBase::SetTranslationMode(int on) {
    char context[256];
    BuildLocalContext(context, sizeof context, "CSessionBase::SetTranslationMode");
    Log(P::DEBUG, context, "called!");
    UTKTools::CGuard guard(m_StateLock);
    RequireState(context);
    const bool translate = on != 0;
    // Only a real change is logged; the value is stored either way.
    if (m_pState->GetTranslation() != translate) {
        Log(P::INFO, context, "Translation turned %s", translate ? "ON" : "OFF");
    }
    m_pState->SetTranslation(translate);
    m_LastError = COMM_NO_ERROR;
}

void CSessionBase::AccumulateMsgSegments(int on) {
    char context[256];
    BuildLocalContext(context, sizeof context, "CSessionBase::AccumulateMsgs");
    Log(P::DEBUG, context, "called!");
    CHostDrvInterface* driver =
        RequireDriver(context, "No driver interface. Returning COMM_ERR_RECONNECT");
    COMMError result = COMM_NO_ERROR;
    {
        // The state records the new mode before the driver is asked, both under m_StateLock. If
        // the driver refuses, the state keeps the new value and the driver's error is raised once
        // the lock is released.
        UTKTools::CGuard guard(m_StateLock);
        RequireState(context);
        m_pState->SetMessageAccumulation(on != 0);
        result = Convert(driver->SetAccumulationMode(on != 0));
    }
    m_LastError = result;
    if (result != COMM_NO_ERROR) {
        Fail(context, P::ERROR, result, false, "Driver SetAccumulationMode returned %s error.",
             CommErrorName(result));
    }
    Log(P::INFO, context, "Returning COMM_NO_ERROR");
}

char* CSessionBase::GetHostSessionAddr() {
    char context[256];
    BuildLocalContext(context, sizeof context, "CSessionBase::GetHostSessionAddr");
    Log(P::DEBUG, context, "called!");
    CHostDrvInterface* driver = m_pDrvInt;
    if (driver == nullptr) {
        Log(P::ERROR, context, "No Driver Interface pointer. returning NULL");
        return nullptr;
    }
    // Returns m_HostAddress, which stays valid until the next call. A missing driver returns NULL
    // instead of raising.
    char* result = CopyResult(m_HostAddress, driver->GetHostAddr());
    Log(P::INFO, context, "returning %s", result);
    return result;
}

char* CSessionBase::GetSessionInfo() {
    char context[256];
    BuildLocalContext(context, sizeof context, "CSessionBase::GetSessionInfo");
    Log(P::DEBUG, context, "called!");
    CHostDrvInterface* driver = m_pDrvInt;
    if (driver == nullptr) {
        Log(P::ERROR, context, "No Driver Interface pointer. Returning NULL");
        return nullptr;
    }
    // Same contract as GetHostSessionAddr, but using m_SessionInfo.
    char* result = CopyResult(m_SessionInfo, driver->GetDriverSessionInfo());
    Log(P::INFO, context, "Returning %s", result);
    return result;
}

int CSessionBase::SetHostDriverOption(int option, int value) {
    char context[256];
    BuildLocalContext(context, sizeof context, "CSessionBase::SetHostDriverOption");
    Log(P::DEBUG, context, "called!");
    CHostDrvInterface* driver = m_pDrvInt;
    if (driver == nullptr) {
        Log(P::ERROR, context, "No Driver Interface. Returning false");
        return 0;
    }
    // A missing driver and a refused option both give 0; only a refusal is logged at WARN.
    const bool done = driver->SetDriverOption(option, value);
    Log(done ? P::INFO : P::WARN, context, "Returning %s", done ? "true" : "false");
    return done ? 1 : 0;
}

void CSessionBase::BackGroundConnect(unsigned char* argument) {
    char context[256];
    BuildLocalContext(context, sizeof context, "CSessionBase::BackGroundConnect");
    Log(P::DEBUG, context, "called!");
    CHostDrvInterface* driver = m_pDrvInt;
    if (driver == nullptr) {
        Fail(context, P::ERROR, COMM_ERR_NOCONNECTION, true,
             "No driver interface available. returning COMM_ERR_NOCONNECTION");
    }
    // The result is stored in m_LastError before any error is raised, as in the other driver
    // calls.
    const COMMError result = Convert(driver->BackGroundConnect(argument));
    m_LastError = result;
    if (result != COMM_NO_ERROR) {
        Fail(context, P::ERROR, result, false, "Returning %s", CommErrorName(result));
    }
    Log(P::INFO, context, "Returning COMM_NO_ERROR");
}

void CSessionBase::WorkHostQueue() {
    char context[256];
    BuildLocalContext(context, sizeof context, "CSessionBase::WorkHostQueue");
    // Unlike the other operations, no "called!" line is logged here. A missing driver raises
    // COMM_ERR_NOCONNECTION.
    CHostDrvInterface* driver = m_pDrvInt;
    if (driver == nullptr) {
        Fail(context, P::ERROR, COMM_ERR_NOCONNECTION, true,
             "No driver interface available. returning COMM_ERR_NOCONNECTION");
    }
    driver->WorkHostQueue();
}

}  // namespace SessionNS
