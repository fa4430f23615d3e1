/*
 * Builds Qt widgets from control specs and lets the model read and change them by control id. Make
 * creates each widget, records it by id, and connects the user's actions to the three callbacks
 * the panel was made with: command, double click and end of editing. The accessors look a widget
 * up by id and act on it according to its Qt type, and most of them block its signals so a change
 * made through the panel is not reported back as the user's. Make must be called in the order the
 * controls are listed, because a static text's access key passes to the next control made.
 */
#include "uikitqt/QtPanel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>

namespace uikitqt {

namespace {

using uikit::ControlKind;

QString Text(const std::string& text) {
    // Windows marks the access key with '&'; so does Qt.
    return QString::fromStdString(text);
}

// A static text as Windows shows it when no control takes its access key: "&&" is one '&', a
// lone '&' goes.
QString WithoutAccessKey(const std::string& text) {
    // Example: "Save && &Quit" shows as "Save & Quit", and a trailing lone '&' is dropped.
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 >= text.size() || text[i + 1] != '&') continue;
            ++i;
        }
        shown += text[i];
    }
    return QString::fromStdString(shown);
}

// A report whose caret (the frame around its current row) stays where the operator or the
// model put it: the item view's own focus-in would put it on the first row while none is
// chosen, and that row would look chosen.
class Report final : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    void focusInEvent(QFocusEvent* event) override {
        // Checked before the base handler runs, because that handler may set a current row.
        const bool noCaret = !currentIndex().isValid();
        QTreeWidget::focusInEvent(event);
        // NoUpdate clears the current row without touching the selection.
        if (noCaret)
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
};

QTreeWidget* MakeReport(const uikit::ControlSpec& c, QWidget* parent) {
    auto* list = new Report(parent);
    // Rows are flat, with no expand markers.
    list->setRootIsDecorated(false);
    list->setColumnCount(static_cast<int>(c.columns.size()));
    QStringList titles;
    for (const auto& column : c.columns) titles << Text(column.title);
    list->setHeaderLabels(titles);
    // At least as wide as its title, which the list's font may draw wider than the model
    // reckoned.
    for (std::size_t i = 0; i < c.columns.size(); ++i) {
        const int column = static_cast<int>(i);
        list->setColumnWidth(column,
                             std::max(c.columns[i].width, list->header()->sectionSizeHint(column)));
    }
    return list;
}

}  // namespace

// Any callback may be empty; each use checks it before calling.
QtPanel::QtPanel(Notify command, Notify doubleClick, Notify killFocus)
    : m_command(std::move(command)),
      m_doubleClick(std::move(doubleClick)),
      m_killFocus(std::move(killFocus)) {}

