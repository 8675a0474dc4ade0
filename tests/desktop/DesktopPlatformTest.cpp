/*
 * Exercises the Qt desktop platform layer through googletest. Each fixture test builds a
 * DesktopPlatform and drives its event loop against a FakeClient, which records every callback:
 * idle passes, ticks, mouse, keys, text, menus, close queries, closes, activations and paints.
 * runUntil installs an idle hook that calls a per-test step until it reports completion and then
 * requests a close, so the checks run inside the same loop the engine sees. Synthetic Qt events
 * are sent to the drawing area or main window. Modal boxes, dialogs and menus are answered by
 * callbacks registered with test::answerModal before the call that opens them. The checks cover
 * presentation and letterbox scaling, coordinate mapping, the button bar, close negotiation,
 * ending signals, re-entrant event pumping, dialog value copy-back and Shift-JIS length rules.
 */
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLibraryInfo>
#include <QFontComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <random>

#include "desktop/FakeClient.h"
#include "platform/desktop/DesktopPlatform.h"
#include "platform/desktop/DialogBuilder.h"
#include "platform/desktop/DrawingArea.h"
#include "platform/desktop/MainWindow.h"
#include "platform/desktop/QtTranslations.h"

namespace varnel {
namespace {

using test::FakeClient;
using test::KeyCall;
using test::MouseCall;

// Idle passes after which a test that never finished is stopped.
constexpr int kRunawayPasses = 200000;

// Fixture owning one DesktopPlatform and one FakeClient per test; tests that need a second window
// build their own DesktopPlatform from the same argc and argv.
class DesktopPlatformTest : public testing::Test {
protected:
    // argc and argv are declared before platform, so they are already initialised when this
    // initialiser reads them; moving platform above them would hand it indeterminate values.
    DesktopPlatformTest() : platform(argc, argv) {}

    // Shortcut to the main window's picture widget, the target of most synthetic input events
    // below.
    DrawingArea* area() const { return platform.mainWindow()->drawingArea(); }

    // Runs the event loop; `step` is called at each idle pass with its number
    // (from 1) until it returns true, then the window is asked to close.
    int runUntil(const std::function<bool(int)>& step)
    {
        // Once the step has returned true it is not called again, so the step triggers
        // requestClose only once even if idle passes keep coming before the close completes.
        bool done = false;
        client.idleHook = [&] {
            // Safety net: past kRunawayPasses the test is failed and the close is forced by
            // allowing the close query first, so a stuck step cannot hang the suite.
            if (client.idle > kRunawayPasses) {
                ADD_FAILURE() << "the test never finished";
                client.allowClose = true;
                platform.requestClose();
                return;
            }
            if (!done && step(client.idle)) {
                done = true;
                platform.requestClose();
            }
        };
        // Returns the exit code of platform.run; the tests expect 0 after a normal close.
        return platform.run(client);
    }

