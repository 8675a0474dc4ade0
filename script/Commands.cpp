// The command set: one function per command, one table in keyword order. Commands
// that drive a subsystem this build does not have yet leave a trace line and do
// nothing else, so scripts run on unchanged.

#include <algorithm>
#include <cstring>

#include "config/ConfigScreen.h"
#include "data/DecimalInt.h"
#include "data/SettingsStore.h"
#include "data/ShiftJis.h"
#include "engine/Engine.h"
#include "engine/FramePacer.h"
#include "graphics/Animation.h"
#include "graphics/BackgroundAnimation.h"
#include "engine/SaveGame.h"
#include "engine/SaveLoadDialog.h"
#include "graphics/Canvas.h"
#include "graphics/Effects.h"
#include "graphics/Objects.h"
#include "graphics/Scene.h"
#include "graphics/Transition.h"
#include "engine/SoundLink.h"
#include "extras/Extras.h"
#include "extras/GalleryScreen.h"
#include "extras/RecollectionScreen.h"
#include "extras/StaffRoll.h"
#include "extras/Flowchart.h"
#include "extras/NameEntry.h"
#include "extras/MoviePlayback.h"
#include "script/Choice.h"
#include "script/CommandTable.h"
#include "script/Script.h"
#include "script/ScriptScan.h"
#include "script/ScriptText.h"
#include "script/SystemIntegers.h"
#include "text/CursorsAndMeter.h"
#include "text/QuickButtons.h"
#include "text/GlyphSource.h"
#include "text/MessageWindow.h"
#include "text/TextFlow.h"