QWidget* QtPanel::Make(const uikit::ControlSpec& c, QWidget* parent) {
    const int id = c.id;
    // The widget is the context of every connection below, so each connection ends with its
    // widget.
    const auto command = [this, id] {
        if (m_command) m_command(id);
    };
    QWidget* widget = nullptr;
    switch (c.kind) {
        case ControlKind::Label: {
            auto* label = new QLabel(WithoutAccessKey(c.label), parent);
            // Wrapping is turned off again in the page layout when the label is a field's caption.
            label->setWordWrap(true);
            widget = label;
            break;
        }
        case ControlKind::Group:
            widget = new QGroupBox(Text(c.label), parent);
            break;
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(parent);
            // A length of zero or less keeps Qt's default limit.
            if (c.maxLength > 0) edit->setMaxLength(c.maxLength);
            if (!c.label.empty()) {
                // The edit's own name stands beside it, its access key giving the edit the
                // focus; it stays when the edit has a value.
                auto* caption = new QLabel(Text(c.label), parent);
                caption->setBuddy(edit);
                if (id != 0) caption->setObjectName(QString("caption-%1").arg(id));
                // The caption starts with the edit's enabled and visible state; Enable keeps it in
                // step afterwards.
                caption->setEnabled(c.enabled);
                if (!c.visible) caption->hide();
                // Kept so Caption can give the layout this label and Enable can dim it with the
                // edit.
                m_captions[edit] = caption;
            }
            // textEdited fires only on the user's typing, not on setText, so SetText does not
            // reach the model as a command.
            QObject::connect(edit, &QLineEdit::textEdited, edit, command);
            // editingFinished comes on Return or when the edit loses the focus.
            QObject::connect(edit, &QLineEdit::editingFinished, edit, [this, id] {
                if (m_killFocus) m_killFocus(id);
            });
            widget = edit;
            break;
        }
        case ControlKind::Button: {
            auto* button = new QPushButton(Text(c.label), parent);
            // The dialog turns auto-default on for every button once it has a default button.
            button->setAutoDefault(false);
            QObject::connect(button, &QPushButton::clicked, button, command);
            widget = button;
            break;
        }
        case ControlKind::Check: {
            auto* box = new QCheckBox(Text(c.label), parent);
            // As wide as its box and text, which take the click, and no wider.
            box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
            // The text first, the box after it.
            if (c.leftText) box->setLayoutDirection(Qt::RightToLeft);
            QObject::connect(box, &QCheckBox::clicked, box, command);
            widget = box;
            break;
        }
        case ControlKind::Radio: {
            auto* radio = new QRadioButton(Text(c.label), parent);
            QObject::connect(radio, &QRadioButton::clicked, radio, command);
            widget = radio;
            break;
        }
        case ControlKind::List: {
            auto* list = MakeReport(c, parent);
            QObject::connect(list, &QTreeWidget::itemSelectionChanged, list, command);
            QObject::connect(list, &QTreeWidget::itemDoubleClicked, list, [this, id] {
                if (m_doubleClick) m_doubleClick(id);
            });
            widget = list;
            break;
        }
        case ControlKind::ListBox: {
            auto* list = new QListWidget(parent);
            QObject::connect(list, &QListWidget::itemSelectionChanged, list, command);
            widget = list;
            break;
        }
        case ControlKind::DropList: {
            auto* combo = new QComboBox(parent);
            // activated fires only on the user's choice, not on setCurrentIndex.
            QObject::connect(combo, &QComboBox::activated, combo, command);
            widget = combo;
            break;
        }
        case ControlKind::Icon: {
            auto* picture = new QLabel(parent);
            QPixmap pixmap;
            // When the data is not a valid PNG, the label stays empty.
            if (pixmap.loadFromData(c.image.data(), static_cast<uint>(c.image.size()), "PNG"))
                picture->setPixmap(pixmap);
            picture->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            widget = picture;
            break;
        }
        case ControlKind::Page:
            // A page gets no widget and returns before the common setup below, so it is never
            // recorded or given a caption.
            return nullptr;
    }
    // A static text's access key goes to the next control that can take the focus, as on
    // Windows; until one comes the text shows without its key.
    if (c.kind == ControlKind::Label) {
        // A text with no '&' clears any waiting key, so a key never skips over another text to
        // reach a later control. Example: "&Name:" then an edit shows "&Name:" with the edit as
        // buddy, and Alt+N gives the edit the focus.
        const bool hasKey = c.label.find('&') != std::string::npos;
        m_keyLabel = hasKey ? static_cast<QLabel*>(widget) : nullptr;
        m_keyLabelText = Text(c.label);
    } else if (c.kind != ControlKind::Group && c.kind != ControlKind::Icon && m_keyLabel) {
        m_keyLabel->setText(m_keyLabelText);
        m_keyLabel->setBuddy(widget);
        m_keyLabel = nullptr;
    }
    widget->setEnabled(c.enabled);
    if (!c.visible) widget->hide();
    // Id 0 is never recorded, so unnamed controls cannot be found; a repeated id points to the
    // latest widget made with it.
    if (id != 0) {
        widget->setObjectName(QString("control-%1").arg(id));
        m_controls[id] = widget;
    }
    return widget;
}

QLabel* QtPanel::Caption(const QWidget* field) const {
    const auto it = m_captions.find(field);
    return it == m_captions.end() ? nullptr : it->second;
}

