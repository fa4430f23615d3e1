#include "quil2sp/SPImp.h"

#include <memory>

#include "quil2sp/LoggerRegistry.h"
#include "quil2sp/SessionPool.h"
#include "quilprov/SessionBackEnd.h"

namespace quil2sp {

namespace {

// The process's pool of library sessions, acquired for each provider object's lifetime, and
// the registry of the objects' loggers.
class LibrarySessions final : public ISessionBackEnd {
public:
    LibrarySessions() : m_pool(CSessionPool::AcquirePool()) { LoggerRegistry::ProviderCreated(); }
    ~LibrarySessions() override {
        CSessionPool::ReleasePool();
        LoggerRegistry::ProviderGone();
    }
    LibrarySessions(const LibrarySessions&) = delete;
    LibrarySessions& operator=(const LibrarySessions&) = delete;

    Take TakeSession(ISessionOwner* owner, const CPoolKey& key, bool isDefault,
                     CProviderSession*& session) override {
        // A session is taken up like a new one unless another provider object uses it now.
        CSession* taken = nullptr;
        const bool fresh = m_pool->FindOrCreateSession(owner, key.Key(), isDefault, taken);
        session = taken;
        if (taken == nullptr) return Take::Failed;
        return fresh ? Take::New : Take::Existing;
    }
    void RemoveSession(const CProviderSession& session) override {
        (void)m_pool->RemoveSession(session.Key().Key());
    }
    void ForgetOwner(const ISessionOwner* owner) override { m_pool->ForgetOwner(owner); }
    void KeepLogger(const std::shared_ptr<Notify>& logger) override {
        LoggerRegistry::Register(logger);
    }
    ProviderWays Ways() const override {
        return {.switchesHosts = false, .reportsAskedEnd = false, .quietPrinterLoss = false};
    }

private:
    CSessionPool* m_pool;
};

}  // namespace

spimp::spimp(IProviderCallbacks& owner) : CProvider(owner, std::make_unique<LibrarySessions>()) {}

}  // namespace quil2sp
