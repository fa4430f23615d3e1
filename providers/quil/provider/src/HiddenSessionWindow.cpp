/*
 * Ties a session to the event loop of the thread that made it. Create adds this object as a
 * message target there, and OnMessage turns the posted connected and disconnected reports and the
 * session's timer ticks into calls on the session. The destructor removes the target only when one
 * was added.
 */
#include "quilprov/HiddenSessionWindow.h"

#include "quilprov/ProviderSession.h"

namespace quilprov {

CHiddenSessionWindow::~CHiddenSessionWindow() {
    if (m_hwnd != 0) platform::RemoveTarget(m_hwnd);
}

bool CHiddenSessionWindow::Create() {
    platform::EventLoop* loop = platform::EventLoop::Current();
    // Without an event loop on the calling thread there is nowhere to post to, so Create fails.
    if (loop == nullptr) return false;
    m_hwnd = loop->AddTarget(*this);
    return m_hwnd != 0;
}

platform::LRESULT CHiddenSessionWindow::OnMessage(platform::UINT msg, platform::WPARAM wParam,
                                                  platform::LPARAM /*lParam*/) {
    if (msg == kMsgDisconnected) {
        m_session->OnDisconnectDone();
        return 0;
    }
    if (msg == kMsgConnected) {
        m_session->ReportConnected();
        return 0;
    }
    if (msg != platform::WM_TIMER) return 0;
    switch (wParam) {
        case kTimerKeepAliveIdle:
            m_session->OnKeepAliveIdle();
            break;
        case kTimerKeepAliveResponse:
            m_session->OnKeepAliveOverdue();
            break;
        case kTimerBeginErrorPooled:
            // The error timers are stopped before their report so that each reports once; the
            // keep-alive timers are left to the session.
            m_session->StopTimer(kTimerBeginErrorPooled);
            m_session->ReportConnectFailure();
            break;
        case kTimerBeginError:
        case kTimerMaintainError:
            m_session->StopTimer(static_cast<unsigned>(wParam));
            m_session->ReportSessionLost();
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace quilprov
