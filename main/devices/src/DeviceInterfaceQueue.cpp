/*
 * Drives a device that writes host text into an interface queue through CInterfaceQueueOutput. The
 * constructor reads the device key with no defaults, derives the queue path, folder and name,
 * makes sure the queue name file exists and starts the send thread. Host words arrive through the
 * connection and receive handlers, which keep the status message current. The Verdict methods
 * answer them, and VerdictControl can put a reset or end-of-job marker into the hand-off queue
 * instead. SendToDevice then writes each head buffer with its type to the output.
 */
#include "devices/DeviceInterfaceQueue.h"

#include "core/TraceLog.h"
#include "core/VekaStrings.h"
#include "devices/DeviceKey.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Time.h"

namespace devices {

// The host link of an interface queue, which also tells the device what the host's last
// message was.
class CDeviceInterfaceQueue::CHostLink final : public core::CHostTrevo {
public:
    using core::CHostTrevo::CHostTrevo;

    // The last host message's C1 and C2 (EBCDIC), and whether it was a reset.
    void LastMessage(std::uint8_t& c1, std::uint8_t& c2, bool& bReset) const {
        // The three values are copied under m_csState, so they are read together as one set.
        platform::CriticalSection::Guard lock(m_csState);
        c1 = m_judge.m_byHostC1;
        c2 = m_judge.m_byHostC2;
        bReset = m_judge.m_CRFlag;
    }
    bool SpecialActions() const noexcept { return Settings().m_bSpecialActions; }
};

// Each marker is queued as host text with type 0 and goes through the same Write path as host
// data.
const std::string CDeviceInterfaceQueue::kResetMarker = "\r*** RESET ***\xFF\r";
const std::string CDeviceInterfaceQueue::kEndOfJobMarker = "\r*** EOJ ***\xFF\xFE\r";

CDeviceInterfaceQueue::CDeviceInterfaceQueue(const std::string& strDeviceKey) {
    std::string strType;
    std::string strName;
    std::string strQueuePath = "C:\\SPL";
    std::string strQueueName;
    std::string strQueueDrive;
    std::string strTerminator;
    std::uint32_t dwNativeFormat = 0, dwQueueType = 0, dwInsertLineFeed = 0;
    {
        // No defaults key for this kind: a value that cannot be read keeps its start value.
        CDeviceKey key(CDeviceKey::DevicePath(strDeviceKey));
        key.Read("Device Type", strType);
        key.Read("Device Name", strName);
        key.Read("QueuePath", strQueuePath);
        key.Read("QueueName", strQueueName);
        key.Read("QueueDrive", strQueueDrive);
        key.Read("NativeFormat", dwNativeFormat);
        key.Read("QueueType", dwQueueType);
        key.Read("Insert Line Feed", dwInsertLineFeed);
        key.BuildTerminator();
        key.Read("Terminator Data", strTerminator);
    }
    CInterfaceQueueSettings s;
    // Example: drive "D" and path "\SPL\Q1" give "D:\SPL\Q1"; an empty path gives "D:", which
    // becomes "D:\".
    s.strQueuePath = strQueueDrive + ":" + strQueuePath;
    if (s.strQueuePath.size() == 2) s.strQueuePath += "\\";
    // The folder keeps the text up to and including the last backslash, so "D:\SPL\Q1" gives
    // "D:\SPL\"; with no backslash, npos + 1 wraps to 0 and the folder is empty.
    s.strQueueFolder = s.strQueuePath.substr(0, s.strQueuePath.rfind('\\') + 1);
    s.dwNativeFormat = dwNativeFormat;
    s.wRecordCode = CInterfaceQueueOutput::RecordCode(dwQueueType);
    // An empty QueueName is replaced by a fixed default on the same drive.
    m_strQueueName = strQueueDrive + ":" +
                     (strQueueName.empty() ? std::string("\\KBO\\@Trevo30") : strQueueName);

    std::string strHost;
    std::string strSession;
    std::unique_ptr<core::CHostTrevo> pHost;
    // Without a readable Host value, or with "None", the device runs with no host link and an
    // empty session.
    if (ReadHostLink(strDeviceKey, strHost, strSession))
        pHost = std::make_unique<CHostLink>(strDeviceKey, strHost, dwInsertLineFeed != 0, false,
                                            strTerminator, true, false);

    // The queue name file is made when missing.
    {
        platform::File file;
        const auto path = platform::MapPath(m_strQueueName);
        // A name that maps to no path, or a file that can be neither opened nor made, is only
        // traced and construction goes on.
        if (path.empty() || !file.Open(path, platform::File::Disposition::OpenAlways))
            TRACE_LAST_ERROR("CDeviceInterfaceQueue::CDeviceInterfaceQueue(): ::CreateFile():");
    }
    // The output exists before the send thread starts, since that thread's SendToDevice calls
    // Write on it.
    m_pOutput =
        std::make_unique<CInterfaceQueueOutput>(static_cast<IDeviceReport&>(*this), std::move(s));
    PreCreateDevice(strDeviceKey, strName, strSession, strType, std::move(pHost));
    if (!StartSendThread([this] { SendThread(); }))
        CDevice::SetLastError(
            TRACE_LAST_ERROR("CDeviceInterfaceQueue::CDeviceInterfaceQueue(): AfxBeginThread():"));
}

CDeviceInterfaceQueue::~CDeviceInterfaceQueue() {
    TRACE_FORMAT(0, "CDeviceInterfaceQueue::~CDeviceInterfaceQueue():", "Destruct, '%s'",
                 m_strDeviceKey.c_str());
    // Threads stop first, so no Write can run while the output is destroyed.
    StopThreads();
    m_pOutput.reset();  // closes the queue file and an open native file
}

CDeviceInterfaceQueue::CHostLink* CDeviceInterfaceQueue::Link() const {
    return static_cast<CHostLink*>(m_pHost.get());
}

void CDeviceInterfaceQueue::ReportLastErrorId(std::uint32_t nStringId) {
    CDevice::SetLastError(core::LoadVekaString(nStringId));
}

void CDeviceInterfaceQueue::ReportTime() {
    m_timeSendToDevice = platform::CurrentTime();
}

void CDeviceInterfaceQueue::OnDeviceStateSet(core::eDeviceState eState) {
    // Only busy and available change the status message; other states leave it as it is.
    if (eState == core::DEVICE_ONLINE_BUSY) SetStatusMessage(core::IDS_PROCESS_BLOCK);
    if (eState == core::DEVICE_ONLINE_AVAILABLE) SetStatusMessage(core::IDS_CHECK_NEW_BLOCK);
}

void CDeviceInterfaceQueue::SetStatusFromConnectionState() {
    SetStatusFromConnection();
}

void CDeviceInterfaceQueue::OnConnect(long lFlag) {
    CDevice::OnConnect(lFlag);
    // Each connection event lets the base class update its state first, and the status is then
    // refreshed from that state.
    SetStatusFromConnectionState();
}

void CDeviceInterfaceQueue::OnDisconnect(long lFlag) {
    CDevice::OnDisconnect(lFlag);
    SetStatusFromConnectionState();
}

void CDeviceInterfaceQueue::OnSystemAvailable(long lFlag) {
    CDevice::OnSystemAvailable(lFlag);
    SetStatusFromConnectionState();
}

void CDeviceInterfaceQueue::OnSend(long lFlag) {
    CDevice::OnSend(lFlag);
    SetStatusFromConnectionState();
}

void CDeviceInterfaceQueue::OnResource(long lFlag) {
    CDevice::OnResource(lFlag);
    SetStatusFromConnectionState();
}

void CDeviceInterfaceQueue::OnLock(long lFlag) {
    CDevice::OnLock(lFlag);
    SetStatusFromConnectionState();
}

void CDeviceInterfaceQueue::OnUnLock(long lFlag) {
    CDevice::OnUnLock(lFlag);
    SetStatusFromConnectionState();
}

void CDeviceInterfaceQueue::OnHostReceive() {
    // The status shows the block as in process before the common receive handling runs.
    SetStatusMessage(core::IDS_PROCESS_BLOCK);
    OnHostReceiveCommon();
}

void CDeviceInterfaceQueue::VerdictAckOnly() {
    // The host is answered with status '0' only when there is a host link; the device becomes
    // available either way.
    if (m_pHost) SendToHost(m_pHost->MsgAckToHostCreate('0'));
    SetDeviceState(core::DEVICE_ONLINE_AVAILABLE);
}

void CDeviceInterfaceQueue::VerdictIgnore() {
    SetDeviceState(core::DEVICE_ONLINE_AVAILABLE);
    // The send thread is woken right after the device is marked available.
    SendToDeviceThreadWakeUp(true);
}

void CDeviceInterfaceQueue::VerdictControl() {
    CHostLink* pLink = Link();
    if (!pLink) return;
    std::uint8_t c1 = 0, c2 = 0;
    bool bReset = false;
    pLink->LastMessage(c1, c2, bReset);
    const bool bQueueFile = m_pOutput->Settings().dwNativeFormat == 0;
    // The reset marker needs C1 and C2 of 0xC3 and 0xD9 with the reset flag set, and the
    // end-of-job marker needs 0xC3 and 0xE3. Both also need special actions on and NativeFormat 0;
    // any other message, or native output, is only acknowledged.
    if (c1 == 0xC3 && c2 == 0xD9 && bReset && pLink->SpecialActions() && bQueueFile) {
        m_handOff.AddString(kResetMarker, 0, pLink->GetHostHeader());
        // No acknowledgement is sent here; the marker goes out through the send thread like host
        // data.
        SendToDeviceThreadWakeUp(true);
    } else if (c1 == 0xC3 && c2 == 0xE3 && pLink->SpecialActions() && bQueueFile) {
        m_handOff.AddString(kEndOfJobMarker, 0, pLink->GetHostHeader());
        SendToDeviceThreadWakeUp(true);
    } else {
        SendToHost(pLink->MsgAckToHostCreate('0'));
        SetDeviceState(core::DEVICE_ONLINE_AVAILABLE);
    }
}

bool CDeviceInterfaceQueue::SendToDevice() {
    static constexpr const char* kLabel = "CDeviceInterfaceQueue::SendToDevice():";
    int iType = 0;
    const std::string text = TakeHeadText(kLabel, iType);
    if (iType != 0) TRACE_FORMAT(0, kLabel, "'%s', Last buffer in message", m_strDeviceKey.c_str());
    // On a failed write the send time stays unchanged and false goes back to the send loop.
    if (!m_pOutput->Write(text, iType)) return false;
    m_timeSendToDevice = platform::CurrentTime();
    return true;
}

void CDeviceInterfaceQueue::SendThread() {
    core::CSendLoopStyle style;
    // The loop gets '0' as its ack type, the same status VerdictAckOnly sends, and a 10 ms pause.
    style.cAckType = '0';
    style.bOfflineOnlySleeps = true;
    style.dwPauseMs = 10;
    SendToDeviceThreadLoop(style);
}

}  // namespace devices
