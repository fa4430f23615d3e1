/*
 * Drives a ticket printer that checks each ticket before printing it. A header cut from the front
 * of a run's first message gives the starting ticket number and how many tickets the run holds.
 * Each first segment then waits until the stock code and bar code read back from the printer
 * match. The ticket number counts up per accepted ticket, and the run ends when the count reaches
 * zero. Failed reads eject the form and ask the operator; a Cancel abandons the session.
 */
#include "devices/DevicePrinterTNVKDM.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "core/OperatorQuestion.h"
#include "core/TraceLog.h"
#include "platform/Time.h"

namespace devices {

CDevicePrinterTNVKDM::CDevicePrinterTNVKDM(const std::string& strDeviceKey)
    : CDevicePrinterKDM(strDeviceKey, "CDevicePrinterTNVKDM", NoThreads{}) {
    StartThreads();
}

CDevicePrinterTNVKDM::~CDevicePrinterTNVKDM() {
    // Stops the threads before this part's members are destroyed, because the threads may call
    // them.
    StopThreads();
}

CTNVHeader CTNVHeader::Cut(std::string& text) {
    CTNVHeader h;
    // Takes up to kHeaderLength characters, and each field is filled only as far as the text
    // reaches. Positions 0–9 are the number, 10 a separator, 11–12 the count and 13 a separator.
    // For example, "0001234567 05 " gives number "0001234567" and count "05".
    const std::string header = text.substr(0, CDevicePrinterTNVKDM::kHeaderLength);
    h.bWhole = header.size() == CDevicePrinterTNVKDM::kHeaderLength;
    h.strTicketNumber = header.substr(0, 10);
    h.cSeparator1 = header.size() > 10 ? header[10] : 0;
    h.strTicketCount = header.size() > 11 ? header.substr(11, 2) : "";
    h.cSeparator2 = header.size() > 13 ? header[13] : 0;
    h.strTail = header.size() > 14 ? header.substr(14) : "";
    // The header, whole or partial, is removed from the text, so it is never printed.
    text.erase(0, header.size());
    return h;
}

bool CTNVHeader::IsValid() const {
    auto digits = [](const std::string& s, std::size_t n) {
        if (s.size() != n) return false;
        for (char c : s)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        return true;
    };
    // A text shorter than a header holds none.
    return bWhole && digits(strTicketNumber, 10) &&
           std::isspace(static_cast<unsigned char>(cSeparator1)) && digits(strTicketCount, 2) &&
           std::isspace(static_cast<unsigned char>(cSeparator2));
}

bool CDevicePrinterTNVKDM::MsgToTNVHeader(std::string& text) {
    const CTNVHeader h = CTNVHeader::Cut(text);
    m_bHeaderComplete = h.bWhole;
    m_strTicketNumber = h.strTicketNumber;
    m_cSeparator1 = h.cSeparator1;
    m_strTicketCount = h.strTicketCount;
    m_cSeparator2 = h.cSeparator2;
    m_strHeaderTail = h.strTail;
    // A count that is not digits gives 0 here; ValidateTNVHeader rejects such a header afterwards.
    m_iTicketsLeft = std::atoi(m_strTicketCount.c_str());
    TRACE_FORMAT(0, "CDevicePrinterTNVKDM::MsgToTNVHeader():", "'%s', %s %s",
                 m_strDeviceKey.c_str(), m_strTicketNumber.c_str(), m_strTicketCount.c_str());
    return m_bHeaderComplete;
}

bool CDevicePrinterTNVKDM::ValidateTNVHeader() {
    static const char* const kValidate = "CDevicePrinterTNVKDM::ValidateTNVHeader():";
    CTNVHeader h;
    h.bWhole = m_bHeaderComplete;
    h.strTicketNumber = m_strTicketNumber;
    h.cSeparator1 = m_cSeparator1;
    h.strTicketCount = m_strTicketCount;
    h.cSeparator2 = m_cSeparator2;
    const bool ok = h.IsValid();
    TRACE_FORMAT(ok ? 0 : 2, kValidate,
                 ok ? "'%s', Sucessfull:" : "'%s', Failed:", m_strDeviceKey.c_str());
    if (ok) m_bHeaderValid = true;
    return ok;
}

// Adds one to a decimal string in place, with carry. For example, "0000000199" becomes
// "0000000200". All nines wrap to all zeros, with no extra digit added.
void CDevicePrinterTNVKDM::NextTicketNumber(std::string& number) {
    for (std::size_t i = number.size(); i-- > 0;) {
        if (number[i] != '9') {
            ++number[i];
            return;
        }
        number[i] = '0';
    }
}

bool CDevicePrinterTNVKDM::TicketNV() {
    // The expected number may appear anywhere in the bar code that was read.
    if (m_strTicketNumber.empty() || m_strBarCode.find(m_strTicketNumber) == std::string::npos) {
        TRACE_FORMAT(0, "CDevicePrinterTNVKDM::TicketNV():", "'%s', Not ValidTicket Number:",
                     m_strDeviceKey.c_str());
        return false;
    }
    m_pHost->MarkTicketRunInProgress();
    // The count falls once per accepted ticket; at zero or below, the run is complete and the host
    // is told.
    if (--m_iTicketsLeft <= 0) {
        m_bRunComplete = true;
        m_pHost->EndTicketRun();
    }
    NextTicketNumber(m_strTicketNumber);
    TRACE_FORMAT(0, "CDevicePrinterTNVKDM::TicketNV():", "'%s', next %s", m_strDeviceKey.c_str(),
                 m_strTicketNumber.c_str());
    return true;
}

bool CDevicePrinterTNVKDM::EjectAndAsk(const std::string& text) {
    static_cast<void>(m_pComm->EjectForm());
    // A shutdown ends a question still waiting for the operator, as Cancel.
    core::CQuestionCancel cancel(&ThreadStopEvent());
    return core::AskOperator(text, core::MB_SYSTEMMODAL_OKCANCEL) != core::IDCANCEL;
}

bool CDevicePrinterTNVKDM::Abort() {
    m_pComm->PrintErrorMsg("CDevicePrinterTNVKDM::SendToDevice");
    // Nothing of the message was printed: the host's next try of it is printed, not judged
    // a repeat.
    DropHeadUnwritten();
    AbandonSession();
    return false;
}

bool CDevicePrinterTNVKDM::CheckBeforePrint(std::string& work) {
    // The looks at the run's flags and their changes are each one step of the host link: a
    // message judged meanwhile sees the flags before or after, never between.
    if (m_pHost->TakeTicketHeader()) {
        m_bRunComplete = false;
        MsgToTNVHeader(work);
        if (!ValidateTNVHeader()) {
            DropHeadUnwritten();
            AbandonSession();
            return false;
        }
    }
    if (m_bRunComplete) m_pHost->ExpectTicketHeaderAfterLastSegment();
    // Only a message's first segment is checked against the stock; later segments print at once.
    if (!m_pHost->g_iFirstSegment) return true;
    int iStockFailures = 0;
    // Polls every 100 ms while the send thread runs. If the thread stops, the loop ends in Abort.
    while (SendToDeviceThreadIsRunning()) {
        platform::Sleep(100);
        std::string code;
        if (!m_pComm->ReadStockCode(code)) {
            // Stock reads are retried quietly until kStockReadsBeforeAsking failures in a row.
            // Then the operator is asked, and the count starts again.
            if (++iStockFailures < kStockReadsBeforeAsking) continue;
            iStockFailures = 0;
            if (!EjectAndAsk(
                    "Unable to read stock code, insert tickets and Enter 'OK' to continue"))
                return Abort();
            continue;
        }
        // Only the first two characters of the form type and the stock code are compared. A code
        // shorter than two characters shows a blank in the message.
        const std::string expected = m_strFormType.substr(0, 2);
        if (code.substr(0, 2) != expected) {
            char text[128];
            std::snprintf(text, sizeof text, "Invalid Stockcode %c%c it should be %c%c ",
                          code.size() > 0 ? code[0] : ' ', code.size() > 1 ? code[1] : ' ',
                          expected[0], expected[1]);
            if (!EjectAndAsk(text)) return Abort();
            continue;
        }
        if (!m_pComm->ReadBarCode(m_strBarCode)) {
            if (!EjectAndAsk("Unable to read bar code, insert tickets and Enter 'OK' to continue"))
                return Abort();
            continue;
        }
        if (!TicketNV()) {
            std::string found = m_strBarCode.substr(0, 10);
            // Both numbers are padded to ten characters, so a short bar code or ticket number
            // still lines up in the question.
            found.resize(10, ' ');
            std::string wanted = m_strTicketNumber;
            wanted.resize(10, ' ');
            char text[128];
            std::snprintf(text, sizeof text, "Ticket number is %s it should be %s ", found.c_str(),
                          wanted.c_str());
            if (!EjectAndAsk(text)) return Abort();
            continue;
        }
        // Only a matched ticket reaches this line; each retry above starts again with a fresh
        // stock code read.
        m_pHost->MarkFirstSegment();
        return true;
    }
    return Abort();
}

}  // namespace devices
