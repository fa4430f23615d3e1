// The host link's side of the judge: each call judges under the state lock, then the link
// carries out what the judge asked for, in order (the connection steps without the lock).
#include <stdexcept>
#include <type_traits>

#include "HostTrevoInternal.h"
#include "core/HostTrevo.h"
#include "core/TraceLog.h"
#include "platform/Time.h"

namespace core {

using namespace hostlink;

namespace {

// Writes a trace entry; false for an effect of another kind.
bool WriteTrace(const HostLinkEffect& e) {
    // Trace kinds are written as they come: TRACE carries its level in m_nValue along with its
    // source place and label, while TRACE_TEXT and TRACE_DATA go out at level 0 with no place.
    switch (e.m_eKind) {
        case HostLinkEffect::TRACE:
            TraceLog().TraceString(e.m_nValue, e.m_pszFile, e.m_nLine, e.m_pszLabel, e.m_strText);
            return true;
        case HostLinkEffect::TRACE_TEXT:
            TraceLog().TraceMessage(0, e.m_strText);
            return true;
        case HostLinkEffect::TRACE_DATA:
            // TRACE_DATA keeps raw bytes in a std::string. Bytes views them as unsigned bytes
            // without a copy, and the size is passed as an int.
            TraceLog().TraceData(0, Bytes(e.m_strText).data(),
                                 static_cast<int>(e.m_strText.size()));
            return true;
        default:
            return false;
    }
}

}  // namespace

// Effects are carried out in the order the judge added them. WriteTrace takes every trace kind
// first, and any kind without a case below is ignored. Judge calls this after releasing m_csState,
// so the handlers here run without the state lock.
void CHostTrevo::Apply(const HostLinkEffects& effects) {
    for (const HostLinkEffect& e : effects) {
        if (WriteTrace(e)) continue;
        switch (e.m_eKind) {
            case HostLinkEffect::TRACE_EXCEPTION:
                // The exception is rebuilt from its stored what-text so the trace log can record
                // it as a thrown one. The text the log gives back becomes the last error.
                SetLastError(TraceLog().TraceException(e.m_pszFile, e.m_nLine,
                                                       std::runtime_error(e.m_strWhat),
                                                       e.m_pszLabel, e.m_strText));
                break;
            case HostLinkEffect::LAST_ERROR:
                // A nonzero value is taken as an error code; with zero, the error is the text.
                if (e.m_nValue != 0) {
                    SetLastError(static_cast<std::uint32_t>(e.m_nValue));
                } else {
                    SetLastError(e.m_strText);
                }
                break;
            case HostLinkEffect::CONNECTED:
                OnConnect(e.m_nValue);
                break;
            case HostLinkEffect::RECONNECT: {
                {
                    // The retry count is reset and the link goes back to the last host that
                    // worked, both under the state lock. The lock is released before the reconnect
                    // starts. Where no host has worked since TakeRoute cleared m_strLastGoodHost,
                    // the current host becomes empty.
                    platform::CriticalSection::Guard lock(m_csState);
                    m_nConnectionRetries = 0;
                    m_strCurrentHost = m_strLastGoodHost;
                }
                HostStartReconnect();
                break;
            }
            case HostLinkEffect::ADD_HOSTS:
                AddHostsFromControlFrame(e.m_strText);
                break;
            case HostLinkEffect::CHANGE_HOST:
                IssueChangeChange();
                break;
            case HostLinkEffect::TEMP_HOLD:
                // The status character travels in m_nValue and the sequence letter in m_nLetter.
                WriteTempHold(static_cast<char>(e.m_nValue), e.m_nLetter);
                break;
            default:
                break;
        }
    }
}

// With no store, nothing is written and m_bHoldRecorded is left as it was. Otherwise
// m_bHoldRecorded is set before any check, even when the write is skipped or fails.
void CHostTrevo::WriteTempHold(char cStatus, std::uint8_t byLetter) {
    if (!m_pRegistry) return;
    const std::string key = std::string(kApplicationKey) + "\\" + m_strDeviceName;
    m_bHoldRecorded = true;
    const bool normal = cStatus == NORMAL_STATUS;
    // Written at every acknowledgement, mostly the same as the last time: while nothing in
    // the store moved since that write, it holds the record already and is not looked at.
    std::string record = key;
    // The record is a fingerprint of what would be written. For example, a normal status gives
    // key, a zero byte, "0". A hold with letter C3 gives key, a zero byte, "1", then byte C3. The
    // zero byte keeps the key apart from the status part.
    record += '\0';
    record += normal ? '0' : '1';
    if (!normal) record += static_cast<char>(byLetter);
    // m_csHold guards the fingerprint and store version of the last successful write.
    platform::CriticalSection::Guard lock(m_csHold);
    // The write is skipped only when an earlier write succeeded, the record matches it, and the
    // store's version has not moved since.
    if (m_nHoldVersion != 0 && record == m_strHoldWritten &&
        m_pRegistry->Version() == m_nHoldVersion)
        return;
    // A failure to write the record changes nothing for the host: it is not reported.
    bool written = false;
    if (normal) {
        // Both values are always attempted, and written is true only if both succeed. The "Temp
        // Hold Ltsn" value is three spaces as a string for normal status, but the letter as a
        // DWORD for a hold.
        written = m_pRegistry->SetDWORD(key, "Temp Hold", 0);
        written = m_pRegistry->SetString(key, "Temp Hold Ltsn", "   ") && written;
    } else {
        written = m_pRegistry->SetDWORD(key, "Temp Hold", 1);
        written = m_pRegistry->SetDWORD(key, "Temp Hold Ltsn", byLetter) && written;
    }
    // The version is read after the writes, so the link's own writes become the baseline. On
    // failure the cache is cleared, so the next call writes again.
    m_nHoldVersion = written ? m_pRegistry->Version() : 0;
    m_strHoldWritten = written ? std::move(record) : std::string();
}

// Defaults to 1. With no store, 1 is returned and nothing is written. Where the value cannot be
// read, 1 is written back, and that write's result is ignored.
std::uint32_t CHostTrevo::ReadByPassKey() {
    std::uint32_t value = 1;
    if (!m_pRegistry) return value;
    if (!m_pRegistry->QueryDWORD(kApplicationKey, "ByPassKey", value)) {
        value = 1;
        static_cast<void>(m_pRegistry->SetDWORD(kApplicationKey, "ByPassKey", value));
    }
    return value;
}

// Runs one step of the judge under m_csState, collecting its effects. The lock is then released
// and the effects applied. if constexpr chooses between steps that return nothing and steps whose
// result is computed under the lock but returned only after Apply has run.
template <class Step>
auto CHostTrevo::Judge(Step step) {
    HostLinkEffects effects;
    platform::CriticalSection::Guard lock(m_csState);
    if constexpr (std::is_void_v<decltype(step(m_judge, effects))>) {
        step(m_judge, effects);
        // The lock must be dropped before Apply, because Apply's RECONNECT case takes m_csState
        // itself.
        lock.Unlock();
        Apply(effects);
    } else {
        auto result = step(m_judge, effects);
        lock.Unlock();
        Apply(effects);
        return result;
    }
}

// The current time is read before the lock is taken and handed to the judge with the message.
eDeviceAction CHostTrevo::MsgFromHost(std::string& msg) {
    const std::time_t now = platform::CurrentTime();
    return Judge(
        [&](HostMessageJudge& j, HostLinkEffects& e) { return j.MsgFromHost(msg, now, e); });
}

eDeviceAction CHostTrevo::MsgFromHostProtected(std::string& msg) {
    return Judge(
        [&](HostMessageJudge& j, HostLinkEffects& e) { return j.MsgFromHostProtected(msg, e); });
}

// The message itself is not used; the judge's control step takes only the effects.
eDeviceAction CHostTrevo::MsgFromHostControl(std::string&) {
    return Judge([&](HostMessageJudge& j, HostLinkEffects& e) { return j.MsgFromHostControl(e); });
}

eDeviceAction CHostTrevo::MsgFromHostUnProtected(std::string& msg) {
    return Judge(
        [&](HostMessageJudge& j, HostLinkEffects& e) { return j.MsgFromHostUnProtected(msg, e); });
}

eDeviceAction CHostTrevo::MsgFromATB2(std::string& msg, bool bFramed) {
    const std::time_t now = platform::CurrentTime();
    return Judge([&](HostMessageJudge& j, HostLinkEffects& e) {
        return j.MsgFromATB2(msg, bFramed, now, e);
    });
}

eDeviceAction CHostTrevo::MsgFromATB2AnswerBack(std::string& msg) {
    const std::time_t now = platform::CurrentTime();
    return Judge([&](HostMessageJudge& j, HostLinkEffects& e) {
        return j.MsgFromATB2AnswerBack(msg, now, e);
    });
}

std::size_t CHostTrevo::MsgFromHostSpannedDLESequences(std::string& msg) {
    return Judge([&](HostMessageJudge& j, HostLinkEffects& e) {
        return j.MsgFromHostSpannedDLESequences(msg, e);
    });
}

std::string CHostTrevo::MsgAckToHostCreate(char cAckType) {
    return Judge(
        [&](HostMessageJudge& j, HostLinkEffects& e) { return j.MsgAckToHostCreate(cAckType, e); });
}

std::string CHostTrevo::MsgAckToHostCreate(char cAckType,
                                           const std::optional<HostMessageHeader>& written) {
    // Without a written header, the ack is built as by the plain overload; with one, the judge
    // builds it from that header.
    if (!written) return MsgAckToHostCreate(cAckType);
    return Judge([&](HostMessageJudge& j, HostLinkEffects& e) {
        return j.MsgAckToHostCreate(cAckType, *written, e);
    });
}

std::string CHostTrevo::MsgAckToHostCreateATB2(char cStatus) {
    return Judge([&](HostMessageJudge& j, HostLinkEffects& e) {
        return j.MsgAckToHostCreateATB2(cStatus, e);
    });
}

std::string CHostTrevo::MsgAckToHostCreateTNV(char cStatus) {
    return Judge([&](HostMessageJudge& j, HostLinkEffects& e) {
        return j.MsgAckToHostCreateTNV(cStatus, e);
    });
}

std::string CHostTrevo::MsgAckToHostCreateAsyncMini(char cStatus) {
    return Judge([&](HostMessageJudge& j, HostLinkEffects& e) {
        return j.MsgAckToHostCreateAsyncMini(cStatus, e);
    });
}

std::string CHostTrevo::MsgOutOfSequenceToHostCreate() {
    return Judge(
        [&](HostMessageJudge& j, HostLinkEffects& e) { return j.MsgOutOfSequenceToHostCreate(e); });
}

std::string CHostTrevo::MsgAckToATB2Create() {
    return Judge([&](HostMessageJudge& j, HostLinkEffects& e) { return j.MsgAckToATB2Create(e); });
}

void CHostTrevo::MsgAckFromDevice(bool bTempHold) {
    return Judge(
        [&](HostMessageJudge& j, HostLinkEffects& e) { return j.MsgAckFromDevice(bTempHold, e); });
}

void CHostTrevo::MsgFromHostReformat(std::string& msg) {
    return Judge(
        [&](HostMessageJudge& j, HostLinkEffects& e) { return j.MsgFromHostReformat(msg, e); });
}

void CHostTrevo::MsgTranslateEbcdicToAscii(std::string& msg) {
    return Judge([&](HostMessageJudge& j, HostLinkEffects& e) {
        return j.MsgTranslateEbcdicToAscii(msg, e);
    });
}

void CHostTrevo::MaintainTSN() {
    return Judge([&](HostMessageJudge& j, HostLinkEffects& e) { return j.MaintainTSN(e); });
}

void CHostTrevo::ForgetMessage(const HostMessageHeader& message) {
    // These steps take no effects, so the list stays empty and Apply does nothing.
    return Judge([&](HostMessageJudge& j, HostLinkEffects&) { return j.ForgetMessage(message); });
}

bool CHostTrevo::TakeTicketHeader() {
    return Judge([](HostMessageJudge& j, HostLinkEffects&) { return j.TakeTicketHeader(); });
}

void CHostTrevo::EndTicketRun() {
    Judge([](HostMessageJudge& j, HostLinkEffects&) { j.EndTicketRun(); });
}

void CHostTrevo::ExpectTicketHeaderAfterLastSegment() {
    Judge([](HostMessageJudge& j, HostLinkEffects&) { j.ExpectTicketHeaderAfterLastSegment(); });
}

void CHostTrevo::GetLTSN() {
    return Judge([&](HostMessageJudge& j, HostLinkEffects& e) { return j.GetLTSN(e); });
}

void CHostTrevo::MaintainTSNThenHold() {
    return Judge([&](HostMessageJudge& j, HostLinkEffects& e) { return j.MaintainTSNThenHold(e); });
}

void CHostTrevo::SetDeviceStatus(char cStatus) {
    return Judge(
        [&](HostMessageJudge& j, HostLinkEffects& e) { return j.SetDeviceStatus(cStatus, e); });
}

void CHostTrevo::SetHostState(int eState) {
    return Judge(
        [&](HostMessageJudge& j, HostLinkEffects& e) { return j.SetHostState(eState, e); });
}

// As a const method, this cannot run Apply. Only trace effects are written here, and any other
// kind the judge adds is dropped.
std::string CHostTrevo::RequestForHostReset() const {
    HostLinkEffects effects;
    std::string ack;
    {
        platform::CriticalSection::Guard lock(m_csState);
        ack = m_judge.RequestForHostReset(effects);
    }
    for (const HostLinkEffect& e : effects) WriteTrace(e);
    return ack;
}

// --- Readers of the judge's state -------------------------------------------------------

char CHostTrevo::GetDeviceStatus() const {
    // Each reader locks for a single field, so values from two separate reads may come from
    // different states of the judge.
    platform::CriticalSection::Guard lock(m_csState);
    return m_judge.m_eDeviceStatus;
}

eHostState CHostTrevo::GetHostState() const {
    platform::CriticalSection::Guard lock(m_csState);
    return m_judge.m_eHostState;
}

bool CHostTrevo::IsCompleteMessage() const {
    platform::CriticalSection::Guard lock(m_csState);
    return m_judge.IsCompleteMessage();
}

bool CHostTrevo::IsDeviceControlMessage() const {
    platform::CriticalSection::Guard lock(m_csState);
    return m_judge.IsDeviceControlMessage();
}

std::time_t CHostTrevo::GetMessageTime() const {
    platform::CriticalSection::Guard lock(m_csState);
    return m_judge.m_timeMessage;
}

std::time_t CHostTrevo::GetDeviceTime() const {
    platform::CriticalSection::Guard lock(m_csState);
    return m_judge.m_timeDevice;
}

std::uint8_t CHostTrevo::GetHostLTSN() const {
    platform::CriticalSection::Guard lock(m_csState);
    return m_judge.m_byHostLTSN;
}

std::uint8_t CHostTrevo::GetHostC1() const {
    platform::CriticalSection::Guard lock(m_csState);
    return m_judge.m_byHostC1;
}

// The header is copied out while the lock is held.
HostMessageHeader CHostTrevo::GetHostHeader() const {
    platform::CriticalSection::Guard lock(m_csState);
    return m_judge.Header();
}

std::uint8_t CHostTrevo::GetHostC2() const {
    platform::CriticalSection::Guard lock(m_csState);
    return m_judge.m_byHostC2;
}

std::uint8_t CHostTrevo::GetHostExpectedTSN() const {
    platform::CriticalSection::Guard lock(m_csState);
    return m_judge.m_byHostExpectedTSN;
}

std::string CHostTrevo::GetDeviceData() const {
    platform::CriticalSection::Guard lock(m_csState);
    return m_judge.m_strDeviceData;
}

}  // namespace core
