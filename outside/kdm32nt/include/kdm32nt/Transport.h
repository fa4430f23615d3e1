// The client side of the device-manager transport: queries go out, and replies come back on
// the transport's own thread to the sink given at construction. One TCP connection serves
// every query of the process; it is made when the first query goes out and made again after
// the manager has closed it.
//
// Lock order: the connection lock is a leaf; the sink is called with no lock held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "kdm32nt/Frame.h"
#include "platform/LoopThread.h"
#include "platform/Mutex.h"
#include "platform/SocketAddress.h"
#include "platform/ThreadSafety.h"

namespace kdm32nt {

// The manager's port unless the environment names another (TREVO_KDMAN_PORT); its address
// is the machine's own (TREVO_KDMAN_ADDRESS names another).
inline constexpr std::uint16_t kDefaultPort = 63625;
inline constexpr const char* kPortVariable = "TREVO_KDMAN_PORT";
inline constexpr const char* kAddressVariable = "TREVO_KDMAN_ADDRESS";

// Where the manager listens, as the environment and the machine say.
platform::SocketAddress ManagerAddress();

class IReplySink {
public:
    // On the transport's thread.
    virtual void OnReply(const Reply& reply) = 0;

protected:
    ~IReplySink() = default;
};

class ITransport {
public:
    virtual ~ITransport() = default;
    // False when the query could not be sent.
    [[nodiscard]] virtual bool SendQuery(const Query& query) = 0;
};

class TcpTransport final : public ITransport {
public:
    // address is asked each time a connection is made.
    TcpTransport(IReplySink& sink, std::function<platform::SocketAddress()> address);
    ~TcpTransport() override;

    [[nodiscard]] bool SendQuery(const Query& query) override;
    // How many connections the reader watches now: one let go is watched no more.
    [[nodiscard]] std::size_t WatchedConnections() TREVO_EXCLUDES(m_lock);

private:
    struct Connection;

    std::shared_ptr<Connection> Connect() TREVO_EXCLUDES(m_lock);
    void OnReadable(const std::shared_ptr<Connection>& connection);
    void Forget(const std::shared_ptr<Connection>& connection) TREVO_EXCLUDES(m_lock);

    IReplySink& m_sink;
    std::function<platform::SocketAddress()> m_address;
    platform::Mutex m_lock;
    std::shared_ptr<Connection> m_connection TREVO_GUARDED_BY(m_lock);
    platform::LoopThread m_thread{"kd transport"};
    bool m_started TREVO_GUARDED_BY(m_lock) = false;
};

}  // namespace kdm32nt
