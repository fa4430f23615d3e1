/*
 * Shows message boxes for the whole program. Install routes the operator and uikit sinks into
 * Show, which logs, echoes and records each box before answering it. Answers come first from a
 * scripted list, then from a question box, and otherwise from a fixed answer per button style. A
 * box asked on a thread other than the attached loop's is queued, posted to the loop's target and
 * waited for. OnMessage, on the loop thread, shows each queued box and signals its Question, while
 * AttachLoop moves the target and answers whatever was left waiting.
 */
#include "shell/MessageSink.h"

#include <algorithm>
#include <utility>

#include "core/Branding.h"
#include "core/OperatorQuestion.h"
#include "core/TraceLog.h"
#include "core/VekaStrings.h"
#include "platform/Event.h"
#include "platform/Wait.h"
#include "uikit/Dialog.h"

namespace shell {

namespace {

// Points at the sink whose Install ran last, so that Uninstall clears the global sinks only while
// they still lead to this object.
CMessageSink* g_installed = nullptr;  // under the operator sink's installation only

// The loop's message that boxes wait to be shown.
constexpr platform::UINT WM_SHOW_WAITING = platform::WM_USER + 1;

// Stop and Warning map to their own styles; Information and any unlisted value give the
// information icon.
std::uint32_t IconStyle(uikit::MessageIcon icon) {
    switch (icon) {
        case uikit::MessageIcon::Stop:
            return uikit::MB_ICONSTOP;
        case uikit::MessageIcon::Warning:
            return uikit::MB_ICONWARNING;
        case uikit::MessageIcon::Information:
            break;
    }
    return uikit::MB_ICONINFORMATION;
}

// The application's title: the product's name as the branding gives it.
std::string ApplicationTitle() {
    return core::LoadVekaString(core::BrandStringId(core::BrandText::ProductName));
}

}  // namespace

// A box handed to the loop's thread. Its answer is written before `answered` is set and read
// only after it was.
struct CMessageSink::Question {
    std::string text;
    std::string caption;
    std::uint32_t style = 0;
    int answer = 0;
    platform::Event answered{platform::EventReset::Manual};
};

CMessageSink::~CMessageSink() {
    if (m_bInstalled) Uninstall();
    AttachLoop(nullptr);
}

void CMessageSink::AttachLoop(platform::EventLoop* loop) {
    std::deque<std::shared_ptr<Question>> left;
    platform::HWND hOld = 0;
    {
        platform::Mutex::Guard lock(m_cs);
        hOld = std::exchange(m_hTarget, 0);
        m_pLoop = nullptr;
        left.swap(m_waiting);
    }
    if (hOld != 0) platform::RemoveTarget(hOld);
    for (const std::shared_ptr<Question>& q : left) {
        // Each question still queued is given its style's answer and woken, so no asking thread
        // stays blocked on a loop that is gone; this runs outside the lock.
        q->answer = AbsentAnswer(q->style);
        q->answered.Set();
    }
    if (loop == nullptr) return;
    // The target is added outside the lock and published under it, so Ask sees either no target or
    // a complete one.
    const platform::HWND hTarget = loop->AddTarget(*this);
    platform::Mutex::Guard lock(m_cs);
    m_hTarget = hTarget;
    m_pLoop = loop;
}

void CMessageSink::Install() {
    core::SetOperatorSink([this](const std::string& text, const std::string& caption,
                                 std::uint32_t style) { return Show(text, caption, style); });
    uikit::SetMessageSink(
        [this](const std::string& text, const std::string& caption, uikit::MessageIcon icon) {
            static_cast<void>(Show(text, caption, uikit::MB_OK | IconStyle(icon)));
        });
    uikit::SetApplicationTitle(ApplicationTitle);
    m_bInstalled = true;
    g_installed = this;
}

void CMessageSink::Uninstall() {
    // When a sink installed later owns the global sinks, they are left alone and only this
    // object's flag is cleared.
    if (g_installed == this) {
        core::SetOperatorSink({});
        uikit::SetMessageSink({});
        uikit::SetApplicationTitle({});
        g_installed = nullptr;
    }
    m_bInstalled = false;
}

// Scripted answers are returned in order, one per Show, before any box would be asked.
void CMessageSink::Script(std::vector<int> answers) {
    platform::Mutex::Guard lock(m_cs);
    m_script.assign(answers.begin(), answers.end());
}

// Answer used when no box is shown: OK for MB_OK, No for yes/no, Abort for abort/retry/ignore and
// Cancel for every other type, e.g. MB_OKCANCEL gives IDCANCEL.
int CMessageSink::AbsentAnswer(std::uint32_t style) {
    switch (style & uikit::MB_TYPEMASK) {
        case uikit::MB_OK:
            return uikit::IDOK;
        case uikit::MB_YESNO:
            return uikit::IDNO;
        case uikit::MB_ABORTRETRYIGNORE:
            return uikit::IDABORT;
        default:
            return uikit::IDCANCEL;
    }
}

int CMessageSink::Show(const std::string& text, const std::string& given, std::uint32_t style) {
    // A box without a caption of its own (a device's question) has the application's title.
    const std::string caption = uikit::BoxCaption(given);
    TRACE_FORMAT(CTraceLog::LEVEL_INFO, "CMessageSink::Show():", "%s: %s", caption.c_str(),
                 text.c_str());
    platform::Mutex::Guard lock(m_cs);
    if (m_out) {
        std::fprintf(m_out, "%s: %s\n", caption.c_str(), text.c_str());
        std::fflush(m_out);
    }
    // Every box is recorded, scripted or not, so Shown lists them all in order.
    m_shown.push_back(caption + ": " + text);
    if (!m_script.empty()) {
        const int answer = m_script.front();
        m_script.pop_front();
        return answer;
    }
    // The lock is released before asking, because Ask takes it again, and OnMessage on the loop
    // thread needs it while a caller waits.
    lock.Unlock();
    return uikit::HasQuestionBox() ? Ask(text, caption, style) : AbsentAnswer(style);
}

int CMessageSink::Ask(const std::string& text, const std::string& caption, std::uint32_t style) {
    auto q = std::make_shared<Question>();
    platform::HWND hTarget = 0;
    {
        platform::Mutex::Guard lock(m_cs);
        // Only a thread other than the loop's queues the box, since the loop's own thread would be
        // waiting on itself.
        if (m_pLoop != nullptr && !m_pLoop->IsLoopThread()) {
            q->text = text;
            q->caption = caption;
            q->style = style;
            m_waiting.push_back(q);
            hTarget = m_hTarget;
        }
    }
    // On the user-interface thread (or with no loop to hand it to) the box is shown here.
    if (hTarget == 0) return uikit::AskQuestion(text, caption, style).value_or(AbsentAnswer(style));
    const auto forget = [&] {
        platform::Mutex::Guard lock(m_cs);
        const auto it = std::find(m_waiting.begin(), m_waiting.end(), q);
        if (it == m_waiting.end()) return false;  // taken: it is being shown or answered
        m_waiting.erase(it);
        return true;
    };
    // When the post fails and the question is still queued, it is withdrawn and answered by style;
    // if it was already taken, the wait below still receives its answer.
    if (!platform::PostMessage(hTarget, WM_SHOW_WAITING, 0, 0) && forget())
        return AbsentAnswer(style);
    platform::Waitable* cancel = core::CQuestionCancel::Current();
    const platform::DWORD woken =
        cancel == nullptr
            ? platform::WaitForSingleObject(q->answered, platform::INFINITE)
            : platform::WaitForMultipleObjects({&q->answered, cancel}, false, platform::INFINITE);
    // WAIT_OBJECT_0 is the answered event in both waits; any other result means the cancel object
    // fired.
    if (woken == platform::WAIT_OBJECT_0) return q->answer;
    // The asking thread stops: the box is not shown, or its answer no longer matters.
    static_cast<void>(forget());
    TRACE_FORMAT(CTraceLog::LEVEL_INFO, "CMessageSink::Ask():", "%s (cancelled)", text.c_str());
    return uikit::IDCANCEL;
}

platform::LRESULT CMessageSink::OnMessage(platform::UINT msg, platform::WPARAM, platform::LPARAM) {
    if (msg != WM_SHOW_WAITING) return 0;
    // A single posted message drains the whole queue, so questions queued close together are all
    // shown even when a later post finds the queue already empty.
    for (;;) {
        std::shared_ptr<Question> q;
        {
            platform::Mutex::Guard lock(m_cs);
            if (m_waiting.empty()) return 0;
            q = m_waiting.front();
            m_waiting.pop_front();
        }
        // The box is shown without the lock held, so other threads can keep queueing while it is
        // open.
        q->answer =
            uikit::AskQuestion(q->text, q->caption, q->style).value_or(AbsentAnswer(q->style));
        q->answered.Set();
    }
}

std::vector<std::string> CMessageSink::Shown() const {
    platform::Mutex::Guard lock(m_cs);
    return m_shown;
}

}  // namespace shell
