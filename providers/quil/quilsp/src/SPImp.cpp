/*
 * Gives the QUIL provider object a session back end over the process's session pool. Each provider
 * object's back end attaches the pool when made and detaches it when destroyed, so the pool lasts
 * while any provider object does. Taking a session turns the pool's result into the back end's,
 * and removing one goes by the session's key.
 */
#include "quilsp/SPImp.h"

#include <memory>

#include "quilprov/SessionBackEnd.h"
#include "quilsp/SessionPool.h"

namespace quilsp {

namespace {

// The process's pool of socket sessions, attached for each provider object's lifetime.
class SocketSessions final : public ISessionBackEnd {
public:
    SocketSessions() : m_pool(CSessionPool::Attach()) {}
    ~SocketSessions() override { CSessionPool::Detach(); }
    SocketSessions(const SocketSessions&) = delete;
    SocketSessions& operator=(const SocketSessions&) = delete;

    Take TakeSession(ISessionOwner* owner, const CPoolKey& key, bool isDefault,
                     CProviderSession*& session) override {
        CSession* taken = nullptr;
        // An existing session without the default flag is re-initialised for this owner and comes
        // back as New.
        const CSessionPool::Result result = m_pool->GetSession(owner, key, isDefault, taken);
        session = taken;
        switch (result) {
            case CSessionPool::Result::Existing:
                return Take::Existing;
            case CSessionPool::Result::New:
                return Take::New;
            // Failed, or any other result, becomes Take::Failed.
            default:
                return Take::Failed;
        }
    }
    void RemoveSession(const CProviderSession& session) override {
        (void)m_pool->RemoveSession(session.Key());
    }
    void ForgetOwner(const ISessionOwner* owner) override { m_pool->ForgetOwner(owner); }
    // The logger is not kept.
    void KeepLogger(const std::shared_ptr<Notify>& /*logger*/) override {}
    ProviderWays Ways() const override {
        return {.switchesHosts = true, .reportsAskedEnd = true, .quietPrinterLoss = true};
    }

private:
    CSessionPool* m_pool;
};

}  // namespace

spimp::spimp(IProviderCallbacks& owner) : CProvider(owner, std::make_unique<SocketSessions>()) {}

}  // namespace quilsp