    // Program arguments are kept as members so the fixture's platform and any extra
    // DesktopPlatform a test builds get the same values; argv ends with a null pointer as the C
    // convention requires.
    int argc = 1;
    char arg0[16] = "test_desktop";
    char* argv[2] = {arg0, nullptr};
    DesktopPlatform platform;
    FakeClient client;
};

// Fills a w×h surface with bytes from a seeded Mersenne Twister, so each case gets a distinct but
// reproducible picture.
Surface randomSurface(int w, int h, unsigned seed)
{
    Surface s(w, h);
    std::mt19937 rng(seed);
    for (auto& b : s.pixels)
        b = static_cast<uint8_t>(rng());
    return s;
}

// Surface pixels are stored blue, green, red; this repacks them as a QRgb for comparison with
// QImage::pixel.
QRgb surfacePixel(const Surface& s, int x, int y)
{
    const uint8_t* p = s.at(x, y);
    return qRgb(p[2], p[1], p[0]);
}

// Expected back image after presenting `rect` of `s` over a black picture.
void expectPresented(const QImage& back, const Surface& s, const Rect& rect)
{
    // The back image is always the fixed 800×600 picture, whatever the surface size.
    ASSERT_EQ(back.size(), QSize(800, 600));
    int mismatches = 0;
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            // A pixel comes from the surface only if it lies in the rectangle and within the
            // surface. For example, 810×610 with rect 790,590 50×50 covers only x 790–799 and y
            // 590–599 of the picture. A zero or negative width makes the test false everywhere.
            const bool inside = x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height &&
                                x < s.width && y < s.height;
            const QRgb want = inside ? surfacePixel(s, x, y) : qRgb(0, 0, 0);
            // Only the first five mismatches are reported to keep the output short; the total is
            // still counted.
            if (back.pixel(x, y) != want && ++mismatches <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << back.pixel(x, y) << " want " << want;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The window goes by the game's name on the desktop (the Wayland app_id is Qt's desktop
// file name, the X11 class the application name and the instance RESOURCE_NAME).
TEST_F(DesktopPlatformTest, TheWindowGoesByTheGamesName)
{
    // The application name, desktop file name and RESOURCE_NAME are saved so the process-wide
    // state can be restored for later tests. The environment value is copied into a std::string
    // because setenv and unsetenv may invalidate the pointer getenv returned.
    const QString oldName = QCoreApplication::applicationName();
    const QString oldDesktop = QGuiApplication::desktopFileName();
    const char* oldResource = std::getenv("RESOURCE_NAME");
    const std::string keptResource = oldResource ? oldResource : "";
    ::unsetenv("RESOURCE_NAME");
    // With RESOURCE_NAME unset, one call is expected to set the desktop file name, the application
    // name and RESOURCE_NAME to the same string.
    setDesktopIdentity("varnel-my-game");
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("varnel-my-game"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("varnel-my-game"));
    EXPECT_STREQ(std::getenv("RESOURCE_NAME"), "varnel-my-game");
    // A name the user gave the instance stays.
    ::setenv("RESOURCE_NAME", "chosen", 1);
    setDesktopIdentity("varnel-other");
    EXPECT_STREQ(std::getenv("RESOURCE_NAME"), "chosen");
    // Restores the saved state, unsetting RESOURCE_NAME again if it was absent at the start.
    QCoreApplication::setApplicationName(oldName);
    QGuiApplication::setDesktopFileName(oldDesktop);
    if (oldResource) ::setenv("RESOURCE_NAME", keptResource.c_str(), 1);
    else ::unsetenv("RESOURCE_NAME");
}

TEST_F(DesktopPlatformTest, IdlePassesKeepComingAndStopAfterTheClose)
{
    // The step finishes at pass 50. The checks then require exactly one close, no idle pass after
    // it (idle equals idleAtClose), none nested in another, and a hidden window.
    const int code = runUntil([](int pass) { return pass >= 50; });
    EXPECT_EQ(code, 0);
    EXPECT_GE(client.idle, 50);
    EXPECT_EQ(client.closed, 1);
    EXPECT_EQ(client.idle, client.idleAtClose);
    EXPECT_EQ(client.nestedIdle, 0);
    EXPECT_FALSE(platform.mainWindow()->isVisible());
}

TEST_F(DesktopPlatformTest, TickTimerRunsEvery55Milliseconds)
{
    // The interval is in milliseconds; each idle pass sleeps 1 ms until at least one tick has
    // reached the client.
    EXPECT_EQ(platform.timerInterval(), 55);
    runUntil([&](int) {
        platform.sleep(1);
        return client.timer >= 1;
    });
    EXPECT_GE(client.timer, 1);
}

TEST_F(DesktopPlatformTest, PumpFromInsideAnIdlePassDeliversTicksAndInputButNoIdlePass)
{
    int idleBefore = 0;
    size_t mouseDuringPump = 0;
    int ticksDuringPump = 0;
    // From pass 3 the step posts a press and pumps with 1 ms sleeps until a tick arrives (at most
    // 20000 rounds), then pumps once more. Through all of this the idle count must not move.
    runUntil([&](int pass) {
        if (pass < 3)
            return false;
        idleBefore = client.idle;
        const int ticks = client.timer;
        // Posted rather than sent, so only pumpEvents can deliver it to the client.
        QCoreApplication::postEvent(area(), new QMouseEvent(QEvent::MouseButtonPress, QPointF(10, 20), QPointF(10, 20),
                                                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        for (int i = 0; i < 20000 && client.timer == ticks; ++i) {
            platform.pumpEvents();
            platform.sleep(1);
        }
        platform.pumpEvents();
        mouseDuringPump = client.mouse.size();
        ticksDuringPump = client.timer - ticks;
        EXPECT_EQ(client.idle, idleBefore);
        return true;
    });
    EXPECT_EQ(client.nestedIdle, 0);
    EXPECT_GE(ticksDuringPump, 1);
    ASSERT_EQ(mouseDuringPump, 1u);
    // The press at area point (10, 20) at the default 1:1 size is expected as 'd' with the left
    // button at the same coordinates.
    EXPECT_EQ(client.mouse[0], (MouseCall{'d', MouseButton::Left, 10, 20}));
}

TEST_F(DesktopPlatformTest, PumpFromAnInputHandlerRunsNoIdlePass)
{
    // A long operation started by a click (a transition from the button bar)
    // pumps events; the idle pass must wait until it has returned.
    int idleDuringPump = -1;
    // The menu hook runs inside the click handler and pumps until two more ticks arrive;
    // idleDuringPump counts the idle passes that ran meanwhile, expected to be 0.
    client.menuHook = [&](int) {
        const int before = client.idle;
        const int ticks = client.timer;
        for (int i = 0; i < 20000 && client.timer < ticks + 2; ++i) {
            platform.pumpEvents();
            platform.sleep(1);
        }
        idleDuringPump = client.idle - before;
    };
    runUntil([&](int pass) {
        if (pass == 2)
            QMetaObject::invokeMethod(platform.mainWindow()->menuButton(1), "click", Qt::QueuedConnection);
        // Ends only after the hook has measured and more passes have gone by, so client.menus is
        // complete when checked.
        return idleDuringPump >= 0 && pass > 4;
    });
    EXPECT_EQ(idleDuringPump, 0);
    EXPECT_EQ(client.menus, std::vector<int>{1});
}

TEST_F(DesktopPlatformTest, PresentCopiesExactlyTheClippedRectangle)
{
    struct Case {
        int w, h;
        Rect rect;
    };
    // Each case presents rect of a random w×h surface onto a fresh platform. The cases cover a
    // full copy, an inner rect, a negative origin, overruns of the surface and of the 800×600
    // picture, and empty or negative sizes.
    const Case cases[] = {
        {47, 33, {0, 0, 47, 33}},
        {47, 33, {5, 7, 11, 13}},
        {47, 33, {-5, -3, 30, 20}},      // starts above and left of both
        {47, 33, {40, 30, 100, 100}},    // runs off the surface
        {810, 610, {790, 590, 50, 50}},  // runs off the picture
        {810, 610, {0, 0, 810, 610}},
        {47, 33, {50, 0, 10, 10}},       // entirely outside the surface
        {47, 33, {3, 3, 0, 5}},          // empty
        {47, 33, {3, 3, -4, 5}},         // negative size
    };
    // Advanced per case so no two cases share a surface.
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " rect " << c.rect.x << "," << c.rect.y << " "
                                        << c.rect.width << "x" << c.rect.height);
        // A fresh platform per case starts from the black picture expectPresented assumes,
        // untouched by earlier cases.
        DesktopPlatform fresh(argc, argv);
        const Surface s = randomSurface(c.w, c.h, seed++);
        fresh.present(s, c.rect);
        expectPresented(fresh.mainWindow()->drawingArea()->backImage(), s, c.rect);
    }
}

TEST_F(DesktopPlatformTest, PresentReadsOnlyRowsTheSurfaceReallyHas)
{
    // A surface whose buffer is shorter than its fields claim: only the rows
    // present in the buffer may be read.
    Surface s = randomSurface(20, 10, 7);
    // Keeps four whole rows plus five bytes of the fifth. The partial row must not be read, so
    // only rows 0–3 are expected and the rest stays black.
    s.pixels.resize(static_cast<size_t>(s.stride) * 4 + 5);
    platform.present(s, Rect{0, 0, 20, 10});
    Surface expected = s;
    expected.height = 4;
    expectPresented(area()->backImage(), expected, Rect{0, 0, 20, 4});

    // A stride too small for the width: nothing is read.
    DesktopPlatform other(argc, argv);
    Surface bad = randomSurface(20, 10, 8);
    // An 8-byte stride cannot hold a 20-pixel row, so nothing is copied. A 1×1 surface with an
    // empty rect makes expectPresented demand an all-black picture.
    bad.stride = 8;
    other.present(bad, Rect{0, 0, 20, 10});
    expectPresented(other.mainWindow()->drawingArea()->backImage(), Surface(1, 1), Rect{0, 0, 0, 0});
}

TEST_F(DesktopPlatformTest, PaintIsPixelExactAtOneToOneAndLetterboxedWhenScaled)
{
    MainWindow* window = platform.mainWindow();
    // Shown and exposed so that grab() really paints; the drawing area is 800×600 inside the
    // default 800×624 window.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_EQ(area()->size(), QSize(800, 600));
    const Surface s = randomSurface(800, 600, 99);
    platform.present(s, Rect{0, 0, 800, 600});
    // Device pixels per logical pixel: 1 unless the run scales the screen.
    const qreal dpr = area()->devicePixelRatioF();
    // The exact comparison is made only at a device pixel ratio of 1, where grab() yields one
    // image pixel per picture pixel.
    if (dpr == 1.0) {
        const QImage shown = area()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage back = area()->backImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(shown == back) << "the picture at 1:1 differs from the presented surface";
    }

    // Twice the size plus 100 pixels of width: 50-pixel black bars either side.
    window->resize(1700, 1224);
    QCoreApplication::processEvents();
    ASSERT_EQ(area()->size(), QSize(1700, 1200));
    Surface red(800, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            // Byte 2 is red in the blue, green, red order that surfacePixel reads.
            red.at(x, y)[2] = 255;
        }
    platform.present(red, Rect{0, 0, 800, 600});
    const QImage scaled = area()->grab().toImage();
    struct Probe {
        int x, y;
        QRgb colour;
    };
    // Probes straddle the bar edges: x 49 and 1650 must be black, x 50 and 1649 red.
    const Probe probes[] = {
        {0, 0, qRgb(0, 0, 0)},       {49, 600, qRgb(0, 0, 0)},     {1650, 600, qRgb(0, 0, 0)},
        {1699, 1199, qRgb(0, 0, 0)}, {50, 0, qRgb(255, 0, 0)},    {850, 600, qRgb(255, 0, 0)},
        {1649, 1199, qRgb(255, 0, 0)},
    };
    for (const Probe& p : probes) {
        // grab() returns device pixels, so the logical probe points are scaled by dpr.
        const int x = static_cast<int>(p.x * dpr);
        const int y = static_cast<int>(p.y * dpr);
        EXPECT_EQ(scaled.pixel(x, y), p.colour) << x << "," << y;
    }
}

TEST_F(DesktopPlatformTest, MouseAndWheelArriveInPictureCoordinates)
{
    struct Case {
        QSize window;
        QPointF at;
        int x, y;
    };
    // At 800×624 the mapping is 1:1 and fractions truncate (123.7 → 123). At 1700×1224 the picture
    // is doubled and shifted 50 right, so (853, 601) → ((853 − 50) / 2, 601 / 2) = (401, 300).
    // Points in the bars clamp to column 0 or 799.
    const Case cases[] = {
        {{800, 624}, {0, 0}, 0, 0},
        {{800, 624}, {123.7, 456.2}, 123, 456},
        {{800, 624}, {799, 599}, 799, 599},
        {{1700, 1224}, {50, 0}, 0, 0},
        {{1700, 1224}, {52, 2}, 1, 1},
        {{1700, 1224}, {853, 601}, 401, 300},
        {{1700, 1224}, {10, 300}, 0, 150},      // left bar: clamped
        {{1700, 1224}, {1690, 1199}, 799, 599}, // right bar: clamped
    };
    bool checked = false;
    runUntil([&](int) {
        MainWindow* window = platform.mainWindow();
        for (const Case& c : cases) {
            window->resize(c.window);
            QCoreApplication::processEvents();
            // Cleared per case so the comparison sees only this case's four events.
            client.mouse.clear();
            const QPointF global = area()->mapToGlobal(c.at);
            QMouseEvent move(QEvent::MouseMove, c.at, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QMouseEvent down(QEvent::MouseButtonPress, c.at, global, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
            QMouseEvent up(QEvent::MouseButtonRelease, c.at, global, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
            QMouseEvent middle(QEvent::MouseButtonPress, c.at, global, Qt::MiddleButton, Qt::MiddleButton,
                               Qt::NoModifier);
            QApplication::sendEvent(area(), &move);
            QApplication::sendEvent(area(), &down);
            QApplication::sendEvent(area(), &up);
            QApplication::sendEvent(area(), &middle);
            // A move with no button is expected to be recorded with MouseButton::Left, while
            // presses and releases carry their own button.
            const std::vector<MouseCall> want = {{'m', MouseButton::Left, c.x, c.y},
                                                 {'d', MouseButton::Right, c.x, c.y},
                                                 {'u', MouseButton::Right, c.x, c.y},
                                                 {'d', MouseButton::Middle, c.x, c.y}};
            EXPECT_EQ(client.mouse, want) << c.window.width() << "x" << c.window.height() << " at " << c.at.x()
                                          << "," << c.at.y();
        }
        // A zero delta must be dropped, so client.wheel ends as {120, -240}.
        for (int delta : {120, -240, 0}) {
            QWheelEvent wheel(QPointF(5, 5), area()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(area(), &wheel);
        }
        checked = true;
        return true;
    });
    EXPECT_TRUE(checked);
    EXPECT_EQ(client.wheel, (std::vector<int>{120, -240}));
}

TEST_F(DesktopPlatformTest, KeysTextAndInputMethodCommits)
{
    runUntil([&](int) {
        auto send = [&](QEvent::Type type, int key, const QString& text, bool repeat) {
            QKeyEvent e(type, key, Qt::NoModifier, text, repeat);
            QApplication::sendEvent(area(), &e);
        };
        // Return, Escape, Backspace and Tab carry control characters as text. Only "a", " " and
        // the input-method commit are expected in client.texts.
        send(QEvent::KeyPress, Qt::Key_A, "a", false);
        send(QEvent::KeyRelease, Qt::Key_A, "a", false);
        send(QEvent::KeyPress, Qt::Key_Return, "\r", false);
        send(QEvent::KeyPress, Qt::Key_Escape, "\x1b", false);
        send(QEvent::KeyPress, Qt::Key_Backspace, "\b", false);
        send(QEvent::KeyPress, Qt::Key_Tab, "\t", false);
        send(QEvent::KeyPress, Qt::Key_Space, " ", false);
        // A held Ctrl: repeated presses; the repeat releases are not passed on.
        send(QEvent::KeyPress, Qt::Key_Control, "", false);
        send(QEvent::KeyRelease, Qt::Key_Control, "", true);
        send(QEvent::KeyPress, Qt::Key_Control, "", true);
        send(QEvent::KeyRelease, Qt::Key_Control, "", false);
        send(QEvent::KeyPress, Qt::Key_F5, "", false);
        // The commit string is passed on as text, while the preedit-only event that follows must
        // produce nothing.
        QInputMethodEvent ime;
        ime.setCommitString(QString::fromUtf8("日本語"));
        QApplication::sendEvent(area(), &ime);
        QInputMethodEvent preedit(QString::fromUtf8("に"), {});
        QApplication::sendEvent(area(), &preedit);
        return true;
    });
    // Key A maps to Key::Other. The Ctrl sequence yields a press, a repeated press with the repeat
    // flag, then the final release; the auto-repeat release is absent.
    const std::vector<KeyCall> want = {
        {true, Key::Other, false},  {false, Key::Other, false}, {true, Key::Enter, false},
        {true, Key::Escape, false}, {true, Key::Backspace, false}, {true, Key::Tab, false},
        {true, Key::Space, false},  {true, Key::Ctrl, false},   {true, Key::Ctrl, true},
        {false, Key::Ctrl, false},  {true, Key::F5, false},
    };
    EXPECT_EQ(client.keys, want);
    EXPECT_EQ(client.texts, (std::vector<std::string>{"a", " ", "日本語"}));
    // Input methods must be enabled on the area for commits to reach it; focus is checked only if
    // some widget has it.
    EXPECT_TRUE(area()->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(area()->hasFocus() || !QApplication::focusWidget());
}

TEST_F(DesktopPlatformTest, ButtonBarFollowsMenuItemsAndReportsClicks)
{
    MainWindow* window = platform.mainWindow();
    struct Button {
        MenuId id;
        const char* caption;
    };
    // Each fixed bar button carries its Japanese caption; FirstPopup and 0 have no button.
    for (const Button& b : {Button{MenuId::Quit, "終了"}, Button{MenuId::Load, "読込"}, Button{MenuId::Save, "記録"},
                            Button{MenuId::Config, "設定"}}) {
        QPushButton* button = window->menuButton(static_cast<int>(b.id));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8(b.caption));
    }
    EXPECT_EQ(window->menuButton(static_cast<int>(MenuId::FirstPopup)), nullptr);
    EXPECT_EQ(window->menuButton(0), nullptr);

    // From these calls and the checks below, the MenuItem fields used here are id, caption,
    // enabled and visible. Load becomes disabled and Save hidden, while an id from FirstPopup on
    // leaves the bar untouched.
    platform.setMenuItem(MenuItem{static_cast<int>(MenuId::Load), "", false, true});
    platform.setMenuItem(MenuItem{static_cast<int>(MenuId::Save), "", true, false});
    platform.setMenuItem(MenuItem{static_cast<int>(MenuId::FirstPopup) + 3, "x", false, false});  // not on the bar

    runUntil([&](int) {
        // The click on disabled Load must be ignored, and Load reports after being re-enabled. The
        // expected record is therefore Quit, Config, Load as ids 1, 4, 2.
        QTest::mouseClick(window->menuButton(static_cast<int>(MenuId::Quit)), Qt::LeftButton);
        QTest::mouseClick(window->menuButton(static_cast<int>(MenuId::Load)), Qt::LeftButton);  // disabled
        QTest::mouseClick(window->menuButton(static_cast<int>(MenuId::Config)), Qt::LeftButton);
        platform.setMenuItem(MenuItem{static_cast<int>(MenuId::Load), "", true, true});
        QTest::mouseClick(window->menuButton(static_cast<int>(MenuId::Load)), Qt::LeftButton);
        return true;
    });
    EXPECT_EQ(client.menus, (std::vector<int>{1, 4, 2}));
    EXPECT_TRUE(window->menuButton(static_cast<int>(MenuId::Load))->isEnabled());
    EXPECT_TRUE(window->menuButton(static_cast<int>(MenuId::Save))->isHidden());
    // Bar buttons must not take keyboard focus when clicked.
    EXPECT_EQ(window->menuButton(static_cast<int>(MenuId::Quit))->focusPolicy(), Qt::NoFocus);
}

TEST_F(DesktopPlatformTest, RefusedCloseKeepsTheWindowOpen)
{
    // The close query refuses until pass 10.
    client.allowClose = false;
    bool visibleAfterRefusal = false;
    int idleAfterRefusal = 0;
    client.idleHook = [&] {
        // At pass 3 both close paths must be refused, leaving the window visible, and each must
        // count as a query.
        if (client.idle == 3) {
            platform.requestClose();
            platform.mainWindow()->close();  // the title-bar close takes the same road
            visibleAfterRefusal = platform.mainWindow()->isVisible();
        } else if (client.idle == 10) {
            idleAfterRefusal = client.idle;
            client.allowClose = true;
            platform.requestClose();
            platform.requestClose();  // a second request after the close is harmless
        } else if (client.idle > kRunawayPasses) {
            client.allowClose = true;
            platform.requestClose();
        }
    };
    EXPECT_EQ(platform.run(client), 0);
    EXPECT_TRUE(visibleAfterRefusal);
    EXPECT_EQ(idleAfterRefusal, 10);
    EXPECT_EQ(client.closeQueries, 3);
    EXPECT_EQ(client.closed, 1);
    EXPECT_EQ(client.idle, 10);
}

// Logging out (SIGTERM, SIGHUP) or Ctrl+C (SIGINT) ends the game as its close button
// does, minus the question, so the engine gets to save what the player unlocked; the
// signals' own actions come back with the window gone.
TEST_F(DesktopPlatformTest, EndingSignalsCloseTheWindowWithoutAsking)
{
    // Each signal is raised from an idle pass of its own platform; the run must end with a close
    // and no close query.
    for (const int signo : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signo);
        // The disposition before the platform exists, compared after it is destroyed to check the
        // earlier handler was put back.
        struct sigaction before {};
        ::sigaction(signo, nullptr, &before);
        {
            DesktopPlatform own(argc, argv);  // each signal gets a fresh window
            FakeClient asked;
            asked.allowClose = false;  // the question would refuse: a signal never asks it
            asked.idleHook = [&] {
                if (asked.idle == 3) {
                    // Raised synchronously in this thread, inside the idle pass.
                    std::raise(signo);
                } else if (asked.idle > kRunawayPasses) {
                    ADD_FAILURE() << "the signal never ended the run";
                    asked.allowClose = true;
                    own.requestClose();
                }
            };
            EXPECT_EQ(own.run(asked), 0);
            EXPECT_EQ(asked.closed, 1);
            EXPECT_EQ(asked.closeQueries, 0);
            EXPECT_FALSE(own.mainWindow()->isVisible());
        }
        // Read after the inner block, so the platform's destructor has already run.
        struct sigaction after {};
        ::sigaction(signo, nullptr, &after);
        EXPECT_EQ(after.sa_handler, before.sa_handler);
    }
}

TEST_F(DesktopPlatformTest, CloseAskedFromInsideTheCloseQueryIsRetried)
{
    // The first close query refuses and at once requests another close. The platform must retry,
    // giving exactly two queries and one close.
    struct Client : FakeClient {
        DesktopPlatform* platform = nullptr;
        bool onCloseQuery() override
        {
            ++closeQueries;
            if (closeQueries == 1) {
                // Refuses this close but asks for another one right away.
                platform->requestClose();
                return false;
            }
            return true;
        }
    } closing;
    closing.platform = &platform;
    closing.idleHook = [&] {
        if (closing.idle == 2)
            platform.requestClose();
        // Exit code 1 on runaway makes the check against 0 below fail instead of hanging.
        if (closing.idle > kRunawayPasses)
            QCoreApplication::exit(1);
    };
    EXPECT_EQ(platform.run(closing), 0);
    EXPECT_EQ(closing.closeQueries, 2);
    EXPECT_EQ(closing.closed, 1);
}

TEST_F(DesktopPlatformTest, MessageBoxesReturnTheButtonAndHoldTheIdlePassBack)
{
    struct Case {
        bool okCancel;
        QMessageBox::StandardButton press;
        MessageIcon icon;
        QMessageBox::Icon qtIcon;
        bool want;
    };
    // Each case picks OK-only or OK/Cancel, the button to press, and the engine icon with its
    // expected QMessageBox icon. want is the expected return value: true for Ok, false for Cancel.
    const Case cases[] = {
        {false, QMessageBox::Ok, MessageIcon::Stop, QMessageBox::Critical, true},
        {true, QMessageBox::Ok, MessageIcon::Question, QMessageBox::Question, true},
        {true, QMessageBox::Cancel, MessageIcon::Warning, QMessageBox::Warning, false},
        {false, QMessageBox::Ok, MessageIcon::Information, QMessageBox::Information, true},
    };
    std::vector<bool> results;
    std::vector<int> idleDuringBox;
    // The boxes open from a button click, outside any idle pass: the idle
    // timer is the only thing that could call onIdle while they are up.
    size_t next = 0;
    client.menuHook = [&](int) {
        // next advances before the box opens, so the step can tell a box is still pending while
        // results.size() is below next.
        const Case& c = cases[next++];
        const int idleAtOpen = client.idle;
        // Registered before messageBox opens the box. idleAtOpen is captured by value so each box
        // is measured from its own opening.
        test::answerModal([&, idleAtOpen](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box)
                return false;
            EXPECT_EQ(box->windowTitle(), QString::fromUtf8("確認"));
            EXPECT_EQ(box->text(), QString::fromUtf8("ゲームを終了しますか？"));
            EXPECT_EQ(box->icon(), c.qtIcon);
            EXPECT_EQ(box->button(QMessageBox::Cancel) != nullptr, c.okCancel);
            QTest::qWait(30);  // let the event loop spin while the box is up
            // Expected 0 for every box: onIdle must not run while a box opened from a click is up.
            idleDuringBox.push_back(client.idle - idleAtOpen);
            box->button(c.press)->click();
            return true;
        });
        results.push_back(platform.messageBox("ゲームを終了しますか？", "確認", c.icon, c.okCancel));
    };
    runUntil([&](int) {
        // Done once every case has run. Otherwise the next click is queued only after the previous
        // box returned, that is, when results has caught up with next.
        if (next == std::size(cases))
            return true;
        if (results.size() == next)
            QMetaObject::invokeMethod(platform.mainWindow()->menuButton(1), "click", Qt::QueuedConnection);
        return false;
    });
    ASSERT_EQ(results.size(), std::size(cases));
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i], cases[i].want) << i;
    EXPECT_EQ(idleDuringBox, std::vector<int>(std::size(cases), 0));
    EXPECT_GT(client.idle, 4);  // the idle pass came back after each box
}

TEST_F(DesktopPlatformTest, QuestionButtonsReadJapanese)
{
    // The set-up installs Qt's translations; a machine without them keeps English buttons.
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ja.qm")))
        GTEST_SKIP() << "Qt's Japanese translation is not installed";
    // Installing must succeed once the Japanese .qm file is present.
    ASSERT_TRUE(installQtTranslations());
    QStringList okCancel, yesNo;
    test::answerModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return false;
        okCancel = {box->button(QMessageBox::Ok)->text(), box->button(QMessageBox::Cancel)->text()};
        box->button(QMessageBox::Cancel)->click();
        return true;
    });
    EXPECT_FALSE(platform.messageBox("ゲームを終了しますか？", "確認", MessageIcon::Question, true));
    EXPECT_EQ(okCancel, QStringList({QStringLiteral("OK"), QString::fromUtf8("キャンセル")}));
    // Any other question box of the program gets the same words.
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No);
    // Ampersands are removed before comparing, and only the start of each caption is checked.
    yesNo = {box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')),
             box.button(QMessageBox::No)->text().remove(QLatin1Char('&'))};
    EXPECT_TRUE(yesNo[0].startsWith(QString::fromUtf8("はい"))) << yesNo[0].toStdString();
    EXPECT_TRUE(yesNo[1].startsWith(QString::fromUtf8("いいえ"))) << yesNo[1].toStdString();
}

TEST_F(DesktopPlatformTest, ExceptionFromTheEngineIsShownAndTheLoopGoesOn)
{
    QString shown;
    // The engine's exception is expected to appear as the text of a message box, which is answered
    // with Ok.
    test::answerModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return false;
        shown = box->text();
        box->button(QMessageBox::Ok)->click();
        return true;
    });
    runUntil([&](int pass) {
        // Thrown inside the idle pass. The loop must survive it, keep calling idle passes up to
        // pass 8 and never nest them.
        if (pass == 3)
            throw std::runtime_error("broken script image");
        return pass >= 8;
    });
    EXPECT_EQ(shown, QString("broken script image"));
    EXPECT_GE(client.idle, 8);
    EXPECT_EQ(client.nestedIdle, 0);
}

