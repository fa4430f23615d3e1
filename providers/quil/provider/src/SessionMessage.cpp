// Collecting host segments into the message for the creator, the same in both QUIL
// providers.
#include <algorithm>

#include "quilprov/Errors.h"
#include "quilprov/ProviderSession.h"

namespace quilprov {

// Appends one host payload to m_message, translating it first when asked. For a terminal, the
// untranslated payload's last byte tells whether the message is complete and whether the next
// segment loses its first two bytes.
void CProviderSession::AddDataToReceiveBuffer(std::span<const std::uint8_t> payload,
                                              bool translate) {
    QLOG(m_log, kTrace, "AddDataToReceiveBuffer()");
    std::vector<std::uint8_t> segment;
    if (translate) {
        QLOG(m_log, kTrace, "Host -> Client (Before translation)");
        m_log.Dump(kTrace, payload);
        std::vector<std::uint8_t> text = m_toClient.Translate(payload);
        QLOG(m_log, kTrace, "translation Length Before[%zu] After[%zu]", payload.size(),
             text.size());
        // An empty translation leaves the segment empty, so nothing is added; it still counts as
        // this call's segment for the drop-two rule.
        if (text.empty()) {
            QLOG(m_log, kTrace, "No Data");
        } else {
            text.pop_back();  // the terminator
            segment = std::move(text);
            QLOG(m_log, kTrace, "Host -> Client (After translation)");
            m_log.Dump(kTrace, segment);
        }
    } else {
        segment.assign(payload.begin(), payload.end());
    }
    QLOG(m_log, kTrace, "Host -> Client This segment");
    // Dropping two bytes belongs to the segment after the one that asked for it.
    const bool dropTwo = m_dropTwo;
    // Cleared before the switch, so only a PartialDrop2 ending on this payload sets it for the
    // next one.
    m_dropTwo = false;
    if (m_deviceType == kDeviceTerminal) {
        const auto eom =
            payload.empty() ? quil::EndOfMessage::None : quil::EndOfMessageKind(payload.back());
        QLOG(m_log, kTrace, "EOM received : %d", static_cast<int>(eom));
        switch (eom) {
            case quil::EndOfMessage::Complete:
            case quil::EndOfMessage::CompleteMore:
                m_complete = true;
                break;
            case quil::EndOfMessage::Partial:
                m_complete = false;
                break;
            case quil::EndOfMessage::PartialDrop2:
                m_complete = false;
                m_dropTwo = true;
                break;
            default:
                QLOG(m_log, kTrace, "Invalid EOM");
                break;
        }
    }
    // The first segment after a hand-out replaces the message whole, so a pending drop-two is
    // never applied to it.
    if (m_freshMessage) {
        m_message = std::move(segment);
        m_freshMessage = false;
    } else {
        // The clamp keeps a short segment from being overrun; for example, a 1-byte segment with
        // dropTwo set gives skip 1, and nothing is appended.
        const std::size_t skip = dropTwo ? std::min<std::size_t>(2, segment.size()) : 0;
        m_message.insert(m_message.end(), segment.begin() + static_cast<std::ptrdiff_t>(skip),
                         segment.end());
    }
    QLOG(m_log, kTrace, "Host -> Client So far segments received");
}

int CProviderSession::HandOutMessage(std::vector<std::uint8_t>& message) {
    // Gives kErrNoData until a segment has been collected since the last hand-out. Otherwise it
    // copies the message out and resets for a fresh one.
    if (m_freshMessage || m_message.empty()) return kErrNoData;
    message = m_message;
    // Only the first two bytes of a terminal message of at least two bytes are changed: 0x00
    // becomes 0x1F and 0x0D becomes 0x1E. A byte changes at most once, because 0x1F is not 0x0D.
    if (m_deviceType == kDeviceTerminal && message.size() > 1) {
        for (std::size_t i = 0; i < 2; ++i) {
            if (message[i] == 0x00) message[i] = 0x1F;
            if (message[i] == 0x0D) message[i] = 0x1E;
        }
    }
    m_message.clear();
    m_freshMessage = true;
    return 0;
}

}  // namespace quilprov
