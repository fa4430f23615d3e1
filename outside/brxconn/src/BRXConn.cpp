/*
 * Forwards each call of a BRXConn to the provider's BRXConn_ once Connect has made one, and
 * answers by itself before that. State lives in a Link made on the first Connect or SetOption:
 * options kept for the provider, the error of a failed Connect, the relay that carries callbacks
 * and, while an OnReceive is delivered, the message captured for it. Connect resolves the route
 * through the configuration store, builds the relay before the provider so the provider has a
 * callback target, then replays the kept options before asking the provider to connect.
 */
#include "brxconn/BRXConn.h"

#include <cstdint>

#include "CallbackRelay.h"
#include "brxconn/ProviderModules.h"

using brxconn::Link;

namespace {

// Option 3 carries the device type in place of the text pointer.
constexpr int kNumberOption = 3;

}  // namespace

BRXConn::BRXConn() = default;

BRXConn::~BRXConn() {
    if (!m_link) return;
    // The relay is closed before the provider is deleted, so a callback the provider makes while
    // ending its work is dropped instead of reaching an object being destroyed; the relay itself
    // goes with the Link after this body.
    if (m_link->relay) m_link->relay->Close();
    try {
        delete m_link->provider;
    } catch (...) {
        // The provider's destructor must not throw; if it does, the connection is gone anyway.
    }
}

int BRXConn::SetAppHeader(const VXTAppHeader& header) {
    if (!m_link || !m_link->provider) return 0;
    return m_link->provider->SetAppHeader(header);
}

BRXError BRXConn::Connect(const char* route, const char* endSystem) {
    if (!m_link) m_link = std::make_unique<Link>();
    Link& link = *m_link;
    std::string routeName = route ? route : "";
    std::string endSystemName = endSystem ? endSystem : "";
    try {
        // A second Connect on the same object reuses the provider already made and skips both the
        // lookup and the option replay.
        if (!link.provider) {
            std::string provider;
            const brxconn::ProviderModule* module = nullptr;
            if (!brxconn::ProviderOfRoute(routeName, provider) ||
                !(module = brxconn::LoadProvider(provider)) || !module->create) {
                // A missing route, provider key or module, or a module without a creation entry,
                // all give the same BRX_INVALID_CONFIGURATION.
                return link.lastError = BRX_INVALID_CONFIGURATION;
            }
            auto relay = std::make_unique<brxconn::CallbackRelay>(*this);
            BRXConn_* conn = module->create(relay.get(), "");
            // A null provider leaves link.provider empty and drops the relay at the end of this
            // block, so a later Connect runs the whole lookup again.
            if (!conn) return link.lastError = BRX_INTERNAL_ERROR;
            // Bound only after creation, since the relay needs the provider to take the data of
            // each OnReceive inside the provider's callback.
            relay->Bind(conn);
            link.relay = std::move(relay);
            link.provider = conn;
            // The results of the replayed options are ignored; the list is cleared afterwards so
            // no option is handed over twice.
            for (Link::Option& o : link.options) {
                static_cast<void>(conn->SetOption(
                    o.option, o.option == kNumberOption ? o.number : o.text.data()));
            }
            link.options.clear();
        }
        return link.lastError = link.provider->Connect(routeName, endSystemName);
    } catch (...) {
        return link.lastError = BRX_INTERNAL_ERROR;
    }
}

BRXError BRXConn::Disconnect() {
    if (!m_link || !m_link->provider) return BRX_NO_CONNECT;
    return m_link->provider->Disconnect();
}

void BRXConn::DropCallbacks() {
    if (m_link && m_link->relay) m_link->relay->Close();
}

BRXError BRXConn::Send(std::string& data) {
    if (!m_link || !m_link->provider) return BRX_NO_CONNECT;
    return m_link->provider->Send(data);
}

BRXError BRXConn::Send(int length, char* data) {
    if (!m_link || !m_link->provider) return BRX_NO_CONNECT;
    return m_link->provider->Send(length, data);
}

BRXError BRXConn::Receive(std::string& data) {
    // While an OnReceive is being delivered, each Receive gives the message taken at callback time
    // and its result, without asking the provider again.
    if (m_link && m_link->receiving) {
        data = m_link->receiving->message;
        return m_link->receiving->received;
    }
    if (!m_link || !m_link->provider) return BRX_NO_CONNECT;
    return m_link->provider->Receive(data);
}

BRXError BRXConn::ReleaseWaitingMessages() {
    if (!m_link || !m_link->provider) return BRX_NO_CONNECT;
    return m_link->provider->ReleaseWaitingMessages();
}

BRXError BRXConn::SetOption(int option, char* value) {
    if (!m_link) m_link = std::make_unique<Link>();
    if (m_link->provider) return m_link->provider->SetOption(option, value);
    Link::Option kept;
    kept.option = option;
    // For option 3 the pointer value itself is kept; other texts are copied, so the caller's
    // buffer need not outlive the call, and a null text is kept as empty.
    if (option == kNumberOption) {
        kept.number = value;
    } else if (value) {
        kept.text = value;
    }
    m_link->options.push_back(std::move(kept));
    return BRX_SUCCESS;
}

BRXState BRXConn::Status() {
    if (!m_link || !m_link->provider) return BRX_NOT_CONNECTED;
    return m_link->provider->Status();
}

BRXError BRXConn::LastError() {
    if (!m_link) return BRX_SUCCESS;
    // Without a provider, the error recorded by the last failed Connect.
    if (!m_link->provider) return m_link->lastError;
    return m_link->provider->LastError();
}

int BRXConn::ProtocolLastError() {
    if (!m_link || !m_link->provider) return 0;
    return m_link->provider->ProtocolLastError();
}

void BRXConn::LastErrorMessage(std::string& text) {
    // During an OnReceive whose error stands for a message, the text captured with that callback
    // is given rather than the provider's current one.
    if (m_link && m_link->receiving && m_link->receiving->hasErrorText) {
        text = m_link->receiving->errorText;
    } else if (m_link && m_link->provider) {
        m_link->provider->LastErrorMessage(text);
    } else {
        text = BRXErrorText(m_link ? m_link->lastError : BRX_SUCCESS);
    }
}

void BRXConn::ProtocolLastErrorMessage(std::string& text) {
    if (m_link && m_link->provider) {
        m_link->provider->ProtocolLastErrorMessage(text);
    } else {
        text.clear();
    }
}

void BRXConn::OnReceive(BRXError) {}
void BRXConn::OnSend(BRXError) {}
void BRXConn::OnConnect(BRXError) {}
void BRXConn::OnDisconnect(BRXError) {}
void BRXConn::OnLock(BRXError) {}
void BRXConn::OnResource(std::string, int) {}
void BRXConn::OnSystemAvailable(int) {}