QWidget* QtPanel::Find(int id) const {
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

template <typename T>
T* QtPanel::As(int id) const {
    // Null when the id is unknown or its widget is not a T.
    return qobject_cast<T*>(Find(id));
}

void QtPanel::SetText(int id, const std::string& text) {
    if (auto* edit = As<QLineEdit>(id)) {
        const QSignalBlocker quiet(edit);
        edit->setText(Text(text));
    } else if (auto* label = As<QLabel>(id)) {
        label->setText(Text(text));
    } else if (auto* combo = As<QComboBox>(id)) {
        const QSignalBlocker quiet(combo);
        // findText gives -1 for a text not in the list, which leaves nothing chosen.
        combo->setCurrentIndex(combo->findText(Text(text)));
    }
}

std::string QtPanel::GetText(int id) const {
    if (auto* edit = As<QLineEdit>(id)) return edit->text().toStdString();
    if (auto* label = As<QLabel>(id)) return label->text().toStdString();
    if (auto* combo = As<QComboBox>(id)) return combo->currentText().toStdString();
    // An unknown id or a widget of another kind reads as empty.
    return {};
}

void QtPanel::SetCheck(int id, bool checked) {
    // QAbstractButton covers checks, radios and push buttons alike.
    if (auto* button = As<QAbstractButton>(id)) {
        const QSignalBlocker quiet(button);
        button->setChecked(checked);
    }
}

bool QtPanel::GetCheck(int id) const {
    auto* button = As<QAbstractButton>(id);
    return button != nullptr && button->isChecked();
}

void QtPanel::Enable(int id, bool enabled) {
    QWidget* w = Find(id);
    if (w == nullptr) return;
    w->setEnabled(enabled);
    if (QLabel* caption = Caption(w)) caption->setEnabled(enabled);
}

bool QtPanel::IsEnabled(int id) const {
    auto* w = Find(id);
    return w != nullptr && w->isEnabled();
}

void QtPanel::SetFocus(int id) {
    QWidget* w = Find(id);
    if (w == nullptr) return;
    // Every page that holds the control is brought to the front, from the control up. A stack
    // inside a tab widget is switched through the tab widget so its tab bar follows.
    for (QWidget* page = w; page->parentWidget() != nullptr; page = page->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
        if (stack == nullptr) continue;
        if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
            tabs->setCurrentWidget(page);
        else
            stack->setCurrentWidget(page);
    }
    w->setFocus();
}

void QtPanel::AddRow(int id, const std::vector<std::string>& cells) {
    QStringList texts;
    // A report takes one column per cell; a list or drop list takes only the first cell, and an
    // empty string when there are no cells.
    for (const std::string& cell : cells) texts << Text(cell);
    if (auto* report = As<QTreeWidget>(id)) {
        report->addTopLevelItem(new QTreeWidgetItem(texts));
    } else if (auto* list = As<QListWidget>(id)) {
        const QSignalBlocker quiet(list);
        list->addItem(texts.value(0));
    } else if (auto* combo = As<QComboBox>(id)) {
        const QSignalBlocker quiet(combo);
        combo->addItem(texts.value(0));
        // Adding to a drop list may choose the new item; -1 leaves nothing chosen.
        combo->setCurrentIndex(-1);
    }
}

int QtPanel::RowCount(int id) const {
    if (auto* report = As<QTreeWidget>(id)) return report->topLevelItemCount();
    if (auto* list = As<QListWidget>(id)) return list->count();
    if (auto* combo = As<QComboBox>(id)) return combo->count();
    return 0;
}

std::string QtPanel::RowText(int id, int row, int column) const {
    if (auto* report = As<QTreeWidget>(id)) {
        const QTreeWidgetItem* item = report->topLevelItem(row);
        // A row out of range gives a null item and so an empty string.
        return item != nullptr && column >= 0 ? item->text(column).toStdString() : std::string();
    }
    // Lists and drop lists have only column 0.
    if (column != 0) return {};
    if (auto* list = As<QListWidget>(id)) {
        const QListWidgetItem* item = list->item(row);
        return item != nullptr ? item->text().toStdString() : std::string();
    }
    if (auto* combo = As<QComboBox>(id))
        return row >= 0 && row < combo->count() ? combo->itemText(row).toStdString()
                                                : std::string();
    return {};
}

// A deleted row takes its selection (and the caret) with it: the row that moves into its place
// is not selected for it, and the rows that stay keep theirs.
bool QtPanel::DeleteRow(int id, int row) {
    // An unknown id has no rows, so it returns false here; true means a row was deleted.
    if (row < 0 || row >= RowCount(id)) return false;
    if (auto* report = As<QTreeWidget>(id)) {
        const QSignalBlocker quiet(report);
        QTreeWidgetItem* gone = report->topLevelItem(row);
        // The selection and caret are saved before deleting because taking the row can move them
        // onto the neighbour.
        QList<QTreeWidgetItem*> kept = report->selectedItems();
        kept.removeAll(gone);
        QTreeWidgetItem* current = report->currentItem() == gone ? nullptr : report->currentItem();
        delete report->takeTopLevelItem(row);
        report->selectionModel()->setCurrentIndex(
            current != nullptr ? report->indexFromItem(current) : QModelIndex(),
            QItemSelectionModel::NoUpdate);
        // Reselecting only the kept rows undoes any selection Qt moved. Example: rows 0 to 3 with
        // 1 and 3 selected and the caret on 1; deleting row 1 leaves no caret and only the old row
        // 3, now row 2, selected.
        report->clearSelection();
        for (QTreeWidgetItem* item : kept) item->setSelected(true);
    } else if (auto* list = As<QListWidget>(id)) {
        const QSignalBlocker quiet(list);
        QListWidgetItem* gone = list->item(row);
        QListWidgetItem* current = list->currentItem() == gone ? nullptr : list->currentItem();
        delete list->takeItem(row);
        // A null item leaves the list with no current row.
        list->setCurrentItem(current);
    } else if (auto* combo = As<QComboBox>(id)) {
        const QSignalBlocker quiet(combo);
        const bool current = combo->currentIndex() == row;
        combo->removeItem(row);
        // Without this the drop list would choose a neighbouring item in place of the removed one.
        if (current) combo->setCurrentIndex(-1);
    }
    return true;
}

void QtPanel::ClearRows(int id) {
    if (auto* report = As<QTreeWidget>(id)) {
        const QSignalBlocker quiet(report);
        report->clear();
    } else if (auto* list = As<QListWidget>(id)) {
        const QSignalBlocker quiet(list);
        list->clear();
    } else if (auto* combo = As<QComboBox>(id)) {
        const QSignalBlocker quiet(combo);
        combo->clear();
    }
}

int QtPanel::Selected(int id) const {
    if (auto* report = As<QTreeWidget>(id)) {
        const auto selected = report->selectedItems();
        // -1 when nothing is selected.
        return selected.isEmpty() ? -1 : report->indexOfTopLevelItem(selected.front());
    }
    if (auto* list = As<QListWidget>(id)) return list->currentRow();
    if (auto* combo = As<QComboBox>(id)) return combo->currentIndex();
    return -1;
}

void QtPanel::Select(int id, int row) {
    // A negative or out-of-range row clears the choice.
    const bool exists = row >= 0 && row < RowCount(id);
    if (auto* report = As<QTreeWidget>(id)) {
        const QSignalBlocker quiet(report);
        // Cleared first, so only the chosen row stays selected.
        report->clearSelection();
        if (exists) {
            report->topLevelItem(row)->setSelected(true);
            report->setCurrentItem(report->topLevelItem(row));
        } else {
            // The caret goes with the selection: its frame would show a row as chosen.
            report->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        }
    } else if (auto* list = As<QListWidget>(id)) {
        const QSignalBlocker quiet(list);
        list->setCurrentRow(exists ? row : -1);
    } else if (auto* combo = As<QComboBox>(id)) {
        const QSignalBlocker quiet(combo);
        combo->setCurrentIndex(exists ? row : -1);
    }
}

}  // namespace uikitqt
