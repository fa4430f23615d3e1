#include "uikitqt/QtSheetView.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "uikitqt/QtAccessKeys.h"
#include "uikitqt/QtPageLayout.h"
#include "uikitqt/QtPanel.h"

namespace uikitqt {

namespace {

// The text without its access key ("&Name:" shows "Name:"); "&&" stays one '&'.
QString WithoutAccessKey(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 >= text.size() || text[i + 1] != '&') continue;
            ++i;
        }
        shown += text[i];
    }
    return shown;
}

class SheetView : public QDialog, public uikit::ISheetSite {
public:
    explicit SheetView(uikit::CPropertySheet& sheet) : m_sheet(sheet) {
        setWindowTitle(QString::fromStdString(sheet.Caption()));
        auto* layout = new QVBoxLayout(this);
        if (sheet.IsWizardMode()) {
            m_stack = new QStackedWidget(this);
            m_stack->setObjectName("pages");
            layout->addWidget(m_stack);
        } else {
            m_tabs = new QTabWidget(this);
            m_tabs->setObjectName("pages");
            layout->addWidget(m_tabs);
        }
        for (int i = 0; i < sheet.PageCount(); ++i) {
            auto* page = new QWidget(this);
            new QVBoxLayout(page);
            m_pages.push_back(page);
            m_panels.emplace_back();
            if (m_stack)
                m_stack->addWidget(page);
            else
                m_tabs->addTab(page, QString::fromStdString(sheet.Page(i).Title()));
        }
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        if (m_stack) {
            m_back = Button(*buttons, "sheet-back", "< &Back", [this] { m_sheet.Back(); });
            m_next = Button(*buttons, "sheet-next", "&Next >", [this] { m_sheet.Next(); });
            m_finish = Button(*buttons, "sheet-finish", "Finish", [this] { m_sheet.Finish(); });
        } else {
            m_ok = Button(*buttons, "sheet-ok", "OK", [this] {
                LeaveEdit();
                m_sheet.Ok();
            });
            connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
                if (m_showing || index == m_sheet.ActiveIndex()) return;
                if (!m_sheet.SetActivePage(index)) ShowPage(m_sheet.ActiveIndex());
            });
        }
        m_cancel = Button(*buttons, "sheet-cancel", "Cancel", [this] {
            LeaveEdit();
            m_sheet.Cancel();
        });
        layout->addLayout(buttons);
        // Every page is made here and the sheet takes the size of the largest, before any page
        // shows a text of its own: a window takes its size when it first shows, from the pages
        // made by then, and a wrapped text asks for a width that follows its length, so a sheet
        // sized by its first page alone would cut a later page short.
        for (int i = 0; i < sheet.PageCount(); ++i) static_cast<void>(PagePanel(i));
        adjustSize();
        KeepAltKeysOutOfFields(*this);
    }

    uikit::IControlPanel& PagePanel(int index) override {
        auto& panel = m_panels[static_cast<std::size_t>(index)];
        if (!panel) {
            panel = std::make_unique<QtPanel>(
                [this, index](int id) {
                    if (index == m_sheet.ActiveIndex()) Act([&] { m_sheet.Command(id); });
                },
                [this, index](int id) {
                    if (index == m_sheet.ActiveIndex()) Act([&] { m_sheet.DoubleClick(id); });
                },
                [this, index](int id) {
                    if (index == m_sheet.ActiveIndex()) Act([&] { m_sheet.KillFocus(id); });
                });
            QWidget* page = m_pages[static_cast<std::size_t>(index)];
            std::vector<PlacedControl> placed;
            for (const auto& control : m_sheet.Page(index).Spec().controls)
                if (QWidget* widget = panel->Make(control, page))
                    placed.push_back({&control, widget, panel->Caption(widget)});
            LayOutTopDown(*static_cast<QVBoxLayout*>(page->layout()), *page, placed);
            if (m_stack) GiveWayToTheButtons(*page);
            for (QPushButton* button : page->findChildren<QPushButton*>())
                button->setAutoDefault(true);
        }
        return *panel;
    }

    // A wizard's page opens with the focus in its first field, as does a tabbed sheet's first
    // page; a tab brought to the front leaves the focus where it is. In a tabbed sheet the
    // page's default button stands in for OK while the page is in front.
    void ShowPage(int index) override {
        m_showing = true;
        QWidget& page = *m_pages[static_cast<std::size_t>(index)];
        if (m_stack)
            m_stack->setCurrentIndex(index);
        else
            m_tabs->setCurrentIndex(index);
        m_showing = false;
        if (m_tabs) {
            const auto& panel = m_panels[static_cast<std::size_t>(index)];
            const int id = m_sheet.Page(index).Spec().defaultButton;
            auto* own = panel ? qobject_cast<QPushButton*>(panel->Find(id)) : nullptr;
            (own != nullptr ? own : m_ok)->setDefault(true);
        }
        if (m_stack || !isVisible()) FocusFirstField(page);
    }

    void ButtonsChanged() override {
        m_cancel->setText(m_sheet.CancelIsClose() ? "Close" : "Cancel");
        if (!m_stack) return;
        m_back->setEnabled(m_sheet.CanBack());
        m_next->setVisible(!m_sheet.ShowsFinish());
        m_next->setEnabled(m_sheet.CanNext());
        m_finish->setVisible(m_sheet.ShowsFinish());
        m_finish->setEnabled(m_sheet.CanFinish());
        // Return presses the default button: Next, or Finish where it stands in Next's place.
        m_next->setDefault(!m_sheet.ShowsFinish());
        m_finish->setDefault(m_sheet.ShowsFinish());
    }

    void reject() override {
        Act([this] {
            LeaveEdit();
            m_sheet.Cancel();
        });
    }

