// The QUIL2SP session's traffic: an entry goes to the library as one request holding its
// payload; a message from the library is read from its fourth byte on.
#include <algorithm>

#include "quil2sp/Session.h"
#include "quilprov/Errors.h"
#include "session/Exceptions.h"
#include "session/Request.h"

namespace quil2sp {

namespace {

// The bytes in front of a library response's host text.
constexpr std::size_t kResponsePrefix = 3;
// A printer response whose first host-text byte equals this value is translated even when
// m_translate is off.
constexpr std::uint8_t kPrinterTranslate = 0xF1;

}  // namespace

// A session the host closed gets its flag and last error cleared, so the send is tried anew. A
// nonzero SendStateError refuses the send before any buffer work. The buffer is reset whether or
// not the send succeeded, so the next message starts empty. On failure, the return value is the
// m_lastError that SendBufferToHost set.
int CSession::SendMsg(std::span<const std::uint8_t> data) {
    if (m_closedByHost) {
        m_closedByHost = false;
        m_lastError = 0;
    }
    if (const int refused = SendStateError(); refused != 0) return refused;
    QLOG(m_log, kTrace, "SendMsg(): calling PrepareQUILBuffer()");
    PrepareQUILBuffer(data);
    QLOG(m_log, kTrace, "SendMsg(): Prepared buffer of length %zu", m_buffer.WholeLength());
    const bool sent = SendBufferToHost();
    m_buffer.Reset();
    if (sent) {
        QLOG(m_log, kTrace, "SendMsg() : SendBufferToHost() call success");
        m_lastError = 0;
        return 0;
    }
    QLOG(m_log, kError, "SendMsg() : Error returned by SendBufferToHost()");
    return m_lastError;
}

void CSession::SendInitString() {
    // Printers and fixed pooling send nothing. Any other session sends an empty message, which
    // still goes through the header preparation.
    if (m_deviceType == kDevicePrinter || m_poolingKind == kPoolingFixed) return;
    // The driver begins the host session itself; the initiation carries no payload.
    QLOG(m_log, kTrace, "SendInitString():Sending Session Init String");
    (void)SendMsg({});
}

// The stream header is sized from the translated payload, then the session header, the options and
// the payload are set in that order. If either header step fails, the method returns with no
// payload set, which SendBufferToHost reports as sent with nothing to send.
void CSession::PrepareQUILBuffer(std::span<const std::uint8_t> data) {
    const std::vector<std::uint8_t> payload = OutgoingPayload(data, m_translate);
    if (!PrepareStreamHeader(payload.size())) return;
    PrepareSessionHeader();
    if (!m_buffer.SetSessionHeader(m_header)) return;
    // Only the first m_optionBytes of m_options are sent.
    if (m_optionBytes > 0)
        m_buffer.SetOptions(std::span<const std::uint8_t>(m_options.data(), m_optionBytes));
    m_buffer.SetPayload(payload);
}

// Marks the header as carrying data and stamps it with the terminal address, which is read under
// the session lock. The result of setting the address is ignored.
void CSession::PrepareSessionHeader() {
    QLOG(m_log, kTrace, "PrepareSessionHeader() :");
    SetSessionHeaderFlags(quil::kMsgData);
    (void)m_header.SetTerminalAddress(TerminalAddress());
}

bool CSession::SendBufferToHost() {
    QLOG(m_log, kTrace, "SendBufferToHost() :");
    const std::span<const std::uint8_t> payload = m_buffer.Payload();
    // An empty payload is logged and counted as success, so SendMsg returns 0.
    if (payload.empty()) {
        QLOG(m_log, kTrace, "SendBufferToHost(): Warning attempt to send zero bytes");
        return true;
    }
    // The whole payload goes, zero bytes and all.
    SessionNS::CRequest request;
    request.data.set(payload.data(), static_cast<unsigned long>(payload.size()));
    const int count = static_cast<int>(payload.size());
    QLOG(m_log, kTrace, "SendBufferToHost(): Sending bytes : %d", count);
    try {
        m_adapter.Send(request);
    } catch (const SessionNS::CExceptionBase& e) {
        QLOG(m_log, kError, "SendBufferToHost(): error=%d \"%s\"", static_cast<int>(e.error()),
             e.what());
        // The session error becomes kErrSocket, while the library's own code and text are kept as
        // the protocol error.
        m_lastError = kErrSocket;
        SetProtocolError(e.error(), e.what());
        return false;
    }
    QLOG(m_log, kTrace, "SendBufferToHost(): Successfully sent bytes : %d", count);
    return true;
}

// Any library exception becomes kErrNoData. A null data pointer is treated as length zero, so
// TakeResponse then reports no data as well.
int CSession::ReceiveMsg(std::vector<std::uint8_t>& message) {
    QLOG(m_log, kTrace, "ReceiveMsg()");
    SessionNS::CResponse response;
    try {
        m_adapter.Receive(response);
    } catch (const SessionNS::CExceptionBase& e) {
        QLOG(m_log, kError, "ReceiveMsg() error=%d \"%s\"", static_cast<int>(e.error()), e.what());
        m_lastError = kErrNoData;
        return m_lastError;
    }
    const unsigned char* bytes = response.data.data();
    const std::size_t length = bytes != nullptr ? response.data.length() : 0;
    return TakeResponse(std::span<const std::uint8_t>(bytes, length), message);
}

int CSession::TakeResponse(std::span<const std::uint8_t> response,
                           std::vector<std::uint8_t>& message) {
    // A response must be longer than the prefix to carry any host text. For example, 3 bytes gives
    // kErrNoData, while 4 bytes leaves a one-byte payload.
    if (response.size() <= kResponsePrefix) {
        m_lastError = kErrNoData;
        return m_lastError;
    }
    const std::span<const std::uint8_t> payload = response.subspan(kResponsePrefix);
    // payload[0] is always in range here, since the check above leaves at least one byte.
    const bool translate =
        m_translate || (m_deviceType == kDevicePrinter && payload[0] == kPrinterTranslate);
    // The host text is appended to the receive buffer, and HandOutMessage decides what, if
    // anything, goes into message.
    AddDataToReceiveBuffer(payload, translate);
    return HandOutMessage(message);
}

}  // namespace quil2sp
