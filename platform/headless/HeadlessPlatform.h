#pragma once
// A platform with no window system: a virtual clock that moves only when the
// engine sleeps, input played from a script of commands at their engine time,
// and frames captured from the drawing area. Runs are deterministic and as fast
// as the processor allows.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/common/ModuleMoviePlayer.h"
#include "platform/common/OpenAlDevice.h"

namespace varnel {

// One line of an input script.
struct InputCommand {
    enum class Kind {
        Wait, Settle, Move, Click, DoubleClick, Drag, Key, KeyDown, KeyUp, KeyRepeat, Type, Wheel, Answer, Shot, State,
        Quit, Menu, Dialog,
        Speech,  // the recording speech service goes away (a = 0) or comes back (a = 1)
        Pad,  // a: the button or axis number, b: the axis value, c: PadPress, PadDown, PadUp, PadAxisMove or PadLost
    };
    Kind kind = Kind::Wait;
    int line = 0;
    int a = 0;  // Wait/Settle: milliseconds; Move/Click/DoubleClick: x; Wheel: delta; Answer: 1 ok / 0 cancel
    int b = 0;  // Move/Click/DoubleClick: y
    int c = 0, d = 0;  // Drag: where the button is released (a, b: where it is pressed)
    MouseButton button = MouseButton::Left;
    Key key = Key::None;
    std::string text;  // Type: UTF-8 text; Shot/State: file path; Menu: entry caption; Dialog: comment
    std::string action;  // Dialog: save, load, comment, delete, close, list, playlist or name; `a` is the slot
    std::string comment;  // Dialog name: the given name (`text` the family name, `a` the count)
};

// Parses an input script; on error returns nullopt and sets `error` to
// "LINE: what is wrong". Relative file names of "shot" and "state" are made
// absolute against `baseDir`.
std::optional<std::vector<InputCommand>> parseInputScript(const std::string& text, const std::string& baseDir,
                                                          std::string& error);
Key keyFromName(const std::string& name);
// "pad" lines: the controller's buttons and axes by SDL's game-controller names
// ("a", "dpup", "leftx", "righttrigger"...); Count when unknown.
PadButton padButtonFromName(const std::string& name);
PadAxis padAxisFromName(const std::string& name);
enum PadLineKind : int { PadPress = 0, PadDown, PadUp, PadAxisMove, PadLost };

struct HeadlessOptions {
    std::vector<InputCommand> input;
    bool haveInput = false;           // without a script the run settles and then closes
    int64_t epoch = 978307200;        // 2001-01-01 00:00:00 UTC
    std::string audioOut;             // WAV file that receives everything mixed; empty = none
    // Bounded runs (fuzzing): the window closes once this much engine time has passed,
    // whatever the engine is doing; 0 = no bound.
    uint64_t stopAfterMs = 0;
    // Text read aloud goes to a recording speech service; each utterance is also
    // written to this file, one a line, when it is given.
    std::string speechOut;
};

class HeadlessPlatform : public Platform {
public:
    explicit HeadlessPlatform(HeadlessOptions options);
    ~HeadlessPlatform() override;

    void setCaption(const std::string& utf8) override { caption_ = utf8; }
    void moveWindow(int left, int top) override { windowLeft_ = left; windowTop_ = top; }
    void screenSize(int& width, int& height) override { width = 1920; height = 1080; }
    void windowSize(int& width, int& height) override { width = 808; height = 651; }
    void setFullScreen(bool on) override
    {
        if (on != fullScreen_) ++fullScreenSwitches_;
        fullScreen_ = on;
    }
    // The headless main window always counts as the active one.
    bool isActiveWindow() override { return true; }

    void present(const Surface& surface, const Rect& rect) override;
    // Blended only when the screen is next looked at or partly drawn over: a fade's
    // steps then cost nothing unless someone sees them (a shot, a read of the screen),
    // and a picture over the whole screen replaces a pending step unseen.
    bool presentCrossFade(const Surface& a, const Surface& b, int weight) override;
    bool readScreen(Surface& out) override;

    uint32_t tickCount() override { return static_cast<uint32_t>(now_); }
    void sleep(int milliseconds) override;
    void pumpEvents() override;
    int64_t currentTime() override { return epoch_ + static_cast<int64_t>(now_ / 1000); }

    void pointerPosition(int& x, int& y) override { x = pointerX_; y = pointerY_; }
    void setPointerPosition(int x, int y) override { pointerX_ = x; pointerY_ = y; }
    void setCursorShape(int shape) override { cursorShape_ = shape; }
    int cursorShape() const override { return cursorShape_; }
    // Headless runs show no pointer: the frames are counted so tests see them arrive.
    void defineCursor(int shape, const AnimatedCursor& cursor) override
    {
        (void)cursor;
        definedCursors_.push_back(shape);
    }
    const std::vector<int>& definedCursors() const { return definedCursors_; }

    bool folderWritable(const std::string& path) override;
    bool messageBox(const std::string& text, const std::string& caption, MessageIcon icon, bool okCancel) override;
    bool runDialog(DialogSpec& dialog) override;
    void runSaveLoadDialog(SaveLoadDialogHandler& handler) override;
    void runNameEntryDialog(NameEntryHandler& handler) override;
    void runSettingsDialog(SettingsDialogHandler& handler) override;
    void setMenuItem(const MenuItem& item) override;
    int popupMenu(const std::vector<MenuItem>& items, int x, int y) override;

