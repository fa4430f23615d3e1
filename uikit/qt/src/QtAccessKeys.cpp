#include "uikitqt/QtAccessKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QObject>
#include <QWidget>

namespace uikitqt {

namespace {

// Sees the keys that reach the dialog's widgets: a key press gets that far only when no
// control took it as its access key.
class AccessKeyFilter : public QObject {
public:
    explicit AccessKeyFilter(QWidget& dialog) : QObject(&dialog), m_dialog(dialog) {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !target->isWidgetType()) return false;
        const auto* widget = static_cast<QWidget*>(target);
        return widget->window() == &m_dialog && IsAccessKey(*static_cast<QKeyEvent*>(event));
    }

private:
    bool IsAccessKey(const QKeyEvent& key) const {
        const Qt::KeyboardModifiers mods = key.modifiers();
        if (!(mods & Qt::AltModifier) || (mods & (Qt::ControlModifier | Qt::MetaModifier)))
            return false;
        const auto matches = [&](const QString& text) {
            const QKeySequence mnemonic = QKeySequence::mnemonic(text);
            return !mnemonic.isEmpty() && mnemonic[0].key() == key.key();
        };
        for (const QAbstractButton* button : m_dialog.findChildren<QAbstractButton*>())
            if (matches(button->text())) return true;
        for (const QLabel* label : m_dialog.findChildren<QLabel*>())
            if (label->buddy() != nullptr && matches(label->text())) return true;
        return false;
    }

    QWidget& m_dialog;
};

}  // namespace

void KeepAccessKeysOutOfFields(QWidget& dialog) {
    new AccessKeyFilter(dialog);
}

}  // namespace uikitqt
