#pragma once
// The desktop platform: the engine in a Qt Widgets window on a Linux desktop.
// No Qt type appears here, so the engine's entry point can include it.
//
// How the engine is driven, on the one GUI thread:
// - onIdle comes from a zero-interval timer, i.e. whenever the event queue is
//   empty, and only from the top of the event loop: never from inside
//   pumpEvents, never while a message box, dialog or popup menu is open, never
//   nested in itself.
// - onTimer comes every 55 ms, also during pumps and modal dialogs (as a
//   window system's timer messages would), but never nested in itself.
// - Input reaches the engine from the top loop and from pumps alike; while a
//   modal dialog is open the main window gets no input.
// - An exception escaping an engine call is shown in a message box and the
//   loop goes on.

#include <functional>
#include <memory>
#include <string>

#include "platform/Platform.h"
#include "platform/desktop/SpeechChannel.h"

namespace varnel {

class MainWindow;

class DesktopPlatform : public Platform {
public:
    // Creates the QApplication unless one exists already (argc and argv must
    // outlive the platform, as Qt keeps them), and the hidden main window.
    DesktopPlatform(int& argc, char** argv);
    ~DesktopPlatform() override;
    DesktopPlatform(const DesktopPlatform&) = delete;
    DesktopPlatform& operator=(const DesktopPlatform&) = delete;

    void setCaption(const std::string& utf8) override;
    void moveWindow(int left, int top) override;
    void screenSize(int& width, int& height) override;
    void windowSize(int& width, int& height) override;
    void setFullScreen(bool on) override;
    bool isActiveWindow() override;

    void present(const Surface& surface, const Rect& rect) override;
    bool presentCrossFade(const Surface& a, const Surface& b, int weight) override;
    bool readScreen(Surface& out) override;

    uint32_t tickCount() override;
    void sleep(int milliseconds) override;
    void pumpEvents() override;
    int64_t currentTime() override;

    void pointerPosition(int& x, int& y) override;
    void setPointerPosition(int x, int y) override;
    void setCursorShape(int shape) override;
    int cursorShape() const override;
    void defineCursor(int shape, const AnimatedCursor& cursor) override;

    bool folderWritable(const std::string& path) override;
    bool messageBox(const std::string& text, const std::string& caption, MessageIcon icon, bool okCancel) override;
    bool runDialog(DialogSpec& dialog) override;
    void runSaveLoadDialog(SaveLoadDialogHandler& handler) override;
    void runNameEntryDialog(NameEntryHandler& handler) override;
    void runSettingsDialog(SettingsDialogHandler& handler) override;

    void setMenuItem(const MenuItem& item) override;
    int popupMenu(const std::vector<MenuItem>& items, int x, int y) override;

    SoundDevice* soundDevice() override;
    MoviePlayer* moviePlayer() override;

    // Text read aloud through speech-dispatcher, on a thread of its own; the clipboard
    // is Qt's.
    SpeechService speechService() override;
    void speak(const std::string& utf8, bool interrupt) override;
    void setClipboardText(const std::string& utf8) override;

    int run(PlatformClient& client) override;
    void requestClose() override;

    // The speech service the platform talks to (default: speech-dispatcher), with
    // the waits that decide it does not answer. Takes effect only before the engine
    // first asks for the service.
    void setSpeechBackend(std::function<std::unique_ptr<SpeechBackend>()> make, SpeechChannelLimits limits = {});

    // Where the movie module is loaded from on the first movie (default: beside
    // the program). Takes effect only before that.
    void setMovieModulePath(const std::string& path);

    // For the platform's own tests.
    MainWindow* mainWindow() const;
    int timerInterval() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

std::unique_ptr<Platform> makeDesktopPlatform(int& argc, char** argv);

// The name the window goes by on the desktop (common/AppId.h): its X11 class and
// instance, and the desktop file name Qt gives Wayland as the app_id. Called before
// the platform is made; an instance name the user set (RESOURCE_NAME) is kept.
void setDesktopIdentity(const std::string& appId);

}  // namespace varnel
