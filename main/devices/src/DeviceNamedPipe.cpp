/*
 * Serves host output to a client over a local named pipe. The constructor reads the device key,
 * falls back to the "Named Pipe" defaults when any read failed, creates the pipe and starts the
 * send thread, which in turn starts the receive thread. The send thread writes each head buffer
 * with WriteToNamedPipe and marks the device offline on failure. The receive thread waits for the
 * client's message, then disconnects the pipe and marks the device offline until the next write
 * succeeds. Cancel on the pipe ends both threads' waits at destruction and at shutdown.
 */
#include "devices/DeviceNamedPipe.h"

#include "core/TraceLog.h"
#include "devices/DeviceKey.h"
#include "platform/Time.h"

namespace devices {

CDeviceNamedPipe::CDeviceNamedPipe(const std::string& strDeviceKey) {
    std::string strType;
    std::string strName;
    std::string strPipe;
    std::string strTerminator;
    std::uint32_t dwInsertLineFeed = 0;
    bool bFailed;
    {
        CDeviceKey key(CDeviceKey::DevicePath(strDeviceKey));
        key.Read("Device Type", strType);
        key.Read("Device Name", strName);
        key.Read("Pipe Name", strPipe);
        key.Read("Insert Line Feed", dwInsertLineFeed);
        key.BuildTerminator();
        key.Read("Terminator Data", strTerminator);
        bFailed = key.AnyFailed();
    }
    if (bFailed) {
        CDeviceKey defaults(CDeviceKey::DefaultsPath("Named Pipe"));
        defaults.ReadIfUnset("Device Type", strType);
        defaults.ReadIfUnset("Device Name", strName);
        defaults.ReadIfUnset("Pipe Name", strPipe);
        defaults.ReadIfUnset("Insert Line Feed", dwInsertLineFeed);
        defaults.ReadIfUnset("Terminator Data", strTerminator);
    }
    // Example: a Pipe Name of "Orders" gives "\\.\PIPE\Orders", a name in the local pipe
    // namespace.
    m_strPipeName = "\\\\.\\PIPE\\" + strPipe;

    std::string strSession;
    std::unique_ptr<core::CHostTrevo> pHost =
        MakeHostLink(strDeviceKey, dwInsertLineFeed != 0, strTerminator, strSession);
    PreCreateDevice(strDeviceKey, strName, strSession, strType, std::move(pHost));
    // The device stays offline until the send thread starts and marks it available.
    SetDeviceState(core::DEVICE_OFFLINE);
    m_pPipe = std::make_unique<CPipe>(m_strPipeName);
    // The pipe is ready before the send thread begins, since that thread and the receive thread it
    // starts both use m_pPipe.
    m_pPipe->InitializeNamedPipe();
    if (!StartSendThread([this] { SendThread(); }))
        SetLastError(TRACE_LAST_ERROR("CDeviceNamedPipe::CDeviceNamedPipe(): AfxBeginThread():"));
}

CDeviceNamedPipe::~CDeviceNamedPipe() {
    TRACE_FORMAT(0, "CDeviceNamedPipe::~CDeviceNamedPipe():", "Destruct, '%s'",
                 m_strDeviceKey.c_str());
    // Cancel comes before StopThreads, so threads blocked in pipe waits return and can be joined.
    m_pPipe->Cancel();
    StopThreads();
    m_pPipe.reset();  // closes the pipe
}

bool CDeviceNamedPipe::SendToDevice() {
    static constexpr const char* kLabel = "CDeviceNamedPipe::SendToDevice():";
    int iType = 0;
    const std::string text = TakeHeadText(kLabel, iType);
    // A nonzero iType marks the last buffer of a message.
    if (!m_pPipe->WriteToNamedPipe(text, iType != 0)) {
        SetLastError(m_pPipe->LastErrorText());
        SetDeviceState(core::DEVICE_OFFLINE);
        return false;
    }
    TRACE_STRING(0, "CDeviceNamedPipe::WriteToNamedPipe():", "Out of if Loop");
    m_timeSendToDevice = platform::CurrentTime();
    // Only a successful write is counted, by its full text length.
    CountDeviceSent(text.size());
    SetDeviceState(core::DEVICE_ONLINE_AVAILABLE);
    return true;
}

void CDeviceNamedPipe::SendThread() {
    SetDeviceState(core::DEVICE_ONLINE_AVAILABLE);
    // The receive thread is started from here, so it runs only once the send thread does.
    if (!StartReceiveThread([this] { ReceiveFromDeviceThreadLoop(); }))
        SetLastError(TRACE_LAST_ERROR("CDeviceNamedPipe::SendThread(): AfxBeginThread():"));
    core::CSendLoopStyle style;
    style.bAvailableAfterWrite = true;
    style.bOfflineOnlySleeps = true;
    SendToDeviceThreadLoop(style);
}

void CDeviceNamedPipe::SendToDeviceOutputOver(core::eTimeOutResult) {
    // A client's "CLOSE" (or a failed write) keeps the device offline until the next write
    // succeeds, whichever thread gets here first.
    SetDeviceStateUnlessOffline(core::DEVICE_ONLINE_AVAILABLE);
}

bool CDeviceNamedPipe::ReceiveFromDevice() {
    return m_pPipe->PipeReceiveAck1();
}

std::optional<platform::DWORD> CDeviceNamedPipe::ReceiveRoundOver(bool bReceived) {
    if (bReceived) {
        // A failed disconnect is only traced; the device goes offline all the same.
        if (!m_pPipe->ResetNamedPipe())
            TRACE_LAST_ERROR("CDeviceNamedPipe::ReceiveThread(): ::DisconnectNamedPipe():");
        SetDeviceState(core::DEVICE_OFFLINE);
    }
    // The look for the client's message waits by itself: the next round begins at once.
    return std::nullopt;
}

void CDeviceNamedPipe::ShutDown() {
    TRACE_FORMAT(2, "CDeviceNamedPipe::ShutDown(): ::WaitForSingleObject():",
                 "'%s', Entering Shutdown", m_strDeviceKey.c_str());
    // Ends the pipe's waits, so both threads see their run flags at once; they are joined.
    m_pPipe->Cancel();
    CDevice::ShutDown();
}

}  // namespace devices
