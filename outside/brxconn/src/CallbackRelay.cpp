/*
 * Carries provider callbacks to the BRXConn that owns the relay, on the thread that made the
 * relay. Each provider call becomes a Delivery; Pass delivers it at once on the loop thread or
 * when there is no loop, else queues it under m_cs and posts one message that makes the loop
 * thread drain the queue through OnMessage and DeliverQueued. Close marks the relay closed and
 * empties the queue, after which Pass and DeliverQueued deliver nothing more.
 */
#include "CallbackRelay.h"

#include <utility>

#include "platform/Text.h"

namespace brxconn {
namespace {

constexpr platform::UINT kDeliverCallbacks = platform::WM_APP + 0x1B0;
constexpr BRXError kTextInBinaryMode = 1039;
constexpr int kBinaryModeOption = 4;

// Option 4 reads "true" while the provider's binary transport is on; a provider without one
// refuses the option.
bool InBinaryMode(BRXConn_& provider) {
    // A refused option, or any reply other than "true" in any letter case, counts as text mode.
    char value[64] = {};
    return provider.GetOption(kBinaryModeOption, value) == BRX_SUCCESS &&
           platform::EqualsNoCase(value, "true");
}

Delivery Of(Delivery::Kind kind, BRXError code, int number = 0) {
    Delivery d;
    d.kind = kind;
    d.code = code;
    d.number = number;
    return d;
}

}  // namespace

CallbackRelay::CallbackRelay(BRXConn& owner)
    : m_owner(owner), m_loop(platform::EventLoop::Current()) {
    // The loop of the constructing thread, the one that called Connect; without a loop no target
    // is added and each callback is delivered on the thread the provider calls from.
    if (m_loop) m_target = m_loop->AddTarget(*this);
}

CallbackRelay::~CallbackRelay() {
    Close();
}

void CallbackRelay::Close() {
    {
        platform::Mutex::Guard lock(m_cs);
        m_closed = true;
        m_queue.clear();
    }
    // The target is removed outside the lock; a post already on its way then finds m_closed set
    // and delivers nothing.
    if (m_target) platform::RemoveTarget(m_target);
    m_target = 0;
}

void CallbackRelay::OnReceive(BRXError error) {
    Delivery d = Of(Delivery::Receive, error);
    // The provider frees the data when this call returns: take it now, whole, as the
    // creator's Receive would: the text form, which a provider may assemble from several
    // messages it queued; in binary mode the pointer form, which gives the reassembled
    // message. A text that ends binary mode comes with 1039.
    if (m_provider &&
        (error == BRX_SUCCESS || error == BRX_VUVE_MESSAGE || error == kTextInBinaryMode)) {
        if (InBinaryMode(*m_provider)) {
            char* data = nullptr;
            int length = 0;
            d.received = m_provider->Receive(&data, &length);
            // A null pointer or zero length leaves the message empty while keeping the result, so
            // the creator's Receive sees a zero-byte message.
            if (d.received == BRX_SUCCESS && data && length > 0)
                d.message.assign(data, static_cast<std::size_t>(length));
        } else {
            d.received = m_provider->Receive(d.message);
            if (d.received != BRX_SUCCESS) d.message.clear();
        }
    }
    // The error text is read now as well, since the provider's text may have changed by the time
    // the loop thread delivers.
    if (m_provider && BRXStandsForMessage(error)) {
        d.hasErrorText = true;
        m_provider->LastErrorMessage(d.errorText);
    }
    Pass(std::move(d));
}

void CallbackRelay::OnSend(BRXError error) {
    Pass(Of(Delivery::Send, error));
}

void CallbackRelay::OnConnect(BRXError error) {
    Pass(Of(Delivery::Connect, error));
}

void CallbackRelay::OnDisconnect(BRXError error) {
    Pass(Of(Delivery::Disconnect, error));
}

void CallbackRelay::OnLock(BRXError error) {
    Pass(Of(Delivery::Lock, error));
}

void CallbackRelay::OnResource(std::string lniata, int isNew) {
    Delivery d = Of(Delivery::Resource, 0, isNew);
    d.text = std::move(lniata);
    Pass(std::move(d));
}

void CallbackRelay::OnSystemAvailable(int available) {
    Pass(Of(Delivery::SystemAvailable, 0, available));
}

void CallbackRelay::Pass(Delivery delivery) {
    // With no loop, or already on the loop thread, the delivery is made synchronously once the
    // closed check passes.
    if (!m_loop || m_loop->IsLoopThread()) {
        {
            platform::Mutex::Guard lock(m_cs);
            if (m_closed) return;
        }
        // Callbacks posted from other threads before this one go first.
        DeliverQueued();
        Deliver(delivery);
        return;
    }
    bool first = false;
    {
        platform::Mutex::Guard lock(m_cs);
        if (m_closed) return;
        // Only a push into an empty queue posts, since one drain takes everything queued behind
        // it; three callbacks made before the loop runs cost one post and arrive in order.
        first = m_queue.empty();
        m_queue.push_back(std::move(delivery));
    }
    if (first) static_cast<void>(platform::PostMessage(m_target, kDeliverCallbacks, 0, 0));
}

platform::LRESULT CallbackRelay::OnMessage(platform::UINT msg, platform::WPARAM, platform::LPARAM) {
    if (msg == kDeliverCallbacks) DeliverQueued();
    return 0;
}

void CallbackRelay::DeliverQueued() {
    for (;;) {
        Delivery next;
        {
            platform::Mutex::Guard lock(m_cs);
            if (m_closed || m_queue.empty()) return;
            next = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Delivered outside the lock so the callback may call back into the relay, for instance
        // through DropCallbacks, which ends this drain at the next check of m_closed.
        Deliver(next);
    }
}

void CallbackRelay::Deliver(const Delivery& d) {
    switch (d.kind) {
        case Delivery::Receive: {
            Link& link = *m_owner.m_link;
            const Delivery* outer = link.receiving;
            // Points Receive at this delivery for the length of the callback; the outer value is
            // restored afterwards so a nested delivery does not leave a pointer to a finished one.
            link.receiving = &d;
            m_owner.OnReceive(d.code);
            link.receiving = outer;
            break;
        }
        case Delivery::Send:
            m_owner.OnSend(d.code);
            break;
        case Delivery::Connect:
            m_owner.OnConnect(d.code);
            break;
        case Delivery::Disconnect:
            m_owner.OnDisconnect(d.code);
            break;
        case Delivery::Lock:
            m_owner.OnLock(d.code);
            break;
        case Delivery::Resource:
            m_owner.OnResource(d.text, d.number);
            break;
        case Delivery::SystemAvailable:
            m_owner.OnSystemAvailable(d.number);
            break;
    }
}

}  // namespace brxconn
