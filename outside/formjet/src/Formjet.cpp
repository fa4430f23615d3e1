/*
 * Implements a C interface to form printers on serial lines: each exported call maps an opaque
 * handle to a Printer, sends one framed request named by a letter, and waits for the answer
 * carrying that letter and sequence. Handles are numbers in a map guarded by g_csHandles; a call
 * holds its own shared_ptr to the Printer, so a PrinterClose during the call leaves it alive until
 * the call ends. Every call returns 1 or 0 and sets a per-thread code that FormjetGetLastError
 * reads, with any exception turned into FORMJET_LINE_FAILED. Writing, reading, names, codes and
 * ejecting need a session opened by PrinterStartSession.
 */
#include "formjet/Formjet.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FormjetCommon.h"
#include "formjet/FormjetWire.h"
#include "platform/Mutex.h"
#include "platform/PortBackend.h"
#include "platform/StoreKey.h"
#include "platform/Time.h"

namespace {

using formjet::detail::Done;
using formjet::detail::Fail;
using formjet::detail::QueryDword;
using formjet::detail::QueryString;
using platform::DWORD;
namespace wire = formjet::wire;

// Each printer is a subkey here, read for its "Port" text and its "Class" number.
constexpr const char* kPrintersKey = "Software\\The TREVO Group\\TREVODeviceManager\\Printers";
// Milliseconds from the write of a request to its answer; one deadline covers all the reads for
// that request.
constexpr std::uint64_t kAnswerMs = 5000;

// Sequence bytes run on across handles, so that a printer never takes a new handle's
// request for a repeat of the last one it answered.
std::atomic<std::uint8_t> g_sequence{0};

// One open printer: its line and the sequence of its requests.
class Printer {
public:
    explicit Printer(std::unique_ptr<platform::SerialLine> line) : m_line(std::move(line)) {}

    // Sends one request and waits for its answer; the data of a done answer in `data`.
    int Exchange(std::uint8_t letter, std::span<const std::uint8_t> payload,
                 std::vector<std::uint8_t>& data) {
        platform::Mutex::Guard lock(m_cs);
        // A request repeated after a time-out goes with the sequence it had, so that the
        // printer answers it without doing it twice.
        const bool bRepeat =
            m_bTimedOut && letter == m_lastLetter &&
            std::equal(payload.begin(), payload.end(), m_lastPayload.begin(), m_lastPayload.end());
        if (!bRepeat) m_sequence = ++g_sequence;
        // Only a request that itself times out arms a repeat; an answer, a line failure or a
        // refused encoding clears it.
        m_bTimedOut = false;
        m_lastLetter = letter;
        m_lastPayload.assign(payload.begin(), payload.end());
        std::vector<std::uint8_t> frame;
        // A payload that Encode refuses fails before anything is written to the line.
        if (!wire::Encode(letter, m_sequence, payload, frame))
            return Fail(FORMJET_INVALID_PARAMETER);
        DWORD written = 0;
        // A short write counts as a line failure.
        if (!m_line->WriteFile(frame.data(), static_cast<DWORD>(frame.size()), written) ||
            written != frame.size()) {
            return Fail(FORMJET_LINE_FAILED);
        }
        const std::uint64_t deadline = platform::GetTickCount64() + kAnswerMs;
        std::vector<wire::Frame> frames;
        for (;;) {
            // Frames that fail their check, carry another letter, or answer an older sequence
            // (such as a late answer to a timed-out request) are dropped.
            for (wire::Frame& f : frames) {
                if (f.checkOk && f.letter == letter && f.sequence == m_sequence) {
                    return Answer(f.payload, data);
                }
            }
            frames.clear();
            const std::uint64_t now = platform::GetTickCount64();
            if (now >= deadline) {
                m_bTimedOut = true;
                return Fail(FORMJET_TIMEOUT);
            }
            platform::CommTimeouts t;
            t.ReadIntervalTimeout = 0xFFFFFFFF;
            t.ReadTotalTimeoutMultiplier = 0xFFFFFFFF;
            // Each read waits at most the time left: with 1200 ms left the constant is 1200, so no
            // read runs past the deadline.
            t.ReadTotalTimeoutConstant = static_cast<DWORD>(deadline - now);
            std::uint8_t block[512];
            DWORD read = 0;
            if (!m_line->SetCommTimeouts(t) || !m_line->ReadFile(block, sizeof block, read)) {
                return Fail(FORMJET_LINE_FAILED);
            }
            // A read of zero bytes feeds nothing, and the loop goes back to check the deadline.
            m_reader.Feed(std::span<const std::uint8_t>(block, read), frames);
        }
    }

