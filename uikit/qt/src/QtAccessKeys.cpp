#include "uikitqt/QtAccessKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

namespace uikitqt {

namespace {

// Sees the keys that reach the dialog's widgets: a key press gets that far only when no
// control took it as its access key.
class AltKeyFilter : public QObject {
public:
    explicit AltKeyFilter(QWidget& dialog) : QObject(&dialog), m_dialog(dialog) {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !target->isWidgetType()) return false;
        const auto* widget = static_cast<QWidget*>(target);
        return widget->window() == &m_dialog && TypesWithAlt(*static_cast<QKeyEvent*>(event));
    }

private:
    // Alt (without Ctrl or Meta, which make other keys) with a key that would type text.
    static bool TypesWithAlt(const QKeyEvent& key) {
        const Qt::KeyboardModifiers mods = key.modifiers();
        if (!(mods & Qt::AltModifier) || (mods & (Qt::ControlModifier | Qt::MetaModifier)))
            return false;
        const QString text = key.text();
        return !text.isEmpty() && text.at(0).isPrint();
    }

    QWidget& m_dialog;
};

}  // namespace

void KeepAltKeysOutOfFields(QWidget& dialog) {
    new AltKeyFilter(dialog);
}

}  // namespace uikitqt
