// What both QUIL providers' sessions do alike on the way to the host: the first connect
// initialises the session, and an entry becomes a record (its payload in host code when
// translated, the stream header, the session header's flags).
#include "quilprov/ProviderSession.h"

#include "quil/Translation.h"
#include "quilprov/Errors.h"
#include "quilprov/SessionOwner.h"

namespace quilprov {

// The stream header is set up once here; each record changes only its length and one byte. A
// hidden window failure is only logged, and PostConnected then does nothing.
CProviderSession::CProviderSession(ISessionOwner* owner, const CPoolKey& key, bool pooled)
    : m_owner(owner), m_key(key), m_pooled(pooled), m_stream(quil::kStreamSync, 1, 0, 0) {
    m_hasWindow = m_window.Create();
    if (!m_hasWindow)
        QLOG(m_log, kError,
             "CreateHiddenWindow() : Failed to create the hidden window. So the timeout "
             "scenarios will not work!");
}

CProviderSession::~CProviderSession() = default;

void CProviderSession::Initialise() {
    QLOG(m_log, kTrace, "Initialize()");
    m_initialised = true;
    m_active = true;
}

// Clears the last error first and initialises on first use. An idle session returns 0 without
// connecting again, and any state but not-connected gives kErrRefused.
int CProviderSession::Connect(const std::string& endSystem) {
    m_lastError = 0;
    m_endSystem = endSystem;
    QLOG(m_log, kTrace, "Connect() : called for Address, %s", endSystem.c_str());
    if (!m_initialised) Initialise();
    QLOG(m_log, kTrace, "DoConnect() called");
    if (m_state == kStateIdle) {
        QLOG(m_log, kTrace, "Already Connected. It is in IDLE State");
        return 0;
    }
    if (m_state != kStateNotConnected) {
        QLOG(m_log, kError,
             "Wrong Call. Pnly from NOT_CONNECTED state, the Connect should have been called");
        m_lastError = kErrRefused;
        return m_lastError;
    }
    return DoConnect();
}

void CProviderSession::PostConnected() {
    if (m_hasWindow) (void)platform::PostMessage(m_window.Handle(), kMsgConnected, 0, 0);
}

// Reports only when an owner is set and the session is idle: first the connect, then one resource
// for its terminal address, read before either callback.
void CProviderSession::ReportConnected() {
    ISessionOwner* owner = m_owner;
    if (owner == nullptr || m_state != kStateIdle) return;
    const std::string lniata = TerminalAddress();
    QLOG(m_log, kTrace, "ReportConnected(): Connected already. Let the app know.");
    owner->OnConnect(0);
    owner->OnResource(lniata, 1);
}

// Returns 0 only when idle. A not-connected session records kErrNoConnect as its last error; any
// other state returns kErrInvalidOption unrecorded.
int CProviderSession::SendStateError() {
    if (m_state == kStateNotConnected) {
        QLOG(m_log, kError, "SendMsg() : Called with no valid session object. Call Connect..");
        m_lastError = kErrNoConnect;
        return m_lastError;
    }
    if (m_state != kStateIdle) {
        QLOG(m_log, kError, "Wrong call. Invalid State");
        return kErrInvalidOption;
    }
    return 0;
}

// Resets the record buffer and returns a copy of the entry, translated to host code when asked;
// ClientToHost gets false only for printers.
std::vector<std::uint8_t> CProviderSession::OutgoingPayload(std::span<const std::uint8_t> data,
                                                            bool translate) {
    QLOG(m_log, kTrace, "PrepareQUILBuffer() :");
    m_buffer.Reset();
    QLOG(m_log, kTrace, "Client -> Host (data before translation)");
    m_log.Dump(kTrace, data);
    std::vector<std::uint8_t> payload(data.begin(), data.end());
    if (translate) {
        (void)quil::ClientToHost(payload, m_deviceType != kDevicePrinter);
        QLOG(m_log, kTrace, "Client -> Host (data after translation)");
        m_log.Dump(kTrace, payload);
    }
    return payload;
}

// The length counts payload, option bytes and record header; e.g. 10 payload bytes with 2 option
// bytes give 12 plus quil::kRecordHeaderSize.
bool CProviderSession::PrepareStreamHeader(std::size_t payloadLength) {
    QLOG(m_log, kTrace, "PrepareStreamHeader() :");
    m_stream.SetByte2(0);
    m_stream.SetLength(
        static_cast<std::uint32_t>(payloadLength + m_optionBytes + quil::kRecordHeaderSize));
    return m_buffer.SetStreamHeader(m_stream);
}

// No-translation mode forces segment override on after the owner's choice is applied. The reserved
// pair is zeroed in no-translation or translate mode. Device types outside kDeviceTerminal to
// kDeviceAsyncMini count as non-standard.
void CProviderSession::SetSessionHeaderFlags(std::uint8_t messageType) {
    m_header.SetOptionBytes(m_optionBytes);
    m_header.SetErr(messageType);
    m_header.SetSegmentOverride(m_owner != nullptr && m_owner->SegmentOverride());
    if (m_noTranslation) {
        m_header.SetReservedPair(0);
        m_header.SetSegmentOverride(true);
    } else if (m_translate) {
        m_header.SetReservedPair(0);
    }
    m_header.SetNonStandardDevice(m_deviceType < kDeviceTerminal ||
                                  m_deviceType > kDeviceAsyncMini);
    m_header.SetReservedTriple(7);
    m_header.SetPooled(m_pooled);
}

}  // namespace quilprov
