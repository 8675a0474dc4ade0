// The Qt settings dialog on the offscreen platform, driven by its widgets: each control
// reaches the engine's handler and writes its key; Alt+Enter and the window geometry
// around full screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <functional>

#include "config/ConfigTestGame.h"
#include "config/SettingsDialog.h"
#include "desktop/FakeClient.h"
#include "desktop/ProgramArguments.h"
#include "platform/desktop/DesktopPlatform.h"
#include "platform/desktop/DrawingArea.h"
#include "platform/desktop/MainWindow.h"
#include "platform/desktop/SettingsDialog.h"

namespace varnel {
namespace {

// Runs the dialog of a started engine and calls `act` with it once it shows.
void withDialog(Engine& engine, const std::function<void(QDialog&)>& act)
{
    // The handler ties the dialog's controls to the started engine, so a control's change is
    // written through the engine's settings and can be read back by StartedGame::stored.
    EngineSettingsDialog handler(engine);
    // runSettingsDialogWidget does not return while the dialog is open, so `act` is queued with a
    // zero timer: it runs only once the dialog's own event loop turns, when the dialog is already
    // the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
        // Clicking the button named "close" ends the modal run, so runSettingsDialogWidget returns
        // and the test goes on after withDialog.
        dialog->findChild<QPushButton*>("close")->click();
    });
    runSettingsDialogWidget(handler, nullptr);
}

// A started engine on a small game: the files are added, written to disk, and only then is the
// harness made on that directory and the engine started, since the harness reads the game from the
// directory.
struct StartedGame {
    test::TestGame game{"config-desktop"};
    std::unique_ptr<test::EngineHarness> harness;
    StartedGame()
    {
        // The game needs a configuration definition under "_config" for the dialog to build its
        // controls from, and a "main" script to start on.
        game.script("_config", test::configDefinition(true)).script("main", "一。\n\\\n");
        game.write();
        harness = std::make_unique<test::EngineHarness>(game.dir());
        harness->engine->startUp();
    }
    std::string stored(const std::string& key)
    {
        // Settings are looked up by key path, section and key; the stored text is Shift JIS and is
        // turned into UTF-8. "(none)" marks a key never written, so a test can tell an untouched
        // key from one written with its old value.
        auto it = harness->settings.values.find({test::kConfigKeyPath, test::kConfigSection, key});
        return it == harness->settings.values.end() ? "(none)" : sjisToUtf8(it->second);
    }
};

