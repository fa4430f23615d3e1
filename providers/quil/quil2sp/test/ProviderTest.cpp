// The provider object over QUIL2SP's sessions, with the library's reports injected where the
// library would make them (on a thread of its own).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "brxapicfg/BRXConfig.h"
#include "notify/Notify.h"
#include "quil2sp/ProviderLock.h"
#include "quil2sp/SPImp.h"
#include "quil2sp/Session.h"
#include "quilhost/QuilHost.h"
#include "support/EndpointMap.h"
#include "support/TempRoot.h"

namespace {

using namespace quil2sp;
using support::EndpointMap;
using namespace std::chrono_literals;

// Records each provider callback as a text event, so a test thread can wait for a report that
// arrives on another thread.
class Creator final : public IProviderCallbacks {
public:
    void OnReceive(int e) override { Add("receive " + std::to_string(e)); }
    void OnSend(int e) override { Add("send " + std::to_string(e)); }
    void OnConnect(int e) override { Add("connect " + std::to_string(e)); }
    void OnDisconnect(int e) override { Add("disconnect " + std::to_string(e)); }
    void OnResource(std::string r, int n) override { Add("resource " + r + std::to_string(n)); }

    // Blocks for at most ten seconds until this exact event text is recorded, and returns false on
    // timeout. The predicate scans the whole list, so an event recorded before the call still
    // counts.
    bool WaitFor(const std::string& event) {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, 10s, [&] {
            return std::find(m_events.begin(), m_events.end(), event) != m_events.end();
        });
    }

private:
    // Appends under the lock and wakes every waiter, so each WaitFor rechecks after every event.
    void Add(std::string event) {
        std::lock_guard guard(m_lock);
        m_events.push_back(std::move(event));
        m_changed.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

// A disconnect the library reports reaches the creator, on terminal and printer routes.
TEST(Quil2Provider, LibraryDisconnectReachesTheCreator) {
    for (const char* device : {"TERMINAL", "PRINTER"}) {
        SCOPED_TRACE(device);
        support::TempRoot root;
        quilhost::QuilHost host;
        ASSERT_TRUE(host.Start());
        // Held for the loop body so the session's connection is sent to this simulator's port.
        const EndpointMap map(host.Port());
        BRXConfig cfg;
        (void)cfg.SetValue(BRXConfig::kRoutesKey, "R1", "Device", device);
        (void)cfg.SetValue(BRXConfig::kRoutesKey, "R1", "Remote IP Address", "127.0.0.1");
        (void)cfg.SetValue(BRXConfig::kRoutesKey, "R1", "LNIATA", "1A2B01");
        Creator creator;
        // The optional lets the provider be built and destroyed inside scopes that hold the
        // provider lock.
        std::optional<spimp> provider;
        CSession* session = nullptr;
        {
            // Construction and Connect run under ProviderLock, and the reset at the end takes the
            // lock again for destruction.
            const ProviderLock::Guard guard;
            provider.emplace(creator);
            EXPECT_EQ(provider->Connect("R1", "END1"), 0);
            session = provider->ActiveSession();
        }
        // Prints the log before the assertion below ends this case.
        if (session == nullptr) {
            std::fprintf(stderr, "%s\n", Notify::ReadLog().c_str());
        }
        ASSERT_NE(session, nullptr);
        // Calls the adapter from its own thread, as the library would. The creator may hear of it
        // later, so the check waits rather than looking at once.
        std::thread library([&] { session->Adapter().OnDisconnect(1003); });
        library.join();
        EXPECT_TRUE(creator.WaitFor("disconnect 1003"));
        const ProviderLock::Guard guard;
        provider.reset();
    }
}

}  // namespace