    // Set only after the printer answers 'S' and cleared only after it answers 'E'.
    bool bSession = false;

private:
    // The first payload byte is the status: DONE passes the rest on as data, and REFUSED carries a
    // two-byte big-endian code added to FORMJET_PRINTER_CODE, so bytes 0x01,0x2C give
    // FORMJET_PRINTER_CODE + 300.
    static int Answer(const std::vector<std::uint8_t>& payload, std::vector<std::uint8_t>& data) {
        if (payload.empty()) return Fail(FORMJET_BAD_ANSWER);
        switch (payload[0]) {
            case wire::DONE:
                data.assign(payload.begin() + 1, payload.end());
                return Done();
            case wire::BUSY:
                return Fail(FORMJET_IO_PENDING);
            case wire::REFUSED:
                if (payload.size() < 3) return Fail(FORMJET_BAD_ANSWER);
                return Fail(FORMJET_PRINTER_CODE + ((std::uint32_t{payload[1]} << 8) | payload[2]));
            default:
                return Fail(FORMJET_BAD_ANSWER);
        }
    }

    platform::Mutex m_cs;
    std::unique_ptr<platform::SerialLine> m_line TREVO_PT_GUARDED_BY(m_cs);
    wire::Reader m_reader TREVO_GUARDED_BY(m_cs);
    std::uint8_t m_sequence TREVO_GUARDED_BY(m_cs) = 0;
    bool m_bTimedOut TREVO_GUARDED_BY(m_cs) = false;
    std::uint8_t m_lastLetter TREVO_GUARDED_BY(m_cs) = 0;
    std::vector<std::uint8_t> m_lastPayload TREVO_GUARDED_BY(m_cs);
};

platform::Mutex g_csHandles;
std::map<std::uintptr_t, std::shared_ptr<Printer>> g_printers TREVO_GUARDED_BY(g_csHandles);
// Numbers start at 0x100 and only grow, so null is never a handle and a closed handle's number is
// not handed out again.
std::uintptr_t g_nextHandle TREVO_GUARDED_BY(g_csHandles) = 0x100;

// Returns a shared copy so that the table lock is released before any line traffic.
std::shared_ptr<Printer> Find(FORMJET_HANDLE h) {
    platform::Mutex::Guard lock(g_csHandles);
    const auto it = g_printers.find(reinterpret_cast<std::uintptr_t>(h));
    return it == g_printers.end() ? nullptr : it->second;
}

// A request that needs an open session; data receives the done answer's data.
int SessionCall(FORMJET_HANDLE h, std::uint8_t letter, std::span<const std::uint8_t> payload,
                std::vector<std::uint8_t>& data) {
    const std::shared_ptr<Printer> printer = Find(h);
    if (!printer) return Fail(FORMJET_INVALID_HANDLE);
    if (!printer->bSession) return Fail(FORMJET_NO_SESSION);
    return printer->Exchange(letter, payload, data);
}

// Sends the name without its terminating zero, cut to at most maxLength bytes: a 300-byte name
// sends only its first 260.
int NameCall(FORMJET_HANDLE h, std::uint8_t letter, const FORMJET_NAME_RECORD* record,
             std::size_t maxLength) {
    if (!record || !record->pName) return Fail(FORMJET_INVALID_PARAMETER);
    const std::size_t n = ::strnlen(record->pName, maxLength);
    std::vector<std::uint8_t> data;
    return SessionCall(h, letter,
                       std::span(reinterpret_cast<const std::uint8_t*>(record->pName), n), data);
}

// The buffer needs room for the data plus a zero, so five bytes of data need a size of at least 6.
int TextCall(FORMJET_HANDLE h, std::uint8_t letter, char* buffer, std::uint32_t size) {
    if (!buffer || size == 0) return Fail(FORMJET_INVALID_PARAMETER);
    std::vector<std::uint8_t> data;
    // Returns 0 with the code SessionCall set.
    if (!SessionCall(h, letter, {}, data)) return 0;
    if (data.size() + 1 > size) return Fail(FORMJET_INSUFFICIENT_BUFFER);
    if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
    buffer[data.size()] = '\0';
    return Done();
}

}  // namespace

