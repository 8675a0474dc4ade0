/*
 * Turns a DialogSpec into a modal Qt dialog and back. runDialogSpec makes one widget per control
 * in order, runs the dialog, then reads each widget's state back into the same control, and the
 * widgets vector, indexed like form.controls, links the two passes. Edit boxes are held to a
 * Shift-JIS byte budget twice: by ShiftJisLengthValidator as the player types, and by
 * truncateToShiftJis on readback. List rows sort by number where they can and keep their original
 * index, so a selection still maps to the engine's row after the player re-sorts.
 */
#include "platform/desktop/DialogBuilder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTreeWidget>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <memory>

namespace varnel {

namespace {

// Bytes one character takes: one for ASCII and the half-width katakana block, two for any other
// code point, so "a漢" counts 1 + 2 = 3.
int shiftJisCharLength(char32_t c)
{
    if (c < 0x80)
        return 1;
    if (c >= 0xFF61 && c <= 0xFF9F)
        return 1;  // half-width katakana
    return 2;
}

int shiftJisLength(const QString& text)
{
    int bytes = 0;
    // Counts by code point, so a character outside the basic plane, two UTF-16 units, still counts
    // as two bytes.
    for (char32_t c : text.toUcs4())
        bytes += shiftJisCharLength(c);
    return bytes;
}

QString truncateToShiftJis(const QString& text, int maxBytes)
{
    // A zero or negative limit means no limit, and the text comes back whole.
    if (maxBytes <= 0)
        return text;
    QString out;
    int bytes = 0;
    for (char32_t c : text.toUcs4()) {
        bytes += shiftJisCharLength(c);
        // Stops at the first character that would pass the limit, so the result stays a prefix.
        // For "a漢b" with 3 bytes the running totals are 1, 3 and 4, giving "a漢".
        if (bytes > maxBytes)
            break;
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

// Keeps an edit box within the number of Shift-JIS bytes the engine's field holds.
class ShiftJisLengthValidator : public QValidator {
public:
    ShiftJisLengthValidator(int maxBytes, QObject* parent) : QValidator(parent), maxBytes_(maxBytes) {}

    State validate(QString& input, int&) const override
    {
        // An edit whose result would pass the limit is refused as Invalid, so the box keeps its
        // previous text.
        return shiftJisLength(input) <= maxBytes_ ? Acceptable : Invalid;
    }

    void fixup(QString& input) const override { input = truncateToShiftJis(input, maxBytes_); }

private:
    int maxBytes_;
};

// List rows sort by number when both cells are numbers (slot numbers, dates
// split into fields), otherwise as text.
class ListRow : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    bool operator<(const QTreeWidgetItem& other) const override
    {
        // Compares the column being sorted by, or column 0 for a row not yet in a tree.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        const QString a = text(column);
        const QString b = other.text(column);
        bool aNumber = false;
        bool bNumber = false;
        const double av = a.toDouble(&aNumber);
        const double bv = b.toDouble(&bNumber);
        // Only when both cells parse as numbers: "9" then sorts before "10", where text order
        // would put "10" first. "9" against "10a" falls back to locale-aware text order.
        if (aNumber && bNumber)
            return av < bv;
        return a.localeAwareCompare(b) < 0;
    }
};

// Role on column 0 holding the row's index in DialogControl::rows, which survives the player
// re-sorting the list.
constexpr int kRowIndexRole = Qt::UserRole;

QWidget* withLabel(const std::string& label, QWidget* control, QWidget* parent)
{
    // Without a label the control itself goes into the layout. With one, a row holds the label and
    // the control, and the control takes the spare width.
    if (label.empty())
        return control;
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QString::fromStdString(label), row));
    layout->addWidget(control, 1);
    return row;
}

// A slider or spin box set to the control's range and value; a range written the wrong
// way round shrinks to its minimum.
template <class Ranged>
Ranged* withRange(Ranged* w, const DialogControl& c)
{
    // For example, minimum 10 and maximum 5 give the range 10 to 10. setValue then clamps any
    // value outside the range.
    w->setRange(c.minimum, std::max(c.minimum, c.maximum));
    w->setValue(c.value);
    return w;
}

}  // namespace

