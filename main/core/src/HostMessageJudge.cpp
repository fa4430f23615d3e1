// How the judge takes a message from the host.
#include "core/HostMessageJudge.h"

#include <cstdarg>
#include <cstdio>

#include "HostTrevoInternal.h"
#include "core/Translation.h"

namespace core {

namespace hostlink {

// Formats the text, pushes it as an effect carrying level in m_nValue with label, file and line,
// and returns the stored text so a caller can reuse it, as JUDGE_TRACE_TEXT results are handed to
// LastError.
std::string Trace(HostLinkEffects& out, int level, const char* file, int line, const char* label,
                  const char* format, ...) {
    char buffer[512] = {};  // the trace log keeps at most 511 characters of a text
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    HostLinkEffect effect;
    effect.m_nValue = level;
    effect.m_pszLabel = label;
    effect.m_pszFile = file;
    effect.m_nLine = line;
    effect.m_strText = buffer;
    out.push_back(effect);
    return effect.m_strText;
}

}  // namespace hostlink

using namespace hostlink;

namespace {

constexpr const char* kLabel = "CHostTrevo::MsgFromHost():";
constexpr char CR = 0x0D;
constexpr char LF = 0x0A;
constexpr char FF = 0x0C;

// Appends an effect of the given kind; nValue and text stay 0 and empty unless given.
void Add(HostLinkEffects& out, HostLinkEffect::Kind kind, int nValue = 0, std::string text = {}) {
    HostLinkEffect effect;
    effect.m_eKind = kind;
    effect.m_nValue = nValue;
    effect.m_strText = std::move(text);
    out.push_back(std::move(effect));
}

}  // namespace

HostMessageJudge::HostMessageJudge(HostLinkSettings settings, ByPassKeyReader byPassKey)
    : m_settings(std::move(settings)), m_byPassKey(std::move(byPassKey)) {}

// C1 and C2 are read before judging because JudgeHostMessage translates msg in place. Missing
// bytes read as 0.
eDeviceAction HostMessageJudge::MsgFromHost(std::string& msg, std::time_t now,
                                            HostLinkEffects& out) {
    const auto c1 = static_cast<std::uint8_t>(msg.size() > 0 ? msg[0] : 0);
    const auto c2 = static_cast<std::uint8_t>(msg.size() > 1 ? msg[1] : 0);
    const eDeviceAction verdict = JudgeHostMessage(msg, now, out);
    // Segment flags are kept only for printer-session devices.
    if (m_flags.m_bPrinterSessionDevice) NoteSegment(c1, c2, verdict);
    return verdict;
}

// Relies on JudgeHostMessage having stored the header, since IsCompleteMessage reads m_byHostC1
// and m_byHostEOM. An incoming C R only marks the next sent message as a start; flags change only
// when the verdict is to send.
void HostMessageJudge::NoteSegment(std::uint8_t c1, std::uint8_t c2, eDeviceAction verdict) {
    constexpr std::uint8_t A = 0xC1, B = 0xC2, C = 0xC3, R = 0xD9;  // EBCDIC
    HostMessageFlags& f = m_flags;
    if (c1 == C && c2 == R) m_bStartsPrinterMessage = true;
    if (verdict != SEND_BUFFER_TO_DEVICE_AND_ACK_HOST) return;
    const bool bStarting = m_bStartsPrinterMessage;
    if (bStarting) {
        f.g_iFirstSegment = true;
        f.m_bFirstSegmentWhiteSpace = true;
    }
    const bool bComplete = IsCompleteMessage();
    f.g_iLastSegment = bComplete;
    // True for A-led segments that do not open a printer message.
    f.g_iEverySegOAB = c1 == A && !bStarting;
    f.m_bCollectWhiteSpace = c1 == A || c1 == B;
    // An A A message outside a ticket run makes TakeTicketHeader succeed once.
    if (c1 == A && c2 == A && !f.m_bTicketRunInProgress) {
        f.m_bTNVHeaderExpected = true;
        f.m_bTNVHeaderExpected2 = true;
    }
    // A complete message makes the next sent one a first segment. For example an A segment (never
    // complete) keeps the series open, and a following B (always complete) makes the message after
    // it start afresh.
    m_bStartsPrinterMessage = bComplete;
}

// The order matters: the length check, control frames, storing the header, CS, CT and CR handling,
// sequence checks, the one-shot protected reject, translation, duplicate checks, pass-through, the
// series flags, and finally dispatch by C1.
eDeviceAction HostMessageJudge::JudgeHostMessage(std::string& msg, std::time_t now,
                                                 HostLinkEffects& out) {
    const char* const name = m_settings.m_strDeviceName.c_str();
    HostMessageFlags& f = m_flags;
    // Every rule reads C1 and C2: a message without them is not a host message.
    if (msg.size() < 2) {
        JUDGE_TRACE(out, 2, kLabel, "'%s', Invalid Data hence rejecting, %i bytes", name,
                    static_cast<int>(msg.size()));
        return IGNORE_BUFFER_FROM_HOST;
    }
    const std::uint8_t c1 = At(msg, 0);
    const std::uint8_t c2 = At(msg, 1);

    // Control frames of the route's provider.
    if (m_settings.m_bControlFrames && c1 == 0xFF && c2 == 0xFF) {
        // The third byte picks the frame: 1 reports connected, 2 reports disconnected, 3 asks to
        // reconnect, and 4 hands the whole message on as a host list; every other value is
        // ignored.
        switch (At(msg, 2)) {
            case 1:
                Add(out, HostLinkEffect::CONNECTED, 1);
                break;
            case 2:
                Add(out, HostLinkEffect::CONNECTED, 0);
                break;
            case 3:
                Add(out, HostLinkEffect::RECONNECT);
                break;
            case 4:
                Add(out, HostLinkEffect::ADD_HOSTS, 0, msg);
                return DEVICEACTIONONHOST_ACT_ON_CS;
            default:
                break;
        }
        return IGNORE_BUFFER_FROM_HOST;
    }

    // The header is stored for IsCompleteMessage, NoteSegment and MsgFromHostReformat, which run
    // after msg has been translated. m_timeMessage is updated only by complete messages.
    const std::uint8_t eom = At(msg, msg.size() - 1);
    m_byHostC1 = c1;
    m_byHostC2 = c2;
    m_byHostEOM = eom;
    if (IsCompleteMessage()) m_timeMessage = now;
    JUDGE_TRACE(out, 0, kLabel, "'%s', Ebcdic: C1C2=0x%2x0x%2x EOM=0x%2x", name, c1, c2, eom);
    JUDGE_TRACE(out, 0, kLabel, "'%s',  Ascii: C1C2=%c   %c    EOM%s", name,
                EbcdicLetterToAscii(c1), EbcdicLetterToAscii(c2), GetEOMText(eom, 1).c_str());

    const bool bCS = c1 == E('C') && c2 == E('S');
    const bool bCT = c1 == E('C') && c2 == E('T');
    const bool bCR = c1 == E('C') && c2 == E('R');
    // Any message whose C1 is not E clears a pending control signal; an E message keeps it.
    if (c1 != E('E')) m_bControlSignalPending = false;
    if (bCS) {
        // Without control frames a CS message is ignored.
        if (!m_settings.m_bControlFrames) return IGNORE_BUFFER_FROM_HOST;
        m_bControlSignalPending = true;
        JUDGE_TRACE(out, 0, kLabel,
                    "Receive a Control Signal sending request to DEVICEACTIONONHOST_ACT_ON_CS");
        return DEVICEACTIONONHOST_ACT_ON_CS;
    }
    // CT turns sequence checks off, including for itself, until a CR turns them back on.
    if (bCT) m_bSkipSequenceChecks = true;
    if (bCR) {
        f.m_bResetSeen = true;
        f.m_bResetReceived = true;
        m_CRFlag = true;
        m_bSkipSequenceChecks = false;
    }

    if (!m_bSkipSequenceChecks) {
        // These checks require a nonzero C1 and C2 (unless passing through) and a C1 whose byte
        // value lies from E('A') to E('E').
        if (!m_settings.m_bPassThrough && (c1 == 0 || c2 == 0)) {
            JUDGE_TRACE(out, 0, kLabel, "Invalid Data hence rejecting");
            return IGNORE_BUFFER_FROM_HOST;
        }
        if (c1 < E('A') || c1 > E('E')) {
            JUDGE_TRACE(out, 0, kLabel, "Invalid Protected message rejecting");
            return IGNORE_BUFFER_FROM_HOST;
        }
    }

    // m_bRejectProtected is one-shot: the next message clears it whatever its letter. If that
    // message is A, B or E, it is refused and m_bProtectedRejected is set.
    if (f.m_bRejectProtected && (c1 == E('A') || c1 == E('B') || c1 == E('E'))) {
        f.m_bProtectedRejected = true;
        f.m_bRejectProtected = false;
        JUDGE_TRACE(out, 0, kLabel, "Invalid Protected message rejecting");
        return IGNORE_BUFFER_FROM_HOST;
    }
    f.m_bRejectProtected = false;

    // From here msg holds translated text; the header is used only from the locals and members.
    MsgTranslateEbcdicToAscii(msg, out);
    // m_CRFlag is set by CR and cleared by A P; GetLTSN reads it to find the first message after a
    // reset.
    if (bCR) m_CRFlag = true;
    if (c1 == E('A') && c2 == E('P')) m_CRFlag = false;
    f.m_bMessagePending = true;

    // A repeat of the message acknowledged last is acknowledged again; a second copy of the
    // last message is dropped.
    if (!m_bSkipSequenceChecks) {
        // CR, any C2 of T, E messages and pass-through are exempt. Say LTSN is E('C'): a repeated
        // A C gets its acknowledgement again, and A B right after A B is dropped.
        const bool bExempt = bCR || c2 == E('T') || c1 == E('E') || m_settings.m_bPassThrough;
        if (!bExempt) {
            if (c1 == m_byLastC1 && c2 == m_byHostLTSN) return REPEAT_ACK_TO_HOST;
            if (c1 == m_byLastC1 && c2 == m_byLastC2) return IGNORE_BUFFER_FROM_HOST;
        }
        // Exempt messages are also recorded, so a CR replaces whatever the duplicate check
        // compared against.
        m_byLastC1 = c1;
        m_byLastC2 = c2;
    }

    // An E message also asks for a host change.
    if (c1 == E('E')) Add(out, HostLinkEffect::CHANGE_HOST);

    // In pass-through, CT reaches the device only with m_bDeliverCT. Other C messages except CR
    // and CS are only acknowledged, and everything else is sent.
    if (m_settings.m_bPassThrough) {
        if (bCT && m_settings.m_bDeliverCT) return SEND_BUFFER_TO_DEVICE_AND_ACK_HOST;
        if (c1 == E('C') && c2 != E('R') && c2 != E('S')) return ACK_HOST_ONLY;
        return SEND_BUFFER_TO_DEVICE_AND_ACK_HOST;
    }

    // Printer series.
    if (c1 == E('A') && c2 == E('A')) {
        JUDGE_TRACE(out, 0, "CHostTrevo::MsgFromHost(): Before", "'%s', m_byDeviceDS=%d", name,
                    static_cast<int>(m_byDeviceDS));
        if (f.m_bAPSeen) {
            JUDGE_TRACE(out, 0, kLabel, "Inside if 1");
            f.m_bNewForm = false;
            f.m_bNewForm2 = false;
            f.m_bAPSeen = false;
        } else {
            f.m_bAASeen = true;
            JUDGE_TRACE(out, 0, kLabel, "Inside if 0");
            if (!f.m_bNoNewForm) {
                f.m_bMessagePending = false;
                f.m_bNewForm = true;
                f.m_bNewForm2 = true;
            }
        }
        JUDGE_TRACE(out, 0, "CHostTrevo::MsgFromHost(): After", "'%s', m_byDeviceDS=%d", name,
                    static_cast<int>(m_byDeviceDS));
    }
    // Any A message ends a B series and counts as the A A seen.
    if (c1 == E('A')) {
        if (f.m_bBSeries) {
            f.m_bAASeen = true;
            f.m_bBSeries = false;
            f.m_bMessagePending = false;
        }
        if (c2 == E('P')) f.m_bAPSeen = true;
    }
    // A B with a sequence letter opens a B series; one with no A A before it is noted in
    // m_bBWithoutAA.
    if (c1 == E('B') && IsTsnLetter(c2)) {
        if (!f.m_bAASeen) f.m_bBWithoutAA = true;
        f.m_bBSeries = true;
        f.m_bBSeen = true;
        f.m_bMessagePending = false;
    }

    if (c1 == E('A') || c1 == E('B')) {
        f.m_bProtectedSeen = true;
        return MsgFromHostProtected(msg, out);
    }
    if (c1 == E('C')) return MsgFromHostControl(out);
    return MsgFromHostUnProtected(msg, out);
}

// Say expected is E('B') and A C arrives: the status becomes TSN_OUT_OF_SEQUENCE and the host is
// only acknowledged. Because m_byHostLastTSN is now C, another C right after is ignored.
eDeviceAction HostMessageJudge::MsgFromHostProtected(std::string& msg, HostLinkEffects& out) {
    if (!m_bProtectedMode) {
        SetDeviceStatus(UNPROTECTED_MODE, out);
        return ACK_HOST_ONLY;
    }
    // The count check lets the first message after a reset through, since m_byHostLastTSN is then
    // 0.
    if (m_byHostC2 == m_byHostLastTSN && m_nProtectedReceived != 0) return IGNORE_BUFFER_FROM_HOST;
    m_byHostLastTSN = m_byHostC2;
    ++m_nProtectedReceived;
    if (m_byHostC2 != m_byHostExpectedTSN) {
        SetDeviceStatus(TSN_OUT_OF_SEQUENCE, out);
        return ACK_HOST_ONLY;
    }
    MsgFromHostReformat(msg, out);
    return SEND_BUFFER_TO_DEVICE_AND_ACK_HOST;
}

// C Q only reports the mode. C R enters protected mode and restarts the sequence at E('A') with no
// acknowledged letter. C R and C T go to the device only with special actions, and any other C
// letter leaves protected mode.
eDeviceAction HostMessageJudge::MsgFromHostControl(HostLinkEffects& out) {
    const std::uint8_t c2 = m_byHostC2;
    if (c2 == E('Q')) {
        if (!m_bProtectedMode) SetDeviceStatus(UNPROTECTED_MODE, out);
        return ACK_HOST_ONLY;
    }
    if (c2 == E('R')) {
        m_bProtectedMode = true;
        m_byHostLTSN = NO_TSN;
        m_byHostExpectedTSN = E('A');
        m_byMovedC1 = m_byMovedC2 = 0;
        m_byHostLastTSN = 0;
        m_nProtectedReceived = 0;
        SetDeviceStatus(NORMAL_STATUS, out);
    }
    if (c2 == E('R') || c2 == E('T')) {
        return m_settings.m_bSpecialActions ? CONTROL_MESSAGE_TO_DEVICE : ACK_HOST_ONLY;
    }
    m_bProtectedMode = false;
    SetDeviceStatus(NORMAL_STATUS, out);
    return ACK_HOST_ONLY;
}

// In protected mode only A and B messages are delivered.
eDeviceAction HostMessageJudge::MsgFromHostUnProtected(std::string& msg, HostLinkEffects& out) {
    if (m_bProtectedMode) {
        JUDGE_TRACE(out, 0, "CHostTrevo::MsgFromHostUnProtected():",
                    "'%s', In protected mode, unprotected message ignored",
                    m_settings.m_strDeviceName.c_str());
        return IGNORE_BUFFER_FROM_HOST;
    }
    MsgFromHostReformat(msg, out);
    return SEND_BUFFER_TO_DEVICE_AND_ACK_HOST;
}

// Works on translated text, so the header comes from the members stored by JudgeHostMessage. The
// previous output's last byte and form-feed ending carry state across calls.
void HostMessageJudge::MsgFromHostReformat(std::string& msg, HostLinkEffects& out) {
    static const char* const kReformat = "CHostTrevo::MsgFromHostReformat():";
    const char* const name = m_settings.m_strDeviceName.c_str();
    JUDGE_TRACE(out, 0, kReformat, "'%s', Input  %i bytes", name, static_cast<int>(msg.size()));
    const std::uint8_t c1 = m_byHostC1;
    const std::uint8_t c2 = m_byHostC2;
    const std::uint8_t eom = m_byHostEOM;

    // A zero C1 with C2 0x15 or 0x4F gets a carriage return in front.
    if (c1 == 0 && (c2 == 0x15 || c2 == 0x4F)) msg.insert(msg.begin(), CR);
    // Three characters the device shows otherwise, in a walk without branches, then every ">"
    // right after a carriage return becomes a form feed, going from one carriage return to the
    // next. Neither step makes or takes a byte the other looks at.
    char* const text = msg.data();
    const std::size_t size = msg.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char ch = text[i];
        text[i] = ch == '\x87' ? '#' : ch == '\x94' ? '^' : ch == '\xA4' ? '\x40' : ch;
    }
    // Stops when a carriage return is the last byte, so text[cr + 1] is always inside the message.
    for (std::size_t cr = msg.find(CR); cr != std::string::npos && cr + 1 < size;
         cr = msg.find(CR, cr + 1)) {
        if (text[cr + 1] == '>') text[cr + 1] = FF;
    }
    // Each carriage return is followed by a line feed; the reserve allows an eighth more as room.
    if (m_settings.m_bCRtoCRLF) {
        std::string crlf;
        crlf.reserve(msg.size() + msg.size() / 8);
        for (char ch : msg) {
            crlf.push_back(ch);
            if (ch == CR) crlf.push_back(LF);
        }
        msg.swap(crlf);
    }
    // B messages, and non-A messages whose end byte is EBCDIC_EOM_C or EBCDIC_EOM_U, end with
    // m_strEndOfOutput. A trailing form feed is removed first so the end text takes its place.
    if (c1 == E('B') || (c1 != E('A') && (eom == EBCDIC_EOM_C || eom == EBCDIC_EOM_U))) {
        if (!msg.empty() && msg.back() == FF) msg.pop_back();
        msg += m_settings.m_strEndOfOutput;
    }
    // A carriage return after a byte that is no printable character gets a blank before it.
    if (!m_settings.m_bSpecialActions) {
        // Byte 0 never needs a blank, and neither does any byte from 0x20 to 0x7D. For example
        // "x\r\r" becomes "x\r \r", because the second carriage return follows 0x0D.
        const auto needsBlank = [](std::uint8_t previous) {
            return previous != 0 && (previous < 0x20 || previous > 0x7D);
        };
        // Most messages have no such carriage return: they are left as they are.
        std::size_t first = msg.find(CR);
        while (
            first != std::string::npos &&
            !needsBlank(first ? static_cast<std::uint8_t>(msg[first - 1]) : m_byPreviousLastByte))
            first = msg.find(CR, first + 1);
        // The prefix before the first match is copied unchanged. previous follows the original
        // bytes, so an inserted blank never counts as a predecessor.
        if (first != std::string::npos) {
            std::uint8_t previous =
                first ? static_cast<std::uint8_t>(msg[first - 1]) : m_byPreviousLastByte;
            std::string spaced;
            spaced.reserve(msg.size() + 8);
            spaced.append(msg, 0, first);
            for (std::size_t i = first; i < msg.size(); ++i) {
                const char ch = msg[i];
                if (ch == CR && needsBlank(previous)) spaced.push_back(' ');
                spaced.push_back(ch);
                previous = static_cast<std::uint8_t>(ch);
            }
            msg.swap(spaced);
        }
    }
    // A lone form feed right after an output that ended in one would feed an empty page.
    if (m_bPreviousEndedInFormFeed && msg.size() == 2 && msg[1] == FF &&
        !(c1 == E('B') && (m_byPassKey ? m_byPassKey() : 1) != 0)) {
        msg.clear();
    } else {
        m_bPreviousEndedInFormFeed = !msg.empty() && msg.back() == FF;
    }
    JUDGE_TRACE(out, 0, kReformat, "'%s', Output %i bytes", name, static_cast<int>(msg.size()));
    // An empty output stores 0, so a carriage return at the start of the next message gets no
    // blank.
    m_byPreviousLastByte = msg.empty() ? 0 : static_cast<std::uint8_t>(msg.back());
}

}  // namespace core