    // A loopback mixer that renders in step with the virtual clock, opened on first use
    // (at once when recording); a device given with setSoundDevice takes its place.
    SoundDevice* soundDevice() override;
    void setSoundDevice(SoundDevice* device) { soundDevice_ = device; }
    // False when a recording was asked for and its file or the mixer could not be opened.
    bool recordingOk() const { return audioOut_.empty() || mixer_ != nullptr; }

    // Movies in virtual time and silence, through the movie module loaded on the
    // first movie from beside the program (or from the path set here before that).
    MoviePlayer* moviePlayer() override;
    void setMovieModulePath(const std::string& path);
    // A player that takes the module's place (tests of the engine's side).
    void setMoviePlayer(MoviePlayer* player) { moviePlayer_ = player; }
    const ModuleMoviePlayer* movies() const { return movies_.get(); }

    // A speech service that records what it is given instead of speaking; the input
    // script can take it away and bring it back ("speech down", "speech up").
    SpeechService speechService() override { return speechUp_ ? SpeechService::Ready : SpeechService::Absent; }
    void speak(const std::string& utf8, bool interrupt) override;
    void setClipboardText(const std::string& utf8) override { clipboard_ = utf8; }
    const std::vector<std::string>& spoken() const { return spoken_; }
    const std::string& clipboard() const { return clipboard_; }
    // False when a speech file was asked for and could not be written.
    bool speechFileOk() const { return speechFileOk_; }

    int run(PlatformClient& client) override;
    void requestClose() override;

    // Starts over for another run in the same process, as a fresh platform would with
    // these options (the clock at zero, no input played, nothing on screen); the sound
    // output already opened stays. A recording file is not taken from the options.
    void restart(HeadlessOptions options);
    // Lets go of what the last run left behind (its input, menus, popup entries,
    // pending answers), so that memory a run took is given back within that run: a
    // fuzzer counts allocations per input and treats any surplus as a possible leak.
    void releaseRun();

    // For tests and the driver.
    const Surface& screen() const
    {
        blendPendingFade();
        return screen_;
    }
    uint64_t now() const { return now_; }
    const std::string& caption() const { return caption_; }
    bool fullScreen() const { return fullScreen_; }
    // How often the window went into or out of full screen.
    int fullScreenSwitches() const { return fullScreenSwitches_; }
    const std::vector<MenuItem>& menuItems() const { return menu_; }
    // The entries of the last popup menu opened (the headless driver chooses none).
    const std::vector<MenuItem>& lastPopupMenu() const { return lastPopup_; }
    bool closed() const { return closed_; }
    // Set when an input command failed (a shot or state file could not be written).
    int failureCode() const { return failureCode_; }

private:
    bool answerPlaylistDialog(DialogSpec& dialog, DialogControl& edit);
    void takeScriptWhileOpen(const std::string& dialogName, const std::function<bool(const InputCommand&)>& onDialog,
                             const std::function<bool(const InputCommand&)>& onPad = {});
    // A popup menu worked by the "pad" lines that follow its opening; -1 when closed
    // without a choice.
    int padPopupMenu(const std::vector<MenuItem>& items);
    void sendPad(const InputCommand& command);
    void deliverDue();
    void observeUntil(uint64_t end);
    void runCommand(const InputCommand& command);
    void advanceTo(uint64_t time);
    void openMixer();
    void blendPendingFade() const;

    PlatformClient* client_ = nullptr;
    std::vector<InputCommand> input_;
    bool haveInput_ = false;
    size_t nextCommand_ = 0;
    uint64_t commandDue_ = 0;
    bool settling_ = false;
    uint64_t settleDeadline_ = 0;
    bool inputEnded_ = false;
    uint64_t closeDeadline_ = 0;
    uint64_t stopAfter_ = 0;

    uint64_t now_ = 0;
    uint64_t nextTick_ = 55;
    int64_t epoch_ = 0;
    int depth_ = 0;  // nesting of pumps, so commands never re-enter themselves
    bool observing_ = false;   // a sleep is running the commands due within it
    bool dialogOpen_ = false;  // the save and load dialog takes the script's commands

    // Mutable for the cross-fade step that is blended in when the screen is looked at.
    mutable Surface screen_{800, 600};
    mutable const Surface* fadeA_ = nullptr;  // a cross-fade step shown but not yet blended
    mutable const Surface* fadeB_ = nullptr;
    int fadeWeight_ = 0;
    std::string caption_;
    int windowLeft_ = 0, windowTop_ = 0;
    bool fullScreen_ = false;
    int fullScreenSwitches_ = 0;
    int pointerX_ = 0, pointerY_ = 0;
    int cursorShape_ = 0;
    std::vector<int> definedCursors_;
    std::deque<bool> answers_;
    std::deque<std::string> menuChoices_;  // captions the next popup menus answer with
    std::vector<MenuItem> menu_;
    std::vector<MenuItem> lastPopup_;
    SoundDevice* soundDevice_ = nullptr;
    std::string audioOut_;
    std::unique_ptr<OpenAlDevice> mixer_;
    bool mixerTried_ = false;
    std::string movieModulePath_;
    std::unique_ptr<ModuleMoviePlayer> movies_;
    MoviePlayer* moviePlayer_ = nullptr;
    bool closed_ = false;
    int failureCode_ = 0;

    bool speechUp_ = true;
    std::vector<std::string> spoken_;
    std::string speechOut_;
    bool speechFileOk_ = true;
    std::string clipboard_;
};

}  // namespace varnel
