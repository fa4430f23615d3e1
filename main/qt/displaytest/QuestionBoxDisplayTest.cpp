// The operator's questions in the program with a display, on the real X11 platform: the box
// that each style asks for, the answer of each button, and a device thread's question shown
// on the user-interface thread while that thread's loops keep serving.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTest>

#include <atomic>
#include <cstdint>
#include <iterator>
#include <thread>

#include "QtTestApp.h"
#include "VirtualDisplay.h"
#include "core/OperatorQuestion.h"
#include "platform/Event.h"
#include "platform/EventLoop.h"
#include "res/VekaStringTable.h"
#include "shell/MessageSink.h"
#include "support/TempRoot.h"
#include "vekaqt/DialogHooksQt.h"

namespace {

using vekaqttest::ModalScript;
using vekaqttest::Until;

bool IsQuestion(QWidget& w) {
    return w.objectName() == "question";
}

// Drives the program's loop from Qt's, as the main window does.
class LoopDriver {
public:
    explicit LoopDriver(platform::EventLoop& loop)
        : m_loop(loop), m_notifier(loop.PollDescriptor(), QSocketNotifier::Read) {
        m_loop.SetDrivenFromOutside(true);
        QObject::connect(&m_notifier, &QSocketNotifier::activated,
                         [this] { static_cast<void>(m_loop.PumpUntil([] { return false; }, 0)); });
    }
    ~LoopDriver() { m_loop.SetDrivenFromOutside(false); }
    LoopDriver(const LoopDriver&) = delete;
    LoopDriver& operator=(const LoopDriver&) = delete;

private:
    platform::EventLoop& m_loop;
    QSocketNotifier m_notifier;
};

// A target of the program's loop that counts the messages it handled.
class Counter final : public platform::IMessageTarget {
public:
    platform::LRESULT OnMessage(platform::UINT, platform::WPARAM, platform::LPARAM) override {
        ++handled;
        return 0;
    }
    int handled = 0;
};

class QuestionBoxDisplay : public support::TempRootTest {
protected:
    void SetUp() override {
        if (!displaytest::EnsureDisplay()) GTEST_SKIP() << "no virtual display";
        res::RegisterVekaStrings();  // the application's title among them
        m_sink.Install();
        vekaqt::InstallDialogHooks();
    }
    void TearDown() override {
        vekaqt::RemoveDialogHooks();
        m_sink.Uninstall();
    }

