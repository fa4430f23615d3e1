#include "uikitqt/QtDialogView.h"

#include "uikitqt/QtAccessKeys.h"
#include "uikitqt/QtPageLayout.h"
#include "uikitqt/QtPanel.h"
#include "uikitqt/QtSheetView.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

namespace uikitqt {

namespace {

using uikit::ControlKind;

class DialogView : public QDialog {
public:
    explicit DialogView(uikit::IDialogModel& model)
        : m_model(model), m_panel([this](int id) { Command(id); }) {
        const uikit::DialogSpec& spec = model.Spec();
        setWindowTitle(QString::fromStdString(spec.caption));
        auto* layout = new QVBoxLayout(this);
        // Where the next control goes: the dialog's own controls, above any pages, or a page.
        auto* body = new QVBoxLayout;
        layout->addLayout(body);
        m_sections.push_back({body, this, {}});
        QHBoxLayout* buttons = nullptr;
        for (const auto& c : spec.controls) {
            if (c.kind == ControlKind::Page) {
                AddPage(*layout, c.label);
                continue;
            }
            const bool sheetButton = m_pages != nullptr && c.kind == ControlKind::Button &&
                                     (c.id == uikit::IDOK || c.id == uikit::IDCANCEL);
            QWidget* widget = m_panel.Make(c, sheetButton ? this : m_sections.back().page);
            if (sheetButton) {
                if (buttons == nullptr) {
                    buttons = new QHBoxLayout;
                    buttons->addStretch();
                }
                buttons->addWidget(widget);
            } else {
                m_sections.back().controls.push_back({&c, widget, m_panel.Caption(widget)});
            }
        }
        for (Section& section : m_sections)
            if (!section.controls.empty())
                LayOutTopDown(*section.layout, *section.page, section.controls);
        if (buttons != nullptr) layout->addLayout(buttons);
        // Return presses the default button; a button that has the focus takes Return for
        // itself meanwhile.
        if (auto* button = qobject_cast<QPushButton*>(m_panel.Find(spec.defaultButton))) {
            for (QPushButton* other : findChildren<QPushButton*>()) other->setAutoDefault(true);
            button->setDefault(true);
        }
        KeepAltKeysOutOfFields(*this);
    }

    uikit::IControlPanel& Panel() noexcept { return m_panel; }
    void reject() override { Command(uikit::IDCANCEL); }

private:
    // The dialog's own controls, or a page's.
    struct Section {
        QVBoxLayout* layout;
        QWidget* page;
        std::vector<PlacedControl> controls;
    };

    // A new page of the sheet (the sheet itself with the first page), where controls go next.
    void AddPage(QVBoxLayout& dialog, const std::string& label) {
        if (m_pages == nullptr) {
            m_pages = new QTabWidget(this);
            m_pages->setObjectName("pages");
            dialog.addWidget(m_pages);
        }
        auto* page = new QWidget(m_pages);
        auto* layout = new QVBoxLayout(page);
        m_pages->addTab(page, QString::fromStdString(label));
        m_sections.push_back({layout, page, {}});
    }

    void Command(int id) {
        m_model.OnCommand(id, m_panel);
        if (m_model.Ended()) done(m_model.Result());
    }

    uikit::IDialogModel& m_model;
    QtPanel m_panel;
    QTabWidget* m_pages = nullptr;  // a sheet's pages, when the dialog has any
    std::vector<Section> m_sections;
};

}  // namespace

int RunQtModal(uikit::IDialogModel& model) {
    return RunQtModal(model, {});
}

int RunQtModal(uikit::IDialogModel& model, const std::function<void(QDialog&)>& drive) {
    // A sheet shows each page on its own panel.
    if (auto* sheet = dynamic_cast<uikit::CPropertySheet*>(&model))
        return RunQtSheet(*sheet, drive);
    DialogView view(model);
    model.OnInitDialog(view.Panel());
    // A dialog that ended as it opened (what it edits is gone, say) is never shown.
    if (model.Ended()) return model.Result();
    if (drive) QTimer::singleShot(0, &view, [&] { drive(view); });
    (void)view.exec();
    return model.Ended() ? model.Result() : uikit::IDCANCEL;
}

}  // namespace uikitqt
