// The acknowledgements the judge builds for the host (ASCII) and for a ticket printer.
#include "HostTrevoInternal.h"
#include "core/BlockCheck.h"
#include "core/HostMessageJudge.h"
#include "core/Translation.h"

namespace core {

using namespace hostlink;

namespace {

// Builds the five-character acknowledgement 'C', letter, third character, status, then
// ASCII_EOM_C. For example, Ack('B', '2', '0') gives "CB20" followed by that end byte. TraceAck
// reads characters 0, 1 and 4 of this layout.
std::string Ack(std::uint8_t letter, char cThird, char cStatus) {
    return {'C', static_cast<char>(letter), cThird, cStatus, static_cast<char>(ASCII_EOM_C)};
}

// Traces an acknowledgement's first two characters and its end byte, and only when
// judge.TraceKept(0) holds. Every caller passes a frame built by Ack.
void TraceAck(const HostMessageJudge& judge, HostLinkEffects& out, const char* pszLabel,
              const std::string& name, const std::string& ack) {
    if (!judge.TraceKept(0)) return;
    JUDGE_TRACE_TEXT(out, 0, pszLabel, "'%s', Ascii C1C2=%c%c EOM%c", name.c_str(),
                     Printable(At(ack, 0)), Printable(At(ack, 1)), Printable(At(ack, 4)));
}

// The temporary-hold record: begun by status "5", ended by "0"; other statuses leave it.
void TempHold(HostLinkEffects& out, char cStatus, std::uint8_t byLetter) {
    if (cStatus != NORMAL_STATUS && cStatus != REQUEST_FOR_TEMPORARY_HOLD) return;
    HostLinkEffect effect;
    effect.m_eKind = HostLinkEffect::TEMP_HOLD;
    // The effect carries the status character itself as its value, and the letter the
    // acknowledgement went out with.
    effect.m_nValue = cStatus;
    effect.m_nLetter = byLetter;
    out.push_back(std::move(effect));
}

}  // namespace

// Picks the answer by the host message's C1. E('A') or E('B') (protected) is answered with the TSN
// letter and counts one protected message as answered. E('C') is answered with the letter only
// when C2 is E('Q'), otherwise with 0x01. A message with neither C1 but ending in EBCDIC_EOM_U or
// EBCDIC_EOM_I gets the single byte ASCII_EOM_I, and anything else gets an empty string.
// MaintainTSN runs before the letter is taken.
std::string HostMessageJudge::MsgAckToHostCreate(char cAckType, HostLinkEffects& out) {
    static const char* const kLabel = "CHostTrevo::MsgAckToHostCreate():";
    const std::string& name = m_settings.m_strDeviceName;
    std::string ack;
    MaintainTSN(out);
    const char cStatus = m_eDeviceStatus;
    const std::uint8_t letter = AckLetter();
    bool bProtected = false;
    if (m_byHostC1 == E('A') || m_byHostC1 == E('B')) {
        ack = Ack(letter, cAckType, cStatus);
        bProtected = true;
        // The count of protected messages still to answer never goes below zero.
        if (m_nProtectedReceived > 0) --m_nProtectedReceived;
    } else if (m_byHostC1 == E('C')) {
        ack = Ack(m_byHostC2 == E('Q') ? letter : 0x01, cAckType, cStatus);
    } else if (m_byHostEOM == EBCDIC_EOM_U || m_byHostEOM == EBCDIC_EOM_I) {
        JUDGE_TRACE(out, 0, kLabel, "'%s', Ascii EOM%c", name.c_str(), Printable(m_byHostEOM));
        ack.assign(1, static_cast<char>(ASCII_EOM_I));
    } else {
        JUDGE_TRACE(out, 0, kLabel, "'%s', No ack created", name.c_str());
    }
    // The one-byte and empty results were traced above, so only a full frame is traced here.
    if (ack.size() > 1) TraceAck(*this, out, kLabel, name, ack);
    if (bProtected) TempHold(out, cStatus, letter);
    return ack;
}

// Builds the acknowledgement for the message just written rather than the one last read. The
// written header's C1, C2 and EOM are swapped in while MsgAckToHostCreate runs, then the previous
// three are put back, so later judging still sees the last host message.
std::string HostMessageJudge::MsgAckToHostCreate(char cAckType, const HostMessageHeader& written,
                                                 HostLinkEffects& out) {
    const HostMessageHeader last = Header();
    m_byHostC1 = written.m_byC1;
    m_byHostC2 = written.m_byC2;
    m_byHostEOM = written.m_byEOM;
    std::string ack = MsgAckToHostCreate(cAckType, out);
    m_byHostC1 = last.m_byC1;
    m_byHostC2 = last.m_byC2;
    m_byHostEOM = last.m_byEOM;
    return ack;
}

// Shared by the ticket-printer acknowledgements. A protected message (C1 E('A') or E('B')) is
// answered with the TSN letter, a control message (E('C')) with 0x40, and anything else with an
// empty string. Unlike MsgAckToHostCreate, it leaves the protected count alone and has no EOM-only
// answer.
std::string HostMessageJudge::PrinterAck(const char* pszLabelProtected, const char* pszLabelControl,
                                         char cThird, char cStatus, bool bTempHold,
                                         HostLinkEffects& out) {
    std::string ack;
    MaintainTSN(out);
    const std::uint8_t letter = AckLetter();
    const bool bProtected = m_byHostC1 == E('A') || m_byHostC1 == E('B');
    if (bProtected) {
        ack = Ack(letter, cThird, cStatus);
    } else if (m_byHostC1 == E('C')) {
        ack = Ack(0x40, cThird, cStatus);
    }
    if (!ack.empty()) {
        TraceAck(*this, out, bProtected ? pszLabelProtected : pszLabelControl,
                 m_settings.m_strDeviceName, ack);
    }
    // The temporary-hold record follows only protected acknowledgements, and only when the caller
    // asks for it.
    if (bProtected && bTempHold) TempHold(out, cStatus, letter);
    return ack;
}

std::string HostMessageJudge::MsgAckToHostCreateATB2(char cStatus, HostLinkEffects& out) {
    return PrinterAck("CHostTrevo::MsgAckToHostCreateATB():",
                      "CHostTrevo::MsgAckToHostCreateATB2():", '2', cStatus, true, out);
}

std::string HostMessageJudge::MsgAckToHostCreateTNV(char cStatus, HostLinkEffects& out) {
    return PrinterAck("CHostTrevo::MsgAckToHostCreateTNV():",
                      "CHostTrevo::MsgAckToHostCreateTNV():", '2', cStatus, true, out);
}

// Answers with third character '0' and never records a temporary hold. For a C1 other than E('A'),
// E('B') or E('C'), it traces the host letters first, and PrinterAck then returns an empty string.
std::string HostMessageJudge::MsgAckToHostCreateAsyncMini(char cStatus, HostLinkEffects& out) {
    static const char* const kLabel = "CHostTrevo::MsgAckToHostCreateAsyncMini():";
    if (m_byHostC1 != E('A') && m_byHostC1 != E('B') && m_byHostC1 != E('C')) {
        JUDGE_TRACE(out, 0, " Test CHostTrevo::MsgAckToHostCreateAsyncMini():",
                    "'%s', Ascii m_byHostC1=%c m_byHostLTSN  = %c EOM%c",
                    m_settings.m_strDeviceName.c_str(), Printable(EbcdicLetterToAscii(m_byHostC1)),
                    Printable(EbcdicLetterToAscii(m_byHostLTSN)), Printable(m_byHostEOM));
    }
    return PrinterAck(kLabel, kLabel, '0', cStatus, false, out);
}

// The device status becomes TSN_OUT_OF_SEQUENCE and the host state HOST_AVAIL before the frame is
// built. The answer therefore carries that status whatever the message's C1, and one protected
// message counts as answered.
std::string HostMessageJudge::MsgOutOfSequenceToHostCreate(HostLinkEffects& out) {
    static const char* const kLabel = "CHostTrevo::MsgOutOfSequenceToHostCreate():";
    SetDeviceStatus(TSN_OUT_OF_SEQUENCE, out);
    SetHostState(HOST_AVAIL, out);
    MaintainTSN(out);
    const std::string ack = Ack(AckLetter(), '2', TSN_OUT_OF_SEQUENCE);
    if (m_nProtectedReceived > 0) --m_nProtectedReceived;
    TraceAck(*this, out, kLabel, m_settings.m_strDeviceName, ack);
    return ack;
}

// A fixed frame with letter 0x40, third '2' and status UNPROTECTED_MODE. Being const, it neither
// maintains the TSN nor changes any count.
std::string HostMessageJudge::RequestForHostReset(HostLinkEffects& out) const {
    const std::string ack = Ack(0x40, '2', UNPROTECTED_MODE);
    TraceAck(*this, out, "CString CHostTrevo::RequestForHostReseth()", m_settings.m_strDeviceName,
             ack);
    return ack;
}

// Answers only a device message whose C1 is 'D'. The frame is three 0x02 bytes, 'E', the device's
// TSN and 0x03, followed by the two check bytes that CalculateBCC and CalculateBCCRotated give
// over those six bytes.
std::string HostMessageJudge::MsgAckToATB2Create(HostLinkEffects& out) {
    std::string frame;
    if (m_byDeviceC1 != 'D') return frame;
    // Only a normal status advances the expected device TSN, which runs from 'A' to 'P' and wraps:
    // 'C' becomes 'D', while 'P' or any value outside that range becomes 'A'.
    if (m_eDeviceStatus == NORMAL_STATUS) {
        m_byDeviceExpectedTSN = m_byDeviceExpectedTSN >= 'A' && m_byDeviceExpectedTSN < 'P'
                                    ? static_cast<std::uint8_t>(m_byDeviceExpectedTSN + 1)
                                    : std::uint8_t{'A'};
    }
    m_byDeviceTSN = m_byDeviceC2;
    frame = {0x02, 0x02, 0x02, 'E', static_cast<char>(m_byDeviceTSN), 0x03};
    const auto head = Bytes(frame);
    const std::uint8_t bcc1 = CalculateBCC(head, false);
    const std::uint8_t bcc2 = CalculateBCCRotated(head, false);
    frame.push_back(static_cast<char>(bcc1));
    frame.push_back(static_cast<char>(bcc2));
    JUDGE_TRACE(out, 0, "CHostTrevo::MsgAckToATB2Create():", "'%s', Ascii C1C2=%c%c",
                m_settings.m_strDeviceName.c_str(), frame[3], Printable(At(frame, 4)));
    return frame;
}

// Ignored unless the device's C1 is 'C' and its C2 is not 'R'. The TSN is maintained for every
// such acknowledgement, while the protected count, the trace and the temporary hold follow only
// when the host message was protected.
void HostMessageJudge::MsgAckFromDevice(bool bTempHold, HostLinkEffects& out) {
    if (m_byDeviceC1 != 'C' || m_byDeviceC2 == 'R') return;
    MaintainTSN(out);
    if (m_byHostC1 != E('A') && m_byHostC1 != E('B')) return;
    if (m_nProtectedReceived > 0) --m_nProtectedReceived;
    const std::uint8_t letter = AckLetter();
    JUDGE_TRACE(out, 0, "CHostTrevo::MsgAckFromDevice():", "'%s', Ascii C1C2=%c%c, TSN %c",
                m_settings.m_strDeviceName.c_str(), m_byDeviceC1, Printable(m_byDeviceC2),
                Printable(letter));
    if (bTempHold) TempHold(out, m_eDeviceStatus, letter);
}

}  // namespace core