TEST_F(DesktopPlatformTest, DialogValuesAreCopiedBack)
{
    using K = DialogControl::Kind;
    DialogSpec form;
    form.title = "セーブ";
    // Appends a control whose id and label are both id. Each returned reference must be used
    // before the next add, since push_back may reallocate form.controls.
    auto add = [&](K kind, const char* id, int value = 0) -> DialogControl& {
        DialogControl c;
        c.kind = kind;
        c.id = id;
        c.label = id;
        c.value = value;
        form.controls.push_back(c);
        return form.controls.back();
    };
    add(K::Label, "caption");
    // maxLength counts Shift-JIS bytes, as the key presses in the answer callback show.
    add(K::Edit, "name").maxLength = 6;
    form.controls.back().text = "ab";
    add(K::Check, "bold", 0);
    // r1 and r2 share group 1 with r1 set; "other" is alone in group 2 and starts set.
    add(K::Radio, "r1", 1).group = 1;
    add(K::Radio, "r2", 0).group = 1;
    add(K::Radio, "other", 1).group = 2;
    DialogControl& slider = add(K::Slider, "volume", 5);
    slider.minimum = 0;
    slider.maximum = 10;
    DialogControl& spin = add(K::Spin, "speed", 3);
    spin.minimum = 1;
    spin.maximum = 9;
    DialogControl& list = add(K::List, "slots", 0);
    list.columns = {"No.", "日付"};
    // Rows are given as 2, 10, 1. Sorting must be numeric, so after sorting the third item is
    // "10", which is row index 1 in the given order.
    list.rows = {{"2", "b"}, {"10", "c"}, {"1", "a"}};
    // Seeded with the default font's family; the text copied back must be non-empty.
    add(K::FontList, "font").text = QFont().family().toStdString();
    add(K::Button, "ok");
    add(K::Button, "cancel");

    test::answerModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog)
            return false;
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("セーブ"));
        auto* edit = dialog->findChild<QLineEdit*>("name");
        EXPECT_EQ(edit->text(), QString("ab"));
        // Six bytes of Shift-JIS: "ab" + two double-byte characters, the third is refused.
        for (const QString& ch : {QString::fromUtf8("日"), QString::fromUtf8("本"), QString::fromUtf8("語")}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, ch);
            QApplication::sendEvent(edit, &press);
        }
        dialog->findChild<QCheckBox*>("bold")->setChecked(true);
        dialog->findChild<QRadioButton*>("r2")->setChecked(true);
        dialog->findChild<QSlider*>("volume")->setValue(8);
        dialog->findChild<QSpinBox*>("speed")->setValue(12);  // beyond its maximum
        auto* tree = dialog->findChild<QTreeWidget*>("slots");
        EXPECT_EQ(tree->topLevelItem(0)->text(0), QString("2"));  // given order until sorted
        tree->sortByColumn(0, Qt::AscendingOrder);
        EXPECT_EQ(tree->topLevelItem(2)->text(0), QString("10"));  // numbers sort as numbers
        tree->setCurrentItem(tree->topLevelItem(2));
        dialog->findChild<QPushButton*>("ok")->click();
        return true;
    });
    // runDialog returns true for "ok" and copies each control's state back into form. The edit
    // keeps 6 bytes, r1 becomes 0 and r2 becomes 1, the spin's 12 is clamped to 9, and the list
    // value is the given row index.
    EXPECT_TRUE(platform.runDialog(form));
    EXPECT_EQ(form.pressed, "ok");
    EXPECT_EQ(form.controls[1].text, "ab日本");
    EXPECT_EQ(form.controls[2].value, 1);
    EXPECT_EQ(form.controls[3].value, 0);
    EXPECT_EQ(form.controls[4].value, 1);
    EXPECT_EQ(form.controls[5].value, 1);  // another group is untouched
    EXPECT_EQ(form.controls[6].value, 8);
    EXPECT_EQ(form.controls[7].value, 9);
    EXPECT_EQ(form.controls[8].value, 1);  // "10" was the second row given
    EXPECT_FALSE(form.controls[9].text.empty());

    test::answerModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog)
            return false;
        dialog->findChild<QPushButton*>("cancel")->click();
        return true;
    });
    // Cancel returns false but still records the pressed button's id.
    EXPECT_FALSE(platform.runDialog(form));
    EXPECT_EQ(form.pressed, "cancel");
}

