// The recollection screen's slot-name dialog as Qt shows it on the offscreen platform:
// its caption, label and buttons, an edit box that takes 36 bytes of Shift-JIS, OK with
// the name cut to fifteen full-width characters, and Cancel keeping the old name.
// Also the sliders and spin boxes such described dialogs can hold.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include <functional>

#include "data/ShiftJis.h"
#include "extras/SlotNameDialog.h"
#include "platform/desktop/DialogBuilder.h"

namespace varnel {
namespace {

// Calls `act` on the modal dialog once it is up.
void whenShown(std::function<void(QDialog*)> act)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

void typeInto(QLineEdit* edit, const QString& text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &press);
    }
}

TEST(SlotNameDialog, CaptionLabelLimitAndOk)
{
    DialogSpec form = slotNameDialogSpec(utf8ToSjisLossy("前の名前"));
    QString title, label, shown;
    whenShown([&](QDialog* dialog) {
        title = dialog->windowTitle();
        for (QLabel* l : dialog->findChildren<QLabel*>()) label += l->text();
        auto* edit = dialog->findChild<QLineEdit*>("playlist");
        ASSERT_NE(edit, nullptr);
        shown = edit->text();
        edit->clear();
        // Twenty full-width characters: the box takes eighteen (36 bytes).
        typeInto(edit, QString::fromUtf8("あいうえおかきくけこさしすせそたちつてと"));
        EXPECT_EQ(edit->text(), QString::fromUtf8("あいうえおかきくけこさしすせそたちつ"));
        EXPECT_NE(dialog->findChild<QPushButton*>("cancel"), nullptr);
        dialog->findChild<QPushButton*>("ok")->click();
    });
    ASSERT_TRUE(runDialogSpec(form, nullptr));
    EXPECT_EQ(title, QString::fromUtf8("回想スロット"));
    EXPECT_EQ(label, QString::fromUtf8("回想スロットに名前を付けます（全角１５文字まで）"));
    EXPECT_EQ(shown, QString::fromUtf8("前の名前"));
    EXPECT_EQ(form.pressed, "ok");
    // What the engine keeps of it: fifteen characters, 30 bytes.
    EXPECT_EQ(sjisToUtf8(cutSlotName(utf8ToSjisLossy(form.controls[1].text))),
              "あいうえおかきくけこさしすせそ");
}

TEST(SlotNameDialog, CancelIsNotAccepted)
{
    DialogSpec form = slotNameDialogSpec("fav");
    whenShown([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>("playlist")->setText("other");
        dialog->findChild<QPushButton*>("cancel")->click();
    });
    EXPECT_FALSE(runDialogSpec(form, nullptr));
    EXPECT_EQ(form.pressed, "cancel");
}

// Each control starts inside its range, a range written the wrong way round shrinks to
// its minimum, and the values read back are the ones the widgets hold.
TEST(DialogSpecWidgets, SliderAndSpinRangesAndValues)
{
    auto ranged = [](DialogControl::Kind kind, const char* id, int minimum, int maximum, int value) {
        DialogControl c;
        c.kind = kind;
        c.id = id;
        c.label = id;
        c.minimum = minimum;
        c.maximum = maximum;
        c.value = value;
        return c;
    };
    using K = DialogControl::Kind;
    DialogSpec form;
    form.title = "ranges";
    form.controls = {ranged(K::Slider, "inside", 0, 10, 4), ranged(K::Slider, "above", -3000, 0, 50),
                     ranged(K::Spin, "reversed", 24, 18, 20), ranged(K::Spin, "below", 18, 24, 3)};
    DialogControl ok;
    ok.kind = K::Button;
    ok.id = "ok";
    ok.label = "OK";
    form.controls.push_back(ok);
    std::vector<std::string> seen;
    whenShown([&](QDialog* dialog) {
        for (const char* id : {"inside", "above"}) {
            auto* w = dialog->findChild<QSlider*>(id);
            ASSERT_NE(w, nullptr) << id;
            seen.push_back(std::string(id) + " " + std::to_string(w->minimum()) + ".." + std::to_string(w->maximum()) +
                           " = " + std::to_string(w->value()));
        }
        for (const char* id : {"reversed", "below"}) {
            auto* w = dialog->findChild<QSpinBox*>(id);
            ASSERT_NE(w, nullptr) << id;
            seen.push_back(std::string(id) + " " + std::to_string(w->minimum()) + ".." + std::to_string(w->maximum()) +
                           " = " + std::to_string(w->value()));
        }
        dialog->findChild<QSlider*>("inside")->setValue(7);
        dialog->findChild<QPushButton*>("ok")->click();
    });
    ASSERT_TRUE(runDialogSpec(form, nullptr));
    EXPECT_EQ(seen, (std::vector<std::string>{"inside 0..10 = 4", "above -3000..0 = 0", "reversed 24..24 = 24",
                                              "below 18..24 = 18"}));
    EXPECT_EQ(form.controls[0].value, 7);
    EXPECT_EQ(form.controls[1].value, 0);
    EXPECT_EQ(form.controls[2].value, 24);
    EXPECT_EQ(form.controls[3].value, 18);
}

}  // namespace
}  // namespace varnel
