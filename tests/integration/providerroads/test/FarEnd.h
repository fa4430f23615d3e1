// The far end of a device's route, one kind per provider: the host simulator of that kind,
// the route values that lead to it, and what a host does on it. Every far end speaks of the
// device's host messages and answers as the bytes they are in host code; where the
// provider frames them (sessions, packets, gateway frames) is the far end's business.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/SocketAddress.h"

namespace support {
class DeafListener;
}

namespace providerroads {

enum class Kind { Quil, Quil2, Arlo, Zel };

// Where the device's veka runs: on a thread of the test, whose dial map leads the host protocol
// driver's fixed ports to the host wherever it listens, or as a process of its own, which
// dials what the route names (so a QUIL2 host listens on the printer's port itself, on a
// loopback address of its own).
enum class Veka { OnAThread, Process };

const char* NameOf(Kind kind);

class FarEnd {
public:
    FarEnd();
    virtual ~FarEnd();

    // Starts the simulator and writes the provider's and the route's values for `route`.
    [[nodiscard]] virtual bool Start(const std::string& route) = 0;
    virtual void Stop() = 0;
    // The device's connection on which a host message can be sent now (its session begun),
    // 0 while there is none.
    virtual int Connection() const = 0;
    [[nodiscard]] virtual bool Send(int connection, std::span<const std::uint8_t> message) = 0;
    // A frame the device's provider cannot take, on the connection.
    [[nodiscard]] virtual bool SendMalformed(int connection) = 0;
    // The host closes the connection, with a FIN or a reset, and listens on.
    [[nodiscard]] virtual bool Close(int connection, bool reset) = 0;
    // The host's process stops: its connections close and nothing listens on its ports.
    virtual void Halt() = 0;
    // The host starts again on the same addresses and ports, with what it recorded kept.
    [[nodiscard]] virtual bool Restart() = 0;
    // The host halts, and the addresses the route leads the device's connect to answer it no
    // more (a listener whose queue is full holds each), as when the network drops the connect.
    [[nodiscard]] bool Deafen();
    // The host sends its keep-alive on the connection, so the device's session turns its
    // keep-alive on; false where the road has none.
    [[nodiscard]] virtual bool KeepAlive(int connection) = 0;
    // The host holds back its answer to each session's start, until AnswerSessionStart;
    // false where the road's host cannot. (A QUIL host holds back every answer to the
    // session, its end's too.)
    [[nodiscard]] virtual bool HoldSessionStarts() { return false; }
    [[nodiscard]] virtual bool AnswerSessionStart(int /*connection*/) { return false; }
    // As HoldSessionStarts, for the starts of the route's first device only (the terminal
    // address Start gave it); the other devices' starts are answered.
    [[nodiscard]] virtual bool HoldFirstDeviceStarts() { return false; }
    // The host answers the device's end of a session whose start it holds on the connection,
    // and that alone: the start stays unanswered, as by a host that never took it up. False
    // where none is held there, where the connection closed before the answer went out, or
    // where the road's host cannot.
    [[nodiscard]] virtual bool AnswerSessionEnd(int /*connection*/) { return false; }
    // From now on the host answers the starts that come; those it holds stay held.
    [[nodiscard]] virtual bool AnswerLaterSessionStarts() { return false; }
    // From now on the host reads what comes and answers nothing, not even the end of a
    // session, and closes no connection of its own accord; false where the road's host cannot.
    [[nodiscard]] virtual bool StopAnswering() { return false; }
    // The connection of each session's start the host took, in order (a QUIL begin, an ARLO
    // configuration packet, a ZEL registration), whether it answered it or not; a start made
    // again for the same terminal on its connection counts once, unless the device ended the
    // session between them.
    virtual std::vector<int> SessionStarts() const = 0;
    // Whether the connection has closed.
    virtual bool IsClosed(int connection) const = 0;
    // Whether the device's end of its session came whole on the connection (the QUIL
    // session's terminate, the ARLO disconnect packet); false where a device ends its session
    // by closing alone.
    virtual bool SessionEndCame(int /*connection*/) const { return false; }
    // Another device's route to this host, with its own terminal address; false where the
    // road has none.
    [[nodiscard]] virtual bool AddRoute(const std::string& /*route*/,
                                        const std::string& /*lniata*/) {
        return false;
    }
    // This host as the device with the terminal address `lniata` sees it: the connection,
    // messages, starts and session ends of that device's sessions alone (the host's own
    // actions are the same host's). It lives no longer than this far end; nullptr where the
    // road's host cannot tell its devices apart.
    virtual std::unique_ptr<FarEnd> OfDevice(const std::string& lniata);
    // A second host of the road on 127.0.0.2 at this host's port, put first in the route's
    // host list, so that the first host can hand the device over to it; nullptr where the
    // road has none.
    virtual std::unique_ptr<FarEnd> SecondHost();
    // Makes `route` a QUIL route straight to this host (its provider, port and host list),
    // as a person changes a route in the store; false where the road's host is no QUIL host.
    [[nodiscard]] virtual bool TakeQuilRoute(const std::string& /*route*/) { return false; }
    // Every message the device sent, in order.
    virtual std::vector<std::vector<std::uint8_t>> FromDevice() const = 0;
    // The simulator's account of what happened, for a failed test.
    virtual std::vector<std::string> Trace() const = 0;

private:
    // Where the route leads the device's first connect (each address it may try).
    virtual std::vector<platform::SocketAddress> ConnectAddresses() const = 0;

    std::vector<std::unique_ptr<support::DeafListener>> m_deaf;
};

std::unique_ptr<FarEnd> MakeFarEnd(Kind kind, Veka veka = Veka::OnAThread);

}  // namespace providerroads
