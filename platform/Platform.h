#pragma once
// Everything the engine needs from the outside world. The engine talks to the
// window system, the clocks and the user only through this interface, so the
// same engine runs in a desktop window or headless under a scripted driver.
//
// All text crossing this interface is UTF-8; the engine converts its Shift-JIS
// strings at the call site.

#include <cstdint>
#include <string>
#include <vector>

#include "data/AniCursor.h"
#include "graphics/Surface.h"

namespace varnel {

class MoviePlayer;
class SoundDevice;

enum class MouseButton { Left, Right, Middle };

enum class Key {
    None,
    Enter, Escape, Space, Tab, Backspace,
    Shift, Ctrl,
    Left, Right, Up, Down,
    PageUp, PageDown, Home, End, Delete,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    FullScreen,  // Alt+Enter: the full-screen toggle
    Other,
};

// Game controller buttons and axes, in the order and with the names of SDL's game
// controller database ("a", "dpup", "lefttrigger"...), so any controller it knows
// arrives here with the same layout.
enum class PadButton {
    A, B, X, Y, Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder,
    DpadUp, DpadDown, DpadLeft, DpadRight,
    Count,
};
// Sticks run from -32768 (left, up) to 32767; triggers from 0 (released) to 32767.
enum class PadAxis { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };

enum class MessageIcon { Information, Warning, Stop, Question };

// Entries of the button bar above the drawing area and of the right-click menu.
enum class MenuId : int {
    Quit = 1,   // "終了"
    Load,       // "読込"
    Save,       // "記録"
    Config,     // "設定"
    FirstPopup = 100,  // popup entries are numbered from here by the engine
};

struct MenuItem {
    int id = 0;
    std::string caption;  // UTF-8
    bool enabled = true;
    bool visible = true;
    bool checked = false;
    bool separator = false;
};

// A modal dialog described as data: the desktop builds widgets from it, the
// headless driver answers it from the input script. Controls are laid out top
// to bottom in order; `group` joins radio buttons.
struct DialogControl {
    enum class Kind { Label, Edit, Button, Check, Radio, Slider, Spin, List, FontList };
    Kind kind = Kind::Label;
    std::string id;
    std::string label;        // UTF-8
    std::string text;         // Edit: contents (UTF-8); FontList: selected face
    int value = 0;            // Check/Radio: 0/1; Slider/Spin: position; List: selected row
    int minimum = 0;
    int maximum = 0;
    int maxLength = 0;        // Edit: bytes of Shift-JIS the engine accepts (0 = no limit)
    int group = 0;
    std::vector<std::string> columns;            // List: column headers
    std::vector<std::vector<std::string>> rows;  // List: rows of cells
};

struct DialogSpec {
    std::string title;  // UTF-8
    std::vector<DialogControl> controls;
    std::string pressed;  // id of the button that closed the dialog
};

// The platform's own dialogs name to the engine what comes under the player's focus
// (a row, a box, a button, a control with its value), so that self-voicing can read it
// out; whether anything is spoken is the engine's to decide.
class DialogFocus {
public:
    virtual ~DialogFocus() = default;
    // The focus moved, or the thing with the focus changed: its name as a player
    // would say it, UTF-8.
    virtual void focusMoved(const std::string& utf8) { (void)utf8; }
};

// One row of the save and load dialog; texts are UTF-8.

struct SaveSlotRow {
    int slot = 0;
    std::string number;   // "%02d"
    std::string date;     // " 未登録" for an absent slot
    std::string detail;
    std::string comment;
    bool used = false;     // a slot file exists (damaged or not)
    bool damaged = false;  // it cannot be loaded
};

// The engine side of the save and load dialog. The platform shows the rows, keeps the
// selection and the comment box, and calls back for everything that touches the slots.
class SaveLoadDialogHandler : public DialogFocus {
public:
    virtual bool saveRole() const = 0;
    // "セーブ" or "ロード": window title, heading and action button.
    virtual std::string roleCaption() const = 0;
    // The rows in slot order, built from the slot files.
    virtual std::vector<SaveSlotRow> rows() = 0;
    // The row the dialog selects when it opens (clamped to the rows by the platform),
    // and the one the player selected last.
    virtual int rememberedRow() const = 0;
    virtual void rememberRow(int row) = 0;
    // The comment stored in a used slot.
    virtual std::string storedComment(int slot) = 0;
    // The action button on a slot with the comment box text; true when the dialog closes.
    virtual bool act(int slot, const std::string& comment) = 0;
    // Registers the comment of a used slot; returns the text as kept (cut to 30 bytes).
    virtual std::string registerComment(int slot, const std::string& comment) = 0;
    // Deletes a slot after asking the player; true when it was deleted.
    virtual bool deleteSlot(int slot) = 0;
    // A click on a column header: sorts the rows and remembers the order.
    virtual void sortRows(std::vector<SaveSlotRow>& rows, int column) = 0;
};

// The engine side of the name entry dialog: two name boxes (the second one hidden), the
// buttons "デフォルト" and "ＯＫ", and no way to cancel. Texts are UTF-8.
class NameEntryHandler : public DialogFocus {
public:
    // What the two boxes show when the dialog opens.
    virtual std::string firstName() const = 0;
    virtual std::string secondName() const = 0;
    // What "デフォルト" puts into the boxes; nothing is stored until "ＯＫ".
    virtual std::string defaultFirstName() const = 0;
    virtual std::string defaultSecondName() const = 0;
    // "ＯＫ" with the texts of the boxes. True: the names are taken and the dialog
    // closes. False: it stays open; `first` and `second` then hold what the boxes show
    // again and `reason` says what was refused.
    virtual bool confirm(std::string& first, std::string& second, std::string& reason) = 0;
};

// One control of the settings dialog. The engine describes the controls; the platform
// lays them out on their pages and reports every change back through the handler.
struct SettingsControl {
    enum class Kind { Radio, Check, Slider, Spin, FontList, Button, ColourSample, Text };
    Kind kind = Kind::Check;
    int page = 0;         // index into SettingsDialogHandler::pageTitles()
    std::string group;    // caption of the frame the control sits in (UTF-8); "" = none
    std::string id;       // the settings key it writes, or a name of its own (buttons, "Volume")
    std::string label;    // UTF-8; Text: the text shown
    std::vector<std::string> choices;  // Radio: the captions, index = value
    int minimum = 0;      // Slider/Spin/Radio: the values the control can take
    int maximum = 1;
    // Slider: the bar shows the value negated (a bar whose right end is 0 for values
    // stored as 0-255, as the text colours are).
    bool negated = false;
    bool visible = true;
};

// The engine side of the settings dialog. Every change is reported the moment it
// happens; the handler writes the setting and acts on it.
class SettingsDialogHandler : public DialogFocus {
public:
    virtual std::string caption() const = 0;
    virtual std::vector<std::string> pageTitles() const = 0;
    virtual std::vector<SettingsControl> controls() const = 0;
    // The value a control shows now; text() for the font list (UTF-8).
    virtual int value(const std::string& id) const = 0;
    virtual std::string text(const std::string& id) const = 0;
    // The colour sample of the text background, 0xRRGGBB.
    virtual uint32_t sampleColour() const = 0;
    // The control changed. False when the value is refused (outside the control's
    // range); a spin control clamps instead, as typing into it does.
    virtual bool change(const std::string& id, int value) = 0;
    virtual bool changeText(const std::string& id, const std::string& utf8) = 0;
    // A button was pressed.
    virtual void press(const std::string& id) = 0;
    // Called once every control shows its value: changes count from here on.
    virtual void ready() = 0;
};

// The engine side, called by the platform on the one engine thread.
class PlatformClient {
public:
    virtual ~PlatformClient() = default;
    virtual void onIdle() = 0;    // one idle pass; the platform calls it again at once
    virtual void onTimer() = 0;   // every 55 ms
    virtual void onPaint() = 0;   // the drawing area needs its picture again
    virtual void onMouseMove(int x, int y) = 0;
    virtual void onMouseDown(MouseButton button, int x, int y) = 0;
    virtual void onMouseUp(MouseButton button, int x, int y) = 0;
    virtual void onWheel(int delta) = 0;  // 120 per notch, positive away from the user
    virtual void onKeyDown(Key key, bool autoRepeat) = 0;
    virtual void onKeyUp(Key key) = 0;
    virtual void onText(const std::string& utf8) = 0;
    virtual void onMenu(int id) = 0;
    virtual void onActivate(bool active) = 0;
    // Game controller input. A controller unplugged (or one that stops answering)
    // reports onPadLost, after which nothing it held counts as held any more.
    virtual void onPadButton(PadButton button, bool down)
    {
        (void)button;
        (void)down;
    }
    virtual void onPadAxis(PadAxis axis, int value)
    {
        (void)axis;
        (void)value;
    }
    virtual void onPadLost() {}
    // Asked whenever the main window is about to close; false keeps it open.
    virtual bool onCloseQuery() = 0;
    virtual void onClosed() = 0;
    // For scripted runs: the engine waits for the player (click wait, choice,
    // prompt, dialog) or has nothing left to run.
    virtual bool isWaitingForPlayer() const = 0;
    virtual bool writeStateFile(const std::string& path) = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Main window: 800 x 624 client area (24-pixel button bar over the drawing area).
    virtual void setCaption(const std::string& utf8) = 0;
    virtual void moveWindow(int left, int top) = 0;
    virtual void screenSize(int& width, int& height) = 0;
    virtual void windowSize(int& width, int& height) = 0;
    // Borderless full screen with the picture scaled and its aspect kept, or back
    // to the framed window. Never changes the display mode.
    virtual void setFullScreen(bool on) = 0;
    virtual bool isActiveWindow() = 0;

