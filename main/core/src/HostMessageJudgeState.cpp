// The judge's status, states and sequence numbers, what a ticket printer answered, and the
// translation of a host message.
#include <exception>
#include <vector>

#include "HostTrevoInternal.h"
#include "core/HostMessageJudge.h"
#include "core/Translation.h"
#include "core/VekaStrings.h"

namespace core {

using namespace hostlink;

namespace {

// Gives nullptr for an unknown status, which SetDeviceStatus traces at level 2 as invalid.
const char* DeviceStatusName(char c) {
    switch (c) {
        case NORMAL_STATUS:
            return "NORMAL_STATUS";
        case TSN_OUT_OF_SEQUENCE:
            return "TSN_OUT_OF_SEQUENCE";
        case TRANSMISSION_ERROR:
            return "TRANSMISSION_ERROR";
        case COMMUNICATION_LINK_FAILURE:
            return "COMMUNICATION_LINK_FAILURE";
        case DEVICE_UNABLE_TO_ACCEPT_DATA:
            return "DEVICE_UNABLE_TO_ACCEPT_DATA";
        case REQUEST_FOR_TEMPORARY_HOLD:
            return "REQUEST_FOR_TEMPORARY_HOLD";
        case TRANSMISSION_RETRY:
            return "TRANSMISSION_RETRY";
        case UNPROTECTED_MODE:
            return "UNPROTECTED_MODE";
        case DEVICE_NON_EXISTENT:
            return "DEVICE_NON_EXISTENT";
        default:
            return nullptr;
    }
}

// The string id of the last-error text that goes with a status; 0 where it has none.
std::uint32_t DeviceStatusTextId(char c) {
    // Statuses below TSN_OUT_OF_SEQUENCE or above DEVICE_NON_EXISTENT, and UNPROTECTED_MODE, get
    // 0. Others map by offset: TSN_OUT_OF_SEQUENCE + 2 gives IDS_TSN_OUT_OF_SEQUENCE + 2.
    if (c < TSN_OUT_OF_SEQUENCE || c > DEVICE_NON_EXISTENT || c == UNPROTECTED_MODE) return 0;
    return IDS_TSN_OUT_OF_SEQUENCE + static_cast<std::uint32_t>(c - TSN_OUT_OF_SEQUENCE);
}

const char* HostStateName(int e) {
    switch (e) {
        case HOST_AVAIL:
            return "HOST_AVAIL";
        case HOST_AVAIL_TEMP_HOLD:
            return "HOST_AVAIL_TEMP_HOLD";
        case HOST_AVAIL_PERM_HOLD:
            return "HOST_AVAIL_PERM_HOLD";
        case HOST_OFFLINE:
            return "HOST_OFFLINE";
        default:
            return nullptr;
    }
}

}  // namespace

// Compares the stored host header with the EBCDIC form of two letters.
bool HostMessageJudge::IsHost(char c1, char c2) const noexcept {
    return m_byHostC1 == E(c1) && m_byHostC2 == E(c2);
}

// The last acknowledged sequence letter, in ASCII.
std::uint8_t HostMessageJudge::AckLetter() const noexcept {
    return EbcdicLetterToAscii(m_byHostLTSN);
}

// --- Status and states ------------------------------------------------------------------

void HostMessageJudge::SetDeviceStatus(char cStatus, HostLinkEffects& out) {
    static const char* const kLabel = "CHostTrevo::SetDeviceStatus():";
    const char* const device = m_settings.m_strDeviceName.c_str();
    // Even an unknown status is stored. Only statuses with a text id add a LAST_ERROR effect
    // carrying that id.
    m_eDeviceStatus = cStatus;
    if (const char* name = DeviceStatusName(cStatus)) {
        JUDGE_TRACE(out, 0, kLabel, "'%s', %s", device, name);
    } else {
        JUDGE_TRACE(out, 2, kLabel, "'%s', Invalid eDeviceStatus=%i", device,
                    static_cast<int>(cStatus));
    }
    if (const std::uint32_t id = DeviceStatusTextId(cStatus)) {
        HostLinkEffect effect;
        effect.m_eKind = HostLinkEffect::LAST_ERROR;
        effect.m_nValue = static_cast<int>(id);
        out.push_back(std::move(effect));
    }
}

void HostMessageJudge::SetHostState(int eState, HostLinkEffects& out) {
    static const char* const kLabel = "CHostTrevo::SetHostState():";
    const char* const device = m_settings.m_strDeviceName.c_str();
    // Stores the value even when it names no state; that case is traced at level 2.
    m_eHostState = static_cast<eHostState>(eState);
    if (const char* name = HostStateName(eState)) {
        JUDGE_TRACE(out, 0, kLabel, "'%s', %s", device, name);
    } else {
        JUDGE_TRACE(out, 2, kLabel, "'%s', Invalid eHostState=%i", device, eState);
    }
}

bool HostMessageJudge::IsCompleteMessage() const noexcept {
    // B and C messages are always complete and A messages never; others are complete when their
    // end byte is EBCDIC_EOM_C or EBCDIC_EOM_U.
    if (m_byHostC1 == E('B') || m_byHostC1 == E('C')) return true;
    if (m_byHostC1 == E('A')) return false;
    return m_byHostEOM == EBCDIC_EOM_C || m_byHostEOM == EBCDIC_EOM_U;
}

bool HostMessageJudge::IsDeviceControlMessage() const noexcept {
    // Device answers led by D, and the device's C R, count as control messages.
    return m_byDeviceC1 == 'D' || (m_byDeviceC1 == 'C' && m_byDeviceC2 == 'R');
}

// --- Sequence numbers -------------------------------------------------------------------

void HostMessageJudge::MaintainTSN(HostLinkEffects& out) {
    // Only a protected A or B message in normal status moves the sequence. For example, C2 of
    // E('C') makes NextTsn(E('C')) the expected letter and E('C') the acknowledged one.
    if (m_eDeviceStatus == NORMAL_STATUS && (m_byHostC1 == E('A') || m_byHostC1 == E('B')) &&
        m_bProtectedMode) {
        const std::uint8_t next = NextTsn(m_byHostC2);
        // A second acknowledgement of the same message moves nothing: the letter before
        // the first one's move stays the one to go back to.
        if (m_byHostExpectedTSN != next) {
            // Keeps the moved message and the letter it replaced, so ForgetMessage can undo this
            // move.
            m_byMovedC1 = m_byHostC1;
            m_byMovedC2 = m_byHostC2;
            m_byExpectedBeforeMove = m_byHostExpectedTSN;
        }
        m_byHostExpectedTSN = next;
        m_byHostLTSN = m_byHostC2;
    }
    // After transmission or link errors, the acknowledged letter is worked out again; for a device
    // unable to take data, that happens only in pass-through.
    switch (m_eDeviceStatus) {
        case TRANSMISSION_ERROR:
        case COMMUNICATION_LINK_FAILURE:
        case TRANSMISSION_RETRY:
            JUDGE_TRACE(out, 0, "CHostTrevo::MaintainTSN():Before COMMUNICATION_LINK_FAILURE:",
                        "'%s', Ascii m_byHostC1=%c m_byHostC2 = %c",
                        m_settings.m_strDeviceName.c_str(), EbcdicLetterToAscii(m_byHostC1),
                        EbcdicLetterToAscii(m_byHostC2));
            GetLTSN(out);
            break;
        case DEVICE_UNABLE_TO_ACCEPT_DATA:
            if (m_settings.m_bPassThrough) GetLTSN(out);
            break;
        default:
            break;
    }
}

void HostMessageJudge::ForgetMessage(const HostMessageHeader& message) {
    // Undoes the sequence bookkeeping for an A or B message, for example one that was not
    // delivered. The expected letter is restored only when this message made the last move and
    // expected is still its successor.
    if (message.m_byC1 != E('A') && message.m_byC1 != E('B')) return;
    if (m_byHostLastTSN == message.m_byC2) m_byHostLastTSN = 0;
    if (m_byLastC1 == message.m_byC1 && m_byLastC2 == message.m_byC2) m_byLastC1 = m_byLastC2 = 0;
    if (m_byMovedC1 == message.m_byC1 && m_byMovedC2 == message.m_byC2 &&
        m_byHostExpectedTSN == NextTsn(message.m_byC2)) {
        m_byHostExpectedTSN = m_byExpectedBeforeMove;
        m_byMovedC1 = m_byMovedC2 = 0;
    }
}

bool HostMessageJudge::TakeTicketHeader() {
    HostMessageFlags& f = m_flags;
    // Succeeds once for each time both flags are set; the second flag stays set until
    // EndTicketRun.
    if (!f.m_bTNVHeaderExpected || !f.m_bTNVHeaderExpected2) return false;
    f.m_bTNVHeaderExpected = false;
    return true;
}

void HostMessageJudge::EndTicketRun() {
    HostMessageFlags& f = m_flags;
    f.m_bTNVHeaderExpected2 = false;
    f.m_bTicketRunInProgress = false;
    // After a last segment, the next segment opens a new message.
    if (f.g_iLastSegment) f.g_iFirstSegment = true;
}

void HostMessageJudge::ExpectTicketHeaderAfterLastSegment() {
    HostMessageFlags& f = m_flags;
    // Only after a last segment.
    if (!f.g_iLastSegment) return;
    f.m_bTNVHeaderExpected = true;
    f.m_bTNVHeaderExpected2 = true;
}

void HostMessageJudge::GetLTSN(HostLinkEffects& out) {
    static const char* const kLabel = "CHostTrevo::GetLTSN():";
    const char* pszCase = "unchanged";
    // C R keeps the letter. A A or B A right after a reset has no letter before it, and any other
    // A or B message acknowledges the letter before its C2.
    if (IsHost('C', 'R')) {
        pszCase = "reset, unchanged";
    } else if ((IsHost('A', 'A') || IsHost('B', 'A')) && m_CRFlag) {
        m_byHostLTSN = NO_TSN;
        pszCase = "first after reset, no TSN";
    } else if (m_byHostC1 == E('A') || m_byHostC1 == E('B')) {
        // A C2 outside the cycle has no letter before it and leaves the TSN as it is.
        m_byHostLTSN = IsTsnLetter(m_byHostC2) ? PreviousTsn(m_byHostC2) : m_byHostLTSN;
        pszCase = "letter before C2";
    }
    JUDGE_TRACE(out, 0, kLabel, "'%s', Ascii m_byHostC1=%c m_byHostC2 = %c, %s",
                m_settings.m_strDeviceName.c_str(), EbcdicLetterToAscii(m_byHostC1),
                EbcdicLetterToAscii(m_byHostC2), pszCase);
}

void HostMessageJudge::MaintainTSNThenHold(HostLinkEffects& out) {
    // Normal status first, because MaintainTSN moves the sequence only in normal status; the hold
    // status is set afterwards.
    SetDeviceStatus(NORMAL_STATUS, out);
    MaintainTSN(out);
    SetDeviceStatus(REQUEST_FOR_TEMPORARY_HOLD, out);
}

// --- What a ticket printer sent ---------------------------------------------------------

eDeviceAction HostMessageJudge::MsgFromATB2(std::string& msg, bool bFramed, std::time_t now,
                                            HostLinkEffects& out) {
    static const char* const kLabel = "CHostTrevo::MsgFromATB2():";
    const char* const device = m_settings.m_strDeviceName.c_str();
    JUDGE_TRACE(out, 0, kLabel, "'%s'", device);
    if (TraceKept(0)) TraceBare(out, HostLinkEffect::TRACE_DATA, msg);
    // Each rule reads a fixed place of the message: one too short for it is refused.
    auto tooShort = [&] {
        LastError(out, JUDGE_TRACE_TEXT(out, 2, kLabel,
                                        "'%s', Message from ATB2 of %i bytes too short, ignored",
                                        device, static_cast<int>(msg.size())));
        return IGNORE_BUFFER_FROM_HOST;
    };
    // A framed message loses three bytes at each end: 10 bytes keep those at positions 3 to 6.
    if (bFramed) {
        if (msg.size() < 6) return tooShort();
        msg = msg.substr(3, msg.size() - 6);
    }
    // The printer's own bytes must hold what the rule for its kind of answer reads.
    const std::uint8_t first = At(msg, 0);
    // C R needs 2 bytes, any other C needs 4 for the status at index 3, D needs 12 for bytes 8 to
    // 11, and anything else 1. Every need is at least 1, so an empty message is always refused.
    const std::size_t need = first == 'C' ? (At(msg, 1) == 'R' ? 2 : 4) : first == 'D' ? 12 : 1;
    if (msg.size() < need) return tooShort();
    // The end byte is appended after the length check.
    msg.push_back(static_cast<char>(ASCII_EOM_C));

    m_byDeviceC1 = At(msg, 0);
    m_byDeviceC2 = At(msg, 1);
    m_timeDevice = now;
    // C R clears the device status byte and resets to normal status.
    if (m_byDeviceC1 == 'C' && m_byDeviceC2 == 'R') {
        m_byDeviceDS = 0;
        SetDeviceStatus(NORMAL_STATUS, out);
        m_strDeviceData.clear();
        return SEND_BUFFER_TO_DEVICE_AND_ACK_HOST;
    }
    if (m_byDeviceC1 == 'C') {
        m_byDeviceDS = At(msg, 3);
        JUDGE_TRACE(out, 0, kLabel, "'%s', m_byDeviceDS=%c", device, Printable(m_byDeviceDS));
        // Digits '0' to '3' and '6' to '8' are used directly as the device status, with the host
        // available. An unknown digit leaves both states unchanged and sets a last error, and the
        // message is still sent.
        switch (m_byDeviceDS) {
            case '0':
            case '1':
            case '2':
            case '3':
            case '6':
            case '7':
            case '8':
                SetDeviceStatus(static_cast<char>(m_byDeviceDS), out);
                SetHostState(HOST_AVAIL, out);
                break;
            case '4':
                SetDeviceStatus(DEVICE_UNABLE_TO_ACCEPT_DATA, out);
                SetHostState(HOST_AVAIL_PERM_HOLD, out);
                break;
            case '5':
                SetDeviceStatus(REQUEST_FOR_TEMPORARY_HOLD, out);
                SetHostState(HOST_AVAIL_TEMP_HOLD, out);
                break;
            default:
                LastError(out, JUDGE_TRACE_TEXT(out, 2, kLabel, "'%s', Invalid m_byDeviceDS=%c",
                                                device, Printable(m_byDeviceDS)));
                break;
        }
        m_strDeviceData.clear();
        return SEND_BUFFER_TO_DEVICE_AND_ACK_HOST;
    }
    if (m_byDeviceC1 == 'D') {
        // Keeps the four bytes from index 8 and prefixes "W*" before acknowledging.
        m_strDeviceData = msg.substr(8, 4);
        msg.insert(0, "W*");
        return ACK_HOST_ONLY;
    }
    LastError(out, JUDGE_TRACE_TEXT(out, 2, kLabel, "Invalid message from ATB2 ignored"));
    return IGNORE_BUFFER_FROM_HOST;
}

// Used only after a D answer; in any other case the answer is ignored, though m_timeDevice is
// still updated. The length check counts the appended end byte, and the first five bytes are
// removed.
eDeviceAction HostMessageJudge::MsgFromATB2AnswerBack(std::string& msg, std::time_t now,
                                                      HostLinkEffects& out) {
    static const char* const kLabel = "CHostTrevo::MsgFromATB2():";
    JUDGE_TRACE(out, 0, kLabel, "'%s'", m_settings.m_strDeviceName.c_str());
    if (TraceKept(0)) TraceBare(out, HostLinkEffect::TRACE_DATA, msg);
    msg.push_back(static_cast<char>(ASCII_EOM_C));
    m_timeDevice = now;
    if (m_byDeviceC1 != 'D') return IGNORE_BUFFER_FROM_HOST;
    if (msg.size() < 5) {
        LastError(out, JUDGE_TRACE_TEXT(
                           out, 2, kLabel, "'%s', Message from ATB2 of %i bytes too short, ignored",
                           m_settings.m_strDeviceName.c_str(), static_cast<int>(msg.size())));
        return IGNORE_BUFFER_FROM_HOST;
    }
    msg.erase(0, 5);
    return ACK_HOST_ONLY;
}

// --- Translation of a host message ------------------------------------------------------

std::size_t HostMessageJudge::MsgFromHostSpannedDLESequences(std::string& msg,
                                                             HostLinkEffects& out) {
    // A shift held over from the last message goes in after C1 C2, or at the end of a shorter
    // message. State 1 adds one shift and state 2 adds a shift and a blank. A sequence left open
    // before the final end byte is then removed and held for the next message.
    static const char* const kLabel = "CHostTrevo::MsgFromHostSpannedDLESequences():";
    const char kShift = static_cast<char>(EBCDIC_SHIFT);
    const char kBlank = static_cast<char>(EBCDIC_BLANK);
    const std::size_t at = msg.size() < 2 ? msg.size() : 2;
    if (m_nSpannedDLEState == 1) {
        msg.insert(at, 1, kShift);
        JUDGE_TRACE(out, 0, kLabel, "'%s', Added DLE prefix", m_settings.m_strDeviceName.c_str());
    } else if (m_nSpannedDLEState == 2) {
        msg.insert(at, {kShift, kBlank});
        JUDGE_TRACE(out, 0, kLabel, "'%s', Added DLE_SPACE prefix",
                    m_settings.m_strDeviceName.c_str());
    }
    m_nSpannedDLEState = 0;

    // The last byte is the end of message; look at what stands before it.
    const std::size_t n = msg.size();
    // With fewer than three bytes there is no room for a sequence before the end byte.
    if (n < 3) return n;
    std::size_t shift = 0;  // index of the shift byte that opens the sequence
    std::size_t open = 0;   // bytes of the open sequence
    if (msg[n - 2] == kShift) {
        shift = n - 2;
        open = 1;
    } else if (msg[n - 2] == kBlank && msg[n - 3] == kShift && n >= 4) {
        shift = n - 3;
        open = 2;
    }
    if (open == 0) return n;
    // Two shift bytes in a row are one character: only an odd run leaves one unpaired.
    std::size_t run = 0;
    // Counts shift bytes backward from the opening one, never including index 0. For example X S S
    // EOM is a pair and is kept, while X S S S EOM removes the last shift and holds state 1.
    for (std::size_t i = shift; i >= 1 && msg[i] == kShift; --i) ++run;
    if (run % 2 == 0) return n;
    // The open length becomes the state for the next message.
    m_nSpannedDLEState = static_cast<int>(open);
    msg.erase(shift, open);
    return msg.size();
}

void HostMessageJudge::MsgTranslateEbcdicToAscii(std::string& msg, HostLinkEffects& out) {
    static const char* const kLabel = "CHostTrevo::MsgTranslateEbcdicToAscii():";
    const char* const device = m_settings.m_strDeviceName.c_str();
    try {
        // n is the length after the DLE step.
        const std::size_t n = MsgFromHostSpannedDLESequences(msg, out);
        JUDGE_TRACE(out, 0, kLabel, "'%s', Before translation: %i bytes", device,
                    static_cast<int>(n));
        if (TraceKept(0)) TraceBare(out, HostLinkEffect::TRACE_TEXT, msg);
        // Leaves out C1 C2 (unless passing through), every end-of-message byte and every
        // byte without a character.
        CHostLengthScanner scanner(m_settings.m_bPassThrough, m_settings.m_bPlatformTitle);
        std::string text = scanner.TranslateEbcdicToText(Bytes(msg).first(n));
        msg.swap(text);
    } catch (const std::exception& e) {
        // On an exception msg is not swapped, so it keeps its bytes with any DLE changes, and the
        // error is reported as an effect.
        HostLinkEffect effect;
        effect.m_eKind = HostLinkEffect::TRACE_EXCEPTION;
        effect.m_pszLabel = kLabel;
        effect.m_pszFile = __FILE__;
        effect.m_nLine = __LINE__;
        effect.m_strText = "Exception:";
        effect.m_strWhat = e.what();
        out.push_back(std::move(effect));
    }
    JUDGE_TRACE(out, 0, kLabel, "'%s', After translation: %i bytes", device,
                static_cast<int>(msg.size()));
    if (TraceKept(0)) TraceBare(out, HostLinkEffect::TRACE_TEXT, msg);
}

}  // namespace core