TEST(ShiftJisLength, CountsBytesAndCutsBetweenCharacters)
{
    struct Case {
        const char* text;
        int bytes;
        int limit;
        const char* cut;
    };
    // Each case gives the Shift-JIS byte count and the cut at a byte limit. A cut never splits a
    // character: "日本" at limit 3 keeps only 日 (2 bytes), and "a日b" at 2 keeps only a.
    const Case cases[] = {
        {"abc", 3, 2, "ab"},
        {"日本", 4, 3, "日"},
        {"ｱｲｳ", 3, 2, "ｱｲ"},       // half-width katakana are single bytes
        {"a日b", 4, 4, "a日b"},
        {"a日b", 4, 2, "a"},
        {"", 0, 1, ""},
        {"😀x", 3, 2, "😀"},       // no Shift-JIS code: counted as two
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shiftJisLength(c.text), c.bytes) << c.text;
        EXPECT_EQ(truncateToShiftJis(c.text, c.limit), c.cut) << c.text;
    }
}

TEST_F(DesktopPlatformTest, PopupMenuReturnsTheChosenIdOrMinusOne)
{
    // Judging by the checks, the fields after the caption are enabled, visible, checked and
    // separator. スキップ is disabled, the 0 entry is a separator, 隠し is hidden and ログ is checked.
    const std::vector<MenuItem> items = {
        {100, "自動送り", true, true},
        {101, "スキップ", false, true},
        {0, "", true, true, false, true},
        {102, "隠し", true, false},
        {103, "ログ", true, true, true},
    };
    std::vector<int> chosen;
    std::vector<QPoint> positions;
    runUntil([&](int) {
        test::answerModal([&](QWidget* w) {
            auto* menu = qobject_cast<QMenu*>(w);
            if (!menu)
                return false;
            const QList<QAction*> actions = menu->actions();
            EXPECT_EQ(actions.size(), 4);  // the invisible entry is left out
            EXPECT_FALSE(actions[1]->isEnabled());
            EXPECT_TRUE(actions[2]->isSeparator());
            EXPECT_TRUE(actions[3]->isChecked());
            positions.push_back(menu->pos());
            // Choosing ログ with Return must return its id, 103; the Escape answers below must
            // return -1.
            menu->setActiveAction(actions[3]);
            QTest::keyClick(menu, Qt::Key_Return);
            return true;
        });
        // Picture point (100, 100) is expected to open the menu at the area's global point (100,
        // 100).
        chosen.push_back(platform.popupMenu(items, 100, 100));
        test::answerModal([&](QWidget* w) {
            auto* menu = qobject_cast<QMenu*>(w);
            if (!menu)
                return false;
            QTest::keyClick(menu, Qt::Key_Escape);
            return true;
        });
        // Opened near the bottom-right corner and dismissed; its position is not recorded.
        chosen.push_back(platform.popupMenu(items, 790, 590));
        // The engine opens the "終了" button's menu just below the button,
        // which is above the picture: the position is not clamped into it.
        test::answerModal([&](QWidget* w) {
            auto* menu = qobject_cast<QMenu*>(w);
            if (!menu)
                return false;
            positions.push_back(menu->pos());
            QTest::keyClick(menu, Qt::Key_Escape);
            return true;
        });
        chosen.push_back(platform.popupMenu(items, 4, -3));
        return true;
    });
    EXPECT_EQ(chosen, (std::vector<int>{103, -1, -1}));
    MainWindow* window = platform.mainWindow();
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_EQ(positions[0], area()->mapToGlobal(QPoint(100, 100)));
    // Picture y −3 lies 3 pixels above the area, which starts 24 pixels down the window: 24 − 3 =
    // 21.
    EXPECT_EQ(positions[1], window->mapToGlobal(QPoint(4, 21)));
}

