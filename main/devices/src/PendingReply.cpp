/*
 * Keeps one reply that awaits the host's confirmation, hands it back for resending once its period
 * has passed, and holds an acknowledgment until Confirm releases it; every member takes m_cs.
 */
#include "devices/PendingReply.h"

namespace devices {

void CPendingReply::Set(const std::string& reply, std::int64_t now) {
    platform::Mutex::Guard lock(m_cs);
    m_strPendingReply = reply;
    m_nHostTimeoutSeconds = kFirstPeriod;
    m_timePendingSent = now;
}

void CPendingReply::HoldAck(const std::string& ack) {
    platform::Mutex::Guard lock(m_cs);
    m_strLastReply = ack;
}

std::string CPendingReply::Confirm() {
    platform::Mutex::Guard lock(m_cs);
    m_strPendingReply.clear();
    std::string ack;
    ack.swap(m_strLastReply);
    m_nHostTimeoutSeconds = kFirstPeriod;
    m_nHostResendCount = 0;
    return ack;
}

std::optional<std::string> CPendingReply::Due(std::int64_t now) {
    platform::Mutex::Guard lock(m_cs);
    // A resend is due only strictly after the period: sent at 100 with period 10, it is first due
    // at 111.
    if (m_strPendingReply.empty() || now <= m_timePendingSent + m_nHostTimeoutSeconds)
        return std::nullopt;
    // Each resend overwrites the fifth character with 'B' when the reply has one.
    if (m_strPendingReply.size() >= 5) m_strPendingReply[4] = 'B';
    m_timePendingSent = now;
    ++m_nHostResendCount;
    // Resends 3, 6, 9 and so on double the period while it is still below kLongestPeriod.
    if (m_nHostResendCount % 3 == 0 && m_nHostTimeoutSeconds < kLongestPeriod)
        m_nHostTimeoutSeconds *= 2;
    return m_strPendingReply;
}

std::string CPendingReply::Reply() const {
    platform::Mutex::Guard lock(m_cs);
    return m_strPendingReply;
}

std::string CPendingReply::HeldAck() const {
    platform::Mutex::Guard lock(m_cs);
    return m_strLastReply;
}

int CPendingReply::Period() const {
    platform::Mutex::Guard lock(m_cs);
    return m_nHostTimeoutSeconds;
}

int CPendingReply::Resends() const {
    platform::Mutex::Guard lock(m_cs);
    return m_nHostResendCount;
}

}  // namespace devices