namespace varnel {

namespace {

using R = CommandResult;

ScriptState& scriptOf(Engine& e) { return e.state.script; }

// Numbers in command arguments are converted whole; a malformed one is shown to the
// player and the command is dropped.
bool commandInteger(Engine& e, std::string_view text, int32_t& value)
{
    // A keyword written without its argument ("*sleep ") takes zero, like any other
    // missing argument; only text that is there and malformed is an error.
    if (text.empty()) {
        value = 0;
        return true;
    }
    if (auto v = parseDecimalInt(text)) {
        value = *v;
        return true;
    }
    scriptTrace(e, "malformed number '" + std::string(text) + "'");
    e.showMessage(sjisToUtf8(invalidIntegerMessage(text)), sjisToUtf8(e.state.definition.title), MessageIcon::Stop);
    return false;
}

// The whole number from `offset` on handed to `run`, then `result`; a malformed number
// drops the command and ends the pass.
template <class Run>
CommandResult withInteger(Engine& e, const CommandCall& call, size_t offset, Run run, CommandResult result)
{
    int32_t n = 0;
    if (!commandInteger(e, commandArgument(call.line, offset), n)) return R::Stop;
    run(e, n);
    return result;
}

// Skipping and automatic advance end, and the skip and automatic-advance buttons show
// the change at once.
void endSkipAndAutoShown(Engine& e)
{
    endSkipAndAuto(e);
    drawQuickButtons(e, QuickButtonTarget::Screen);
}

// What the choice-like commands do first when the player asked for it.
void breakOnSelect(Engine& e)
{
    if (e.state.settings.breakOnSelect == 0) return;
    endSkipAndAutoShown(e);
}

CommandResult cmdSelect(Engine& e, const CommandCall&)
{
    breakOnSelect(e);
    startChoiceList(e);
    return R::Stop;
}

CommandResult cmdClickMap(Engine& e, const CommandCall& call)
{
    breakOnSelect(e);
    startClickMap(e, commandArgument(call.line, 10));
    return R::Stop;
}

CommandResult cmdFlowchart(Engine& e, const CommandCall& call)
{
    int32_t tree = 0;
    if (!commandInteger(e, commandArgument(call.line, 9), tree)) return R::Stop;
    breakOnSelect(e);
    ShowFlowchart(e, tree);
    return R::Stop;
}

CommandResult cmdSetName(Engine& e, const CommandCall&)
{
    e.state.modalBusy = true;
    breakOnSelect(e);
    SetName(e);
    e.state.modalBusy = false;
    return R::Stop;
}

CommandResult cmdGo(Engine& e, const CommandCall& call)
{
    std::string_view label = commandArgument(call.line, 4);
    if (!jumpToLabel(e, label)) scriptTrace(e, "go: label '" + std::string(label) + "' not found");
    return R::GoOn;
}

// The case lines of a "switch" are "{" lines ("{:" + name for a named one) before the
// end line; "(" + condition is a case, a bare line the default.
CommandResult cmdSwitch(Engine& e, const CommandCall& call)
{
    EngineState& s = e.state;
    ScriptState& sc = s.script;
    const ScriptImage& img = s.mainImage;
    const char* bytes = reinterpret_cast<const char*>(img.bytes.data());
    std::string_view name = commandArgument(call.line, 8);
    const int from = sc.readPos;
    const bool named = !name.empty();
    auto nextCase = [&](int at) {
        return named ? findNamedBlockStart(img, at, name) : findLineStartingWith(img, at, '{');
    };
    const int end = named ? findNamedBlockEnd(img, from, name) : findLineStartingWith(img, from, '}');
    // Past the "{" (or "{:" + name) that opens a case line.
    const int opening = named ? 2 + static_cast<int>(name.size()) : 1;
    int target = -1;
    for (int a = nextCase(from); a < end && a < img.size; a = nextCase(a + 1)) {
        const int after = a + opening;
        const char next = after < img.size ? bytes[after] : '\0';
        if (next == '(') {
            ExprContext ctx = expressionContext(e);
            bool chosen = testCondition(ctx, std::string_view(bytes + after + 1));
            if (!finishExpression(e, ctx)) return R::Stop;
            if (!chosen) continue;
        } else if (next != '\0') {
            continue;
        }
        target = nextLineStart(img, a);
        break;
    }
    if (target < 0) target = end;
    sc.readPos = target;
    sc.needLine = true;
    return R::Stop;
}

CommandResult cmdChain(Engine& e, const CommandCall& call)
{
    chainScript(e, commandArgument(call.line, 7));
    return R::Stop;
}

CommandResult cmdMusic(Engine& e, const CommandCall& call)
{
    return withInteger(e, call, 7, musicForScript, R::GoOn);
}

// The sound commands take the rest of the line as the sound's name; what the name
// turns out to be (voice, effect, looped effect) decides where it plays.
CommandResult cmdVoice(Engine& e, const CommandCall& call)
{
    voiceForScript(e, commandArgument(call.line, 4));
    return R::GoOn;
}

CommandResult cmdEffect(Engine& e, const CommandCall& call)
{
    effectForScript(e, commandArgument(call.line, 4));
    return R::GoOn;
}

CommandResult cmdLoopedEffect(Engine& e, const CommandCall& call)
{
    loopedEffectForScript(e, commandArgument(call.line, 8));
    return R::GoOn;
}

CommandResult cmdLoopedEffectOff(Engine& e, const CommandCall&)
{
    stopLoopedEffectForScript(e);
    return R::GoOn;
}

CommandResult cmdWaitVoiceEnd(Engine& e, const CommandCall&)
{
    if (e.state.soundDevicePresent) scriptOf(e).voiceWait = true;
    return R::Stop;
}

CommandResult cmdCalc(Engine& e, const CommandCall& call)
{
    ExprContext ctx = expressionContext(e);
    assign(ctx, commandArgument(call.line, 6));
    finishExpression(e, ctx);
    return ctx.abandoned ? R::Stop : R::GoOn;
}

CommandResult cmdIf(Engine& e, const CommandCall& call)
{
    ScriptState& sc = scriptOf(e);
    std::string_view rest = commandArgument(call.line, 4);
    ExprContext ctx = expressionContext(e);
    bool holds = testCondition(ctx, rest);
    if (!finishExpression(e, ctx) || !holds) return R::Stop;

    size_t close = rest.find(')');
    size_t p = close == std::string_view::npos ? rest.size() : close + 1;
    while (p < rest.size() && (rest[p] == ' ' || rest[p] == '\t')) ++p;
    std::string_view target = rest.substr(p);
    if (!target.empty() && (target[0] == '*' || target[0] == '@' || target[0] == '!')) {
        // The command or assignment after the condition replaces the line and runs at once.
        constexpr size_t kMaxRest = 199;
        if (target.size() > kMaxRest) {
            scriptTrace(e, "if: command after the condition longer than 199 bytes");
            return R::Stop;
        }
        std::memmove(sc.lineBuffer.data(), target.data(), target.size());
        sc.lineBuffer[target.size()] = '\0';
        return R::Again;
    }
    if (!jumpToLabel(e, target)) scriptTrace(e, "if: label '" + std::string(target) + "' not found");
    return R::Stop;
}

CommandResult cmdCall(Engine& e, const CommandCall& call)
{
    callScript(e, commandArgument(call.line, 6));
    return R::Stop;
}

CommandResult cmdEnd(Engine& e, const CommandCall&)
{
    returnFromScript(e, true);
    return R::Stop;
}

CommandResult cmdGameInit(Engine& e, const CommandCall&)
{
    VariableBank& v = e.state.vars;
    v.F.fill(0);
    v.T.fill(0);
    v.V.fill(0);
    InstallSpriteLayout(e.state);
    return R::GoOn;
}

CommandResult cmdGameClear(Engine& e, const CommandCall&)
{
    std::optional<std::string> error;
    int32_t count = readSettingInt(e.settingsBackend, kClearCounterKeyPath, kClearCounterSection, kClearCounterName, 0,
                                   &error);
    if (error) {
        scriptTrace(e, "gameclr: " + *error);
        e.showMessage(sjisToUtf8(*error), sjisToUtf8(e.state.definition.title), MessageIcon::Stop);
        return R::Stop;
    }
    count = static_cast<int32_t>(static_cast<uint32_t>(count) + 1u);
    writeSettingInt(e.settingsBackend, kClearCounterKeyPath, kClearCounterSection, kClearCounterName, count);
    e.state.vars.S[kSClearCount] = count;
    setFlag(e.state.vars.E, 999, true);
    SyncSystemData(e, false);
    return R::GoOn;
}

// "save" and "load": the save and load dialog in its role.
CommandResult cmdSaveDialog(Engine& e, const CommandCall&)
{
    breakOnSelect(e);
    openSaveLoadDialog(e, true, false);
    return R::Stop;
}

CommandResult cmdLoadDialog(Engine& e, const CommandCall&)
{
    breakOnSelect(e);
    openSaveLoadDialog(e, false, false);
    return R::Stop;
}

// "config": the config screen, or the settings dialog when the game has no config
// pictures or the player asked for the dialog, as the 設定 button opens them. The
// script goes on after the line once the player has closed them.
CommandResult cmdConfig(Engine& e, const CommandCall&)
{
    endSkipAndAuto(e);
    openConfig(e);
    return R::Stop;
}

CommandResult cmdSleep(Engine& e, const CommandCall& call)
{
    EngineState& s = e.state;
    if (s.skipActive || s.vars.S[kSAutoSpeed] > 0) return R::GoOn;
    int32_t n = 0;
    if (!commandInteger(e, commandArgument(call.line, 7), n)) return R::Stop;
    int32_t passes = n / 30;
    s.script.sleepCounter = passes == 0 ? -1 : passes;
    return R::Stop;
}

CommandResult cmdString(Engine& e, const CommandCall& call)
{
    std::string_view line = call.line;
    char digit = line.size() > 8 ? line[8] : '\0';
    if (digit < '0' || digit > '9') {
        scriptTrace(e, "string: no string variable '" + std::string(1, digit) + "'");
        return R::GoOn;
    }
    setString(e.state.vars, digit - '0', commandArgument(line, 10));
    return R::GoOn;
}

// "roll " NAME: the staff roll, with skipping and automatic advance ended first whatever
// the break-on-select setting says.
CommandResult cmdRoll(Engine& e, const CommandCall& call)
{
    endSkipAndAutoShown(e);
    runStaffRoll(e, commandArgument(call.line, 6));
    return R::Stop;
}

CommandResult cmdScrollingCredits(Engine& e, const CommandCall&)
{
    runScrollingCredits(e);
    return R::Stop;
}

CommandResult cmdBreak(Engine& e, const CommandCall&)
{
    endSkipAndAutoShown(e);
    return R::Stop;
}

// The message window and text flow commands.
CommandResult cmdMode(Engine& e, const CommandCall& call)
{
    return withInteger(e, call, 6, setLayout, R::Stop);
}

CommandResult cmdWinOpen(Engine& e, const CommandCall&)
{
    openWindow(e);
    return R::GoOn;
}

CommandResult cmdWinClose(Engine& e, const CommandCall&)
{
    closeWindow(e);
    return R::GoOn;
}

CommandResult cmdTwSet(Engine& e, const CommandCall& call)
{
    return withInteger(e, call, 8, setWindowOpenFlag, R::GoOn);
}

CommandResult cmdChangeMeter(Engine& e, const CommandCall&)
{
    changeMeter(e);
    return R::Stop;
}

CommandResult cmdMark(Engine& e, const CommandCall& call)
{
    return withInteger(e, call, 6, mark, R::GoOn);
}

CommandResult cmdTitle(Engine& e, const CommandCall& call)
{
    // The chapter title keeps exactly its first 63 bytes, as save summaries expect.
    std::string_view text = commandArgument(call.line, 7);
    auto& slot = e.state.vars.strings[9];
    size_t n = text.size() < slot.size() - 1 ? text.size() : slot.size() - 1;
    if (n) std::memcpy(slot.data(), text.data(), n);
    std::memset(slot.data() + n, 0, slot.size() - n);
    return R::GoOn;
}

CommandResult cmdBackTo(Engine& e, const CommandCall&)
{
    e.state.vars.S[kSBacktrack] = e.state.script.lineStart;
    return R::GoOn;
}

CommandResult cmdMap(Engine& e, const CommandCall&)
{
    breakOnSelect(e);
    // The map screen itself is not part of this engine: the window only counts as
    // closed, nothing is drawn.
    e.state.messageWindow.open = false;
    return R::Stop;
}

// "cjmp": the blocks after the command are bare "{" lines ending at one bare "}"
// line; the value chooses the block by position.
CommandResult cmdComputedJump(Engine& e, const CommandCall& call)
{
    EngineState& s = e.state;
    ScriptState& sc = s.script;
    const ScriptImage& img = s.mainImage;
    int32_t n = s.vars.S[kSNamesChanged];
    if (call.line.size() > 5) {
        ExprContext ctx = expressionContext(e);
        n = evaluate(ctx, commandArgument(call.line, 6));
        if (!finishExpression(e, ctx)) return R::Stop;
    }
    int close = findLineStartingWith(img, sc.readPos, '}');
    int after = close >= kNotFound ? kNotFound : close + 2;
    int target = after;
    int k = 0;
    for (int a = findLineStartingWith(img, sc.readPos, '{'); a < img.size; a = findLineStartingWith(img, a + 1, '{'), ++k) {
        if (a >= after) break;
        if (k == n) {
            target = a + 2;
            break;
        }
    }
    sc.readPos = target;
    sc.needLine = true;
    return R::GoOn;
}

// Every picture of the gallery's picture list counts as seen.
CommandResult cmdCgfull(Engine& e, const CommandCall&)
{
    UnlockAllPictures(e.state);
    return R::Stop;
}

// "viewer NAME": the gallery page of that name; skipping and automatic advance end
// first, whatever "BreakonSelect" says.
CommandResult cmdViewer(Engine& e, const CommandCall& call)
{
    endSkipAndAutoShown(e);
    std::string_view name = commandArgument(call.line, 8);
    const size_t end = name.find_first_of(" \t");
    if (end != std::string_view::npos) name = name.substr(0, end);
    if (!OpenView(e, name)) scriptTrace(e, "viewer: no view " + sjisToUtf8(upperSjis(name)) + "; nothing happens");
    return R::Stop;
}

// "exit" and "vend": out of a replayed gallery scene or recollection scene.
CommandResult cmdLeaveExtras(Engine& e, const CommandCall&)
{
    LeaveExtrasMode(e);
    return R::Stop;
}

CommandResult cmdExitGame(Engine& e, const CommandCall&)
{
    e.platform.requestClose();
    return R::Stop;
}

CommandResult cmdRecord(Engine& e, const CommandCall&)
{
    EngineState& s = e.state;
    s.vars.F.fill(0);
    s.vars.V.fill(0);
    s.script.recordedScript = s.script.loadedScript;
    if (s.vars.S[kSRecording] == 2) {
        s.vars.S[kSReplayIndex] = 0;
    } else {
        s.vars.S[kSRecording] = 1;
        s.vars.S[kSRecordedPicks] = 0;
        s.vars.S[kSReplayIndex] = 0;
    }
    return R::GoOn;
}

// "special 0": the screen flashes white seven times; FrameSurface keeps the picture.
void whiteFlash(Engine& e)
{
    Surfaces& sf = e.state.surfaces;
    const Surface& frame = sf.FrameSurface;
    if (frame.empty()) return;
    Rect whole{0, 0, frame.width, frame.height};
    if (sf.WorkSurface.width != frame.width || sf.WorkSurface.height != frame.height)
        sf.WorkSurface.resize(frame.width, frame.height);
    CopyRect(sf.WorkSurface, 0, 0, frame, whole);
    Surface white(frame.width, frame.height);
    FillRect(white, whole, packColour(255, 255, 255));
    FramePacer pacer;
    pacer.start(e.platform);
    for (int i = 0; i < 7; ++i) {
        e.platform.present(white, whole);
        pacer.wait(e.platform, 20);
        e.platform.present(sf.WorkSurface, whole);
        pacer.wait(e.platform, 20);
    }
}

// "special 1": the window jumps up and down around its place with a shrinking swing.
// The engine places the window at the stored position and never moves it otherwise.
void verticalShake(Engine& e)
{
    const int left = e.state.settings.left;
    const int top = e.state.settings.top;
    FramePacer pacer;
    pacer.start(e.platform);
    for (int p = 20; p >= 2; p -= 2) {
        e.platform.moveWindow(left, (p & 2) ? top + p : top - p);
        pacer.wait(e.platform, 50);
    }
    e.platform.moveWindow(left, top);
}

// "special 2 top,bottom,level": the rows above `top` and from `bottom` on are darkened
// to level/16 of their brightness.
void letterbox(Engine& e, std::string_view args)
{
    int32_t values[3] = {};
    for (int i = 0; i < 3; ++i) {
        size_t comma = args.find(',');
        std::string_view field = i < 2 ? args.substr(0, comma) : args;
        if (!commandInteger(e, field, values[i])) return;
        if (i < 2) args = comma == std::string_view::npos ? std::string_view() : args.substr(comma + 1);
    }
    Surface& frame = e.state.surfaces.FrameSurface;
    if (frame.empty()) return;
    const int64_t level = values[2];
    auto darken = [&](int from, int to) {
        from = std::clamp(from, 0, frame.height);
        to = std::clamp(to, 0, frame.height);
        for (int y = from; y < to; ++y) {
            uint8_t* row = frame.row(y);
            for (int x = 0; x < frame.stride; ++x) row[x] = static_cast<uint8_t>((row[x] * level) >> 4);
        }
    };
    darken(0, values[0]);
    darken(values[1], frame.height);
    e.platform.present(frame, Rect{0, 0, frame.width, frame.height});
}

// "special 6": the share of the story's E flags that are set, in white at the top right
// of the screen (right edge at x = 570, top at y = 12), drawn over the picture on show
// without changing FrameSurface.
void showCompletion(Engine& e)
{
    GlyphSource* font = e.state.glyphs.source.get();
    const Surface& frame = e.state.surfaces.FrameSurface;
    if (!font || frame.empty()) {
        scriptTrace(e, "special: no font for the completion percentage");
        return;
    }
    constexpr int kHeight = 32;
    constexpr uint32_t kWhite = packColour(255, 255, 255);
    const std::string text = std::to_string(completionPercent(e.state.vars));
    // Measured by drawing it once on black: the rightmost column the glyphs touch.
    Surface scratch(kHeight * 4, kHeight + 8);
    font->drawText(scratch, 0, 0, text, kHeight, kWhite);
    int width = 0;
    for (int y = 0; y < scratch.height; ++y)
        for (int x = 0; x < scratch.width; ++x) {
            const uint8_t* p = scratch.at(x, y);
            if ((p[0] | p[1] | p[2]) && x + 1 > width) width = x + 1;
        }
    Surface screen = frame;
    const int left = 570 - width;
    font->drawText(screen, left, 12, text, kHeight, kWhite);
    Rect area{std::max(left, 0), 12, width, scratch.height};
    e.platform.present(screen, area);
}

// "kaisou": the recollection screen. A game without its definition goes on.
CommandResult cmdKaisou(Engine& e, const CommandCall&)
{
    EnterRecollection(e);
    return R::Stop;
}

// "exit": the end of a scene played from the recollection screen (extras mode 2).
CommandResult cmdExit(Engine& e, const CommandCall& call)
{
    // In a replayed recollection scene "exit" moves on to the next scene of the play
    // list; in a replayed gallery scene it goes back to the view.
    (void)call;
    if (e.state.extrasMode == 2) {
        NextScene(e);
        return R::Stop;
    }
    LeaveExtrasMode(e);
    return R::Stop;
}

CommandResult cmdSpecial(Engine& e, const CommandCall& call)
{
    const EngineState& s = e.state;
    if (s.skipActive && s.settings.efxCut != 0) return R::Stop;
    char which = call.line.size() > 9 ? call.line[9] : '\0';
    switch (which) {
    case '0': whiteFlash(e); break;
    case '1': verticalShake(e); break;
    case '2': letterbox(e, commandArgument(call.line, 11)); break;
    case '3': case '4': SepiaTurn(e); break;
    case '5': runEndingRoll(e); break;
    case '6': showCompletion(e); break;
    default: scriptTrace(e, "special: no effect '" + std::string(1, which) + "'"); break;
    }
    return R::Stop;
}

// The scene commands (graphics/Scene.h).
// After "gra " a transition cut short by a click ends the pass; a close asked for
// during it was refused, so the question is asked here.
CommandResult afterPictureCommand(Engine& e)
{
    EngineState& s = e.state;
    const int request = s.interruptRequest;
    if (request == 0) return R::GoOn;
    if (request == 2) {
        s.interpreterEnabled = false;
        Surfaces& sf = s.surfaces;
        ReadScreen(e, sf.PreviousFrameSurface);
        if (e.showMessage("ゲームを終了しますか？", "確認", MessageIcon::Question, true)) s.quitRequested = true;
        presentRect(e, sf.PreviousFrameSurface, 0, 0, sf.PreviousFrameSurface.width, sf.PreviousFrameSurface.height);
        s.interpreterEnabled = true;
    }
    s.interruptRequest = 0;
    return R::Stop;
}

CommandResult cmdGra(Engine& e, const CommandCall& call)
{
    PictureCommand(e, commandArgument(call.line, 5), false);
    return afterPictureCommand(e);
}

CommandResult cmdGrb(Engine& e, const CommandCall& call)
{
    PictureCommand(e, commandArgument(call.line, 5), true);
    return R::GoOn;
}

CommandResult cmdBg(Engine& e, const CommandCall& call)
{
    BackgroundCommand(e, commandArgument(call.line, 4));
    return R::GoOn;
}

CommandResult cmdSpr(Engine& e, const CommandCall& call)
{
    SpritesCommand(e, commandArgument(call.line, 5));
    return R::GoOn;
}

CommandResult cmdClrb(Engine& e, const CommandCall& call)
{
    ClearSpritesCommand(e, commandArgument(call.line, 6));
    return R::GoOn;
}

CommandResult cmdOvr(Engine& e, const CommandCall& call)
{
    OverlayCommand(e, commandArgument(call.line, 5));
    return R::Stop;
}

CommandResult cmdPartsLoad(Engine& e, const CommandCall& call)
{
    PartsLoadCommand(e, commandArgument(call.line, 11));
    return R::GoOn;
}

CommandResult cmdPtSet(Engine& e, const CommandCall& call)
{
    PartsSetCommand(e, commandArgument(call.line, 7));
    return R::GoOn;
}

CommandResult cmdDirect(Engine& e, const CommandCall& call)
{
    DirectCommand(e, commandArgument(call.line, 8));
    return R::GoOn;
}

CommandResult cmdFix(Engine& e, const CommandCall&)
{
    FixCommand(e);
    return R::GoOn;
}

CommandResult cmdWipeSet(Engine& e, const CommandCall& call)
{
    WipeSetCommand(e, commandArgument(call.line, 9));
    return R::Stop;
}

// The effects, animations and objects (graphics/Effects.h, Animation.h, Objects.h,
// BackgroundAnimation.h). A close asked for while one ran is answered afterwards.
bool effectsCut(const Engine& e) { return e.state.skipActive && e.state.settings.efxCut != 0; }

CommandResult afterEffect(Engine& e)
{
    afterPictureCommand(e);
    return R::Stop;
}

CommandResult cmdEffectDefinition(Engine& e, const CommandCall& call)
{
    if (effectsCut(e)) return R::Stop;
    EffectCommand(e, commandArgument(call.line, 8));
    return afterEffect(e);
}

CommandResult cmdShake(Engine& e, const CommandCall& call)
{
    if (effectsCut(e)) return R::Stop;
    ShakeCommand(e, commandArgument(call.line, 7));
    return afterEffect(e);
}

CommandResult cmdScroll(Engine& e, const CommandCall& call)
{
    ScrollCommand(e, commandArgument(call.line, 8));
    return afterEffect(e);
}

CommandResult cmdEmotionMark(Engine& e, const CommandCall& call)
{
    EmotionMarkCommand(e, commandArgument(call.line, 7));
    return R::GoOn;
}

CommandResult cmdSpriteMove(Engine& e, const CommandCall& call)
{
    SpriteMoveCommand(e, commandArgument(call.line, 7));
    return afterEffect(e);
}

CommandResult cmdEffectAnimation(Engine& e, const CommandCall& call)
{
    EffectAnimationCommand(e, commandArgument(call.line, 9));
    return afterEffect(e);
}

// "anim NAME,..." and "animq NAME,...".
CommandResult cmdAnimation(Engine& e, const CommandCall& call)
{
    const bool enlarged = call.line.size() > 5 && (call.line[5] == 'q' || call.line[5] == 'Q');
    PlayAnimation(e, commandArgument(call.line, enlarged ? 7 : 6), enlarged);
    return afterEffect(e);
}

// The script waits while the movie plays and goes on with the next line at the
// first pass after it ended; without the file it goes on at once.
CommandResult cmdMovie(Engine& e, const CommandCall& call)
{
    return playMovie(e, commandArgument(call.line, 7)) ? R::Stop : R::GoOn;
}

CommandResult cmdObject(Engine& e, const CommandCall& call)
{
    ObjectCommand(e, commandArgument(call.line, 5));
    return R::GoOn;
}

CommandResult cmdBackgroundAnimation(Engine& e, const CommandCall& call)
{
    BackgroundAnimationCommand(e, commandArgument(call.line, 9));
    return R::GoOn;
}

}  // namespace

const std::array<CommandRow, kCommandCount> kCommandTable = {{
    {"gra ", cmdGra},                        // 0
    {"music ", cmdMusic},                    // 1
    {"cv ", cmdVoice},                       // 2
    {"go ", cmdGo},                          // 3
    {"clrb", cmdClrb},                       // 4
    {"select", cmdSelect},                   // 5
    {"clickmap ", cmdClickMap},              // 6
    {"switch", cmdSwitch},                   // 7
    {"chain ", cmdChain},                    // 8
    {"wait_v_end", cmdWaitVoiceEnd},         // 9
    {"spr ", cmdSpr},                        // 10
    {"calc ", cmdCalc},                      // 11
    {"if ", cmdIf},                          // 12
    {"ptset ", cmdPtSet},                    // 13
    {"call ", cmdCall},                      // 14
    {"end", cmdEnd},                         // 15
    {"mode ", cmdMode},                       // 16
    {"load", cmdLoadDialog},                 // 17
    {"gameinit", cmdGameInit},               // 18
    {"grb ", cmdGrb},                        // 19
    {"win_close", cmdWinClose},              // 20
    {"special ", cmdSpecial},                // 21
    {"gameclr", cmdGameClear},               // 22
    {"partsload ", cmdPartsLoad},            // 23
    {"movie ", cmdMovie},                    // 24
    {"mark ", cmdMark},                       // 25
    {"bg ", cmdBg},                          // 26
    {"fix", cmdFix},                         // 27
    {"sleep ", cmdSleep},                    // 28
    {"seltree", cmdFlowchart},               // 29
    {"string ", cmdString},                  // 30
    {"direct ", cmdDirect},                  // 31
    {"save", cmdSaveDialog},                 // 32
    {"break", cmdBreak},                     // 33
    {"win_open", cmdWinOpen},                // 34
    {"title ", cmdTitle},                    // 35
    {"backto", cmdBackTo},                   // 36
    {"map", cmdMap},                         // 37
    {"bg_anim", cmdBackgroundAnimation},     // 38
    {"roll ", cmdRoll},                      // 39
    {"anim", cmdAnimation},                  // 40
    {"shake", cmdShake},                     // 41
    {"cjmp", cmdComputedJump},               // 42
    {"setname", cmdSetName},                 // 43
    {"ovr", cmdOvr},                         // 44
    {"viewer", cmdViewer},                   // 45
    {"se ", cmdEffect},                      // 46
    {"seloop ", cmdLoopedEffect},            // 47
    {"seoff", cmdLoopedEffectOff},           // 48
    {"exitgame", cmdExitGame},               // 49
    {"rec", cmdRecord},                      // 50
    {"tw_set ", cmdTwSet},                   // 51
    {"exit", cmdExit},                       // 52
    {"obj_", cmdObject},                     // 53
    {"sroll", cmdScrollingCredits},          // 54
    {"scroll ", cmdScroll},                  // 55
    {"kaisou", cmdKaisou},                   // 56
    {"chgprm", cmdChangeMeter},              // 57
    {"cgfull", cmdCgfull},                   // 58
    {"effect", cmdEffectDefinition},         // 59
    {"vend", cmdLeaveExtras},                // 60
    {"manpu ", cmdEmotionMark},              // 61
    {"sprmv ", cmdSpriteMove},               // 62
    {"efxanim ", cmdEffectAnimation},        // 63
    {"wipeset ", cmdWipeSet},                // 64
    {"config", cmdConfig},                   // 65
}};

int completionPercent(const VariableBank& vars)
{
    static constexpr int kRanges[][2] = {{1, 38}, {101, 131}, {201, 250}, {301, 337}, {401, 444}, {501, 521}, {601, 607}};
    int count = 0;
    for (const auto& r : kRanges)
        for (int n = r[0]; n <= r[1]; ++n) count += testFlag(vars.E, n) ? 1 : 0;
    return count * 100 / 228;
}

std::string_view commandArgument(std::string_view line, size_t offset)
{
    size_t nul = line.find('\0');
    if (nul != std::string_view::npos) line = line.substr(0, nul);
    return offset < line.size() ? line.substr(offset) : std::string_view();
}

namespace {

// For each ASCII letter, the table indices of the keywords starting with it, in table
// order, so a line is compared only with the keywords that can match.
struct KeywordIndex {
    std::array<std::array<int8_t, kCommandCount + 1>, 26> byLetter{};

