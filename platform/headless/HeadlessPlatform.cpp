#include "platform/headless/HeadlessPlatform.h"

#include "platform/common/FolderAccess.h"
#include "platform/common/MovieModule.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include "graphics/PixelOps.h"
#include "graphics/PixelStorage.h"
#include "graphics/PngFile.h"

namespace varnel {

namespace {

// A run whose script has ended but whose engine keeps refusing to close (a
// stuck modal loop, say) is ended after this much engine time all the same.
constexpr uint64_t kCloseGraceMs = 60000;

bool parseInt(const std::string& word, int& out)
{
    if (word.empty()) return false;
    size_t pos = 0;
    try {
        long v = std::stol(word, &pos, 10);
        if (pos != word.size() || v < -1000000000L || v > 1000000000L) return false;
        out = static_cast<int>(v);
        return true;
    } catch (...) {
        return false;
    }
}

std::string trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// What a dialog names to the engine when the focus moves: the words given, each
// without the blanks around it, empty ones left out, one blank between them.
std::string spokenWords(std::initializer_list<std::string> words)
{
    std::string out;
    for (const std::string& w : words) {
        const std::string word = trim(w);
        if (word.empty()) continue;
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

// The name box of the name dialog, named as the desktop's prompt above it reads.
constexpr const char* kNameBoxName = "主人公の名前を入力してください。（全角４文字以内）";

}  // namespace

Key keyFromName(const std::string& name)
{
    static const struct { const char* name; Key key; } table[] = {
        {"Enter", Key::Enter}, {"Escape", Key::Escape}, {"Space", Key::Space}, {"Tab", Key::Tab},
        {"Backspace", Key::Backspace}, {"Shift", Key::Shift}, {"Ctrl", Key::Ctrl},
        {"Left", Key::Left}, {"Right", Key::Right}, {"Up", Key::Up}, {"Down", Key::Down},
        {"PageUp", Key::PageUp}, {"PageDown", Key::PageDown}, {"Home", Key::Home}, {"End", Key::End},
        {"Delete", Key::Delete},
        {"F1", Key::F1}, {"F2", Key::F2}, {"F3", Key::F3}, {"F4", Key::F4}, {"F5", Key::F5}, {"F6", Key::F6},
        {"F7", Key::F7}, {"F8", Key::F8}, {"F9", Key::F9}, {"F10", Key::F10}, {"F11", Key::F11}, {"F12", Key::F12},
        {"AltEnter", Key::FullScreen},
    };
    for (const auto& row : table)
        if (name == row.name) return row.key;
    return Key::None;
}

namespace {

// SDL's names for the game controller's buttons and axes, in PadButton and PadAxis order.
constexpr const char* kPadButtonNames[] = {"a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick",
                                           "leftshoulder", "rightshoulder", "dpup", "dpdown", "dpleft", "dpright"};
static_assert(std::size(kPadButtonNames) == static_cast<size_t>(PadButton::Count));
constexpr const char* kPadAxisNames[] = {"leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"};
static_assert(std::size(kPadAxisNames) == static_cast<size_t>(PadAxis::Count));

}  // namespace

PadButton padButtonFromName(const std::string& name)
{
    for (size_t i = 0; i < std::size(kPadButtonNames); ++i)
        if (name == kPadButtonNames[i]) return static_cast<PadButton>(i);
    return PadButton::Count;
}

PadAxis padAxisFromName(const std::string& name)
{
    for (size_t i = 0; i < std::size(kPadAxisNames); ++i)
        if (name == kPadAxisNames[i]) return static_cast<PadAxis>(i);
    return PadAxis::Count;
}

std::optional<std::vector<InputCommand>> parseInputScript(const std::string& text, const std::string& baseDir,
                                                          std::string& error)
{
    std::vector<InputCommand> out;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    auto fail = [&](const std::string& what) {
        error = std::to_string(lineNo) + ": " + what;
        return std::nullopt;
    };
    auto absolute = [&](const std::string& path) {
        std::filesystem::path p(path);
        if (p.is_relative() && !baseDir.empty()) p = std::filesystem::path(baseDir) / p;
        return p.lexically_normal().string();
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        std::string line = raw;
        // "type" and a dialog comment keep their text verbatim, "#" included; elsewhere
        // "#" starts a comment.
        std::string head = trim(line);
        if (head.rfind("type ", 0) != 0 && head != "type" && head.rfind("dialog comment ", 0) != 0 &&
            head.rfind("dialog playlist", 0) != 0) {
            size_t hash = line.find('#');
            if (hash != std::string::npos) line.erase(hash);
            head = trim(line);
        }
        if (head.empty()) continue;
        std::istringstream words(head);
        std::string cmd;
        words >> cmd;
        std::vector<std::string> args;
        for (std::string w; words >> w;) args.push_back(w);
        InputCommand c;
        c.line = lineNo;
        if (cmd == "wait") {
            if (args.size() != 1 || !parseInt(args[0], c.a) || c.a < 0) return fail("wait needs milliseconds");
            c.kind = InputCommand::Kind::Wait;
        } else if (cmd == "settle") {
            c.kind = InputCommand::Kind::Settle;
            c.a = 60000;
            if (args.size() > 1 || (args.size() == 1 && (!parseInt(args[0], c.a) || c.a < 0)))
                return fail("settle takes an optional maximum in milliseconds");
        } else if (cmd == "move" || cmd == "click") {
            c.kind = cmd == "move" ? InputCommand::Kind::Move : InputCommand::Kind::Click;
            size_t want = cmd == "move" ? 2 : 3;
            if (args.size() < 2 || args.size() > want || !parseInt(args[0], c.a) || !parseInt(args[1], c.b))
                return fail(cmd + " needs X Y" + (cmd == "click" ? " [left|right|middle]" : ""));
            if (args.size() == 3) {
                if (args[2] == "left") c.button = MouseButton::Left;
                else if (args[2] == "right") c.button = MouseButton::Right;
                else if (args[2] == "middle") c.button = MouseButton::Middle;
                else return fail("unknown mouse button '" + args[2] + "'");
            }
        } else if (cmd == "dblclick") {
            c.kind = InputCommand::Kind::DoubleClick;
            if (args.size() != 2 || !parseInt(args[0], c.a) || !parseInt(args[1], c.b))
                return fail("dblclick needs X Y");
        } else if (cmd == "drag") {
            c.kind = InputCommand::Kind::Drag;
            if (args.size() != 4 || !parseInt(args[0], c.a) || !parseInt(args[1], c.b) || !parseInt(args[2], c.c) ||
                !parseInt(args[3], c.d))
                return fail("drag needs X0 Y0 X1 Y1");
        } else if (cmd == "key" || cmd == "keydown" || cmd == "keyup" || cmd == "keyrepeat") {
            c.kind = cmd == "key"       ? InputCommand::Kind::Key
                     : cmd == "keydown" ? InputCommand::Kind::KeyDown
                     : cmd == "keyup"   ? InputCommand::Kind::KeyUp
                                        : InputCommand::Kind::KeyRepeat;
            if (args.size() != 1) return fail(cmd + " needs a key name");
            c.key = keyFromName(args[0]);
            if (c.key == Key::None) return fail("unknown key '" + args[0] + "'");
        } else if (cmd == "type") {
            c.kind = InputCommand::Kind::Type;
            size_t at = line.find("type");
            c.text = at + 5 <= line.size() ? line.substr(at + 5) : std::string();
            while (!c.text.empty() && (c.text.back() == '\r' || c.text.back() == '\n')) c.text.pop_back();
            if (c.text.empty()) return fail("type needs text");
        } else if (cmd == "wheel") {
            c.kind = InputCommand::Kind::Wheel;
            if (args.size() != 1 || !parseInt(args[0], c.a)) return fail("wheel needs a delta");
        } else if (cmd == "answer") {
            c.kind = InputCommand::Kind::Answer;
            if (args.size() != 1 || (args[0] != "ok" && args[0] != "cancel")) return fail("answer needs ok or cancel");
            c.a = args[0] == "ok";
        } else if (cmd == "shot" || cmd == "state") {
            c.kind = cmd == "shot" ? InputCommand::Kind::Shot : InputCommand::Kind::State;
            if (args.size() != 1) return fail(cmd + " needs a file name");
            c.text = absolute(args[0]);
        } else if (cmd == "menu") {
            c.kind = InputCommand::Kind::Menu;
            if (args.size() != 1) return fail("menu needs the caption of a button or menu entry");
            c.text = args[0];
        } else if (cmd == "dialog") {
            c.kind = InputCommand::Kind::Dialog;
            if (args.empty()) return fail("dialog needs save, load, comment, delete, close or list");
            c.action = args[0];
            if (c.action == "settings") {
                // "dialog settings KEY VALUE" (VALUE may hold blanks: a font name),
                // "dialog settings BUTTON", "dialog settings close".
                if (args.size() < 2) return fail("dialog settings needs KEY VALUE, a button or close");
                const size_t at = head.find(args[1], head.find("settings") + 8);
                c.text = trim(head.substr(at));
                out.push_back(std::move(c));
                continue;
            }
            const bool needsSlot = c.action == "save" || c.action == "load" || c.action == "comment" ||
                                   c.action == "delete";
            if (needsSlot) {
                if (args.size() < 2 || !parseInt(args[1], c.a) || c.a < 1 || c.a > 99)
                    return fail("dialog " + c.action + " needs a slot number 1-99");
                if (c.action != "comment" && args.size() != 2) return fail("dialog " + c.action + " takes one slot");
                if (c.action == "comment") {
                    // The rest of the line after the slot number, blanks inside kept.
                    const size_t at = head.find(args[1], head.find("comment") + 7);
                    c.text = trim(head.substr(at + args[1].size()));
                }
            } else if (c.action == "playlist") {
                // The play-list name: the rest of the line, blanks inside kept (may be empty).
                c.text = trim(head.substr(head.find("playlist") + 8));
            } else if (c.action == "name") {
                // The name dialog: "default" presses デフォルト, "ok" presses ＯＫ, and
                // FAMILY [GIVEN] fills the boxes and presses ＯＫ.
                if (args.size() < 2 || args.size() > 3) return fail("dialog name needs FAMILY [GIVEN], default or ok");
                c.text = args[1];
                if (args.size() == 3) c.comment = args[2];
                c.a = static_cast<int>(args.size()) - 1;
            } else if (c.action == "close" || c.action == "list") {
                if (args.size() != 1) return fail("dialog " + c.action + " takes no arguments");
            } else {
                return fail("unknown dialog action '" + c.action + "'");
            }
        } else if (cmd == "speech") {
            c.kind = InputCommand::Kind::Speech;
            if (args.size() != 1 || (args[0] != "down" && args[0] != "up")) return fail("speech needs down or up");
            c.a = args[0] == "up";
        } else if (cmd == "pad") {
            // "pad BUTTON" presses and releases it, "pad BUTTON down|up" does one half,
            // "pad AXIS VALUE" moves a stick or trigger, "pad lost" unplugs the controller.
            c.kind = InputCommand::Kind::Pad;
            if (args.empty() || args.size() > 2) return fail("pad needs a button [down|up], an axis and a value, or lost");
            const PadButton button = padButtonFromName(args[0]);
            const PadAxis axis = padAxisFromName(args[0]);
            if (args[0] == "lost" && args.size() == 1) {
                c.c = PadLost;
            } else if (button != PadButton::Count) {
                c.a = static_cast<int>(button);
                c.c = PadPress;
                if (args.size() == 2) {
                    if (args[1] != "down" && args[1] != "up") return fail("pad " + args[0] + " takes down or up");
                    c.c = args[1] == "down" ? PadDown : PadUp;
                }
            } else if (axis != PadAxis::Count) {
                c.a = static_cast<int>(axis);
                c.c = PadAxisMove;
                if (args.size() != 2 || !parseInt(args[1], c.b) || c.b < -32768 || c.b > 32767)
                    return fail("pad " + args[0] + " needs a value from -32768 to 32767");
            } else {
                return fail("unknown pad button or axis '" + args[0] + "'");
            }
        } else if (cmd == "quit") {
            c.kind = InputCommand::Kind::Quit;
            if (!args.empty()) return fail("quit takes no arguments");
        } else {
            return fail("unknown command '" + cmd + "'");
        }
        out.push_back(std::move(c));
    }
    return out;
}

HeadlessPlatform::HeadlessPlatform(HeadlessOptions options)
    : input_(std::move(options.input)),
      haveInput_(options.haveInput),
      stopAfter_(options.stopAfterMs),
      // The clock starts between 1970 and the end of the year 9999, so the date it
      // gives stays one a save file can hold and its seconds never overflow.
      epoch_(std::clamp<int64_t>(options.epoch, 0, 253402300799)),
      audioOut_(std::move(options.audioOut)),
      speechOut_(std::move(options.speechOut))
{
    if (!speechOut_.empty()) speechFileOk_ = static_cast<bool>(std::ofstream(speechOut_, std::ios::binary | std::ios::trunc));
    // A recording starts with the clock, so its length is the run's virtual time.
    if (!audioOut_.empty()) openMixer();
    if (!haveInput_) {
        // Without a script: run until the engine waits for the player, then close.
        InputCommand settle;
        settle.kind = InputCommand::Kind::Settle;
        settle.a = 60000;
        input_.push_back(settle);
    }
}

HeadlessPlatform::~HeadlessPlatform() = default;

void HeadlessPlatform::releaseRun()
{
    std::vector<InputCommand>().swap(input_);
    nextCommand_ = 0;
    std::string().swap(caption_);
    std::vector<int>().swap(definedCursors_);
    answers_.clear();  // a deque keeps only the block it was made with
    menuChoices_.clear();
    std::vector<MenuItem>().swap(menu_);
    std::vector<MenuItem>().swap(lastPopup_);
}

void HeadlessPlatform::speak(const std::string& utf8, bool interrupt)
{
    (void)interrupt;
    if (!speechUp_ || utf8.empty()) return;
    spoken_.push_back(utf8);
    if (speechOut_.empty() || !speechFileOk_) return;
    // Appended and closed at each line, so the file holds everything said even when
    // the run is stopped from outside.
    std::ofstream out(speechOut_, std::ios::binary | std::ios::app);
    out << utf8 << '\n';
    if (!out) {
        std::fprintf(stderr, "varnel: cannot write the speech file %s\n", speechOut_.c_str());
        speechFileOk_ = false;
    }
}

void HeadlessPlatform::restart(HeadlessOptions options)
{
    releaseRun();
    input_ = std::move(options.input);
    haveInput_ = options.haveInput;
    stopAfter_ = options.stopAfterMs;
    epoch_ = std::clamp<int64_t>(options.epoch, 0, 253402300799);
    if (!haveInput_) {
        InputCommand settle;
        settle.kind = InputCommand::Kind::Settle;
        settle.a = 60000;
        input_.push_back(settle);
    }
    commandDue_ = 0;
    settling_ = false;
    settleDeadline_ = 0;
    inputEnded_ = false;
    closeDeadline_ = 0;
    now_ = 0;
    nextTick_ = 55;
    depth_ = 0;
    observing_ = false;
    dialogOpen_ = false;
    // Cleared where it stands: a new screen would cost a fresh allocation each run.
    fadeA_ = fadeB_ = nullptr;
    std::fill(screen_.pixels.begin(), screen_.pixels.end(), uint8_t{0});
    windowLeft_ = windowTop_ = 0;
    fullScreen_ = false;
    pointerX_ = pointerY_ = 0;
    cursorShape_ = 0;
    closed_ = false;
    failureCode_ = 0;
}

void HeadlessPlatform::present(const Surface& surface, const Rect& rect)
{
    int x0 = std::max({rect.x, 0}), y0 = std::max({rect.y, 0});
    int x1 = std::min({rect.x + rect.width, surface.width, screen_.width});
    int y1 = std::min({rect.y + rect.height, surface.height, screen_.height});
    if (x1 <= x0 || y1 <= y0) return;
    // The screen is a surface of its own, so source and destination never overlap:
    // memcpy, not std::copy, whose memmove the address sanitizer replaces with a slow
    // byte loop. Whole rows of two surfaces laid out alike, with no padding between
    // rows, are one block: one copy, which the processor streams far faster than the
    // same bytes a row at a time.
    if (&surface == &screen_) return;
    if (fadeA_) {
        if (x0 == 0 && y0 == 0 && x1 == screen_.width && y1 == screen_.height)
            fadeA_ = fadeB_ = nullptr;  // the whole of the pending step is drawn over
        else
            blendPendingFade();
    }
    if (x0 == 0 && x1 == surface.width && surface.width == screen_.width && surface.stride == surface.width * 3 &&
        screen_.stride == surface.stride) {
        // Only the pages that change are written: most frames change a band of the
        // screen, and a route copied by the explorer then keeps sharing the rest.
        pixel_storage::copyChangedPages(screen_.row(y0), surface.row(y0),
                                        static_cast<size_t>(y1 - y0) * static_cast<size_t>(surface.stride));
        return;
    }
    for (int y = y0; y < y1; ++y) std::memcpy(screen_.at(x0, y), surface.at(x0, y), static_cast<size_t>(x1 - x0) * 3);
}

bool HeadlessPlatform::presentCrossFade(const Surface& a, const Surface& b, int weight)
{
    const auto whole = [&](const Surface& s) {
        return s.width == screen_.width && s.height == screen_.height && s.stride == screen_.stride &&
               s.pixels.size() >= screen_.pixels.size();
    };
    if (!whole(a) || !whole(b) || &a == &screen_ || &b == &screen_) return false;
    fadeA_ = &a;
    fadeB_ = &b;
    fadeWeight_ = weight;
    return true;
}

void HeadlessPlatform::blendPendingFade() const
{
    if (!fadeA_) return;
    CrossFadeScreen(*fadeA_, *fadeB_, fadeWeight_, screen_);
    fadeA_ = fadeB_ = nullptr;
}

bool HeadlessPlatform::readScreen(Surface& out)
{
    blendPendingFade();
    // Into a surface of the same size the pixels are copied in one block; only a
    // different size needs a new buffer.
    if (&out == &screen_) return true;
    if (out.width == screen_.width && out.height == screen_.height && out.pixels.size() == screen_.pixels.size())
        std::memcpy(out.pixels.data(), screen_.pixels.data(), screen_.pixels.size());
    else
        out = screen_;
    return true;
}

void HeadlessPlatform::openMixer()
{
    if (mixerTried_) return;
    mixerTried_ = true;
    mixer_ = OpenAlDevice::openLoopback(audioOut_);
}

SoundDevice* HeadlessPlatform::soundDevice()
{
    if (soundDevice_) return soundDevice_;
    openMixer();
    return mixer_.get();
}

MoviePlayer* HeadlessPlatform::moviePlayer()
{
    if (moviePlayer_) return moviePlayer_;
    if (!movies_) {
        movies_ = std::make_unique<ModuleMoviePlayer>(
            movieModulePath_.empty() ? defaultMovieModulePath() : movieModulePath_, [this] { return now_; });
    }
    return movies_.get();
}

void HeadlessPlatform::setMovieModulePath(const std::string& path)
{
    movieModulePath_ = path;
    if (movies_ && !movies_->moduleLoaded()) movies_.reset();
}

void HeadlessPlatform::advanceTo(uint64_t time)
{
    if (time <= now_) return;
    // Sounds play on only as far as the mix has been rendered, so the mixer follows
    // the virtual clock step by step.
    if (mixer_) mixer_->advanceMilliseconds(time - now_);
    now_ = time;
}

void HeadlessPlatform::sleep(int milliseconds)
{
    if (milliseconds <= 0) return;
    const uint64_t end = now_ + static_cast<uint64_t>(milliseconds);
    observeUntil(end);
    advanceTo(end);
}

// A long sleep (a flash step of seconds, a shake, a movie) must not hide what happens
// inside it: the commands that only look or pass time (wait, shot, state, answer, the
// limit of a settle) run at their own engine time while the engine sleeps, the clock
// stopping at each. The first command meant for the engine's input stops the run: it
// waits, queued as a desktop queues events, until the engine next takes events.
// Commands due exactly when the sleep ends are left to that next pump as well, so the
// order against the timer tick stays the one of an idle pass.
void HeadlessPlatform::observeUntil(uint64_t end)
{
    if (!client_ || closed_ || observing_) return;
    observing_ = true;
    while (!closed_ && nextCommand_ < input_.size()) {
        if (settling_) {
            // Whether the engine waits for the player is judged at its pumps; inside a
            // sleep only the settle's limit can pass.
            if (settleDeadline_ >= end || client_->isWaitingForPlayer()) break;
            advanceTo(settleDeadline_);
            settling_ = false;
            ++nextCommand_;
            continue;
        }
        if (commandDue_ >= end) break;
        const InputCommand& c = input_[nextCommand_];
        const InputCommand::Kind kind = c.kind;
        if (kind == InputCommand::Kind::Settle && dialogOpen_) break;
        if (kind != InputCommand::Kind::Wait && kind != InputCommand::Kind::Settle &&
            kind != InputCommand::Kind::Shot && kind != InputCommand::Kind::State && kind != InputCommand::Kind::Answer &&
            kind != InputCommand::Kind::Speech)
            break;
        advanceTo(commandDue_);
        if (kind == InputCommand::Kind::Settle) {
            settling_ = true;
            settleDeadline_ = now_ + static_cast<uint64_t>(c.a);
            continue;
        }
        ++nextCommand_;
        if (kind == InputCommand::Kind::Wait)
            commandDue_ = now_ + static_cast<uint64_t>(c.a);
        else
            runCommand(c);
    }
    observing_ = false;
}

void HeadlessPlatform::pumpEvents()
{
    deliverDue();
}

// Delivers what is due at the current engine time: one timer tick (like a
// window system's timer message, missed ticks are coalesced) and the input
// commands whose time has come.
void HeadlessPlatform::deliverDue()
{
    if (!client_ || closed_) return;
    if (stopAfter_ != 0 && now_ >= stopAfter_) {
        closed_ = true;
        client_->onClosed();
        return;
    }
    ++depth_;
    if (now_ >= nextTick_) {
        nextTick_ = (now_ / 55 + 1) * 55;
        client_->onTimer();
    }
    // While the save and load dialog is open it takes the script's lines itself: a pump
    // from inside it (the transition of a load) must not hand them to the main window.
    const bool takesCommands = depth_ == 1 && !dialogOpen_;
    while (!closed_ && takesCommands && nextCommand_ < input_.size() && now_ >= commandDue_) {
        if (settling_) {
            if (!client_->isWaitingForPlayer() && now_ < settleDeadline_) break;
            settling_ = false;
            ++nextCommand_;
            continue;
        }
        const InputCommand& c = input_[nextCommand_];
        if (c.kind == InputCommand::Kind::Settle) {
            settling_ = true;
            settleDeadline_ = now_ + static_cast<uint64_t>(c.a);
            continue;
        }
        if (c.kind == InputCommand::Kind::Wait) {
            commandDue_ = now_ + static_cast<uint64_t>(c.a);
            ++nextCommand_;
            continue;
        }
        ++nextCommand_;
        runCommand(c);
    }
    if (!closed_ && takesCommands && nextCommand_ >= input_.size() && now_ >= commandDue_) {
        if (!inputEnded_) {
            inputEnded_ = true;
            closeDeadline_ = now_ + kCloseGraceMs;
        }
        // The script has ended: close as if the close question were answered OK.
        answers_.clear();
        answers_.push_back(true);
        requestClose();
        if (!closed_ && now_ >= closeDeadline_) {
            std::fprintf(stderr, "varnel: the engine did not close after the input ended; stopping\n");
            closed_ = true;
            client_->onClosed();
        }
    }
    --depth_;
}

void HeadlessPlatform::runCommand(const InputCommand& c)
{
    switch (c.kind) {
    case InputCommand::Kind::Move:
        pointerX_ = c.a; pointerY_ = c.b;
        client_->onMouseMove(c.a, c.b);
        break;
    case InputCommand::Kind::Click:
        pointerX_ = c.a; pointerY_ = c.b;
        client_->onMouseMove(c.a, c.b);
        client_->onMouseDown(c.button, c.a, c.b);
        if (!closed_) client_->onMouseUp(c.button, c.a, c.b);
        break;
    case InputCommand::Kind::DoubleClick:
        // A desktop's order: press, release, press, release, with no pointer move before
        // or between them (the pointer is wherever the last move left it; the
        // position goes with the presses).
        pointerX_ = c.a; pointerY_ = c.b;
        for (int i = 0; i < 2 && !closed_; ++i) {
            client_->onMouseDown(MouseButton::Left, c.a, c.b);
            if (!closed_) client_->onMouseUp(MouseButton::Left, c.a, c.b);
        }
        break;
    case InputCommand::Kind::Drag: {
        // Press, then move there in even steps (a screen that follows the pointer sees
        // it travel, not jump), then release where it ends.
        pointerX_ = c.a; pointerY_ = c.b;
        client_->onMouseMove(c.a, c.b);
        client_->onMouseDown(MouseButton::Left, c.a, c.b);
        constexpr int kSteps = 8;
        for (int i = 1; i <= kSteps && !closed_; ++i) {
            pointerX_ = static_cast<int>(c.a + (static_cast<int64_t>(c.c) - c.a) * i / kSteps);
            pointerY_ = static_cast<int>(c.b + (static_cast<int64_t>(c.d) - c.b) * i / kSteps);
            client_->onMouseMove(pointerX_, pointerY_);
        }
        if (!closed_) client_->onMouseUp(MouseButton::Left, c.c, c.d);
        break;
    }
    case InputCommand::Kind::Key:
        client_->onKeyDown(c.key, false);
        if (!closed_) client_->onKeyUp(c.key);
        break;
    case InputCommand::Kind::KeyDown: client_->onKeyDown(c.key, false); break;
    case InputCommand::Kind::KeyUp: client_->onKeyUp(c.key); break;
    // A held key's auto-repeat: another press without a release.
    case InputCommand::Kind::KeyRepeat: client_->onKeyDown(c.key, true); break;
    case InputCommand::Kind::Type: client_->onText(c.text); break;
    case InputCommand::Kind::Wheel: client_->onWheel(c.a); break;
    case InputCommand::Kind::Answer: answers_.push_back(c.a != 0); break;
    case InputCommand::Kind::Speech: speechUp_ = c.a != 0; break;
    case InputCommand::Kind::Shot:
        blendPendingFade();
        if (!writePng(screen_, c.text)) {
            std::fprintf(stderr, "varnel: input line %d: cannot write %s\n", c.line, c.text.c_str());
            failureCode_ = 1;
        }
        break;
    case InputCommand::Kind::State:
        if (!client_->writeStateFile(c.text)) {
            std::fprintf(stderr, "varnel: input line %d: cannot write %s\n", c.line, c.text.c_str());
            failureCode_ = 1;
        }
        break;
    case InputCommand::Kind::Quit: requestClose(); break;
    case InputCommand::Kind::Menu: {
        // A button of the bar is pressed at once; any other caption answers the next
        // popup menu that opens.
        for (const MenuItem& m : menu_)
            if (m.caption == c.text) {
                if (m.enabled) client_->onMenu(m.id);
                return;
            }
        menuChoices_.push_back(c.text);
        break;
    }
    case InputCommand::Kind::Dialog:
        std::fprintf(stderr, "varnel: input line %d: no save or load dialog is open\n", c.line);
        break;
    case InputCommand::Kind::Pad: sendPad(c); break;
    case InputCommand::Kind::Wait:
    case InputCommand::Kind::Settle: break;
    }
}

void HeadlessPlatform::sendPad(const InputCommand& c)
{
    switch (c.c) {
    case PadPress:
        client_->onPadButton(static_cast<PadButton>(c.a), true);
        if (!closed_) client_->onPadButton(static_cast<PadButton>(c.a), false);
        break;
    case PadDown: client_->onPadButton(static_cast<PadButton>(c.a), true); break;
    case PadUp: client_->onPadButton(static_cast<PadButton>(c.a), false); break;
    case PadAxisMove: client_->onPadAxis(static_cast<PadAxis>(c.a), c.b); break;
    case PadLost: client_->onPadLost(); break;
    default: break;
    }
}

// A popup menu on the desktop takes the controller as its keys: up and down move the
// highlight over the entries that can be chosen (from none at first), A takes the one
// highlighted, B closes the menu. Here the "pad" lines right after the opening do the
// same; any other line closes the menu unchosen and is left for the main window.
int HeadlessPlatform::padPopupMenu(const std::vector<MenuItem>& items)
{
    std::vector<int> usable;
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i].separator && items[i].visible && items[i].enabled) usable.push_back(static_cast<int>(i));
    int highlighted = -1;  // into usable
    while (!closed_ && nextCommand_ < input_.size()) {
        const InputCommand& c = input_[nextCommand_];
        if (c.kind == InputCommand::Kind::Wait) {
            ++nextCommand_;
            advanceTo(std::max(now_, commandDue_) + static_cast<uint64_t>(c.a));
            commandDue_ = now_;
            continue;
        }
        if (c.kind != InputCommand::Kind::Pad) break;
        ++nextCommand_;
        if (c.c != PadPress && c.c != PadDown) continue;
        const auto button = static_cast<PadButton>(c.a);
        const int n = static_cast<int>(usable.size());
        if (n > 0 && (button == PadButton::DpadDown || button == PadButton::DpadUp)) {
            const bool down = button == PadButton::DpadDown;
            highlighted = highlighted < 0 ? (down ? 0 : n - 1) : (highlighted + (down ? 1 : n - 1)) % n;
        } else if (button == PadButton::A) {
            if (highlighted >= 0) return items[static_cast<size_t>(usable[static_cast<size_t>(highlighted)])].id;
        } else if (button == PadButton::B || button == PadButton::Start) {
            return -1;
        }
    }
    return -1;
}

// A modal dialog takes the input script while it is open: "dialog" lines go to
// `onDialog`, which returns true when they closed it; waits pass, shots, state files
// and answers run as usual, the full-screen keys (Alt+Enter, F11) reach the engine as
// from anywhere, and everything else meant for the main window is left out (a modal
// dialog keeps it from the window). The dialog also closes when the script ends.
void HeadlessPlatform::takeScriptWhileOpen(const std::string& dialogName,
                                           const std::function<bool(const InputCommand&)>& onDialog,
                                           const std::function<bool(const InputCommand&)>& onPad)
{
    struct DialogOpen {
        bool& flag;
        explicit DialogOpen(bool& f) : flag(f) { flag = true; }
        ~DialogOpen() { flag = false; }
    } dialogOpen(dialogOpen_);
    bool open = true;
    while (open && !closed_) {
        if (settling_) {
            // The dialog is what the settle waited for.
            settling_ = false;
            ++nextCommand_;
            continue;
        }
        if (nextCommand_ >= input_.size()) break;
        if (now_ < commandDue_) advanceTo(commandDue_);
        const InputCommand c = input_[nextCommand_++];
        switch (c.kind) {
        case InputCommand::Kind::Settle: break;
        case InputCommand::Kind::Wait: commandDue_ = now_ + static_cast<uint64_t>(c.a); break;
        case InputCommand::Kind::Shot:
        case InputCommand::Kind::State:
        case InputCommand::Kind::Speech:
        case InputCommand::Kind::Answer: runCommand(c); break;
        case InputCommand::Kind::Dialog: open = !onDialog(c); break;
        // The controller works the dialog where it has a way to (onPad); elsewhere its
        // lines are left out like the mouse's.
        case InputCommand::Kind::Pad:
            if (onPad) {
                open = !onPad(c);
                break;
            }
            std::fprintf(stderr, "varnel: input line %d: left out while the %s dialog is open\n", c.line,
                         dialogName.c_str());
            break;
        case InputCommand::Kind::Key:
        case InputCommand::Kind::KeyDown:
        case InputCommand::Kind::KeyRepeat:
            // The full-screen keys reach the main window from a dialog too, as on the
            // desktop; the engine takes them when the dialog has closed.
            if (c.key == Key::FullScreen || c.key == Key::F11) {
                client_->onKeyDown(c.key, c.kind == InputCommand::Kind::KeyRepeat);
                break;
            }
            [[fallthrough]];
        default:
            std::fprintf(stderr, "varnel: input line %d: left out while the %s dialog is open\n", c.line,
                         dialogName.c_str());
            break;
        }
    }
}

// The save and load dialog closes on "dialog close" and after a save or load.
void HeadlessPlatform::runSaveLoadDialog(SaveLoadDialogHandler& handler)
{
    std::vector<SaveSlotRow> rows = handler.rows();
    int selected = rows.empty() ? -1 : std::clamp(handler.rememberedRow(), 0, static_cast<int>(rows.size()) - 1);
    std::string comment;
    auto select = [&](int index) {
        selected = index;
        handler.rememberRow(index);
        const SaveSlotRow& row = rows[static_cast<size_t>(index)];
        comment = row.used ? handler.storedComment(row.slot) : std::string();
        // Named as the desktop's list names its current row: the list, then the cells.
        handler.focusMoved(spokenWords({handler.roleCaption(), row.number, row.date, row.detail, row.comment}));
    };
    if (selected >= 0) select(selected);
    auto find = [&](const InputCommand& c) {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].slot == c.a) return static_cast<int>(i);
        std::fprintf(stderr, "varnel: input line %d: the %s dialog has no slot %d\n", c.line,
                     handler.roleCaption().c_str(), c.a);
        return -1;
    };
    takeScriptWhileOpen(handler.roleCaption(), [&](const InputCommand& c) {
        if (c.action == "close") return true;
        if (c.action == "list") {
            for (const SaveSlotRow& row : rows)
                std::fprintf(stderr, "dialog: %s\t%s\t%s\t%s%s\n", row.number.c_str(), row.date.c_str(),
                             row.detail.c_str(), row.comment.c_str(), row.damaged ? "\tdamaged" : "");
            std::fflush(stderr);
            return false;
        }
        if ((c.action == "save" || c.action == "load") && (c.action == "save") != handler.saveRole()) {
            std::fprintf(stderr, "varnel: input line %d: the open dialog is the %s dialog\n", c.line,
                         handler.roleCaption().c_str());
            return false;
        }
        const int index = find(c);
        if (index < 0) return false;
        // The row already selected keeps the comment typed for it, as the comment
        // field of a dialog on screen does until another row is chosen.
        if (index != selected) select(index);
        SaveSlotRow& row = rows[static_cast<size_t>(index)];
        if (c.action == "save" || c.action == "load") return handler.act(row.slot, comment);
        if (c.action == "comment") {
            comment = c.text;
            if (row.used) comment = row.comment = handler.registerComment(row.slot, comment);
        } else if (c.action == "delete") {
            if (handler.deleteSlot(row.slot)) {
                row.used = row.damaged = false;
                row.date = " 未登録";
                row.detail = row.comment = "";
            }
        }
        return false;
    }, [&](const InputCommand& c) {
        // The controller: up and down move the selection, A saves or loads the row
        // selected, B closes the dialog.
        if (c.c != PadPress && c.c != PadDown) return false;
        const auto button = static_cast<PadButton>(c.a);
        if (button == PadButton::B) return true;
        if (rows.empty()) return false;
        if (button == PadButton::DpadUp || button == PadButton::DpadDown) {
            const int last = static_cast<int>(rows.size()) - 1;
            select(std::clamp(selected + (button == PadButton::DpadDown ? 1 : -1), 0, last));
        } else if (button == PadButton::A && selected >= 0) {
            return handler.act(rows[static_cast<size_t>(selected)].slot, comment);
        }
        return false;
    });
}