    // Copies a rectangle of a surface unchanged to the same place of the drawing area.
    virtual void present(const Surface& surface, const Rect& rect) = 0;
    // Shows CrossFadeScreen(a, b, weight) over the whole screen. A platform that can
    // blend straight into what it shows, when it next shows a picture, returns true: it
    // may read both surfaces until the next present, presentCrossFade or readScreen, so
    // the caller leaves them unchanged until then. False: nothing was shown, and the
    // caller blends and presents the frame itself.
    virtual bool presentCrossFade(const Surface& a, const Surface& b, int weight)
    {
        (void)a;
        (void)b;
        (void)weight;
        return false;
    }
    // The 800 x 600 picture the drawing area shows now; false when the platform keeps
    // no copy of it (the engine then goes by its own frame).
    virtual bool readScreen(Surface& out)
    {
        (void)out;
        return false;
    }

    // Clocks: milliseconds since an arbitrary start. The tick counter and the
    // multimedia timer are the same clock here.
    virtual uint32_t tickCount() = 0;
    virtual void sleep(int milliseconds) = 0;
    // Runs pending window events (input, timer ticks) from inside a long operation.
    virtual void pumpEvents() = 0;
    // Seconds since 1970-01-01 UTC, for the random seed and save dates.
    virtual int64_t currentTime() = 0;

