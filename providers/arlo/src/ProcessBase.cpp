/*
 * Reassembles packets from a byte stream. Each packet is a 4-byte header whose bytes 1 and 2 give
 * the body length, high byte first, followed by that body. NextTransfer gives the span still to be
 * filled and TransferDone moves past the bytes that arrived; Feed runs the two over a buffer.
 * m_state is 0 or 1 while the header is read, 2 or 3 while the body is read, 5 when done and 6
 * when failed. BodyDone sorts each body by its first byte: kinds 2 and 3 are appended to
 * m_message, and kind 3 starts another header so that several packets build one message.
 */
#include "arlo/ProcessBase.h"

#include <algorithm>
#include <cstring>

#include "arlo/ArloErrors.h"

namespace arlo {

std::span<std::uint8_t> CProcessBase::NextTransfer() {
    if (m_state == 5 || m_state == 6) return {};
    // In the header states the span points into m_header at the current offset.
    if (m_state <= 1) return std::span<std::uint8_t>(m_header).subspan(m_done, m_wanted);
    return std::span<std::uint8_t>(m_body).subspan(m_done, m_wanted);
}

void CProcessBase::TransferDone(std::size_t count) {
    if (m_state == 5 || m_state == 6) return;
    count = std::min(count, m_wanted);
    m_done += count;
    m_wanted -= count;
    if (m_wanted > 0) {
        // A short transfer leaves state 1 for a partial header and state 3 for a partial body.
        m_state = m_state <= 1 ? 1 : 3;
        return;
    }
    if (m_state <= 1) {
        // For example, header bytes 02 01 00 xx give a body of 256 bytes. A length of 0 goes
        // straight to BodyDone, which drops the packet.
        const std::size_t length = (std::size_t{m_header[1]} << 8) | m_header[2];
        m_body.assign(length, 0);
        m_done = 0;
        m_wanted = length;
        m_state = 2;
        if (length > 0) return;
    }
    BodyDone();
}

void CProcessBase::Fail(int result) {
    m_result = result;
    m_state = 6;
}

void CProcessBase::Drop() {
    m_dropped = true;
    m_state = 5;
}

void CProcessBase::BodyDone() {
    // A packet without a kind is dropped: its header kept the stream in step.
    if (m_body.empty()) return Drop();
    m_kind = m_body[0];
    // Kind 6, and kind 1 during the configuration exchange, complete the packet without touching
    // m_message.
    if (m_kind == 6 || (m_kind == 1 && m_configuration)) {
        m_state = 5;
        return;
    }
    if (m_kind != 2 && m_kind != 3) {
        // An error packet (kind 1 outside the configuration exchange too).
        std::uint32_t code = 0;
        // Up to nine digits are read from offset 3 of the body. For example, a body of 04 'A' 'B'
        // '0' '4' '2' gives code 42, and the code text is the five bytes after the kind, or fewer
        // if the body is shorter.
        std::size_t i = 3;
        while (i < m_body.size() && i < 12 && m_body[i] >= '0' && m_body[i] <= '9')
            code = code * 10 + (m_body[i++] - '0');
        m_codeText.assign(reinterpret_cast<const char*>(m_body.data()) + 1,
                          std::min<std::size_t>(5, m_body.size() - 1));
        // A coded refusal needs a kind other than 1, at least 4 bytes and a non-zero code. It
        // yields kSessionErrorBase plus the code, with the whole body after the kind kept as the
        // error text.
        if (m_kind != 1 && m_body.size() >= 4 && code != 0) {
            m_errorText.assign(reinterpret_cast<const char*>(m_body.data()) + 1, m_body.size() - 1);
            return Fail(kSessionErrorBase + static_cast<int>(code));
        }
        return Fail(kRefusedWithoutCode);
    }
    // The count passed to AddUserBuffer is 4 for the first data packet and 1 for every later one.
    const int hidden = m_firstPacket ? 4 : 1;
    // A data packet too short for the bytes it must hide is dropped with its message.
    if (m_body.size() < static_cast<std::size_t>(hidden)) return Drop();
    if (m_message.AddUserBuffer(m_body.data(), static_cast<unsigned>(m_body.size()), hidden) !=
        CMessage::MSG_OK)
        return Fail(kRefusedWithoutCode);
    m_firstPacket = false;
    m_body.clear();
    m_done = 0;
    m_wanted = 4;
    // Kind 2 completes the message; kind 3 waits for the next header, with m_wanted already set to
    // 4.
    m_state = m_kind == 2 ? 5 : 0;
}

std::size_t CProcessBase::Feed(std::span<const std::uint8_t> bytes) {
    std::size_t taken = 0;
    while (taken < bytes.size()) {
        const auto into = NextTransfer();
        // Feed stops at completion or failure and returns only the bytes it consumed, so the
        // caller keeps the rest.
        if (into.empty() && (m_state == 5 || m_state == 6)) break;
        const std::size_t n = std::min(into.size(), bytes.size() - taken);
        if (n == 0) break;
        std::memcpy(into.data(), bytes.data() + taken, n);
        taken += n;
        TransferDone(n);
    }
    return taken;
}

}  // namespace arlo