// The slot-name dialog: "dialog playlist TEXT" fills the edit box and presses OK,
// "dialog close" presses Cancel, and so does the end of the script.
bool HeadlessPlatform::answerPlaylistDialog(DialogSpec& dialog, DialogControl& edit)
{
    dialog.pressed = "cancel";
    takeScriptWhileOpen("play-list name", [&](const InputCommand& c) {
        if (c.action == "playlist") {
            edit.text = c.text;
            dialog.pressed = "ok";
            return true;
        }
        if (c.action == "close") return true;
        std::fprintf(stderr, "varnel: input line %d: the open dialog is the play-list name dialog\n", c.line);
        return false;
    }, [&](const InputCommand& c) {
        // A takes the name as it stands (OK is the default button), B cancels.
        if (c.c != PadPress && c.c != PadDown) return false;
        const auto button = static_cast<PadButton>(c.a);
        if (button == PadButton::A) dialog.pressed = "ok";
        return button == PadButton::A || button == PadButton::B;
    });
    return dialog.pressed == "ok";
}

// The name dialog closes on a name taken or when the script ends; it has no Cancel.
void HeadlessPlatform::runNameEntryDialog(NameEntryHandler& handler)
{
    std::string first = handler.firstName(), second = handler.secondName();
    const auto confirm = [&] {
        std::string reason;
        if (handler.confirm(first, second, reason)) return true;
        std::fprintf(stderr, "dialog: name refused: %s\n", reason.c_str());
        std::fflush(stderr);
        return false;
    };
    // The controller moves the focus as the desktop's dialog does (the name box, then
    // デフォルト, then ＯＫ, round again); A presses the button with the focus, and in
    // the box it presses ＯＫ, the default button.
    enum { kFocusBox, kFocusDefault, kFocusOk, kFocusCount };
    int focus = kFocusBox;
    const auto focusTo = [&](int next) {
        focus = next;
        const char* const names[kFocusCount] = {kNameBoxName, "デフォルト", "ＯＫ"};
        handler.focusMoved(focus == kFocusBox ? spokenWords({names[focus], first}) : names[focus]);
    };
    focusTo(kFocusBox);
    const auto onPad = [&](const InputCommand& c) {
        if (c.c != PadPress && c.c != PadDown) return false;
        switch (static_cast<PadButton>(c.a)) {
        case PadButton::DpadDown:
        case PadButton::DpadRight: focusTo((focus + 1) % kFocusCount); return false;
        case PadButton::DpadUp:
        case PadButton::DpadLeft: focusTo((focus + kFocusCount - 1) % kFocusCount); return false;
        case PadButton::A:
            if (focus == kFocusDefault) {
                first = handler.defaultFirstName();
                second = handler.defaultSecondName();
                return false;
            }
            if (confirm()) return true;
            focusTo(kFocusBox);
            return false;
        default: return false;
        }
    };
    takeScriptWhileOpen("name", [&](const InputCommand& c) {
        if (c.action != "name") {
            std::fprintf(stderr, "varnel: input line %d: the open dialog is the name dialog\n", c.line);
            return false;
        }
        if (c.text == "default" && c.a == 1) {
            first = handler.defaultFirstName();
            second = handler.defaultSecondName();
            return false;
        }
        if (c.text != "ok" || c.a != 1) {
            first = c.text;
            if (c.a == 2) second = c.comment;
        }
        return confirm();
    }, onPad);
}

