/*
 * Names dialog controls for self-voicing. spokenName turns a widget into a short phrase: its
 * caption or accessible name, then what it holds. reportDialogFocus hooks a dialog's focus and
 * value-change signals so that each new phrase for the focused control goes to a DialogFocus
 * listener. A name is passed on only when it differs from the one said just before, which all the
 * signal handlers share.
 */
#include "platform/desktop/DialogFocusVoice.h"

#include <memory>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringList>
#include <QTabBar>
#include <QTableWidget>

#include "platform/Platform.h"

namespace varnel {

namespace {

// Trims every part, drops the empty ones and joins the rest with single spaces, so {" Volume ",
// "", "5"} gives "Volume 5".
QString joinedNames(QStringList parts)
{
    for (QString& p : parts) p = p.trimmed();
    parts.removeAll(QString());
    return parts.join(QLatin1Char(' '));
}

// The texts of the current row of a table, cell by cell.
QString currentRowOf(const QTableWidget& table)
{
    const int row = table.currentRow();
    // No current row gives an empty text; cells with no item are skipped below.
    if (row < 0) return {};
    QStringList cells;
    for (int c = 0; c < table.columnCount(); ++c)
        if (const QTableWidgetItem* item = table.item(row, c)) cells << item->text();
    return joinedNames(cells);
}

}  // namespace

QString spokenName(const QWidget* w)
{
    if (!w) return {};
    const QString name = w->accessibleName();
    // Radio and check boxes are tested before QAbstractButton, which they derive from, so that
    // they keep their group caption or on/off word.
    if (const auto* radio = qobject_cast<const QRadioButton*>(w)) {
        // A radio button says its group's caption first: the choice alone means little.
        const auto* group = qobject_cast<const QGroupBox*>(radio->parentWidget());
        return joinedNames({group ? group->title() : QString(), radio->text()});
    }
    if (const auto* check = qobject_cast<const QCheckBox*>(w))
        return joinedNames({check->text(), QString::fromUtf8(check->isChecked() ? "オン" : "オフ")});
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return joinedNames({button->text(), name});
    if (const auto* edit = qobject_cast<const QLineEdit*>(w)) return joinedNames({name, edit->text()});
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) return joinedNames({name, spin->text()});
    if (const auto* slider = qobject_cast<const QAbstractSlider*>(w)) {
        // With the property set, a slider standing at -30 is named with 30.
        const int value = slider->property(kSpokenNegated).toBool() ? -slider->value() : slider->value();
        return joinedNames({name, QString::number(value)});
    }
    if (const auto* table = qobject_cast<const QTableWidget*>(w)) return joinedNames({name, currentRowOf(*table)});
    if (const auto* list = qobject_cast<const QListWidget*>(w))
        return joinedNames({name, list->currentItem() ? list->currentItem()->text() : QString()});
    if (const auto* tabs = qobject_cast<const QTabBar*>(w))
        return joinedNames({name, tabs->tabText(tabs->currentIndex())});
    return name;
}

void reportDialogFocus(QDialog& dialog, DialogFocus& listener)
{
    // The name said last: a focus change and a value change that name the same thing
    // are said once.
    auto last = std::make_shared<QString>();
    auto report = [&dialog, &listener, last](QWidget* widget) {
        // Drops widgets outside the dialog or without the focus, so a value changing on a control
        // the player is not on says nothing.
        if (!widget || !dialog.isAncestorOf(widget) || !widget->hasFocus()) return;
        const QString name = spokenName(widget);
        if (name.isEmpty() || name == *last) return;
        *last = name;
        listener.focusMoved(name.toStdString());
    };
    // Every connection takes the dialog as its context, so all of them end when it is destroyed.
    // Only controls present at this call get value-change connections, while focus changes cover
    // any widget.
    QObject::connect(qApp, &QApplication::focusChanged, &dialog, [report](QWidget*, QWidget* now) { report(now); });
    for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>()) {
        if (!view->selectionModel()) continue;
        QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, &dialog,
                         [report, view] { report(view); });
    }
    for (QAbstractSlider* slider : dialog.findChildren<QAbstractSlider*>())
        QObject::connect(slider, &QAbstractSlider::valueChanged, &dialog, [report, slider] { report(slider); });
    for (QSpinBox* spin : dialog.findChildren<QSpinBox*>())
        QObject::connect(spin, &QSpinBox::valueChanged, &dialog, [report, spin] { report(spin); });
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        if (button->isCheckable())
            QObject::connect(button, &QAbstractButton::toggled, &dialog, [report, button](bool on) {
                // A radio button is named only as it turns on, not as its neighbour turns off. A
                // check box is named both ways.
                if (on || qobject_cast<QCheckBox*>(button)) report(button);
            });
    for (QTabBar* tabs : dialog.findChildren<QTabBar*>())
        QObject::connect(tabs, &QTabBar::currentChanged, &dialog, [report, tabs] { report(tabs); });
    // What has the focus as the dialog opens is named when the window takes the focus.
}

}  // namespace varnel