TEST(SettingsDialogWidget, EachControlWritesItsKey)
{
    enum class Act { Click, Slide, Spin };
    // Each row names a widget by its object name, what to do to it, the value to set, the key it
    // writes and the text expected under that key. A name with "/N" is one choice of a radio group
    // and stores N ("RC_MODE/3" stores "3"). A clicked check box stores the flipped value, so
    // "Seen" stores "0" and "MemorySaveMode" stores "1". Volume bars store their value as it is
    // (-1234 stays "-1234").
    const struct { const char* widget; Act act; int value; const char* key; const char* stored; } rows[] = {
        {"SMode/1", Act::Click, 0, "SMode", "1"},
        {"GMode/1", Act::Click, 0, "GMode", "1"},
        {"Delay/1", Act::Click, 0, "Delay", "1"},
        {"MemorySaveMode", Act::Click, 0, "MemorySaveMode", "1"},
        {"Seen", Act::Click, 0, "Seen", "0"},
        {"BreakonSelect", Act::Click, 0, "BreakonSelect", "0"},
        {"RC_MODE/3", Act::Click, 0, "RC_MODE", "3"},
        {"WHEEL_MODE/1", Act::Click, 0, "WHEEL_MODE", "1"},
        {"CS_SWAP/1", Act::Click, 0, "CS_SWAP", "1"},
        {"EFX_CUT", Act::Click, 0, "EFX_CUT", "0"},
        {"CONFIG_MODE", Act::Click, 0, "CONFIG_MODE", "1"},
        {"SE2", Act::Click, 0, "SE2", "0"},
        {"Vol3", Act::Slide, -1234, "Vol3", "-1234"},
        {"Vol1", Act::Slide, -3000, "Vol1", "-3000"},
        {"Vol2", Act::Slide, 0, "Vol2", "0"},
        {"CV1", Act::Click, 0, "CV1", "0"},
        {"CV2", Act::Click, 0, "CV2", "0"},
        {"BGM_ENA", Act::Click, 0, "BGM_ENA", "0"},
        {"SE_ENA", Act::Click, 0, "SE_ENA", "0"},
        {"CV_THROUGH", Act::Click, 0, "CV_THROUGH", "1"},
        {"FONTSIZE", Act::Spin, 30, "FONTSIZE", "24"},
        {"FONTBold", Act::Click, 0, "FONTBold", "1"},
        {"FONTAA/1", Act::Click, 0, "FONTAA", "1"},
        // The colour bars run from -255 on the left to 0: the value stored is the negation.
        {"TXBG_R", Act::Slide, -40, "TXBG_R", "40"},
        {"TXBG_G", Act::Slide, -50, "TXBG_G", "50"},
        {"TXBG_B", Act::Slide, -60, "TXBG_B", "60"},
        {"TXBG_A", Act::Slide, -70, "TXBG_A", "70"},
        {"TXBG_A2", Act::Slide, -80, "TXBG_A2", "80"},
    };
    // The values are checked after withDialog has returned, so every write must have been made by
    // the time the dialog closed.
    StartedGame g;
    withDialog(*g.harness->engine, [&](QDialog& dialog) {
        for (const auto& row : rows) {
            // An ASSERT failing here ends only the lambda; the dialog is still closed by
            // withDialog.
            QWidget* w = dialog.findChild<QWidget*>(row.widget);
            ASSERT_NE(w, nullptr) << row.widget;
            if (row.act == Act::Click) {
                // QAbstractButton covers both check boxes and radio buttons: click() flips a check
                // box and selects a radio button.
                qobject_cast<QAbstractButton*>(w)->click();
            } else if (row.act == Act::Slide) {
                qobject_cast<QSlider*>(w)->setValue(row.value);
            } else {
                auto* spin = qobject_cast<QSpinBox*>(w);
                // QSpinBox::setValue clamps to the box's range, so 30 becomes 24, the upper bound,
                // and 24 is what gets stored.
                spin->setValue(row.value);
                EXPECT_EQ(spin->value(), 24);
            }
        }
    });
    for (const auto& row : rows) EXPECT_EQ(g.stored(row.key), row.stored) << row.widget;
}

TEST(SettingsDialogWidget, DefaultPutsTheBarsBackAndTheFontListIsJapanese)
{
    StartedGame g;
    withDialog(*g.harness->engine, [&](QDialog& dialog) {
        auto* red = dialog.findChild<QSlider*>("TXBG_R");
        // The red bar is moved off its default first, so the Default button is seen to move it
        // back to 0. The alpha bar's default, -160, is stored negated as "160".
        red->setValue(-99);
        dialog.findChild<QPushButton*>("Default")->click();
        EXPECT_EQ(red->value(), 0);
        EXPECT_EQ(dialog.findChild<QSlider*>("TXBG_A")->value(), -160);
        auto* fonts = dialog.findChild<QListWidget*>("FontName");
        ASSERT_NE(fonts, nullptr);
        // An empty list passes this loop; the selection below is then skipped.
        for (int i = 0; i < fonts->count(); ++i)
            EXPECT_TRUE(isJapaneseFontName(fonts->item(i)->text().toStdString()));
        if (fonts->count() > 0) fonts->setCurrentRow(fonts->count() - 1);
        EXPECT_EQ(dialog.size(), QSize(407, 336));
        // When VARNEL_GRAB is set, a picture of each tab is saved to the variable's value followed
        // by the tab index and ".png"; this checks nothing.
        if (qEnvironmentVariableIsSet("VARNEL_GRAB")) {
            auto* tabs = dialog.findChild<QTabWidget*>();
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                dialog.grab().save(qEnvironmentVariable("VARNEL_GRAB") + QString::number(i) + ".png");
            }
        }
        EXPECT_EQ(dialog.findChild<QTabWidget*>()->count(), 4);
    });
    // The defaults restored by the button were also written to the settings, not just shown.
    EXPECT_EQ(g.stored("TXBG_R"), "0");
    EXPECT_EQ(g.stored("TXBG_A"), "160");
}