int shiftJisLength(const std::string& utf8)
{
    return shiftJisLength(QString::fromStdString(utf8));
}

std::string truncateToShiftJis(const std::string& utf8, int maxBytes)
{
    return truncateToShiftJis(QString::fromStdString(utf8), maxBytes).toStdString();
}

bool runDialogSpec(DialogSpec& form, QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QString::fromStdString(form.title));
    auto* layout = new QVBoxLayout(&dialog);
    // Cleared first, so closing the window or pressing Escape leaves no button id from an earlier
    // run.
    form.pressed.clear();

    std::vector<QWidget*> widgets(form.controls.size(), nullptr);
    std::map<int, QButtonGroup*> radioGroups;
    // The row being filled by consecutive Button controls. Any other control ends it, so buttons
    // with something between them get separate rows.
    QHBoxLayout* buttonRow = nullptr;

    for (size_t i = 0; i < form.controls.size(); ++i) {
        const DialogControl& c = form.controls[i];
        const QString label = QString::fromStdString(c.label);
        if (c.kind != DialogControl::Kind::Button)
            buttonRow = nullptr;

        switch (c.kind) {
        case DialogControl::Kind::Label: {
            auto* w = new QLabel(label, &dialog);
            w->setWordWrap(true);
            layout->addWidget(w);
            widgets[i] = w;
            break;
        }
        case DialogControl::Kind::Edit: {
            auto* w = new QLineEdit(&dialog);
            if (c.maxLength > 0) {
                w->setValidator(new ShiftJisLengthValidator(c.maxLength, w));
                w->setText(truncateToShiftJis(QString::fromStdString(c.text), c.maxLength));
            } else {
                w->setText(QString::fromStdString(c.text));
            }
            layout->addWidget(withLabel(c.label, w, &dialog));
            widgets[i] = w;
            break;
        }
        case DialogControl::Kind::Button: {
            if (!buttonRow) {
                buttonRow = new QHBoxLayout;
                // The stretch goes in before any button, pushing the row's buttons to the right.
                buttonRow->addStretch(1);
                layout->addLayout(buttonRow);
            }
            auto* w = new QPushButton(label, &dialog);
            w->setObjectName(QString::fromStdString(c.id));
            const std::string id = c.id;
            if (id == "ok")
                w->setDefault(true);
            // The dialog and form are taken by reference. Clicks can only arrive during exec
            // below, while both still exist.
            QObject::connect(w, &QPushButton::clicked, &dialog, [&dialog, &form, id] {
                form.pressed = id;
                if (id == "cancel")
                    dialog.reject();
                else
                    dialog.accept();
            });
            buttonRow->addWidget(w);
            widgets[i] = w;
            break;
        }
        case DialogControl::Kind::Check: {
            auto* w = new QCheckBox(label, &dialog);
            w->setChecked(c.value != 0);
            layout->addWidget(w);
            widgets[i] = w;
            break;
        }
        case DialogControl::Kind::Radio: {
            auto* w = new QRadioButton(label, &dialog);
            // One exclusive QButtonGroup per group number, made on first use, so radios with
            // different numbers do not affect each other.
            QButtonGroup*& group = radioGroups[c.group];
            if (!group) {
                group = new QButtonGroup(&dialog);
                group->setExclusive(true);
            }
            group->addButton(w);
            w->setChecked(c.value != 0);
            layout->addWidget(w);
            widgets[i] = w;
            break;
        }
        case DialogControl::Kind::Slider:
        case DialogControl::Kind::Spin: {
            QWidget* w = c.kind == DialogControl::Kind::Slider
                             ? withRange(new QSlider(Qt::Horizontal, &dialog), c)
                             : static_cast<QWidget*>(withRange(new QSpinBox(&dialog), c));
            layout->addWidget(withLabel(c.label, w, &dialog));
            widgets[i] = w;
            break;
        }
        case DialogControl::Kind::List: {
            auto* w = new QTreeWidget(&dialog);
            // The column count is the larger of the header count (at least 1) and the longest row,
            // so every cell of a row longer than the headers is shown.
            size_t columns = std::max<size_t>(c.columns.size(), 1);
            for (const auto& row : c.rows)
                columns = std::max(columns, row.size());
            w->setColumnCount(static_cast<int>(columns));
            QStringList headers;
            for (const auto& h : c.columns)
                headers << QString::fromStdString(h);
            w->setHeaderLabels(headers);
            w->setHeaderHidden(c.columns.empty());
            w->setRootIsDecorated(false);
            w->setSelectionMode(QAbstractItemView::SingleSelection);
            w->setAllColumnsShowFocus(true);
            QList<QTreeWidgetItem*> items;
            for (size_t r = 0; r < c.rows.size(); ++r) {
                auto* item = new ListRow;
                for (size_t col = 0; col < c.rows[r].size(); ++col)
                    item->setText(static_cast<int>(col), QString::fromStdString(c.rows[r][col]));
                // The list's own order can change with sorting; this index is what is read back.
                item->setData(0, kRowIndexRole, static_cast<int>(r));
                items << item;
            }
            w->addTopLevelItems(items);
            // Sortable by a click on a header, but shown in the given order until then.
            w->header()->setSortIndicator(-1, Qt::AscendingOrder);
            w->setSortingEnabled(true);
            // c.value indexes rows in their given order, as items does. -1 or any value out of
            // range leaves no row current.
            if (c.value >= 0 && c.value < items.size())
                w->setCurrentItem(items[c.value]);
            if (!c.label.empty())
                layout->addWidget(new QLabel(label, &dialog));
            layout->addWidget(w);
            widgets[i] = w;
            break;
        }
        case DialogControl::Kind::FontList: {
            auto* w = new QFontComboBox(&dialog);
            if (!c.text.empty())
                w->setCurrentFont(QFont(QString::fromStdString(c.text)));
            layout->addWidget(withLabel(c.label, w, &dialog));
            widgets[i] = w;
            break;
        }
        }
        // A control with an id gets it as its object name unless it already has one (buttons set
        // theirs above). For a labelled control the name goes on the control, not on the row
        // around it.
        if (widgets[i] && !c.id.empty() && widgets[i]->objectName().isEmpty())
            widgets[i]->setObjectName(QString::fromStdString(c.id));
    }

    // Runs a nested event loop until a button accepts or rejects or the window closes. The values
    // below are read back either way.
    const bool accepted = dialog.exec() == QDialog::Accepted;

    for (size_t i = 0; i < form.controls.size(); ++i) {
        DialogControl& c = form.controls[i];
        QWidget* w = widgets[i];
        switch (c.kind) {
        case DialogControl::Kind::Label:
        case DialogControl::Kind::Button: break;
        case DialogControl::Kind::Edit: {
            // Each cast matches the widget made for the same kind in the first loop.
            const QString text = static_cast<QLineEdit*>(w)->text();
            // The limit holds however the text got there (typing, pasting, an
            // input method): the engine copies it into a fixed-size field.
            c.text = (c.maxLength > 0 ? truncateToShiftJis(text, c.maxLength) : text).toStdString();
            break;
        }
        case DialogControl::Kind::Check: c.value = static_cast<QCheckBox*>(w)->isChecked() ? 1 : 0; break;
        // Each radio button reports its own state: 1 for the chosen one in a group, 0 for the
        // others.
        case DialogControl::Kind::Radio: c.value = static_cast<QRadioButton*>(w)->isChecked() ? 1 : 0; break;
        case DialogControl::Kind::Slider: c.value = static_cast<QSlider*>(w)->value(); break;
        case DialogControl::Kind::Spin: c.value = static_cast<QSpinBox*>(w)->value(); break;
        case DialogControl::Kind::List: {
            const QList<QTreeWidgetItem*> selected = static_cast<QTreeWidget*>(w)->selectedItems();
            // The stored original index, not the visible position, so a list the player sorted
            // still gives the row of c.rows. -1 when nothing is selected.
            c.value = selected.isEmpty() ? -1 : selected.front()->data(0, kRowIndexRole).toInt();
            break;
        }
        case DialogControl::Kind::FontList:
            // Only the family name comes back.
            c.text = static_cast<QFontComboBox*>(w)->currentFont().family().toStdString();
            break;
        }
    }
    return accepted;
}

}  // namespace varnel
