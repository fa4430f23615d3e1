// The program's message boxes: each box is written to the log and to a stream (standard error
// by default) and answered from a script of answers when one is given; otherwise, while a
// window draws the dialogs (a question box is installed, uikit/Dialog.h), it is put to the
// operator there, and with no window (headless and service runs, and the tests) it is
// answered as an absent operator would answer: OK to a box that has only OK, No to a yes/no
// question, Cancel to any box that offers it. The boxes of the devices, the wizard's pages
// and the program itself all come here once Install has run.
//
// Threads: any. A box is shown on the user-interface thread: asked there, it is shown at once
// (the box's own loop keeps the thread's loops serving while it waits); asked on another
// thread, it is handed to the loop attached (AttachLoop) and the asking thread waits for the
// answer, or until its question's cancel (core::CQuestionCancel) ends it as Cancel.
// Lock order: m_cs alone, never held while a box is shown, a message posted or a target of the
// loop added or removed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/Mutex.h"
#include "uikit/MessageBox.h"

namespace shell {

class CMessageSink final : private platform::IMessageTarget {
public:
    explicit CMessageSink(std::FILE* out = stderr) : m_out(out) {}
    // Uninstalls itself when it is the installed sink; detaches from its loop.
    ~CMessageSink() override;
    CMessageSink(const CMessageSink&) = delete;
    CMessageSink& operator=(const CMessageSink&) = delete;

    // Becomes the program's sink for its own boxes, the devices' and the dialogs', and gives
    // the dialog framework the application's title (the branding's product name), which a box
    // without a caption of its own is put under.
    void Install();
    void Uninstall();

    // The loop of the user-interface thread (its thread calls this), where the boxes of other
    // threads are shown while a window draws them; nullptr detaches, and the boxes still
    // waiting to be shown get the absent operator's answers (the window is gone).
    void AttachLoop(platform::EventLoop* loop);

    // Answers the next boxes, in order; after the last one the absent operator's answers.
    void Script(std::vector<int> answers);

    // Shows (writes) one box and gives its answer; an empty caption is the application's title.
    int Show(const std::string& text, const std::string& caption, std::uint32_t style);
    // The answer nobody gives.
    static int AbsentAnswer(std::uint32_t style);

    // The boxes shown so far: "caption: text".
    std::vector<std::string> Shown() const;

private:
    struct Question;

    // A box put to the operator through the installed question box, on this thread or on the
    // loop's.
    int Ask(const std::string& text, const std::string& caption, std::uint32_t style);
    // Shows the boxes handed over (the loop's thread).
    platform::LRESULT OnMessage(platform::UINT msg, platform::WPARAM wParam,
                                platform::LPARAM lParam) override;

    std::FILE* m_out;
    mutable platform::Mutex m_cs;
    std::deque<int> m_script TREVO_GUARDED_BY(m_cs);
    std::vector<std::string> m_shown TREVO_GUARDED_BY(m_cs);
    platform::EventLoop* m_pLoop TREVO_GUARDED_BY(m_cs) = nullptr;
    platform::HWND m_hTarget TREVO_GUARDED_BY(m_cs) = 0;
    // The boxes handed over and not yet shown, in the order they were asked.
    std::deque<std::shared_ptr<Question>> m_waiting TREVO_GUARDED_BY(m_cs);
    bool m_bInstalled = false;
};

}  // namespace shell
