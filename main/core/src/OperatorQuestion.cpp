/*
 * Puts questions and messages to the operator. A message box goes to the installed sink, or, with
 * no sink, is logged and answered at once. AskOperator first declines when the calling thread's
 * cancel event is set. In service mode it asks through the local link asker where one is
 * installed, and otherwise falls back to the message box. The sink and the asker are copied under
 * g_csQuestions and called after the lock is released, so a callback may replace them.
 */
#include "core/OperatorQuestion.h"

#include <atomic>
#include <utility>

#include "core/TraceLog.h"
#include "platform/Mutex.h"
#include "platform/Wait.h"

namespace core {

namespace {

platform::Mutex g_csQuestions;
OperatorSink g_sink TREVO_GUARDED_BY(g_csQuestions);
LocalLinkAsker g_localLink TREVO_GUARDED_BY(g_csQuestions);
std::atomic<std::uint32_t> g_dwServiceMode{0};
thread_local platform::Waitable* t_pCancel = nullptr;

int Headless(const std::string& text, std::uint32_t style) {
    // Only a low nibble of 1 in the style is answered Cancel; every other style is answered OK.
    const bool bCancel = (style & 0x0F) == 0x01;
    TRACE_FORMAT(0, "OperatorMessageBox():", "%s (answered %s)", text.c_str(),
                 bCancel ? "Cancel" : "OK");
    return bCancel ? IDCANCEL : IDOK;
}

}  // namespace

// The cancel event is per thread. Saving the previous one lets nested scopes restore it in reverse
// order.
CQuestionCancel::CQuestionCancel(platform::Waitable* pCancel) : m_pPrevious(t_pCancel) {
    t_pCancel = pCancel;
}

CQuestionCancel::~CQuestionCancel() {
    t_pCancel = m_pPrevious;
}

platform::Waitable* CQuestionCancel::Current() noexcept {
    return t_pCancel;
}

bool CQuestionCancel::IsCancelled() {
    // Polls the event with a zero timeout and never waits.
    return t_pCancel != nullptr &&
           platform::WaitForSingleObject(*t_pCancel, 0) == platform::WAIT_OBJECT_0;
}

OperatorSink SetOperatorSink(OperatorSink sink) {
    platform::Mutex::Guard lock(g_csQuestions);
    // The previous sink is returned so the caller can put it back later.
    std::swap(g_sink, sink);
    return sink;
}

void SetLocalLinkAsker(LocalLinkAsker asker) {
    platform::Mutex::Guard lock(g_csQuestions);
    g_localLink = std::move(asker);
}

void SetServiceMode(std::uint32_t value) {
    g_dwServiceMode = value;
}

std::uint32_t GetServiceMode() {
    return g_dwServiceMode;
}

int OperatorMessageBox(const std::string& text, const std::string& caption, std::uint32_t style) {
    OperatorSink sink;
    {
        platform::Mutex::Guard lock(g_csQuestions);
        sink = g_sink;
    }
    return sink ? sink(text, caption, style) : Headless(text, style);
}

int AskOperator(const std::string& text, std::uint32_t style) {
    if (CQuestionCancel::IsCancelled()) {
        TRACE_FORMAT(0, "AskOperator():", "%s (not asked: shutting down)", text.c_str());
        return IDCANCEL;
    }
    // In service mode with no asker installed, the question falls through to the message box.
    if (GetServiceMode() != 0) {
        LocalLinkAsker asker;
        {
            platform::Mutex::Guard lock(g_csQuestions);
            asker = g_localLink;
        }
        if (asker) {
            const int answer = asker(text, style);
            TRACE_FORMAT(0, "AskOperator():", "%s (answered %d through the local link)",
                         text.c_str(), answer);
            // An answer of -1 from the local link is reported as IDCANCEL.
            return answer == -1 ? IDCANCEL : answer;
        }
    }
    return OperatorMessageBox(text, "", style);
}

}  // namespace core