TEST_F(DesktopPlatformTest, PointerPositionGoesThroughTheScaling)
{
    MainWindow* window = platform.mainWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // At 1:1 and at ×2 with 50-pixel bars, each point must read back unchanged, so setting and
    // reading the pointer must use inverse mappings.
    for (QSize size : {QSize(800, 624), QSize(1700, 1224)}) {
        window->resize(size);
        QCoreApplication::processEvents();
        for (auto [x, y] : {std::pair{0, 0}, std::pair{100, 200}, std::pair{799, 599}, std::pair{401, 33}}) {
            platform.setPointerPosition(x, y);
            int gx = -1;
            int gy = -1;
            platform.pointerPosition(gx, gy);
            EXPECT_EQ(gx, x) << size.width();
            EXPECT_EQ(gy, y) << size.width();
        }
    }
}

TEST_F(DesktopPlatformTest, FullScreenHidesTheBarAndShowsItInTheTopLeftStrip)
{
    MainWindow* window = platform.mainWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(window->buttonBar()->isVisible());
    // Windowed, the area sits directly below the 24-pixel bar.
    EXPECT_EQ(area()->geometry(), QRect(0, 24, 800, 600));

    platform.setFullScreen(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_FALSE(window->buttonBar()->isVisible());
    // Full-screen, the area fills the whole window.
    EXPECT_EQ(area()->geometry(), window->rect());

    struct Case {
        int x, y;
        bool bar;
    };
    // fromDrawing turns picture coordinates into area coordinates. The bar must show exactly while
    // the pointer is in the strip x < 400, y < 30: (399, 29) shows it, while (400, 10) and (10,
    // 30) hide it.
    for (const Case& c : {Case{10, 10, true}, Case{399, 29, true}, Case{400, 10, false}, Case{10, 30, false},
                          Case{0, 0, true}, Case{500, 300, false}}) {
        const QPointF at = area()->fromDrawing(c.x, c.y);
        QMouseEvent move(QEvent::MouseMove, at, area()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(area(), &move);
        EXPECT_EQ(window->buttonBar()->isVisible(), c.bar) << c.x << "," << c.y;
    }

    platform.setFullScreen(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_TRUE(window->buttonBar()->isVisible());
    EXPECT_EQ(area()->y(), 24);
}

TEST_F(DesktopPlatformTest, ActivationIsReportedAndOurDialogsCountAsActive)
{
    bool activeAlone = false;
    bool activeUnderBox = false;
    runUntil([&](int pass) {
        if (pass == 1) {
            // A synthetic deactivate then activate make the first two activation reports false,
            // then true; activateWindow asks for real activation before the next pass.
            QEvent deactivate(QEvent::WindowDeactivate);
            QApplication::sendEvent(platform.mainWindow(), &deactivate);
            QEvent activate(QEvent::WindowActivate);
            QApplication::sendEvent(platform.mainWindow(), &activate);
            platform.mainWindow()->activateWindow();
            return false;
        }
        // If the window never becomes active, the step ends early and the activeAlone check fails.
        if (!QTest::qWaitForWindowActive(platform.mainWindow()))
            return true;
        activeAlone = platform.isActiveWindow();
        test::answerModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !QTest::qWaitForWindowActive(box))
                return false;
            // Read while the platform's own message box is active: the platform must still report
            // itself active.
            activeUnderBox = platform.isActiveWindow();
            box->button(QMessageBox::Ok)->click();
            return true;
        });
        platform.messageBox("x", "y", MessageIcon::Information, false);
        return true;
    });
    ASSERT_GE(client.activations.size(), 2u);
    EXPECT_EQ(client.activations[0], false);
    EXPECT_EQ(client.activations[1], true);
    EXPECT_TRUE(activeAlone);
    EXPECT_TRUE(activeUnderBox);
}

