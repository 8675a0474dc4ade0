#pragma once
// The one engine object: owns EngineState, answers the platform's events and
// runs start-up, the main loop and shutdown.

#include <memory>
#include <string>

#include "engine/EngineState.h"
#include "platform/Platform.h"

namespace varnel {

class SettingsBackend;

struct EngineOptions {
    std::string gameDir;    // archives are looked up here (made the current directory)
    std::string saveDir;    // "save/", "save0.dat", "kaiso.dat"; empty = the game folder
    std::string configDir;  // root of the settings store
    // The player's data folder ($XDG_DATA_HOME): with no save folder given, a game
    // folder the engine may not write saves under DATA_HOME/varnel/GAME_ID instead.
    // Empty: saves always go to the save folder (or the game folder).
    std::string dataHome;
    bool trace = false;     // developer trace on stderr
};

class Engine : public PlatformClient {
public:
    Engine(Platform& platform, SettingsBackend& settingsBackend, EngineOptions options);
    ~Engine() override;

    // Process body after the single-instance check: start-up, event loop, shutdown.
    int run();
    void startUp();
    void bootScript();
    // What every close of the main window goes through; true lets it close.
    bool requestClose();
    void enterFullScreen();
    void leaveFullScreen();

    // Message box that also leaves a line on stderr, so scripted runs can see it.
    // Text and caption are UTF-8.
    bool showMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                     bool okCancel = false);

    // Main loop (idle pass every 20 ms, 55 ms timer).
    void onIdle() override;
    void onTimer() override;
    void onPaint() override;
    void onMouseMove(int x, int y) override;
    void onMouseDown(MouseButton button, int x, int y) override;
    void onMouseUp(MouseButton button, int x, int y) override;
    void onWheel(int delta) override;
    void onKeyDown(Key key, bool autoRepeat) override;
    void onKeyUp(Key key) override;
    void onText(const std::string& utf8) override;
    void onMenu(int id) override;
    void onActivate(bool active) override;
    // Game controller input, turned into the keyboard's and mouse's actions (Gamepad.cpp).
    void onPadButton(PadButton button, bool down) override;
    void onPadAxis(PadAxis axis, int value) override;
    void onPadLost() override;
    bool onCloseQuery() override;
    void onClosed() override;
    bool isWaitingForPlayer() const override;
    bool writeStateFile(const std::string& path) override;

    // Refreshes the enabling of the button bar and menus from the engine state.
    void refreshMenus();

    Platform& platform;
    SettingsBackend& settingsBackend;
    EngineOptions options;
    EngineState state;
    // Start-up failed (no readable game data, a bad definition or setting): the run
    // ends with exit code 1 once the message has been shown and the window closed.
    bool startFailed = false;
};

}  // namespace varnel
