/*
 * Shares one heartbeat timer pair among connections with the same key, built from the subscriber's
 * key text and number and the current event loop's address, so connections on different loops
 * never share one. GetInstance finds or creates the object under g_lock and puts the subscriber at
 * the front. The main timer sends a heartbeat through the front subscriber only; the check timer
 * declares every subscriber lost when that heartbeat is not answered in time. Release removes a
 * subscriber and deletes the object with its last one.
 */
#include "zel/TimerRegistry.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/Mutex.h"
#include "platform/ThreadSafety.h"

namespace zel {
namespace {

constexpr platform::UINT_PTR kMainTimer = 1;
constexpr platform::UINT_PTR kCheckTimer = 2;

platform::Mutex g_lock;
// The objects by key, read and changed with g_lock held.
std::map<std::string, CTimerRegistry*>& Objects() TREVO_REQUIRES(g_lock) {
    static std::map<std::string, CTimerRegistry*> objects;
    return objects;
}

}  // namespace

CTimerRegistry* CTimerRegistry::GetInstance(IHeartbeatSubscriber* owner, std::uint32_t mainMs,
                                            std::uint32_t checkMs) {
    platform::EventLoop* loop = platform::EventLoop::Current();
    // Returns nullptr without a subscriber or without an event loop on this thread.
    if (!owner || !loop) return nullptr;
    char thread[32];
    std::snprintf(thread, sizeof thread, "@%p", static_cast<void*>(loop));
    // The key is the key text, then the key number, then '@' and the loop's pointer.
    const std::string key =
        owner->HeartbeatKeyText() + std::to_string(owner->HeartbeatKeyNumber()) + thread;
    CTimerRegistry* object = nullptr;
    {
        platform::Mutex::Guard lock(g_lock);
        auto& objects = Objects();
        const auto it = objects.find(key);
        if (it != objects.end()) {
            object = it->second;
        } else {
            object = new CTimerRegistry(key, mainMs, checkMs);
            objects[key] = object;
        }
    }
    // The newest subscriber becomes the front and sends the next heartbeats.
    object->m_subscribers.insert(object->m_subscribers.begin(), owner);
    // Only a newly created object lacks a target; it is added to this loop and its main timer
    // started.
    if (!object->m_target) {
        object->m_target = loop->AddTarget(*object);
        object->StartMain();
    }
    return object;
}

std::size_t CTimerRegistry::Count() {
    platform::Mutex::Guard lock(g_lock);
    return Objects().size();
}

CTimerRegistry::CTimerRegistry(std::string key, std::uint32_t mainMs, std::uint32_t checkMs)
    : m_key(std::move(key)), m_mainMs(mainMs), m_checkMs(checkMs) {}

CTimerRegistry::~CTimerRegistry() {
    if (m_target) platform::RemoveTarget(m_target);  // its timers end with it
}

void CTimerRegistry::Release(IHeartbeatSubscriber* owner) {
    // When the last subscriber leaves, the object is removed from the map and deletes itself; the
    // pointer must not be used afterward.
    std::erase(m_subscribers, owner);
    if (m_pinged == owner) m_pinged = nullptr;
    if (!m_subscribers.empty()) return;
    {
        platform::Mutex::Guard lock(g_lock);
        Objects().erase(m_key);
    }
    delete this;
}

void CTimerRegistry::Notify(NotifyKind kind) {
    // An answer ends the current check; any other notice starts the main timer again.
    if (kind == HEARTBEAT_ANSWERED) {
        m_answered = true;
        StopCheck();
        m_pinged = nullptr;
    } else {
        StartMain();
    }
}

void CTimerRegistry::StartMain() {
    (void)platform::SetTimer(m_target, kMainTimer, m_mainMs);
}

void CTimerRegistry::StartCheck() {
    if (m_checkRunning) return;
    // m_checkRunning follows SetTimer's result, so a failed start is tried again on the next call.
    m_checkRunning = platform::SetTimer(m_target, kCheckTimer, m_checkMs);
}

void CTimerRegistry::StopCheck() {
    if (!m_checkRunning) return;
    (void)platform::KillTimer(m_target, kCheckTimer);
    m_checkRunning = false;
}

platform::LRESULT CTimerRegistry::OnMessage(platform::UINT msg, platform::WPARAM wParam,
                                            platform::LPARAM) {
    if (msg == platform::WM_TIMER) OnTimer(wParam);
    return 0;
}

// Subscribers only post their closes, so none leaves while this runs.
void CTimerRegistry::OnTimer(platform::UINT_PTR id) {
    // Any nonzero result from the head's SendHeartBeat runs AllLost at once; after a send the
    // check timer runs, and when it fires with the same head still pinged and no answer, all are
    // lost.
    if (id == kMainTimer) {
        if (m_subscribers.empty()) return;
        IHeartbeatSubscriber* head = m_subscribers.front();
        if (head->SendHeartBeat() == 0) {
            m_answered = false;
            m_pinged = head;
            StartCheck();
        } else {
            AllLost();
        }
    } else if (id == kCheckTimer) {
        StopCheck();
        if (!m_subscribers.empty() && m_subscribers.front() == m_pinged && !m_answered) AllLost();
    }
}

void CTimerRegistry::AllLost() {
    // A copy is walked, so the loop does not depend on the subscriber list staying unchanged.
    const auto subscribers = m_subscribers;
    for (IHeartbeatSubscriber* s : subscribers) s->OnNoHeartBeat();
}

}  // namespace zel
