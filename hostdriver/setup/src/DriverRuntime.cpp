#include "hostdriver/DriverRuntime.h"

#include <algorithm>
#include <atomic>
#include <climits>

#include "hostdriver/HostSession.h"
#include "hostdriver/HostSessionList.h"
#include "hostdriver/HostSocketList.h"
#include "hostdriver/IdleTimer.h"
#include "hostdriver/KeepAliveTimer.h"
#include "hostdriver/TcpAsyncSocket.h"
#include "platform/ProgramEnd.h"

namespace quildrv {

namespace {

std::atomic<int> g_failStep{0};

bool Fails(int step) {
    return g_failStep.load() == step;
}

}  // namespace

void FailStartupAtStep(int step) {
    g_failStep = step;
}

int DriverStartup() {
    try {
        if (Fails(1)) return 0;
        (void)GetSessionRegistry();
        (void)GetSocketRegistry();
    } catch (...) {
        DriverShutdown();
        return 0;
    }
    if (Fails(2) || !InitWinsock()) {
        DriverShutdown();
        return 0;
    }
    if (Fails(3) || !StartKeepAliveThread()) {
        DriverShutdown();
        return 0;
    }
    if (Fails(4) || !StartIdleThread()) {
        DriverShutdown();
        return 0;
    }
    return 1;
}

int DriverAwaitedAnswers() {
    CHostSocketList* sockets = CurrentSocketRegistry();
    if (sockets == nullptr) return 0;
    return static_cast<int>(std::min<std::size_t>(sockets->AwaitedAnswers(), INT_MAX));
}

int DriverShutdown() {
    // The answers to the terminates of sessions ended as the program ends are awaited here, all
    // together and within what is left of the end's time, before the sockets close. Outside
    // the end the loader keeps the driver until no answer is awaited (DriverAwaitedAnswers),
    // and whatever is still awaited when it ends anyway is given up.
    CHostSocketList* sockets = CurrentSocketRegistry();
    if (sockets != nullptr && platform::ProgramEnding())
        sockets->WaitForAnswers(CHostSession::kTerminateWaitMs);
    StopKeepAliveThread();
    StopIdleThread();
    DestroySocketRegistry();
    DestroySessionRegistry();
    return WSACleanup();
}

}  // namespace quildrv
