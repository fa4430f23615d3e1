/*
 * Turns received ZEL packets into queued messages for the upper layer and hands them out. Process
 * strips the three-byte terminal address, tracks the sender's LNIATA, applies binary, translate
 * and printer handling, and queues the body. It also records in kind and lineWidth what the last
 * translated message was. ReceiveText, ReceiveBlock and ReceiveMessage then drain m_queue, each in
 * its own way. SetOption and GetOption switch the binary, translate, accumulate and device-kind
 * state that both sides read.
 */
#include "zel/ZelReceiver.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "brxconn/CMessage.h"
#include "platform/Text.h"

namespace zel {
namespace {

bool IsPac(std::uint8_t b) {
    return b == 0xFE || b == 0xFC;
}

bool Upper(std::uint8_t c) {
    return c >= 'A' && c <= 'Z';
}

// Appends `count` characters of the message from `from`, never more than it holds.
void Append(std::string& text, const Bytes& message, std::size_t from, std::size_t count) {
    if (from >= message.size()) return;
    count = std::min(count, message.size() - from);
    text.append(reinterpret_cast<const char*>(message.data() + from), count);
}

}  // namespace

// Classifies a translated message by its first two characters. 0 means no known kind, and 11 means
// a digit-led form whose second character does not fit. Only "9G" and "9H" touch lineWidth,
// setting 80 and 64, so every other kind keeps the width set earlier.
int MessageKind(std::uint8_t first, std::uint8_t second, int& lineWidth) {
    switch (first) {
        case 0x00:
            return second == 0x00 || second == 0x0D ? 1 : 11;
        case '/':
            return 2;
        case '0':
        case '1':
            return second == 0x00 || Upper(second) ? 1 : 11;
        case '2':
            return Upper(second) ? 1 : 11;
        case '3':
            return second == 0x00 || second == '/' || second == '*' || Upper(second) ? 1 : 11;
        case '9':
            switch (second) {
                case 'S':
                    return 7;
                case 'F':
                    return 6;
                case 0x00:
                    return 3;
                case 'G':
                    lineWidth = 80;
                    return 8;
                case 'H':
                    lineWidth = 64;
                    return 9;
                case 'I':
                case 'J':
                    return 10;
                case '*':
                case '-':
                    return 4;
                default:
                    return second >= '0' && second <= '9' ? 4 : 0;
            }
        case 'A':
        case 'B':
        case 'C':
            return 5;
        default:
            return 0;
    }
}

std::size_t ReceiveLayout(Bytes& message, int deviceKind, int kind, int lineWidth) {
    const std::size_t length = message.size();
    if (length < 3) return 0;
    // Only the two header bytes get 0x00 and 0x0D rewritten; body bytes are handled by the scan
    // below.
    for (std::size_t h = 0; h < 2; ++h) {
        if (message[h] == 0x00) {
            message[h] = 0x1F;
        } else if (message[h] == 0x0D) {
            message[h] = 0x1E;
        }
    }
    if (length == 3) return 3;
    // The scan starts after the two header bytes. For a terminal it stops one byte short of the
    // end, leaving the last byte out; for other devices it runs to the end.
    std::size_t m = deviceKind == DEVICE_TERMINAL ? length - 3 : length - 2;
    std::size_t i = 0;
    std::size_t c = 0;
    while (i < m) {
        const std::size_t at = 2 + i;
        const std::uint8_t ch = message[at];
        if (ch == 0x00 || ch == 0x0A) {
            // Erasing shortens the scan by one and keeps i, so the byte that moves into this
            // position is looked at next.
            message.erase(message.begin() + static_cast<std::ptrdiff_t>(at));
            --m;
        } else if (ch == 0x87) {
            message[at] = 0xD8;
            ++c;
            ++i;
        } else if (kind == 4 && c == static_cast<std::size_t>(lineWidth)) {
            const std::uint8_t pair[] = {0x0D, 0x0A};
            message.insert(message.begin() + static_cast<std::ptrdiff_t>(at), pair, pair + 2);
            m += 2;
            i += 3;
            c = 1;
        } else {
            ++c;
            ++i;
        }
    }
    // The count of scanned body bytes left, CR LF included; ReceiveText uses it as the body
    // length.
    return i;
}

CZelReceiver::Outcome CZelReceiver::Process(std::span<const std::uint8_t> data,
                                            const VorsSettings& vors) {
    Outcome out;
    if (data.size() < 5) {
        out.dropped = true;
        out.note = "ProcessRecvdMessage() Data packet too short; dropped\n";
        return out;
    }
    CLniata from;
    from.SetOctet1(data[0]);
    from.SetOctet2(data[1]);
    from.SetOctet3(data[2]);
    // newLniata is reported only when the address differs from the one kept from the previous
    // packet.
    if (!(from == lniata)) {
        lniata = from;
        out.newLniata = true;
    }
    lastLength = data.size() - 3;
    // In binary mode, a packet without PAC ends binary mode and is handled as text, with translate
    // and accumulate switched on. Outside binary mode, a PAC packet is dropped without being
    // queued.
    if (binary && !IsPac(data[3])) {
        out.note = "ProcessRecvdMessage() No PAC; Quitting Binary Mode\n";
        binary = false;
        translate = accumulate = true;
        out.code = 1039;
    } else if (!binary && IsPac(data[3])) {
        out.dropped = true;
        out.note =
            "ProcessRecvdMessage() PAC Found in non-binary mode; Drop the data. Don't fire "
            "OnReceive() to the upper layer\n";
        return out;
    }
    Bytes message(data.begin(), data.end());
    // Printer rewrites work on the whole packet. With HostTrans 0 they are the fixed substitution
    // and the first C1C2 form. Otherwise they are the host pass and, when C1C2Trans is set, the
    // second form.
    if (printer) {
        if (vors.hostTrans == 0) {
            SubstituteIncoming(message);
            TranslateC1C2(message, C1C2Form::First);
        } else {
            HostTablePass(message);
            if (vors.c1c2Trans != 0) TranslateC1C2(message, C1C2Form::Second);
        }
    }
    const std::span<const std::uint8_t> body(message.data() + 3, message.size() - 3);
    // Untranslated bodies are queued as received and always announced. Zeros are removed from them
    // unless binary mode is on.
    if (!translate) {
        Bytes copy(body.begin(), body.end());
        if (!binary) RemoveZeros(copy);
        m_queue.push_back(std::move(copy));
        out.announce = true;
        return out;
    }
    Bytes ascii = TranslateToAscii(body);
    // The body has at least two bytes, and TranslateToAscii always copies the first two, so
    // ascii[0] and ascii[1] exist.
    kind = MessageKind(ascii[0], ascii[1], lineWidth);
    lastLength = ascii.size();
    // Kind 5 goes to printers only: a terminal answers with printerAnswer 0 and drops the message.
    if (kind == 5) {
        if (deviceKind == DEVICE_TERMINAL) {
            out.printerAnswer = 0;
            out.dropped = true;
            return out;
        }
        m_queue.push_back(std::move(ascii));
        out.announce = true;
        out.note = "OnReceive() : called callback->OnReceive(): Its printer type CR message \n";
        return out;
    }
    const std::uint8_t last = ascii.back();
    // A message is announced only when it is complete. A printer device takes every message as
    // complete. Otherwise an ending of 0x15 or 0x16 completes it, and 0x14 does so only in printer
    // mode.
    const bool complete =
        deviceKind == DEVICE_PRINTER || last == 0x15 || last == 0x16 || (last == 0x14 && printer);
    if (last == 0x14 || last == 0x16) {
        if (deviceKind == DEVICE_TERMINAL && !printer) {
            out.printerAnswer = 1;
        } else {
            out.note = "Received incomplete UNPROT mesg for PRINTER\n";
        }
    }
    m_queue.push_back(std::move(ascii));
    out.announce = complete;
    return out;
}

BRXError CZelReceiver::ReceiveText(std::string& text) {
    if (m_queue.empty()) return BRX_NOT_IMPLEMENTED;
    // Without accumulation, or for a printer device, every queued message is joined as it is, with
    // no layout pass.
    if (!accumulate || deviceKind == DEVICE_PRINTER) {
        while (!m_queue.empty()) {
            const Bytes& m = m_queue.front();
            text.append(reinterpret_cast<const char*>(m.data()), m.size());
            m_queue.pop_front();
        }
        return 0;
    }
    int appended = 0;
    int appendedWhole = 0;
    while (!m_queue.empty()) {
        Bytes m = std::move(m_queue.front());
        m_queue.pop_front();
        // These flags and the last byte are read before ReceiveLayout rewrites the header zeros
        // and drops body bytes.
        const bool continuation = m.size() >= 2 && m[0] == 0x00 && m[1] == 0x00;
        const std::uint8_t third = m.size() >= 3 ? m[2] : 0;
        const std::uint8_t last = m.empty() ? 0 : m.back();
        // Every message taken uses the kind and lineWidth left by the most recent Process.
        const std::size_t n = ReceiveLayout(m, deviceKind, kind, lineWidth);
        if (n == 0) return BRX_NOT_IMPLEMENTED;
        const bool first = appended == 0;
        bool whole = false;
        bool tail = false;
        // In printer mode the first message is taken whole and later ones by body only. A later
        // message that ends in 0x15 is added only if it has more than three body bytes. Outside
        // printer mode, a continuation after a whole message adds its body unless it is only an
        // empty end; any other message is taken whole.
        if (printer) {
            if (last != 0x15) {
                whole = first;
                tail = !first;
            } else {
                whole = first;
                tail = !first && n > 3;
            }
        } else if (continuation && appendedWhole > 0) {
            const bool empty = last == 0x15 && n == 3 && (third == 0x15 || third == 0x16);
            tail = !empty;
        } else {
            whole = true;
        }
        if (whole) {
            // Whole adds the two header bytes and n body bytes; tail adds just the body.
            Append(text, m, 0, n + 2);
            ++appendedWhole;
        } else if (tail) {
            Append(text, m, 2, n);
        }
        ++appended;
        // Taking stops after the first message that ends in 0x15, and any later messages stay
        // queued.
        if (last == 0x15) break;
    }
    return 0;
}

BRXError CZelReceiver::ReceiveBlock(char** data, int* length) {
    if (m_queue.empty()) return BRX_NO_DATA;
    // The pointer handed out refers into m_handedOut, which the next ReceiveBlock replaces.
    m_handedOut = std::move(m_queue.front());
    m_queue.pop_front();
    if (data) *data = reinterpret_cast<char*>(m_handedOut.data());
    if (length) *length = static_cast<int>(m_handedOut.size());
    return 0;
}

BRXError CZelReceiver::ReceiveMessage(CMessage& message) {
    // An empty queue also returns 0 and leaves message unchanged.
    if (m_queue.empty()) return 0;
    const Bytes m = std::move(m_queue.front());
    m_queue.pop_front();
    (void)message.AddData(m.data(), static_cast<int>(m.size()));
    return 0;
}

void CZelReceiver::Clear() {
    m_queue.clear();
}

BRXError CZelReceiver::SetOption(int option, const char* value) {
    if (option == 3) {
        // The number itself stands in place of the text.
        const auto number = reinterpret_cast<std::intptr_t>(value);
        if (number != DEVICE_TERMINAL && number != DEVICE_PRINTER) return BRX_INVALID_OPTION;
        deviceKind = static_cast<int>(number);
        return 0;
    }
    if (!value) return BRX_INVALID_OPTION;
    if (option == 1 || option == 2) {
        const bool on = std::strcmp(value, "TRUE") == 0;
        // Options 1 and 2 take exactly "TRUE" or "FALSE" and are refused while binary mode is on,
        // because binary mode sets accumulate and translate itself.
        if (binary || (!on && std::strcmp(value, "FALSE") != 0)) return BRX_INVALID_OPTION;
        (option == 1 ? accumulate : translate) = on;
        return 0;
    }
    if (option == 4) {
        const bool on = platform::EqualsNoCase(value, "TRUE");
        if (!on && !platform::EqualsNoCase(value, "FALSE")) return BRX_INVALID_OPTION;
        // Entering binary mode turns translation and accumulation off together, and leaving it
        // turns both back on.
        binary = on;
        translate = accumulate = !on;
        return 0;
    }
    return BRX_INVALID_OPTION;
}

BRXError CZelReceiver::GetOption(int option, char* value) const {
    if (!value) return BRX_INVALID_OPTION;
    switch (option) {
        case 1:
        case 4:
            // Options 1 and 4 write text, so value must hold at least six bytes. Options 2 and 3
            // write one byte holding the value itself.
            std::strcpy(value, (option == 1 ? accumulate : binary) ? "TRUE" : "FALSE");
            return 0;
        case 2:
            value[0] = translate ? 1 : 0;
            return 0;
        case 3:
            value[0] = static_cast<char>(deviceKind);
            return 0;
        default:
            return BRX_INVALID_OPTION;
    }
}

}  // namespace zel