    shell::CMessageSink m_sink{nullptr};
};

// Each style's buttons, default button and icon, each button's answer, and Escape's.
TEST_F(QuestionBoxDisplay, TheBoxHasTheStylesButtonsAndGivesTheOnePressed) {
    using B = QMessageBox;
    const struct {
        std::uint32_t style;
        B::StandardButtons buttons;
        B::StandardButton preferred;
        B::Icon icon;
        B::StandardButton press;  // NoButton: Escape
        int answer;
    } cases[] = {
        {0x1030, B::Ok, B::Ok, B::Warning, B::Ok, core::IDOK},  // system-modal, warning
        {0x1030, B::Ok, B::Ok, B::Warning, B::NoButton, core::IDOK},
        {0x0011, B::Ok | B::Cancel, B::Ok, B::Critical, B::Ok, core::IDOK},
        {0x0111, B::Ok | B::Cancel, B::Cancel, B::Critical, B::Cancel, core::IDCANCEL},
        {0x1001, B::Ok | B::Cancel, B::Ok, B::NoIcon, B::NoButton, core::IDCANCEL},
        {0x0024, B::Yes | B::No, B::Yes, B::Question, B::Yes, 6},
        {0x0124, B::Yes | B::No, B::No, B::Question, B::No, 7},
        {0x0044, B::Yes | B::No, B::Yes, B::Information, B::NoButton, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << ", pressed " << c.press);
        ModalScript script;
        script.Then(IsQuestion, [&](QWidget& w) {
            auto& box = static_cast<QMessageBox&>(w);
            EXPECT_TRUE(box.isVisible());
            EXPECT_EQ(box.windowTitle(), "COM1 COM PORT SETTINGS ERROR");
            EXPECT_EQ(box.text(), "Retry Printing ?");
            EXPECT_EQ(box.standardButtons(), c.buttons);
            EXPECT_EQ(box.defaultButton(), box.button(c.preferred));
            EXPECT_EQ(box.icon(), c.icon);
            EXPECT_EQ((box.windowFlags() & Qt::WindowStaysOnTopHint) != 0, (c.style & 0x1000) != 0);
            if (c.press == B::NoButton)
                QTest::keyClick(&box, Qt::Key_Escape);
            else
                box.button(c.press)->click();
        });
        EXPECT_EQ(
            core::OperatorMessageBox("Retry Printing ?", "COM1 COM PORT SETTINGS ERROR", c.style),
            c.answer);
        EXPECT_TRUE(script.Done());
    }
    EXPECT_EQ(m_sink.Shown().size(), std::size(cases));
}

// A device thread's question is handed to the user-interface thread and waits there for its
// answer; the thread's loops serve meanwhile. Its cancel ends the wait as Cancel.
TEST_F(QuestionBoxDisplay, ADeviceThreadsQuestionIsShownOnTheWindowsThread) {
    platform::EventLoop loop;
    const LoopDriver driver(loop);
    m_sink.AttachLoop(&loop);
    Counter counter;
    const platform::HWND hCounter = loop.AddTarget(counter);
    platform::Event stop(platform::EventReset::Manual);
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "answered");
        std::atomic<int> answer{0};
        ModalScript script;
        script.Then(IsQuestion, [&](QWidget& w) {
            auto& box = static_cast<QMessageBox&>(w);
            EXPECT_EQ(box.text(), "Device not responding");
            // A device's question has no caption of its own: the application's title.
            EXPECT_EQ(box.windowTitle(), "Trevo Printing Module");
            // The program's loop serves while the box waits.
            const int before = counter.handled;
            EXPECT_TRUE(platform::PostMessage(hCounter, platform::WM_USER, 0, 0));
            EXPECT_TRUE(Until([&] { return counter.handled == before + 1; }));
            EXPECT_EQ(answer.load(), 0);
            if (cancelled) {
                stop.Set();
                EXPECT_TRUE(Until([&] { return answer.load() != 0; }));
            }
            box.button(QMessageBox::Ok)->click();
        });
        std::thread device([&] {
            const core::CQuestionCancel cancel(&stop);
            answer = core::AskOperator("Device not responding", core::MB_SYSTEMMODAL_OKCANCEL);
        });
        EXPECT_TRUE(Until([&] { return answer.load() != 0 && script.Done(); }));
        device.join();
        EXPECT_EQ(answer.load(), cancelled ? core::IDCANCEL : core::IDOK);
    }
    loop.RemoveTarget(hCounter);
    m_sink.AttachLoop(nullptr);
}

// When the window goes, the questions still waiting for its thread get the absent
// operator's answer: nothing waits for a loop that no longer shows boxes.
TEST_F(QuestionBoxDisplay, QuestionsWaitingWhenTheWindowGoesAreAnswered) {
    platform::EventLoop loop;
    loop.SetDrivenFromOutside(true);
    m_sink.AttachLoop(&loop);
    // Nobody turns the loop: the question waits, handed over.
    QSocketNotifier handedOver(loop.PollDescriptor(), QSocketNotifier::Read);
    bool posted = false;
    QObject::connect(&handedOver, &QSocketNotifier::activated, [&] {
        posted = true;
        handedOver.setEnabled(false);
    });
    std::atomic<int> answer{0};
    std::thread device([&] {
        answer = core::OperatorMessageBox("Load tickets", "", core::MB_SYSTEMMODAL_OKCANCEL);
    });
    EXPECT_TRUE(Until([&] { return posted; }));
    m_sink.AttachLoop(nullptr);
    EXPECT_TRUE(Until([&] { return answer.load() != 0; }));
    device.join();
    EXPECT_EQ(answer.load(), core::IDCANCEL);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    loop.SetDrivenFromOutside(false);
}

}  // namespace
