// The transport's slots, its callbacks from the socket provider and its state machine. The
// segment, window and acknowledgement steps are in BRXBTSteps.cpp.
#include "brxbt/BRXBT.h"

#include <cstring>

#include "brxbt/TransportLog.h"
#include "platform/Text.h"

namespace brxbt {

// The prefix is joined to the format by literal concatenation, so the first variadic argument must
// be a string literal; level 0 is used for traces and 2 for failures.
#define BTLOG(level, ...) TransportTrace(level, "BRXBT::" __VA_ARGS__)

BRXBT::BRXBT(ITransportContainer* container, const ProviderFactory& makeProvider)
    : m_container(container) {
    if (!container) BTLOG(2, "BRXBT() The container is NULL ");
    // The provider is built from *this, so it gets the transport as its callback target before the
    // constructor ends; without a factory m_provider stays empty and Connect, SetOption and
    // Receive answer BRX_INTERNAL_ERROR.
    if (makeProvider) m_provider = makeProvider(*this);
}

BRXBT::~BRXBT() {
    // The socket and its watch go first: nothing of theirs reaches a transport half gone.
    m_provider.reset();
}

BRXError BRXBT::Connect(const char* route, const char* endSystem) {
    // A Connect in any state other than NOT_CONNECTED does nothing and reports 0.
    if (m_state != NOT_CONNECTED) return 0;
    m_lastError = 0;
    (void)SwitchState(CONNECTING);
    m_route = route ? route : "";
    if (!m_provider) return BRX_INTERNAL_ERROR;
    const BRXError result = m_provider->Connect(m_route.c_str(), endSystem ? endSystem : "");
    ReadTimeOut(m_route);
    // BRX_WAITING means the outcome comes later through OnConnect, so only other non-zero results
    // roll the state back and copy the provider's error.
    if (result != 0 && result != BRX_WAITING) {
        (void)SwitchState(NOT_CONNECTED);
        TakeProviderError();
    }
    return result;
}

BRXError BRXBT::Disconnect() {
    BTLOG(0, "Disconnect() : Calling SPObject::Disconnect().");
    const BRXError result = m_provider ? m_provider->Disconnect() : BRX_NO_CONNECT;
    // The provider's result is kept and returned unless the switch to NOT_CONNECTED fails, in
    // which case 1012 replaces it.
    if (!SwitchState(NOT_CONNECTED)) return 1012;
    return result;
}

BRXError BRXBT::SetOption(int option, char* value) {
    if (!m_provider) return BRX_INTERNAL_ERROR;
    // Option 4 is treated here as the binary-mode switch, and is then still passed on to the
    // provider like every other option.
    if (option == 4) {
        if (m_state == NOT_CONNECTED) return BRX_NO_CONNECT;
        // Only a case-insensitive "true" turns binary mode on; null or any other text turns it
        // off. On goes to BTS_IDLE, off goes to CONNECTED.
        m_binary = platform::EqualsNoCase(value ? value : "", "true");
        if (m_binary) {
            BTLOG(0, "SetOption(): Binary Mode : TRUE");
            if (!SwitchState(BTS_IDLE)) BTLOG(2, "SetOption(): SwitchState(IDLE) failed");
        } else {
            BTLOG(0, "SetOption(): Binary Mode : FALSE. Switch to CONNECTED");
            (void)SwitchState(CONNECTED);
        }
    }
    return m_provider->SetOption(option, value);
}

BRXError BRXBT::GetOption(int option, char* value) {
    if (option == 4) {
        // Answered from the local flag without reaching the provider; the buffer needs room for 6
        // bytes ("false" and its terminator).
        if (value) std::strcpy(value, m_binary ? "true" : "false");
        return 0;
    }
    return m_provider ? m_provider->GetOption(option, value) : BRX_INTERNAL_ERROR;
}

bool BRXBT::SetAppHeader(const std::uint8_t header[2]) {
    // The flag is cleared first, so a refused call also withdraws a header set earlier.
    m_appHeaderSet = false;
    if (!m_binary) {
        SetError(BT_BINARY_MODE_NOT_SET);
        return false;
    }
    m_pac[0] = header[0];
    m_pac[1] = header[1];
    m_appHeaderSet = true;
    return true;
}

BRXError BRXBT::SendData(int length, const char* data) {
    BTLOG(0, "SendData() : Data Length is : %d", length);
    if (!m_binary) {
        BTLOG(0, "SendData() :  Sending in NORMAL mode :");
        // In normal mode a null buffer is accepted only with length 0.
        if (length < 0 || (!data && length > 0)) return BRX_INVALID_OPTION;
        return SendNormal(reinterpret_cast<const std::uint8_t*>(data),
                          static_cast<std::size_t>(length));
    }
    if (!m_appHeaderSet) {
        SetError(BT_APP_HEADER_NOT_SET);
        BTLOG(2, "SendData() :  App Header Not Set");
        return BT_APP_HEADER_NOT_SET;
    }
    // A message is 1 to 65,535 segments: SEQ2 has 16 bits.
    if (length <= 0 || !data ||
        static_cast<std::size_t>(length) > std::size_t{0xFFFF} * kMaxSegmentData)
        return BRX_INVALID_OPTION;
    BTLOG(0, "SendData() : Current State :%s", GetStateName(m_state));
    // Binary data is taken only in BTS_IDLE; in any other state the call returns 0 and nothing is
    // split or sent.
    if (m_state != BTS_IDLE) return 0;
    m_haveLastFinalAck = false;  // the conversation has moved on
    // The cluster is made on the first binary send and reused for later messages.
    if (!m_segments) m_segments = std::make_unique<CBTSegmentCluster>();
    (void)m_segments->SplitMessage(reinterpret_cast<const std::uint8_t*>(data),
                                   static_cast<std::uint32_t>(length));
    m_segmentCount = m_segments->SegmentCount();
    // The window is reset to segment 0 before the first step.
    m_windowStart = 0;
    // The step into BTS_SENDING_FIRST_SEG leaves in m_nextState the state to continue with, which
    // is entered at once on success. On failure, only a next state of NOT_CONNECTED counts as a
    // lost connection and reaches the container through OnSend with the provider's error; other
    // failures leave the state unchanged.
    if (SwitchState(BTS_SENDING_FIRST_SEG)) {
        BTLOG(2, "SendData() : SwitchState(BTS_SENDING_FIRST_SEG) Succeeded.");
        (void)SwitchState(m_nextState);
    } else {
        BTLOG(2, "SendDate() : SwitchState(BTS_SENDING_FIRST_SEG) Failed. Switch to NOT_CONNECTED");
        if (m_nextState == NOT_CONNECTED) {
            TakeProviderError();
            (void)SwitchState(NOT_CONNECTED);
            if (m_container) m_container->OnSend(m_lastError);
        }
    }
    return 0;
}

BRXError BRXBT::Receive(char** data, int* length) {
    if (!m_provider) return BRX_INTERNAL_ERROR;
    BTLOG(0, "Receive() : State(%s): FinalSegmentRecd: %d", GetStateName(m_state),
          m_finalSegmentReceived ? 1 : 0);
    // A binary message is handed out only once its final segment has arrived; until then the call
    // falls through to the provider's ReceiveMsg, even in binary mode.
    if (m_binary && m_finalSegmentReceived && m_segments) {
        BTLOG(0, "Receive() :  Final Segment is recd. Accumulate the data.");
        m_received.assign(m_segments->TotalLength(), 0);
        (void)m_segments->AssembleMessage(m_received.data());
        BTLOG(0, "Receive() :  Preparing the binary data and passing it on. Length :%zu",
              m_received.size());
        // The pointer refers to the transport's own m_received buffer, not a copy, and the length
        // is narrowed to int.
        if (data) *data = reinterpret_cast<char*>(m_received.data());
        if (length) *length = static_cast<int>(m_received.size());
        Cleanup();
        return 0;
    }
    const BRXError rc = m_provider->ReceiveMsg(data, length);
    if (rc == BRX_NO_DATA) BTLOG(0, "Receive() : No Data received");
    return rc;
}

// Outside binary mode the provider's error stands, unless the transport itself refused the
// last call (binary mode not set, no application header).
BRXError BRXBT::LastError() {
    // The provider's error is fetched only when m_lastError is not one of the transport's own
    // codes.
    if (!m_binary && m_provider && !OwnErrorText(m_lastError)) TakeProviderError();
    return m_lastError;
}

void BRXBT::LastErrorMessage(std::string& text) {
    if (!m_binary && m_provider && !OwnErrorText(m_lastError)) TakeProviderError();
    text = m_lastErrorText;
}

void BRXBT::TakeProviderError() {
    if (!m_provider) return;
    // Code and text are copied together, so they describe the same provider failure.
    m_lastError = m_provider->LastError();
    m_provider->LastErrorMessage(m_lastErrorText);
}

void BRXBT::SetError(BRXError code) {
    m_lastError = code;
    // The transport's own codes get their own text; any other code takes whatever text the
    // provider currently reports.
    if (const char* own = OwnErrorText(code)) {
        m_lastErrorText = own;
    } else if (m_provider) {
        m_provider->LastErrorMessage(m_lastErrorText);
    }
}

// ---- callbacks ----

void BRXBT::OnConnect(BRXError code) {
    BTLOG(0, "OnConnect(): Error Code : %d State %s", code, GetStateName(m_state));
    // An OnConnect that arrives outside CONNECTING is dropped, and the container is not told.
    if (m_state != CONNECTING) return;
    if (code == 0) {
        (void)SwitchState(CONNECTED);
    } else {
        TakeProviderError();
        (void)SwitchState(NOT_CONNECTED);
    }
    // The container gets the raw code in both cases, after the state and stored error have been
    // updated.
    if (m_container) m_container->OnConnect(code);
}

void BRXBT::OnDisconnect(BRXError code) {
    BTLOG(0, "OnDisconnect(): ErrorCode : %d", code);
    if (m_container) m_container->OnDisconnect(code);
}

void BRXBT::OnResource(std::string resource, int number) {
    if (m_container) m_container->OnResource(std::move(resource), number);
}

void BRXBT::OnSystemAvailable(int available) {
    if (m_container) m_container->OnSystemAvailable(available);
}

void BRXBT::OnLock(BRXError code) {
    if (m_container) m_container->OnLock(code);
}

void BRXBT::OnSend(BRXError code) {
    BTLOG(0, "OnSend(): retCode :%d Current State :%s", code, GetStateName(m_state));
    if (code != 0) {
        // In binary mode both 1036 and BRX_COMM_ERROR end the connection, and the container
        // receives 1036 for either. Other codes, and every code in normal mode, pass up unchanged
        // with no state change.
        if (m_binary && (code == 1036 || code == BRX_COMM_ERROR)) {
            BTLOG(2, "OnSend():  BRX_COMM_ERROR switching to NOT_CONNECTED state.");
            TakeProviderError();
            (void)SwitchState(NOT_CONNECTED);
            if (m_container) m_container->OnSend(1036);
        } else if (m_container) {
            m_container->OnSend(code);
        }
        return;
    }
    if (!m_binary) {
        if (m_container) m_container->OnSend(0);
        return;
    }
    // A packet that went out within the transport's own send call: its result says so
    // already, and only a send the provider queued (1009) completes here.
    if (m_inSend) return;
    if (m_state == BTS_SEGMENT_SENDING) {
        // The current segment advances once per completion but stops at the send header's Seq2
        // value.
        if (m_sendHeader && m_currentSegment != m_sendHeader->Seq2()) ++m_currentSegment;
        --m_nOutstandingSegmentsInWindow;
        if (m_inSendWindow) {
            // SendWindow waits for this completion and goes on itself.
            m_sendSignalled = true;
        } else if (m_nOutstandingSegmentsInWindow > 0) {
            // With completions still outstanding, the signal is raised only if the switch to
            // BTS_WINDOW_SENDING succeeded; at zero outstanding the window is done and the
            // transport waits for the acknowledgement.
            if (SwitchState(BTS_WINDOW_SENDING)) m_sendSignalled = true;
        } else {
            (void)SwitchState(BTS_WAIT_FOR_ACK);
        }
    } else if (m_state == BTS_SENDING_ACK) {
        // After an acknowledgement has been sent, a completed message returns to BTS_IDLE so
        // Receive can assemble it; otherwise the transport waits for the next window.
        if (m_finalSegmentReceived) {
            if (!SwitchState(BTS_IDLE))
                BTLOG(2, "OnSend() : Failed when switching the state to BTS_IDLE");
        } else if (!SwitchState(BTS_WINDOW_RECEIVING)) {
            BTLOG(2, "OnSend() : Failed when switching the state");
        }
    }
}

void BRXBT::OnReceive(BRXError code) {
    BTLOG(0, "OnReceive()  retCode %d state %s", code, GetStateName(m_state));
    if (!m_binary) {
        BTLOG(0, "OnReceive()  Got OnReceive when in non-binary mode. Pass back to App.");
        if (m_container) m_container->OnReceive(code);
        return;
    }
    // Text arriving in binary mode abandons any exchange in progress. A pending send first stops
    // its timer and is reported with OnSend(1037); then the state becomes CONNECTED, the segments
    // are cleaned up, and binary mode is cleared before the container hears of the text.
    if (code == BT_TEXT_RECEIVED) {
        if (m_state != CONNECTED && m_state != NOT_CONNECTED) {
            if (m_state == BTS_SENDING_FIRST_SEG || m_state == BTS_WINDOW_SENDING ||
                m_state == BTS_WAIT_FOR_ACK || m_state == BTS_SEGMENT_SENDING) {
                BTLOG(0, "OnReceive()  Send failed. Firing onSend");
                StopTimer();
                if (m_container) m_container->OnSend(1037);
            }
            (void)SwitchState(CONNECTED);
            Cleanup();
        }
        m_binary = false;
        BTLOG(0, "OnReceive()  Got Text Message. Firing onReceive");
        if (m_container) m_container->OnReceive(BT_TEXT_RECEIVED);
        return;
    }
    if (code != 0) {
        // The provider's error is taken before the switch to NOT_CONNECTED, so the container's
        // later LastError call finds it.
        TakeProviderError();
        (void)SwitchState(NOT_CONNECTED);
        BTLOG(0, "OnReceive() Calling container's OnReceive().");
        if (m_container) m_container->OnReceive(code);
        return;
    }
    // Code 0 in binary mode goes to segment handling.
    OnReceiveData();
}

}  // namespace brxbt