// The 閉じる button keeps its place over the bottom of the page control:
// at every scroll position of every page, no part of a control shows under it.
TEST(SettingsDialogWidget, TheCloseButtonCoversNoControl)
{
    StartedGame g;
    withDialog(*g.harness->engine, [&](QDialog& dialog) {
        // The button's rectangle is compared with rectangles mapped into the dialog's coordinates.
        const QRect button = dialog.findChild<QPushButton*>("close")->geometry();
        auto* tabs = dialog.findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        for (int page = 0; page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            QCoreApplication::processEvents();
            QWidget* pageWidget = tabs->widget(page);
            // A page is either a scroll area itself or holds one.
            auto* scroll = qobject_cast<QScrollArea*>(pageWidget);
            if (!scroll) scroll = pageWidget->findChild<QScrollArea*>();
            ASSERT_NE(scroll, nullptr) << page;
            QScrollBar* bar = scroll->verticalScrollBar();
            // Top, middle and bottom of the bar; the middle uses integer division, e.g. 0 and 101
            // give 50.
            for (int position : {bar->minimum(), (bar->minimum() + bar->maximum()) / 2, bar->maximum()}) {
                bar->setValue(position);
                QCoreApplication::processEvents();
                const QWidget* viewport = scroll->viewport();
                // The viewport's rectangle in dialog coordinates is the part of the page that is
                // on screen; each control is clipped to it, so a part scrolled out of view is not
                // counted as lying under the button.
                const QRect shownArea(viewport->mapTo(&dialog, QPoint(0, 0)), viewport->size());
                for (QWidget* w : scroll->widget()->findChildren<QWidget*>()) {
                    if (!w->isVisible()) continue;
                    const QRect shown = QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size()).intersected(shownArea);
                    if (shown.isEmpty()) continue;
                    EXPECT_FALSE(shown.intersects(button))
                        << "page " << page << " at " << position << ": " << w->metaObject()->className() << " "
                        << w->objectName().toStdString() << " " << qPrintable(w->property("text").toString())
                        << " lies under the button";
                }
            }
        }
    });
}

// A wheel turned over a slider or the size box while the player scrolls the page
// changes nothing: they take the wheel only once they have the focus.
// The dialog made the active window with one of its pages shown; returns the page tabs.
QTabWidget* showPage(QDialog& dialog, int page)
{
    // The dialog is made the active window first, so focus given to a control later on actually
    // takes effect.
    dialog.activateWindow();
    auto* tabs = dialog.findChild<QTabWidget*>();
    tabs->setCurrentIndex(page);
    QCoreApplication::processEvents();
    return tabs;
}

TEST(SettingsDialogWidget, TheWheelChangesOnlyAFocusedControl)
{
    StartedGame g;
    withDialog(*g.harness->engine, [&](QDialog& dialog) {
        QTabWidget* tabs = showPage(dialog, 2);
        const auto turn = [](QWidget* w) {
            const QPointF at(5, 5);
            // One notch of the wheel downwards (angle delta -120) at (5, 5) inside the widget; the
            // last argument says the direction is not inverted.
            QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(w, &wheel);
            // An ignored wheel event is passed on to the parent, so a false result means the page
            // can scroll.
            return wheel.isAccepted();
        };
        auto* red = dialog.findChild<QSlider*>("TXBG_R");
        auto* green = dialog.findChild<QSlider*>("TXBG_G");
        auto* size = dialog.findChild<QSpinBox*>("FONTSIZE");
        ASSERT_TRUE(red && green && size);
        const int redBefore = red->value(), greenBefore = green->value(), sizeBefore = size->value();
        // The focus goes to the tab bar so that none of the three controls has it while the wheel
        // turns.
        tabs->setFocus();
        for (QWidget* w : {static_cast<QWidget*>(red), static_cast<QWidget*>(green), static_cast<QWidget*>(size)})
            EXPECT_FALSE(turn(w)) << w->objectName().toStdString() << ": the wheel should go on to the page";
        EXPECT_EQ(red->value(), redBefore);
        EXPECT_EQ(green->value(), greenBefore);
        EXPECT_EQ(size->value(), sizeBefore);
        // "(none)" means nothing was written at all, not even the unchanged value.
        EXPECT_EQ(g.stored("TXBG_R"), "(none)");
        EXPECT_EQ(g.stored("TXBG_G"), "(none)");
        EXPECT_EQ(g.stored("FONTSIZE"), "(none)");
        // A click on the slider gives it the focus (never the wheel alone); then it turns.
        EXPECT_EQ(red->focusPolicy(), Qt::StrongFocus);
        EXPECT_EQ(size->focusPolicy(), Qt::StrongFocus);
        // MouseFocusReason stands for the click that gives the slider the focus.
        red->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
        EXPECT_TRUE(red->hasFocus());
        EXPECT_TRUE(turn(red));
        EXPECT_NE(red->value(), redBefore);
    });
    // The wheel's change reached the settings once the dialog closed.
    EXPECT_NE(g.stored("TXBG_R"), "(none)");
}