namespace formjet::detail {

// Per thread, so that one thread's call never overwrites the code another thread is about to read.
thread_local std::uint32_t t_lastError = 0;

int Fail(std::uint32_t code) {
    t_lastError = code;
    return 0;
}

int Done() {
    t_lastError = 0;
    return 1;
}

bool IsOpenHandle(FORMJET_HANDLE h) {
    return Find(h) != nullptr;
}

// The 511-byte limit counts the bytes as stored, including a terminating zero.
std::string QueryString(const platform::StoreKey& key, const char* name) {
    // At most 511 bytes are read; a longer text reads as none.
    constexpr std::size_t kMaxText = 511;
    platform::REGTYPE type = platform::REG_NONE;
    std::vector<std::uint8_t> data;
    if (key.GetValue(name, type, data) != platform::ERROR_SUCCESS || type != platform::REG_SZ ||
        data.size() > kMaxText)
        return {};
    return std::string(data.begin(), std::find(data.begin(), data.end(), std::uint8_t{0}));
}

// A missing or unreadable value gives 0, so a PrinterEnum for class 0 also matches printers that
// have no "Class".
DWORD QueryDword(const platform::StoreKey& key, const char* name) {
    std::uint32_t value = 0;
    return key.GetDword(name, value) == platform::ERROR_SUCCESS ? value : 0;
}

}  // namespace formjet::detail

