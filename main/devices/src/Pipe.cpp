/*
 * Serves a named pipe: the pieces of a message are gathered until the last one arrives, then
 * written to the pipe whole, and the client's acknowledgment is read back. InitializeNamedPipe
 * creates the server and records any failure code, WriteToNamedPipe and FileWrite send,
 * PipeReceiveAck1 waits for the client's "CLOSE", and ResetNamedPipe disconnects and creates the
 * pipe again. m_strAccumulation carries a message between WriteToNamedPipe calls, so pieces of two
 * messages must not be mixed.
 */
#include "devices/Pipe.h"

#include <cstdio>
#include <span>
#include <utility>

#include "core/TraceLog.h"
#include "platform/Text.h"

namespace devices {

namespace {

// Why a message of `size` bytes was not written.
std::string WriteFailureText(platform::DWORD error, std::size_t size) {
    // Only the too-large case gets its own text, which tells a message over kMaxMessageSize apart
    // from one refused by the system's socket buffer limit; snprintf cuts anything longer than the
    // 160-byte buffer.
    if (error != platform::ERROR_INSUFFICIENT_BUFFER) return platform::FormatErrorCode(error);
    // Longer than any pipe carries, or than this system lets a socket's buffer hold.
    char text[160];
    if (size > platform::NamedPipeServer::kMaxMessageSize)
        std::snprintf(text, sizeof text,
                      "Message of %zu bytes refused: longer than the pipe can carry in one piece "
                      "(%zu bytes)",
                      size, platform::NamedPipeServer::kMaxMessageSize);
    else
        std::snprintf(text, sizeof text,
                      "Message of %zu bytes refused: longer than the pipe can carry in one piece "
                      "on this system (net.core.wmem_max)",
                      size);
    return text;
}

}  // namespace

CPipe::CPipe(std::string strPipeName) : m_strPipeName(std::move(strPipeName)) {}

void CPipe::InitializeNamedPipe() {
    TRACE_FORMAT(0, "CPipe::InitializeNamedPipe():", "Entering");
    if (!m_server.Create(m_strPipeName, kBufferSize)) {
        m_dwLastError = platform::GetLastError();
        TRACE_ERROR_TEXT(
            "CPipe::InitializeNamedPipe(): ::CreateNamedPipe():Error in CreateNamedPipe",
            m_dwLastError);
        return;
    }
    // A successful create clears any error left by an earlier failure.
    m_dwLastError = 0;
}

bool CPipe::WriteToNamedPipe(const std::string& data, bool bLast) {
    static constexpr const char* kLabel = "CPipe::WriteToNamedPipe():";
    TRACE_STRING(0, kLabel, "");
    if (!bLast) {
        TRACE_STRING(0, kLabel, "Not last buffer in message");
        m_strAccumulation += data;
        return true;
    }
    TRACE_STRING(0, kLabel, "Last buffer in message");
    m_strAccumulation += data;
    const bool bResult = FileWrite(m_strAccumulation);
    // Written or not, the message is over: a failed one is never put before the next.
    m_strAccumulation.clear();
    return bResult;
}

bool CPipe::FileWrite(const std::string& data) {
    static constexpr const char* kLabel = "CPipe::FileWrite():";
    TRACE_FORMAT(0, kLabel, "Writing %i bytes", static_cast<int>(data.size()));
    TraceLog().TraceData(0, reinterpret_cast<const std::uint8_t*>(data.data()),
                         static_cast<int>(data.size()));
    TRACE_STRING(0, kLabel, "Writing to File Now");
    platform::DWORD written = 0;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(data.data()),
                                              data.size());
    if (!m_server.Write(bytes, written, kWriteWaitMs)) {
        // The error code is read right after Write fails and is kept in m_strLastError together
        // with the message size.
        m_strLastError = WriteFailureText(platform::GetLastError(), data.size());
        TRACE_STRING(2, "CPipe::FileWrite(): ::WriteFile():", m_strLastError);
        return false;
    }
    TRACE_FORMAT(0, kLabel, "File Write Status -%i Bytes Written - %i", 1,
                 static_cast<int>(written));
    TRACE_STRING(0, kLabel, "Flushing File Buffers now");
    // The client has the message once it is written; the wait for its reading is bounded.
    (void)m_server.Flush(kFlushWaitMs);
    TRACE_STRING(0, kLabel, "Flushed File Buffers");
    return true;
}

bool CPipe::PipeReceiveAck1() {
    std::uint8_t buffer[kAckBytes] = {};
    platform::DWORD read = 0;
    // Waits (bounded) for the client instead of looking every millisecond.
    if (!m_server.WaitForInput(kReceiveWaitMs)) return false;
    // Peek tells whether the client sent anything and how much; nothing waiting counts as no
    // acknowledgment.
    if (!m_server.Peek(buffer, read) || read == 0) return false;
    if (!m_server.Read(buffer, read, 0)) {
        TRACE_LAST_ERROR("CPipe::PipeReceiveAck1(): ::PipeReceiveAck():");
        return false;
    }
    std::string text;
    // Bytes are upper-cased up to the first zero, so "close" or "Close" also match.
    for (platform::DWORD i = 0; i < read && buffer[i] != 0; ++i)
        text += platform::ToUpperAscii(static_cast<char>(buffer[i]));
    if (text != "CLOSE") return false;
    TRACE_STRING(0, "CPipe::PipeAck:", "Clouse Received");
    return true;
}

bool CPipe::ResetNamedPipe() {
    if (!m_server.Disconnect()) return false;
    // Returns true once disconnected, even if the new create fails; that failure is left in
    // m_dwLastError.
    InitializeNamedPipe();
    return true;
}

}  // namespace devices