// The arrow keys walk the dialog for a keyboard or a controller: Up and Down go from
// control to control (a slider included) without changing any; Left and Right stay the
// control's own and step a spin box.
TEST(SettingsDialogWidget, TheArrowsWalkFromControlToControl)
{
    StartedGame g;
    withDialog(*g.harness->engine, [&](QDialog& dialog) {
        showPage(dialog, 2);
        auto* red = dialog.findChild<QSlider*>("TXBG_R");
        auto* size = dialog.findChild<QSpinBox*>("FONTSIZE");
        ASSERT_TRUE(red && size);
        const int redBefore = red->value(), sizeBefore = size->value();
        red->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        // Presses one key on whatever has the focus and returns what has the focus afterwards.
        const auto key = [](int k) {
            QWidget* w = QApplication::focusWidget();
            QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
            QApplication::sendEvent(w, &press);
            QCoreApplication::processEvents();
            return QApplication::focusWidget();
        };
        QWidget* next = key(Qt::Key_Down);
        EXPECT_NE(next, red) << "Down left the slider";
        EXPECT_EQ(red->value(), redBefore) << "and did not move it";
        EXPECT_EQ(key(Qt::Key_Up), red) << "Up came back";
        EXPECT_EQ(red->value(), redBefore);
        // The direction is picked so that the slider can move: at its minimum Left would change
        // nothing, so Right is sent.
        key(red->value() > red->minimum() ? Qt::Key_Left : Qt::Key_Right);
        EXPECT_NE(red->value(), redBefore) << "Left and Right are the slider's own";
        size->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        key(Qt::Key_Right);
        EXPECT_EQ(size->value(), sizeBefore + 1) << "Right steps the spin box";
        key(Qt::Key_Left);
        EXPECT_EQ(size->value(), sizeBefore);
        EXPECT_NE(key(Qt::Key_Down), size) << "Down leaves the spin box";
    });
}

// With self-voicing on, the control that takes the focus is spoken with its value, and
// so is a new value of the control with the focus.
TEST(SettingsDialogWidget, SelfVoicingNamesTheFocusedControl)
{
    StartedGame g;
    // Self-voicing is turned on before the dialog opens; the count taken below leaves out whatever
    // was spoken earlier.
    g.harness->engine->state.readAloud.on = true;
    withDialog(*g.harness->engine, [&](QDialog& dialog) {
        showPage(dialog, 2);
        auto* size = dialog.findChild<QSpinBox*>("FONTSIZE");
        auto* bold = dialog.findChild<QCheckBox*>("FONTBold");
        auto* smooth = dialog.findChild<QRadioButton*>("FONTAA/1");
        auto* red = dialog.findChild<QSlider*>("TXBG_R");
        ASSERT_TRUE(size && bold && smooth && red);
        const auto focus = [](QWidget* w) {
            w->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
        };
        const size_t before = g.harness->platform->spoken().size();
        // A value set before a control has the focus is not spoken on its own; the focus names the
        // control with its current value ("フォントサイズ 20"), and a change after that is spoken as well
        // ("フォントサイズ 21").
        size->setValue(20);
        focus(size);
        size->setValue(21);
        bold->setChecked(false);
        focus(bold);
        bold->setChecked(true);
        focus(smooth);
        // The colour bar is spoken with its negated value: -100 is heard as "R 100".
        red->setValue(-100);
        focus(red);
        red->setValue(-101);
        const std::vector<std::string>& spoken = g.harness->platform->spoken();
        const std::vector<std::string> heard(spoken.begin() + static_cast<std::ptrdiff_t>(before), spoken.end());
        const std::vector<std::string> expected = {
            "フォントサイズ 20", "フォントサイズ 21", "太字 オフ", "太字 オン",
            "フォント描画方法 アンチ処理なし", "R 100", "R 101",
        };
        EXPECT_EQ(heard, expected);
    });
    // With self-voicing off, a second dialog is opened and a control focused; the count of spoken
    // lines must not grow.
    g.harness->engine->state.readAloud.on = false;
    const size_t quiet = g.harness->platform->spoken().size();
    withDialog(*g.harness->engine, [&](QDialog& dialog) {
        showPage(dialog, 2);
        dialog.findChild<QSpinBox*>("FONTSIZE")->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    });
    EXPECT_EQ(g.harness->platform->spoken().size(), quiet) << "self-voicing off: the dialog is silent";
}