    // Pointer, in drawing-area coordinates.
    virtual void pointerPosition(int& x, int& y) = 0;
    virtual void setPointerPosition(int x, int y) = 0;
    virtual void setCursorShape(int shape) = 0;
    // The shape set last (-1 when the platform does not keep it).
    virtual int cursorShape() const { return -1; }
    // Registers an animated pointer shape under `shape` (the game's cursors 30-41);
    // setCursorShape(shape) then shows it. A platform without pointer shapes ignores it.
    virtual void defineCursor(int shape, const AnimatedCursor& cursor)
    {
        (void)shape;
        (void)cursor;
    }

    // Blocks until answered. With okCancel the result is true for OK.
    virtual bool messageBox(const std::string& text, const std::string& caption, MessageIcon icon,
                            bool okCancel) = 0;
    virtual bool runDialog(DialogSpec& dialog) = 0;
    // The modal save and load dialog; returns when it has closed.
    virtual void runSaveLoadDialog(SaveLoadDialogHandler& handler) { (void)handler; }
    // The modal name entry dialog; returns when it has closed. A platform without it
    // leaves the names as they are.
    virtual void runNameEntryDialog(NameEntryHandler& handler) { (void)handler; }
    // The modal settings dialog; returns when it has closed.
    virtual void runSettingsDialog(SettingsDialogHandler& handler) { (void)handler; }

    virtual void setMenuItem(const MenuItem& item) = 0;
    // Shows a popup menu at a drawing-area position; returns the chosen id or -1.
    virtual int popupMenu(const std::vector<MenuItem>& items, int x, int y) = 0;

    // The sound device the audio channels play through; null when there is none. A
    // platform may open its output only when the first source is made, and then stay
    // silent if that fails.
    virtual SoundDevice* soundDevice() = 0;
    // Plays movie files in the drawing area's place; null when this platform
    // shows no movies (a movie then ends at once).
    virtual MoviePlayer* moviePlayer() { return nullptr; }

    // Text read aloud and the clipboard, for players who listen to the game or read it
    // with their own tools. None of these calls waits for a speech service: a service
    // that is slow, hangs or dies costs the game nothing.
    enum class SpeechService { Absent, Starting, Ready };
    // Starts connecting to the desktop's speech service when that has not been tried
    // yet, and says how it stands: Starting while the connection is still being made
    // (ask again later), Ready when text can be spoken, Absent when there is none or it
    // went away. A platform without speech says Absent.
    virtual SpeechService speechService() { return SpeechService::Absent; }
    // Speaks UTF-8 text. With `interrupt` whatever is still being spoken or waiting to
    // be stops first (an empty text then only stops it); without it the text is spoken
    // after what is queued. Kept for the service while it is Starting; dropped when it
    // is Absent.
    virtual void speak(const std::string& utf8, bool interrupt)
    {
        (void)utf8;
        (void)interrupt;
    }
    // Puts UTF-8 text on the desktop's clipboard.
    virtual void setClipboardText(const std::string& utf8) { (void)utf8; }

    // Whether the program may make and replace files in a folder: a game folder it
    // may not (an installed game, a read-only mount) keeps its saves in the player's
    // own data folder instead. A platform that cannot tell says yes.
    virtual bool folderWritable(const std::string& path)
    {
        (void)path;
        return true;
    }

    // Runs the event loop until the main window has closed; returns the exit code.
    virtual int run(PlatformClient& client) = 0;
    // Asks the main window to close; the close goes through onCloseQuery.
    virtual void requestClose() = 0;
};

}  // namespace varnel