extern "C" {

int PrinterOpen(const char* pPrinterName, FORMJET_HANDLE* phPrinter) {
    try {
        if (!pPrinterName || !phPrinter) return Fail(FORMJET_INVALID_PARAMETER);
        *phPrinter = nullptr;
        platform::StoreKey key;
        const std::string path = std::string(kPrintersKey) + "\\" + pPrinterName;
        if (key.Open(platform::HKEY_LOCAL_MACHINE, path) != platform::ERROR_SUCCESS)
            return Fail(FORMJET_INVALID_PRINTER_NAME);
        const std::string port = QueryString(key, "Port");
        if (port.empty()) return Fail(FORMJET_INVALID_PRINTER_NAME);
        std::unique_ptr<platform::SerialLine> line =
            platform::CurrentPortBackend().OpenSerial(port);
        if (!line) return Fail(FORMJET_LINE_FAILED);
        platform::Dcb dcb;
        // Binary mode is set only when the line state can be read; a refused SetCommState still
        // lets the open succeed.
        if (line->GetCommState(dcb)) {
            dcb.fBinary = 1;
            static_cast<void>(line->SetCommState(dcb));
        }
        // The table lock is taken only once the line is open, so other handles are not held up by
        // port I/O.
        platform::Mutex::Guard lock(g_csHandles);
        const std::uintptr_t h = g_nextHandle++;
        g_printers[h] = std::make_shared<Printer>(std::move(line));
        *phPrinter = reinterpret_cast<FORMJET_HANDLE>(h);
        return Done();
    } catch (...) {
        return Fail(FORMJET_LINE_FAILED);
    }
}

int PrinterStartSession(FORMJET_HANDLE hPrinter) {
    try {
        const std::shared_ptr<Printer> printer = Find(hPrinter);
        if (!printer) return Fail(FORMJET_INVALID_HANDLE);
        std::vector<std::uint8_t> data;
        // A failed 'S' keeps Exchange's code and leaves bSession false.
        if (!printer->Exchange('S', {}, data)) return 0;
        printer->bSession = true;
        return Done();
    } catch (...) {
        return Fail(FORMJET_LINE_FAILED);
    }
}

int AEASetHost(FORMJET_HANDLE hPrinter, const FORMJET_NAME_RECORD* pHost) {
    try {
        return NameCall(hPrinter, 'H', pHost, 260);
    } catch (...) {
        return Fail(FORMJET_LINE_FAILED);
    }
}

int PrinterSetForm(FORMJET_HANDLE hPrinter, std::uint32_t dwLevel,
                   const FORMJET_NAME_RECORD* pForm) {
    try {
        // Only level 1 is accepted.
        if (dwLevel != 1) return Fail(FORMJET_INVALID_PARAMETER);
        return NameCall(hPrinter, 'F', pForm, 260);
    } catch (...) {
        return Fail(FORMJET_LINE_FAILED);
    }
}

int PrinterWrite(FORMJET_HANDLE hPrinter, const void* pData, std::uint32_t dwLength) {
    try {
        // One request carries the whole write, so that a busy printer takes none of it.
        if ((!pData && dwLength) || dwLength > wire::kMaxPayload) {
            return Fail(FORMJET_INVALID_PARAMETER);
        }
        std::vector<std::uint8_t> data;
        return SessionCall(hPrinter, 'W',
                           std::span(static_cast<const std::uint8_t*>(pData), dwLength), data);
    } catch (...) {
        return Fail(FORMJET_LINE_FAILED);
    }
}

int PrinterRead(FORMJET_HANDLE hPrinter, void* pBuffer, std::uint32_t dwSize,
                std::uint32_t* pdwRead) {
    try {
        if (!pBuffer || !pdwRead || dwSize == 0) return Fail(FORMJET_INVALID_PARAMETER);
        *pdwRead = 0;
        // The wanted count, capped at kMaxPayload, goes out as two big-endian bytes: a dwSize of
        // 300 sends 0x01,0x2C.
        const std::uint32_t wanted = dwSize > wire::kMaxPayload ? wire::kMaxPayload : dwSize;
        const std::uint8_t count[2] = {static_cast<std::uint8_t>(wanted >> 8),
                                       static_cast<std::uint8_t>(wanted & 0xFF)};
        std::vector<std::uint8_t> data;
        if (!SessionCall(hPrinter, 'R', count, data)) return 0;
        // An answer longer than the buffer copies nothing and fails with a bad-answer code.
        if (data.size() > dwSize) return Fail(FORMJET_BAD_ANSWER);
        if (!data.empty()) std::memcpy(pBuffer, data.data(), data.size());
        *pdwRead = static_cast<std::uint32_t>(data.size());
        return Done();
    } catch (...) {
        return Fail(FORMJET_LINE_FAILED);
    }
}

int PrinterReadStockCode(FORMJET_HANDLE hPrinter, char* pBuffer, std::uint32_t dwSize) {
    try {
        return TextCall(hPrinter, 'K', pBuffer, dwSize);
    } catch (...) {
        return Fail(FORMJET_LINE_FAILED);
    }
}

int PrinterReadBarCode(FORMJET_HANDLE hPrinter, char* pBuffer, std::uint32_t dwSize) {
    try {
        return TextCall(hPrinter, 'B', pBuffer, dwSize);
    } catch (...) {
        return Fail(FORMJET_LINE_FAILED);
    }
}

int PrinterEjectForm(FORMJET_HANDLE hPrinter) {
    try {
        std::vector<std::uint8_t> data;
        return SessionCall(hPrinter, 'J', {}, data);
    } catch (...) {
        return Fail(FORMJET_LINE_FAILED);
    }
}

int PrinterEndSession(FORMJET_HANDLE hPrinter) {
    try {
        const std::shared_ptr<Printer> printer = Find(hPrinter);
        if (!printer) return Fail(FORMJET_INVALID_HANDLE);
        if (!printer->bSession) return Fail(FORMJET_NO_SESSION);
        std::vector<std::uint8_t> data;
        if (!printer->Exchange('E', {}, data)) return 0;
        printer->bSession = false;
        return Done();
    } catch (...) {
        return Fail(FORMJET_LINE_FAILED);
    }
}

// The map entry is erased under the lock, but the Printer is destroyed only when the last call
// still holding it returns, outside the lock.
int PrinterClose(FORMJET_HANDLE hPrinter) {
    try {
        std::shared_ptr<Printer> printer;
        {
            platform::Mutex::Guard lock(g_csHandles);
            const auto it = g_printers.find(reinterpret_cast<std::uintptr_t>(hPrinter));
            if (it == g_printers.end()) return Fail(FORMJET_INVALID_HANDLE);
            printer = std::move(it->second);
            g_printers.erase(it);
        }
        return Done();
    } catch (...) {
        return Fail(FORMJET_LINE_FAILED);
    }
}

// Sizes everything first and sets *pdwNeeded and *pdwCount before checking the buffer, so a call
// with a null buffer tells the caller how much to provide.
int PrinterEnum(std::uint32_t dwClass, void* pBuffer, std::uint32_t dwSize,
                std::uint32_t* pdwNeeded, std::uint32_t* pdwCount) {
    try {
        if (!pdwNeeded || !pdwCount) return Fail(FORMJET_INVALID_PARAMETER);
        struct Found {
            std::string name, port;
        };
        std::vector<Found> found;
        platform::StoreKey printers;
        std::vector<std::string> names;
        if (printers.Open(platform::HKEY_LOCAL_MACHINE, kPrintersKey) == platform::ERROR_SUCCESS &&
            printers.SubkeyNames(names) == platform::ERROR_SUCCESS) {
            // At most 4096 subkeys are looked at.
            if (names.size() > 4096) names.resize(4096);
            for (const std::string& name : names) {
                platform::StoreKey printer;
                if (printer.OpenBelow(printers, name) != platform::ERROR_SUCCESS) continue;
                if (QueryDword(printer, "Class") == dwClass)
                    found.push_back({name, QueryString(printer, "Port")});
            }
        }
        std::size_t needed = found.size() * sizeof(FORMJET_PRINTER_RECORD);
        // Three terminators per printer cover port, the empty description and name: one printer
        // "P1" on "COM1" needs one record plus 2 + 4 + 3 = 9 bytes.
        for (const Found& f : found) needed += f.name.size() + f.port.size() + 3;
        *pdwNeeded = static_cast<std::uint32_t>(needed);
        *pdwCount = 0;
        if (!pBuffer || dwSize < needed) return Fail(FORMJET_INSUFFICIENT_BUFFER);
        auto* records = static_cast<FORMJET_PRINTER_RECORD*>(pBuffer);
        // The texts follow the record array in the caller's buffer, and each record's pointers
        // point into that same buffer.
        char* text = static_cast<char*>(pBuffer) + found.size() * sizeof(FORMJET_PRINTER_RECORD);
        auto put = [&](const std::string& s) {
            std::memcpy(text, s.c_str(), s.size() + 1);
            const char* at = text;
            text += s.size() + 1;
            return at;
        };
        for (std::size_t i = 0; i < found.size(); ++i) {
            records[i].dwClass = dwClass;
            records[i].pPort = put(found[i].port);
            records[i].pDescription = put("");
            records[i].pName = put(found[i].name);
        }
        *pdwCount = static_cast<std::uint32_t>(found.size());
        return Done();
    } catch (...) {
        return Fail(FORMJET_LINE_FAILED);
    }
}

std::uint32_t FormjetGetLastError() {
    return formjet::detail::t_lastError;
}

// Returns the number of characters written without the zero, or 0 for an unknown code or no
// buffer; the text is cut to dwSize - 1, so a dwSize of 10 copies 9 characters.
std::uint32_t FormjetFormatMessage(std::uint32_t dwCode, char* pBuffer, std::uint32_t dwSize) {
    struct Text {
        std::uint32_t code;
        const char* text;
    };
    static const Text kTexts[] = {
        {FORMJET_INVALID_HANDLE, "The printer handle is invalid."},
        {FORMJET_INVALID_PARAMETER, "The parameter is incorrect."},
        {FORMJET_FILE_EXISTS, "The form already exists."},
        {FORMJET_INSUFFICIENT_BUFFER, "The data area passed is too small."},
        {FORMJET_IO_PENDING, "The printer is busy; the request was not carried out."},
        {FORMJET_INVALID_PRINTER_NAME, "The printer name is invalid."},
        {FORMJET_INVALID_FORM_NAME, "The form name is invalid."},
        {FORMJET_TIMEOUT, "The printer did not answer in time."},
        {FORMJET_NO_SESSION, "No printer session is open."},
        {FORMJET_LINE_FAILED, "The printer line failed."},
        {FORMJET_BAD_ANSWER, "The printer's answer could not be understood."},
    };
    char text[128] = {};
    bool found = false;
    for (const Text& t : kTexts) {
        if (t.code == dwCode) {
            std::snprintf(text, sizeof text, "%s", t.text);
            found = true;
        }
    }
    // Covers every code Answer can build from a two-byte refusal, 0 to 0xFFFF above
    // FORMJET_PRINTER_CODE.
    if (!found && dwCode >= FORMJET_PRINTER_CODE && dwCode <= FORMJET_PRINTER_CODE + 0xFFFF) {
        std::snprintf(text, sizeof text, "The printer refused the request (code %u).",
                      dwCode - FORMJET_PRINTER_CODE);
        found = true;
    }
    if (!found || !pBuffer || dwSize == 0) return 0;
    const std::size_t n = std::min<std::size_t>(std::strlen(text), dwSize - 1);
    std::memcpy(pBuffer, text, n);
    pBuffer[n] = '\0';
    return static_cast<std::uint32_t>(n);
}

}  // extern "C"