// Alt+Enter and F11 pressed while a message box or dialog is open are not lost: they
// reach the engine once it has closed, from the top of the loop, a held key's repeats
// left out.
TEST(FullScreenKey, PressedInADialogItReachesTheEngineWhenTheDialogHasClosed)
{
    // The program arguments live as long as the program, as Qt keeps references to them.
    DesktopPlatform platform(test::desktopArgc, test::desktopArgv);
    test::FakeClient client;
    MainWindow* window = platform.mainWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The idle hook is called again and again; `done` makes its body run only once.
    bool done = false;
    // 99 is a sentinel: a timer or a hook that never ran leaves it there and fails the checks
    // below.
    size_t whileOpen = 99, rightAfter = 99;
    client.idleHook = [&] {
        if (done) return;
        done = true;
        // messageBox blocks in its own modal loop, so the keys are sent from a zero timer that
        // fires inside that loop.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            QKeyEvent f11(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
            QApplication::sendEvent(box, &f11);
            // The `true` marks this press as an auto-repeat of the held F11; the client must not
            // receive it.
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(box, &repeat);
            QKeyEvent alt(QEvent::KeyPress, Qt::Key_Return, Qt::AltModifier, QStringLiteral("\r"));
            QApplication::sendEvent(box, &alt);
            // Nothing reached the client while the box was open.
            whileOpen = client.keys.size();
            EXPECT_TRUE(box->isVisible()) << "Alt+Enter must not answer the box";
            box->accept();
        });
        platform.messageBox("question", "caption", MessageIcon::Information, false);
        // Still nothing right after messageBox returns: the keys held back are delivered only from
        // the top of the platform loop, not from inside this call.
        rightAfter = client.keys.size();
        // allowClose lets the client agree to the close, so platform.run returns and the recorded
        // keys can be checked.
        QTimer::singleShot(100, [&] {
            client.allowClose = true;
            platform.requestClose();
        });
    };
    platform.run(client);
    EXPECT_EQ(whileOpen, 0u);
    EXPECT_EQ(rightAfter, 0u);
    // F11 arrives once, its repeat dropped, and Alt+Enter arrives as Key::FullScreen, in the order
    // they were pressed.
    EXPECT_EQ(client.keys, (std::vector<test::KeyCall>{{true, Key::F11, false}, {true, Key::FullScreen, false}}));
}

TEST(FullScreenKey, AltEnterIsTheToggleAndTheWindowComesBackWhereItWas)
{
    DesktopPlatform platform(test::desktopArgc, test::desktopArgv);
    test::FakeClient client;
    MainWindow* window = platform.mainWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The geometry is read back after it is set rather than taken as given, since the window
    // system may adjust it.
    window->setGeometry(60, 70, 800, 624);
    QCoreApplication::processEvents();
    const QRect before = window->geometry();
    bool done = false;
    client.idleHook = [&] {
        if (done) return;
        done = true;
        QKeyEvent alt(QEvent::KeyPress, Qt::Key_Return, Qt::AltModifier, "\r");
        QApplication::sendEvent(window->drawingArea(), &alt);
        // Full screen on and then off: the window must return to the rectangle it had before.
        platform.setFullScreen(true);
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->isFullScreen());
        platform.setFullScreen(false);
        QCoreApplication::processEvents();
        EXPECT_FALSE(window->isFullScreen());
        EXPECT_EQ(window->geometry(), before);
        client.allowClose = true;
        platform.requestClose();
    };
    platform.run(client);
    ASSERT_FALSE(client.keys.empty());
    EXPECT_EQ(client.keys[0].key, Key::FullScreen);
    // The "\r" text that came with Alt+Enter is not passed on as typed text.
    EXPECT_TRUE(client.texts.empty());  // no Enter, no text
}

}  // namespace
}  // namespace varnel
