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
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

#include "config/ConfigTestGame.h"
#include "config/SettingsDialog.h"
#include "desktop/FakeClient.h"
#include "platform/desktop/DesktopPlatform.h"
#include "platform/desktop/DrawingArea.h"
#include "platform/desktop/MainWindow.h"
#include "platform/desktop/SettingsDialog.h"

namespace varnel {
namespace {

// Runs the dialog of a started engine and calls `act` with it once it shows.
void withDialog(Engine& engine, const std::function<void(QDialog&)>& act)
{
    EngineSettingsDialog handler(engine);
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
        dialog->findChild<QPushButton*>("close")->click();
    });
    runSettingsDialogWidget(handler, nullptr);
}

struct StartedGame {
    test::TestGame game{"config-desktop"};
    std::unique_ptr<test::EngineHarness> harness;
    StartedGame()
    {
        game.script("_config", test::configDefinition(true)).script("main", "一。\n\\\n");
        game.write();
        harness = std::make_unique<test::EngineHarness>(game.dir());
        harness->engine->startUp();
    }
    std::string stored(const std::string& key)
    {
        auto it = harness->settings.values.find({test::kConfigKeyPath, test::kConfigSection, key});
        return it == harness->settings.values.end() ? "(none)" : sjisToUtf8(it->second);
    }
};

TEST(SettingsDialogWidget, EachControlWritesItsKey)
{
    enum class Act { Click, Slide, Spin };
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
    StartedGame g;
    withDialog(*g.harness->engine, [&](QDialog& dialog) {
        for (const auto& row : rows) {
            QWidget* w = dialog.findChild<QWidget*>(row.widget);
            ASSERT_NE(w, nullptr) << row.widget;
            if (row.act == Act::Click) {
                qobject_cast<QAbstractButton*>(w)->click();
            } else if (row.act == Act::Slide) {
                qobject_cast<QSlider*>(w)->setValue(row.value);
            } else {
                auto* spin = qobject_cast<QSpinBox*>(w);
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
        red->setValue(-99);
        dialog.findChild<QPushButton*>("Default")->click();
        EXPECT_EQ(red->value(), 0);
        EXPECT_EQ(dialog.findChild<QSlider*>("TXBG_A")->value(), -160);
        auto* fonts = dialog.findChild<QListWidget*>("FontName");
        ASSERT_NE(fonts, nullptr);
        for (int i = 0; i < fonts->count(); ++i)
            EXPECT_TRUE(isJapaneseFontName(fonts->item(i)->text().toStdString()));
        if (fonts->count() > 0) fonts->setCurrentRow(fonts->count() - 1);
        EXPECT_EQ(dialog.size(), QSize(407, 336));
        if (qEnvironmentVariableIsSet("VARNEL_GRAB")) {
            auto* tabs = dialog.findChild<QTabWidget*>();
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                dialog.grab().save(qEnvironmentVariable("VARNEL_GRAB") + QString::number(i) + ".png");
            }
        }
        EXPECT_EQ(dialog.findChild<QTabWidget*>()->count(), 4);
    });
    EXPECT_EQ(g.stored("TXBG_R"), "0");
    EXPECT_EQ(g.stored("TXBG_A"), "160");
}

TEST(FullScreenKey, AltEnterIsTheToggleAndTheWindowComesBackWhereItWas)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    DesktopPlatform platform(argc, argv);
    test::FakeClient client;
    MainWindow* window = platform.mainWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->setGeometry(60, 70, 800, 624);
    QCoreApplication::processEvents();
    const QRect before = window->geometry();
    bool done = false;
    client.idleHook = [&] {
        if (done) return;
        done = true;
        QKeyEvent alt(QEvent::KeyPress, Qt::Key_Return, Qt::AltModifier, "\r");
        QApplication::sendEvent(window->drawingArea(), &alt);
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
    EXPECT_TRUE(client.texts.empty());  // no Enter, no text
}

}  // namespace
}  // namespace varnel