// The settings dialog: "dialog settings KEY VALUE" changes a control as the player
// would; a value the control cannot take is refused with one line and the setting keeps
// its value.
void HeadlessPlatform::runSettingsDialog(SettingsDialogHandler& handler)
{
    const std::vector<SettingsControl> controls = handler.controls();
    handler.ready();
    takeScriptWhileOpen("settings", [&](const InputCommand& c) {
        if (c.action == "close") return true;
        if (c.action != "settings") {
            std::fprintf(stderr, "varnel: input line %d: the open dialog is the settings dialog\n", c.line);
            return false;
        }
        if (c.text == "close") return true;
        const size_t blank = c.text.find(' ');
        const std::string id = c.text.substr(0, blank);
        const std::string value = blank == std::string::npos ? std::string() : trim(c.text.substr(blank + 1));
        const SettingsControl* control = nullptr;
        for (const SettingsControl& candidate : controls)
            if (candidate.id == id && candidate.visible) control = &candidate;
        if (!control) {
            std::fprintf(stderr, "varnel: input line %d: the settings dialog has no control %s\n", c.line, id.c_str());
            return false;
        }
        using Kind = SettingsControl::Kind;
        if (control->kind == Kind::Button) {
            handler.press(id);
            return false;
        }
        bool ok = false;
        int number = 0;
        if (control->kind == Kind::FontList)
            ok = !value.empty() && handler.changeText(id, value);
        else if (parseInt(value, number))
            ok = handler.change(id, number);
        // The control the player reached, as the desktop's dialog names it then.
        if (ok) {
            std::string shown = value;
            if (control->kind == Kind::Check) shown = number != 0 ? "オン" : "オフ";
            if (control->kind == Kind::Radio && number >= 0 && number < static_cast<int>(control->choices.size()))
                shown = control->choices[static_cast<size_t>(number)];
            handler.focusMoved(spokenWords({control->label, shown}));
        }
        if (!ok)
            std::fprintf(stderr, "varnel: input line %d: %s cannot be '%s'; kept at %s\n", c.line, id.c_str(),
                         value.c_str(),
                         control->kind == Kind::FontList ? handler.text(id).c_str()
                                                         : std::to_string(handler.value(id)).c_str());
        return false;
    }, [&](const InputCommand& c) {
        // B closes the dialog as its close button does; the controls themselves are
        // "dialog settings" lines here.
        return (c.c == PadPress || c.c == PadDown) && static_cast<PadButton>(c.a) == PadButton::B;
    });
}

