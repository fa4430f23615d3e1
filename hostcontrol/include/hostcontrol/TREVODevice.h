// The device connection each control owns: it resolves an application and a session into an
// end system and a route, opens connections through the connection library (one per end
// system, one of them current), queues what arrives, sends on the current connection, and
// keeps the last error as a code and a text.
//
// The device takes no lock: its operations (called by its control) and the connection
// library's callbacks run on the control's thread, one at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "brxconn/BRXConn.h"
#include "hostcontrol/ConnImp.h"
#include "hostcontrol/ConnectionRetirer.h"
#include "hostcontrol/DeviceMessageQueue.h"
#include "hostcontrol/HostTable.h"

namespace hostcontrol {

using DevState = std::int32_t;
inline constexpr DevState DEV_NOT_CONNECTED = 0;
inline constexpr DevState DEV_CONNECTING = 1;
inline constexpr DevState DEV_IDLE = 2;
inline constexpr DevState DEV_RECEIVING = 3;
inline constexpr DevState DEV_SENDING = 4;
inline constexpr DevState DEV_DISCONNECTING = 5;

enum DEVICETYPE : std::int32_t { DEVICE_TERMINAL = 1, DEVICE_PRINTER = 2 };

class CTREVODevice {
public:
    static constexpr char CHANGE_CHANGE_CHAR = 0x01;
    static constexpr char C1 = 0x1F;
    static constexpr char C2 = 0x1E;

    CTREVODevice();
    virtual ~CTREVODevice();
    CTREVODevice(const CTREVODevice&) = delete;
    CTREVODevice& operator=(const CTREVODevice&) = delete;

    // ---- callbacks, in their slot order ----
    virtual void OnConnect(BRXError error);
    virtual void OnDisconnect(CConnImp* conn, BRXError error);
    virtual void OnSend(CConnImp* conn, BRXError error);
    virtual void OnReceive(CConnImp* conn, BRXError error, std::string* text);
    virtual void OnUnSolicitedMessage() {}
    virtual void OnSystemAvailable(int available);
    virtual void OnResource(CConnImp* conn, std::string lniata, int isNew);
    virtual void OnLock(BRXError) {}

    // ---- connections ----
    bool Connect(const std::string& appName, const std::string& session);
    bool ConnectEndSystem(const std::string& endSystem);
    bool Disconnect();
    // Gives up a connect still pending, and the change of end system it was for: its
    // connection goes (hostcontrol/ConnectionRetirer.h), with no callback of it to come; a
    // device with no current connection is left not connected, one whose current connection
    // remains is no longer connecting but idle on it.
    void DropPendingConnect();
    // Whether the disconnect asked last of the current connection can still be reported: not
    // when the device has none, nor when its provider refused it.
    [[nodiscard]] bool DisconnectCanCome() const noexcept {
        return m_pConn && !m_pConn->DisconnectRefused();
    }
    // Whether every connection given up has been freed.
    [[nodiscard]] bool RetiredAll() const noexcept { return m_retirer.Idle(); }
    bool DisconnectEndSystem(const std::string& endSystem);
    virtual bool ChangeSystem(const std::string& endSystem);
    bool DoChangeSystem(const std::string& data) const;

    // ---- traffic ----
    bool Send(std::string* data);
    bool Receive(std::string* out);
    bool ReleaseMessageQueue();

    // ---- state and errors ----
    // The current connection's state (not connected without one); reading it changes nothing.
    DevState GetStatus();
    static DevState GetDevState(BRXState state) noexcept { return state; }
    bool UpdateErrorStates(CConnImp* conn);
    std::int16_t GetLastError();
    std::int16_t GetProtocolLastError();
    void LastErrorMessage(std::string& text);
    void ProtocolLastErrorMessage(std::string& text);
    // Records a device error code with its text.
    void SetError(int code);
    // Records a result of a connection's call or callback with the text of that same code: a
    // device code's own text; else the connection's text when it reports that code, else the
    // code's common text. A code never goes out with the text of another.
    void SetResult(BRXError code, CConnImp* conn);
    // Records a connection's failure: its codes and texts (UpdateErrorStates), or the failure's
    // own code and text when there is no connection or it reports no error.
    void RecordFailure(BRXError code, CConnImp* conn);
    // Records the outcome of the pending connection's connect.
    void RecordConnect(BRXError error);

    bool AccumulateMsg(int accumulate);
    bool TranslateMsg(int translate);
    bool SetDeviceType(DEVICETYPE type);

    // ---- host table ----
    void InitialiseHostTable() noexcept { m_HostTable.RemoveAll(); }
    bool AddHost(const std::string* name, _HOSTTABLE* entry);
    bool RemoveHost(const _HOSTTABLE& entry);
    bool IsHostConnected(const std::string& name) const;
    bool UpDateHost(const std::string& name, const _HOSTTABLE* entry);
    bool ActivateConnection(const std::string& name);
    bool GetConnection(CConnImp* conn, const std::string& name);

    bool WaitForConnectSuccess();
    void FindLocaleInfo();

    std::string m_strAppName;
    std::string m_strSession;
    std::string m_strHomeEndSystem;
    CDeviceMessageQueue m_ReceiveQueue;
    CDeviceMessageQueue m_VUVEQueue;
    DEVICETYPE m_nDeviceType = DEVICE_PRINTER;
    CConnImp* m_pConn = nullptr;
    CHostTableMap m_HostTable;
    std::int32_t m_bTranslate = 0;
    std::int32_t m_bAccumulate = 0;
    std::int32_t m_bConnected = 0;
    std::int32_t m_bDisconnected = 0;
    DevState m_nState = DEV_NOT_CONNECTED;
    std::string m_strResource;
    std::int16_t m_nLastError = 0;
    std::int16_t m_nLastProtocolError = 0;
    std::string m_strLastError;
    std::string m_strLastProtocolError;
    _HOSTTABLE m_PendingHost;
    std::int32_t m_bConnectPending = 0;
    CConnImp* m_pParkedConn = nullptr;
    std::string m_strChangeTarget;
    std::int32_t m_bChangePending = 0;
    std::int32_t m_bJapan = 0;

protected:
    // Takes and frees the head of a queue into `out`, as Receive does (without the byte
    // substitution when `substitute` is false).
    bool TakeFrom(CDeviceMessageQueue& queue, std::string* out, bool substitute);
    // Gives a new connection its options before it opens, so that what it reads is read
    // under them from the first byte on: the device type, when `setDeviceType`.
    virtual void PrepareConnection(CConnImp& conn, bool setDeviceType);

private:
    // A connection to `endSystem` by `route`; false with the error recorded.
    bool Open(const std::string& route, const std::string& endSystem, bool setDeviceType);
    // Keeps a connection whose connect failed or whose line ended until the next connect or
    // the next one parked; the one parked before goes.
    void Park(CConnImp* conn);
    // Frees a connection the device is done with (none: nothing), through the retirer.
    void FreeConnection(CConnImp* conn, CConnectionRetirer::End end);
    // Asks a connection of the table to disconnect: state 5 with its result recorded.
    void BeginDisconnect(CConnImp& conn);
    bool SetOption(int option, int value);
    std::string Resolve(const std::string& name) const;

    CConnectionRetirer m_retirer;
};

// Whether the system's default locale is of Japan (territory JP).
bool IsJapaneseLocale();

}  // namespace hostcontrol