    KeywordIndex()
    {
        for (auto& list : byLetter) list.fill(-1);
        std::array<int, 26> used{};
        for (int i = 0; i < kCommandCount; ++i) {
            char c = upperAscii(kCommandTable[static_cast<size_t>(i)].keyword[0]);
            int letter = c - 'A';
            byLetter[static_cast<size_t>(letter)][static_cast<size_t>(used[static_cast<size_t>(letter)]++)] =
                static_cast<int8_t>(i);
        }
    }
};

}  // namespace

int matchCommand(std::string_view line)
{
    static const KeywordIndex index;
    if (line.size() < 2) return -1;
    char first = upperAscii(line[1]);
    if (first < 'A' || first > 'Z') return -1;
    std::string_view rest = line.substr(1);
    for (int8_t i : index.byLetter[static_cast<size_t>(first - 'A')]) {
        if (i < 0) break;
        std::string_view kw = kCommandTable[static_cast<size_t>(i)].keyword;
        if (rest.size() < kw.size()) continue;
        bool same = true;
        for (size_t k = 1; k < kw.size(); ++k) {
            if (upperAscii(rest[k]) != upperAscii(kw[k])) {
                same = false;
                break;
            }
        }
        if (same) return i;
    }
    return -1;
}

CommandResult executeCommand(Engine& engine, int index, std::string_view line)
{
    if (index < 0 || index >= kCommandCount) return CommandResult::GoOn;
    return kCommandTable[static_cast<size_t>(index)].run(engine, CommandCall{index, line});
}

}  // namespace varnel