bool HeadlessPlatform::folderWritable(const std::string& path)
{
    return mayWriteFolder(path);
}

bool HeadlessPlatform::messageBox(const std::string& text, const std::string& caption, MessageIcon, bool okCancel)
{
    // Nobody sees a box here: its text goes to stderr, where a scripted run's log keeps it.
    std::fprintf(stderr, "message: %s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    bool answer = true;
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    return okCancel ? answer : true;
}

bool HeadlessPlatform::runDialog(DialogSpec& dialog)
{
    // The recollection screen's slot-name dialog is answered from the input script.
    for (DialogControl& control : dialog.controls)
        if (control.kind == DialogControl::Kind::Edit && control.id == "playlist") return answerPlaylistDialog(dialog, control);
    // Dialogs are answered like message boxes: OK keeps the values as given.
    bool answer = true;
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    dialog.pressed = answer ? "ok" : "cancel";
    return answer;
}

void HeadlessPlatform::setMenuItem(const MenuItem& item)
{
    for (auto& m : menu_)
        if (m.id == item.id) {
            m = item;
            return;
        }
    menu_.push_back(item);
}

int HeadlessPlatform::popupMenu(const std::vector<MenuItem>& items, int, int)
{
    lastPopup_ = items;
    if (menuChoices_.empty() && nextCommand_ < input_.size() && input_[nextCommand_].kind == InputCommand::Kind::Pad)
        return padPopupMenu(items);
    if (menuChoices_.empty()) return -1;
    const std::string caption = menuChoices_.front();
    menuChoices_.pop_front();
    for (const MenuItem& m : items)
        if (!m.separator && m.visible && m.enabled && m.caption == caption) return m.id;
    return -1;
}

int HeadlessPlatform::run(PlatformClient& client)
{
    client_ = &client;
    while (!closed_) {
        deliverDue();
        if (closed_) break;
        uint64_t before = now_;
        client.onIdle();
        // An idle pass always sleeps out its frame; make sure time moves even if one did not.
        if (now_ == before) advanceTo(now_ + 1);
    }
    client_ = nullptr;
    // The recording is part of the run's output: one that could not be written whole
    // fails the run like a shot or state file would.
    if (mixer_ && !audioOut_.empty() && !mixer_->endRecording()) {
        std::fprintf(stderr, "varnel: cannot write the sound recording %s\n", audioOut_.c_str());
        failureCode_ = 1;
    }
    return failureCode_;
}

void HeadlessPlatform::requestClose()
{
    if (closed_ || !client_) return;
    if (client_->onCloseQuery()) {
        closed_ = true;
        client_->onClosed();
    }
}

}  // namespace varnel