TEST_F(DesktopPlatformTest, WindowClocksAndPaintRequest)
{
    platform.setCaption("ゲーム");
    EXPECT_EQ(platform.mainWindow()->windowTitle(), QString::fromUtf8("ゲーム"));
    EXPECT_EQ(platform.mainWindow()->size(), QSize(800, 624));
    int w = 0;
    int h = 0;
    platform.screenSize(w, h);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    // The default output may or may not exist on the test machine; either way it is
    // opened once and kept.
    SoundDevice* const sound = platform.soundDevice();
    EXPECT_EQ(platform.soundDevice(), sound);
    const int64_t now = platform.currentTime();
    EXPECT_GT(now, 1600000000);
    // Only non-decreasing order is checked across a 2 ms sleep.
    const uint32_t t0 = platform.tickCount();
    platform.sleep(2);
    EXPECT_GE(platform.tickCount(), t0);

    // The engine is asked for its picture once the window is first painted.
    int paintsBeforeResize = -1;
    runUntil([&](int) {
        // Notes the paint count at the first paint and resizes the window; the step ends once a
        // further paint request arrives.
        if (client.paint >= 1 && paintsBeforeResize < 0) {
            paintsBeforeResize = client.paint;
            platform.mainWindow()->resize(1000, 774);
        }
        return paintsBeforeResize >= 0 && client.paint > paintsBeforeResize;
    });
    EXPECT_GE(paintsBeforeResize, 1);
    EXPECT_GT(client.paint, paintsBeforeResize);  // and again after a resize
}

}  // namespace
}  // namespace varnel
