#include "platform/desktop/SettingsDialog.h"

#include <algorithm>
#include <functional>
#include <map>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/Platform.h"
#include "platform/desktop/DialogFocusVoice.h"
#include "platform/desktop/DialogPlacement.h"
#include "platform/desktop/SaveLoadDialog.h"

namespace varnel {
namespace {

using Kind = SettingsControl::Kind;

QString qs(const std::string& utf8) { return QString::fromStdString(utf8); }

// Keeps every control's widget so values can be shown again after a button changed them.
struct Widgets {
    std::map<std::string, QSlider*> sliders;
    std::map<std::string, bool> negated;
    QLabel* sample = nullptr;
};

void paintSample(QLabel* sample, uint32_t rgb)
{
    if (!sample) return;
    sample->setStyleSheet(QStringLiteral("background-color: #%1; border: 1px solid gray;")
                              .arg(rgb & 0xFFFFFFu, 6, 16, QLatin1Char('0')));
}

int shown(const SettingsControl& c, int value) { return c.negated ? -value : value; }

// Sliders and spin boxes take the wheel only when the player has given them the focus
// (by clicking or tabbing to them): a wheel turned over them while scrolling the page
// scrolls the page and changes no setting.
class WheelOnlyWhenFocused : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && !widget->hasFocus()) {
                // Not taken: the event goes on to the page under the control.
                event->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

void takeWheelOnlyWhenFocused(QWidget* control)
{
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(new WheelOnlyWhenFocused(control));
}

// The arrow keys walk the dialog for a player without a mouse (a keyboard, or a game
// controller's D-pad): Up and Down go to the previous and next control, as Tab does,
// except in the font list, whose rows they move through; Left and Right stay each
// control's own (a slider's value, the next radio button of a group, the next page on
// the page tabs) and step a spin box; in the font list they leave it.
class ArrowsWalkTheDialog : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        auto* widget = qobject_cast<QWidget*>(watched);
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool list = qobject_cast<QAbstractItemView*>(watched) || qobject_cast<QComboBox*>(watched);
        const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down;
        const bool sideways = key == Qt::Key_Left || key == Qt::Key_Right;
        if (!widget || (!vertical && !sideways)) return QObject::eventFilter(watched, event);
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(watched); spin && sideways) {
            spin->stepBy(key == Qt::Key_Right ? 1 : -1);
            return true;
        }
        if ((vertical && !list) || (sideways && qobject_cast<QAbstractItemView*>(watched))) {
            const bool forward = key == Qt::Key_Down || key == Qt::Key_Right;
            QKeyEvent tab(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                          forward ? Qt::NoModifier : Qt::ShiftModifier);
            QApplication::sendEvent(widget, &tab);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The dialog's 閉じる button (288, 264, 81 x 33) lies over the bottom of the page
// control (8, 8, 377 x 305): each page keeps this strip at its bottom free, so the
// button never covers a control, whatever the page's scroll position.
constexpr int kCloseTop = 264;
constexpr int kPageControlBottom = 8 + 305;
constexpr int kStripUnderPages = kPageControlBottom - kCloseTop + 4;

// Adds the control to the grid at `row`; returns the rows taken.
void addControl(SettingsDialogHandler& handler, const SettingsControl& c, QWidget* parent, QGridLayout* grid,
                int& row, QPushButton*& pendingButton, Widgets& widgets)
{
    const std::string id = c.id;
    switch (c.kind) {
    case Kind::Radio: {
        auto* box = new QGroupBox(qs(c.label), parent);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(6, 2, 6, 2);
        layout->setSpacing(0);
        auto* buttons = new QButtonGroup(box);
        const int current = std::clamp(handler.value(id), 0, static_cast<int>(c.choices.size()) - 1);
        for (size_t i = 0; i < c.choices.size(); ++i) {
            auto* radio = new QRadioButton(qs(c.choices[i]), box);
            radio->setObjectName(qs(id + "/" + std::to_string(i)));
            radio->setChecked(static_cast<int>(i) == current);
            buttons->addButton(radio, static_cast<int>(i));
            layout->addWidget(radio);
        }
        QObject::connect(buttons, &QButtonGroup::idToggled, box, [&handler, id](int index, bool on) {
            if (on) handler.change(id, index);
        });
        grid->addWidget(box, row++, 0, 1, 4);
        break;
    }
    case Kind::Check: {
        auto* check = new QCheckBox(qs(c.label), parent);
        check->setObjectName(qs(id));
        check->setChecked(handler.value(id) != 0);
        QObject::connect(check, &QCheckBox::toggled, check, [&handler, id](bool on) { handler.change(id, on ? 1 : 0); });
        grid->addWidget(check, row++, 0, 1, 4);
        break;
    }
    case Kind::Slider: {
        auto* slider = new QSlider(Qt::Horizontal, parent);
        slider->setObjectName(qs(id));
        if (c.negated)
            slider->setRange(-c.maximum, -c.minimum);
        else
            slider->setRange(c.minimum, c.maximum);
        slider->setPageStep(std::max((c.maximum - c.minimum) / 10, 1));
        slider->setValue(shown(c, handler.value(id)));
        // Named after its label when it takes the focus, with the setting's own value.
        slider->setAccessibleName(qs(c.label));
        slider->setProperty(kSpokenNegated, c.negated);
        takeWheelOnlyWhenFocused(slider);
        widgets.sliders[id] = slider;
        widgets.negated[id] = c.negated;
        if (pendingButton) {
            grid->addWidget(pendingButton, row, 0);
            pendingButton = nullptr;
        } else {
            grid->addWidget(new QLabel(qs(c.label), parent), row, 0);
        }
        const bool volume = c.minimum < 0;
        if (volume) grid->addWidget(new QLabel(QStringLiteral("-"), parent), row, 1);
        grid->addWidget(slider, row, 2);
        if (volume) grid->addWidget(new QLabel(QStringLiteral("+"), parent), row, 3);
        ++row;
        const bool colour = id == "TXBG_R" || id == "TXBG_G" || id == "TXBG_B";
        const bool negated = c.negated;
        QObject::connect(slider, &QSlider::valueChanged, slider, [&handler, id, negated, colour, &widgets](int v) {
            handler.change(id, negated ? -v : v);
            if (colour) paintSample(widgets.sample, handler.sampleColour());
        });
        break;
    }
    case Kind::Spin: {
        auto* spin = new QSpinBox(parent);
        spin->setObjectName(qs(id));
        // Any number can be typed; it is clamped into the range when the typing ends.
        spin->setRange(0, 999);
        spin->setKeyboardTracking(false);
        spin->setValue(handler.value(id));
        spin->setAccessibleName(qs(c.label));
        takeWheelOnlyWhenFocused(spin);
        grid->addWidget(new QLabel(qs(c.label), parent), row, 0);
        grid->addWidget(spin, row++, 2);
        const int lo = c.minimum, hi = c.maximum;
        QObject::connect(spin, &QSpinBox::valueChanged, spin, [&handler, id, spin, lo, hi](int v) {
            handler.change(id, v);
            const int kept = std::clamp(v, lo, hi);
            if (kept != v) {
                const QSignalBlocker block(spin);
                spin->setValue(kept);
            }
        });
        break;
    }
    case Kind::FontList: {
        auto* list = new QListWidget(parent);
        list->setObjectName(qs(id));
        list->setMinimumHeight(80);
        list->setAccessibleName(qs(c.label));
        const std::string current = handler.text(id);
        for (const std::string& name : c.choices) {
            list->addItem(qs(name));
            if (name == current) list->setCurrentRow(list->count() - 1);
        }
        grid->addWidget(new QLabel(qs(c.label), parent), row++, 0, 1, 4);
        grid->addWidget(list, row++, 0, 1, 4);
        QObject::connect(list, &QListWidget::currentTextChanged, list,
                         [&handler, id](const QString& name) { handler.changeText(id, name.toStdString()); });
        break;
    }
    case Kind::Button: {
        auto* button = new QPushButton(qs(c.label), parent);
        button->setObjectName(qs(id));
        QObject::connect(button, &QPushButton::clicked, button, [&handler, id, &widgets] {
            handler.press(id);
            // A button may have changed values the bars show (the colour default).
            for (auto& [key, slider] : widgets.sliders) {
                const QSignalBlocker block(slider);
                slider->setValue(widgets.negated[key] ? -handler.value(key) : handler.value(key));
            }
            paintSample(widgets.sample, handler.sampleColour());
        });
        pendingButton = button;
        break;
    }
    case Kind::ColourSample: {
        auto* sample = new QLabel(parent);
        sample->setObjectName(qs(id));
        sample->setFixedSize(48, 20);
        widgets.sample = sample;
        paintSample(sample, handler.sampleColour());
        grid->addWidget(sample, row++, 2);
        break;
    }
    case Kind::Text: {
        auto* label = new QLabel(qs(c.label), parent);
        label->setWordWrap(true);
        grid->addWidget(label, row++, 0, 1, 4);
        break;
    }
    }
}

}  // namespace

void runSettingsDialogWidget(SettingsDialogHandler& handler, QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(qs(handler.caption()));
    dialog.setFixedSize(407, 336);
    QFont font(resolveDialogFontFamily());
    font.setPixelSize(12);
    dialog.setFont(font);

    auto* tabs = new QTabWidget(&dialog);
    tabs->setGeometry(8, 8, 377, 305);
    Widgets widgets;
    const std::vector<SettingsControl> controls = handler.controls();
    const std::vector<std::string> titles = handler.pageTitles();
    for (size_t pageIndex = 0; pageIndex < titles.size(); ++pageIndex) {
        // A page holds more than its 305 pixels in a small font: it scrolls, above the
        // strip the 閉じる button stands in.
        auto* page = new QWidget(tabs);
        page->setObjectName(qs("page/" + std::to_string(pageIndex)));
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, kStripUnderPages);
        auto* scroll = new QScrollArea(page);
        pageLayout->addWidget(scroll);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* content = new QWidget(scroll);
        auto* outer = new QVBoxLayout(content);
        outer->setContentsMargins(6, 6, 6, 6);
        QGroupBox* groupBox = nullptr;
        QGridLayout* grid = nullptr;
        std::string group = "\x01";
        int row = 0;
        QPushButton* pendingButton = nullptr;
        for (const SettingsControl& c : controls) {
            if (c.page != static_cast<int>(pageIndex) || !c.visible) continue;
            // Radio groups carry their own frame; other controls share one per group name.
            const std::string wanted = c.kind == Kind::Radio ? std::string() : c.group;
            if (!grid || wanted != group) {
                if (pendingButton) grid->addWidget(pendingButton, row++, 0);
                pendingButton = nullptr;
                group = wanted;
                QWidget* holder = content;
                if (!group.empty()) {
                    groupBox = new QGroupBox(qs(group), content);
                    holder = groupBox;
                    outer->addWidget(groupBox);
                } else {
                    holder = new QWidget(content);
                    outer->addWidget(holder);
                }
                grid = new QGridLayout(holder);
                grid->setContentsMargins(group.empty() ? 0 : 6, 2, 6, 2);
                grid->setVerticalSpacing(2);
                grid->setColumnStretch(2, 1);
                row = 0;
            }
            addControl(handler, c, grid->parentWidget(), grid, row, pendingButton, widgets);
        }
        if (pendingButton && grid) grid->addWidget(pendingButton, row++, 0);
        outer->addStretch(1);
        scroll->setWidget(content);
        tabs->addTab(page, qs(titles[pageIndex]));
    }
    auto* close = new QPushButton(QStringLiteral("閉じる"), &dialog);
    close->setObjectName(QStringLiteral("close"));
    close->setGeometry(288, 264, 81, 33);
    close->raise();
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);

    auto* arrows = new ArrowsWalkTheDialog(&dialog);
    for (QWidget* child : dialog.findChildren<QWidget*>())
        if (child->focusPolicy() & Qt::TabFocus) child->installEventFilter(arrows);

    // Over the main window, kept on its screen.
    placeOverParent(dialog, parent);
    handler.ready();
    reportDialogFocus(dialog, handler);
    dialog.exec();
}

}  // namespace varnel
