// The export layer of a provider: the connection's slots, each forwarded to the provider
// object, and the way back up to the creator. Nothing thrown by the provider object passes
// this layer; a connection without a provider object answers 1014 (state 7).
#include "brxslots/BRXConn_.h"

#include <new>
#include <utility>

#include "brxconn/BRXConn.h"
#include "brxprovider/ProviderObject.h"
#include "notify/Notify.h"

namespace brxprovider {

// A provider's connection: the creator (not owned) and the provider object (owned; none when
// it could not be made).
class Connection final : public BRXConn_ {
public:
    // Creation of the provider object cannot throw out of the constructor; if it fails, the
    // connection exists with no provider object.
    explicit Connection(BRXConn* creator);
    ~Connection() override;

    BRXError LastError() override;
    BRXState Status() override;
    int ProtocolLastError() override;
    void LastErrorMessage(std::string& text) override;
    void ProtocolLastErrorMessage(std::string& text) override;
    void GetVersion(std::string& text) override;
    void GetRevision(std::string& text) override;
    void GetProtocol(std::string& text) override;
    void GetName(std::string& text) override;
    BRXError SetOption(int option, char* value) override;
    BRXError GetOption(int option, char* value) override;
    BRXError GetServiceProviderOption(int option, char* value) override;
    int SetServiceProviderOption(int option, char* value) override;
    int SetAppHeader(const VXTAppHeader& header) override;
    BRXError Connect(std::string& route, std::string& endSystem) override;
    BRXError Connect(char* route, char* endSystem) override;
    BRXError Send(CMessage& message) override;
    BRXError Send(std::string& data) override;
    BRXError Send(int length, char* data) override;
    BRXError Receive(CMessage& message) override;
    BRXError Receive(std::string& data) override;
    BRXError Receive(char** data, int* length) override;
    BRXError Disconnect() override;
    BRXError Lock() override;
    BRXError Unlock() override;
    BRXError ReleaseWaitingMessages() override;
    void OnReceive(BRXError error) override;
    void OnSend(BRXError error) override;
    void OnConnect(BRXError error) override;
    void OnDisconnect(BRXError error) override;
    void OnLock(BRXError error) override;
    void OnResource(std::string resource, int number) override;
    void OnSystemAvailable(int available) override;

private:
    // Not owned. Every On... slot checks it for null, so with no creator the provider's reports
    // are dropped.
    BRXConn* m_pCreator;
    // Owned and deleted in the destructor. It is null when CreateProviderObject threw or returned
    // null, and each slot then answers its own fallback.
    IProviderObject* m_pImp;
};

namespace {

// The text every description getter gives when there is no provider object.
constexpr char kNotAvailable[] = "Not Available";

// Calls `work` on the provider object; `fallback` without one, or when it throws.
template <typename R, typename F>
R Forward(IProviderObject* imp, R fallback, F&& work) noexcept {
    if (!imp) return fallback;
    try {
        // catch (...) also covers exceptions not derived from std::exception, so any throw becomes
        // the fallback and Forward stays noexcept.
        return std::forward<F>(work)(*imp);
    } catch (...) {
        return fallback;
    }
}

// Unlike Forward, this writes BRX_INTERNAL_ERROR's text both when there is no object and when the
// work throws; on success the work lambda writes the text itself.
template <typename F>
void ForwardText(IProviderObject* imp, std::string& text, F&& work) noexcept {
    try {
        if (imp) {
            std::forward<F>(work)(*imp);
        } else {
            text = BRXErrorText(BRX_INTERNAL_ERROR);
        }
    } catch (...) {
        text = BRXErrorText(BRX_INTERNAL_ERROR);
    }
}

void Describe(IProviderObject* imp, std::string& text, const char* ProviderTexts::*which) {
    // The object is only tested for presence; the text comes from ProviderDescription(), and the
    // pointer to member picks which of its fields is returned.
    text = imp ? ProviderDescription().*which : kNotAvailable;
}

}  // namespace

// m_pImp starts null, and *this is passed so the provider object reports through this connection's
// On... slots.
Connection::Connection(BRXConn* creator) : m_pCreator(creator), m_pImp(nullptr) {
    try {
        m_pImp = CreateProviderObject(*this);
    } catch (...) {
        m_pImp = nullptr;
    }
}

Connection::~Connection() {
    // Deleting a null pointer does nothing, so a connection without a provider object is destroyed
    // the same way.
    delete m_pImp;
}

BRXError Connection::LastError() {
    return Forward(m_pImp, BRX_INTERNAL_ERROR, [](IProviderObject& p) { return p.LastError(); });
}

BRXState Connection::Status() {
    // Without a provider object the status is BRX_NO_SESSION.
    return Forward(m_pImp, BRX_NO_SESSION, [](IProviderObject& p) { return p.Status(); });
}

int Connection::ProtocolLastError() {
    // This getter and SetAppHeader fall back to 0 rather than to an error code.
    return Forward(m_pImp, 0, [](IProviderObject& p) { return p.ProtocolLastError(); });
}

void Connection::LastErrorMessage(std::string& text) {
    ForwardText(m_pImp, text, [&](IProviderObject& p) { p.LastErrorMessage(text); });
}

void Connection::ProtocolLastErrorMessage(std::string& text) {
    ForwardText(m_pImp, text, [&](IProviderObject& p) { p.ProtocolLastErrorMessage(text); });
}

void Connection::GetVersion(std::string& text) {
    Describe(m_pImp, text, &ProviderTexts::version);
}

void Connection::GetRevision(std::string& text) {
    Describe(m_pImp, text, &ProviderTexts::revision);
}

void Connection::GetProtocol(std::string& text) {
    Describe(m_pImp, text, &ProviderTexts::protocol);
}

void Connection::GetName(std::string& text) {
    Describe(m_pImp, text, &ProviderTexts::name);
}

BRXError Connection::SetOption(int option, char* value) {
    return Forward(m_pImp, BRX_INTERNAL_ERROR,
                   [&](IProviderObject& p) { return p.SetOption(option, value); });
}

BRXError Connection::GetOption(int option, char* value) {
    return Forward(m_pImp, BRX_INTERNAL_ERROR,
                   [&](IProviderObject& p) { return p.GetOption(option, value); });
}

BRXError Connection::GetServiceProviderOption(int option, char* value) {
    return Forward(m_pImp, BRX_INTERNAL_ERROR,
                   [&](IProviderObject& p) { return p.GetServiceProviderOption(option, value); });
}

int Connection::SetServiceProviderOption(int option, char* value) {
    // R is deduced from the fallback, so the cast makes Forward return int, the slot's own return
    // type.
    return Forward(m_pImp, static_cast<int>(BRX_INTERNAL_ERROR),
                   [&](IProviderObject& p) { return p.SetServiceProviderOption(option, value); });
}

int Connection::SetAppHeader(const VXTAppHeader& header) {
    return Forward(m_pImp, 0, [&](IProviderObject& p) { return p.SetAppHeader(header); });
}

BRXError Connection::Connect(std::string& route, std::string& endSystem) {
    // The strings' own buffers are passed through non-const data(), so the provider gets pointers
    // into the caller's strings, not copies.
    return Connect(route.data(), endSystem.data());
}

// Forward is not used here so that a throw can be logged through Notify before BRX_INTERNAL_ERROR
// is returned.
BRXError Connection::Connect(char* route, char* endSystem) {
    if (!m_pImp) return BRX_INTERNAL_ERROR;
    try {
        return m_pImp->Connect(route, endSystem);
    } catch (...) {
        Notify log;
        log.printLog(2, __LINE__, __FILE__, "Exception :: spimp::Connect(CString&, CString&)");
        return BRX_INTERNAL_ERROR;
    }
}

BRXError Connection::Send(CMessage& message) {
    return Forward(m_pImp, BRX_INTERNAL_ERROR, [&](IProviderObject& p) { return p.Send(message); });
}

BRXError Connection::Send(std::string& data) {
    return Forward(m_pImp, BRX_INTERNAL_ERROR, [&](IProviderObject& p) { return p.Send(data); });
}

BRXError Connection::Send(int length, char* data) {
    return Forward(m_pImp, BRX_INTERNAL_ERROR,
                   [&](IProviderObject& p) { return p.Send(length, data); });
}

BRXError Connection::Receive(CMessage& message) {
    return Forward(m_pImp, BRX_INTERNAL_ERROR,
                   [&](IProviderObject& p) { return p.Receive(message); });
}

BRXError Connection::Receive(std::string& data) {
    return Forward(m_pImp, BRX_INTERNAL_ERROR, [&](IProviderObject& p) { return p.Receive(data); });
}

BRXError Connection::Receive(char** data, int* length) {
    return Forward(m_pImp, BRX_INTERNAL_ERROR,
                   [&](IProviderObject& p) { return p.Receive(data, length); });
}

BRXError Connection::Disconnect() {
    // Without a provider object there is nothing to end.
    return Forward(m_pImp, BRX_SUCCESS, [](IProviderObject& p) { return p.Disconnect(); });
}

BRXError Connection::Lock() {
    // Lock and Unlock fall back to BRX_NOT_IMPLEMENTED when there is no provider object.
    return Forward(m_pImp, BRX_NOT_IMPLEMENTED, [](IProviderObject& p) { return p.Lock(); });
}

BRXError Connection::Unlock() {
    return Forward(m_pImp, BRX_NOT_IMPLEMENTED, [](IProviderObject& p) { return p.Unlock(); });
}

BRXError Connection::ReleaseWaitingMessages() {
    // As with Disconnect, having no provider object counts as success.
    return Forward(m_pImp, BRX_SUCCESS,
                   [](IProviderObject& p) { return p.ReleaseWaitingMessages(); });
}

void Connection::OnReceive(BRXError error) {
    // Reports travel upward from the provider object through this connection to the creator,
    // one-to-one and with their codes unchanged.
    if (m_pCreator) m_pCreator->OnReceive(error);
}

void Connection::OnSend(BRXError error) {
    if (m_pCreator) m_pCreator->OnSend(error);
}

void Connection::OnConnect(BRXError error) {
    if (m_pCreator) m_pCreator->OnConnect(error);
}

void Connection::OnDisconnect(BRXError error) {
    if (m_pCreator) m_pCreator->OnDisconnect(error);
}

void Connection::OnLock(BRXError error) {
    if (m_pCreator) m_pCreator->OnLock(error);
}

void Connection::OnResource(std::string resource, int number) {
    // The resource text is moved on rather than copied a second time.
    if (m_pCreator) m_pCreator->OnResource(std::move(resource), number);
}

void Connection::OnSystemAvailable(int available) {
    if (m_pCreator) m_pCreator->OnSystemAvailable(available);
}

}  // namespace brxprovider

// A C-linkage factory whose second argument is ignored. The nothrow new gives null when allocation
// fails, and the catch covers anything else, so nullptr is the only failure answer.
extern "C" TREVO_EXPORT BRXConn_* CreateBRXConn_(BRXConn* creator, const char*) {
    try {
        return new (std::nothrow) brxprovider::Connection(creator);
    } catch (...) {
        return nullptr;
    }
}