private:
    template <typename F>
    QPushButton* Button(QHBoxLayout& row, const char* name, const char* text, F press) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        button->setObjectName(name);
        // Return presses the button that has the focus, else the default one.
        button->setAutoDefault(true);
        connect(button, &QPushButton::clicked, this, [this, press] { Act(press); });
        row.addWidget(button);
        return button;
    }

    // The wizard's own buttons keep their access keys on every page (Alt+B goes back, Alt+N
    // goes on): a control of a page whose key is one of theirs shows without it.
    void GiveWayToTheButtons(QWidget& page) {
        const QKeySequence taken[] = {QKeySequence::mnemonic(m_back->text()),
                                      QKeySequence::mnemonic(m_next->text())};
        const auto collides = [&](const QString& text) {
            const QKeySequence key = QKeySequence::mnemonic(text);
            return !key.isEmpty() && (key == taken[0] || key == taken[1]);
        };
        for (QLabel* label : page.findChildren<QLabel*>())
            if (label->buddy() != nullptr && collides(label->text()))
                label->setText(WithoutAccessKey(label->text()));
        for (QAbstractButton* button : page.findChildren<QAbstractButton*>())
            if (collides(button->text())) button->setText(WithoutAccessKey(button->text()));
    }

    // Gives the focus to the page's first control that Tab stops at (in the order the page
    // lists its controls, which is the order Tab visits them).
    void FocusFirstField(QWidget& page) {
        for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain())
            if (page.isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) != 0 && w->isEnabled() &&
                w->isVisibleTo(&page)) {
                w->setFocus(Qt::TabFocusReason);
                return;
            }
    }

    // An edit of the active page that has the focus while the sheet closes (Escape, the
    // window's close box) ends its editing first, as it would on a click elsewhere.
    void LeaveEdit() {
        auto* edit = qobject_cast<QLineEdit*>(focusWidget());
        if (edit == nullptr || m_sheet.ActiveIndex() < 0) return;
        const auto& panel = m_panels[static_cast<std::size_t>(m_sheet.ActiveIndex())];
        for (const auto& control : m_sheet.ActivePage().Spec().controls)
            if (panel && control.id != 0 && panel->Find(control.id) == edit) {
                m_sheet.KillFocus(control.id);
                return;
            }
    }

    // Runs a step of the sheet, then closes the dialog when the sheet ended.
    template <typename F>
    void Act(F step) {
        step();
        if (m_sheet.Ended()) done(m_sheet.Result());
    }

    uikit::CPropertySheet& m_sheet;
    QStackedWidget* m_stack = nullptr;
    QTabWidget* m_tabs = nullptr;
    std::vector<QWidget*> m_pages;
    std::vector<std::unique_ptr<QtPanel>> m_panels;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_finish = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_showing = false;  // a page brought to the front by the sheet itself
};

}  // namespace

int RunQtSheet(uikit::CPropertySheet& sheet, const std::function<void(QDialog&)>& drive) {
    SheetView view(sheet);
    sheet.Attach(view);
    view.ButtonsChanged();
    if (sheet.Ended()) return sheet.Result();
    if (drive) QTimer::singleShot(0, &view, [&] { drive(view); });
    (void)view.exec();
    return sheet.Ended() ? sheet.Result() : uikit::IDCANCEL;
}

}  // namespace uikitqt
