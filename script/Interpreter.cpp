// The line interpreter: reads the main image line by line and hands each line to the
// part of the engine its first byte names.

#include <cstdio>
#include <cstring>
#include <string>

#include "data/DecimalInt.h"
#include "data/ShiftJis.h"
#include "engine/Engine.h"
#include "common/Trace.h"
#include "script/CommandTable.h"
#include "script/Script.h"
#include "script/ScriptScan.h"
#include "script/ScriptText.h"
#include "text/TextFlow.h"

namespace varnel {

namespace {

// Copies the line at readPos into the line buffer and moves readPos past its NUL.
void readLine(Engine& e)
{
    ScriptState& sc = e.state.script;
    const ScriptImage& img = e.state.mainImage;
    const uint8_t* start = img.bytes.data() + sc.readPos;
    size_t avail = static_cast<size_t>(img.size - sc.readPos);
    // The search is bounded by the bytes left in the image, so a last line without a NUL runs to
    // the image's end and readPos becomes the image size, which runScript takes as the end of the
    // script.
    const void* nul = std::memchr(start, 0, avail);
    size_t len = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - start) : avail;
    // lineStart keeps where the line began; scriptTracePlace turns it into the line number of
    // trace lines.
    sc.lineStart = sc.readPos;
    // readPos moves past the whole line, including any part cut below, so cut bytes are skipped
    // rather than read as a line of their own; readPos 10 with the NUL at 15 gives len 5 and
    // readPos 16.
    sc.readPos += static_cast<int>(nul ? len + 1 : len);
    if (len > kLineBufferSize - 1) {
        // Lines are at most 2047 bytes; a longer one is cut instead of overrunning the buffer.
        scriptTrace(e, "line longer than 2047 bytes cut");
        len = kLineBufferSize - 1;
    }
    std::memcpy(sc.lineBuffer.data(), start, len);
    sc.lineBuffer[len] = '\0';
    // The text position and the inline-name flag belong to one line, so each line read starts them
    // afresh.
    sc.nameInline = false;
    sc.linePos = 0;
}

// A "{" line skips a block: "{:" and a name skip to where findNamedBlockEnd puts that name's end,
// any other "{" to the line findLineStartingWith finds for "}". Reading resumes at the returned
// position.
void skipBlock(Engine& e)
{
    ScriptState& sc = e.state.script;
    const ScriptImage& img = e.state.mainImage;
    if (sc.lineBuffer[1] == ':') {
        std::string_view name(sc.lineBuffer.data() + 2);
        sc.readPos = findNamedBlockEnd(img, sc.readPos, name);
    } else {
        sc.readPos = findLineStartingWith(img, sc.readPos, '}');
    }
}

// Turns evaluator events into trace lines. `user` is the engine that expressionContext installs
// together with this function, only while tracing is on. Malformed digits are Shift-JIS, so they
// are converted before logging.
void traceReporter(void* user, ExprEvent event, std::string_view detail)
{
    const Engine& e = *static_cast<const Engine*>(user);
    switch (event) {
    case ExprEvent::Comparison: scriptTrace(e, detail); break;
    case ExprEvent::InvalidExpression: scriptTrace(e, "無効数式 (invalid expression)"); break;
    case ExprEvent::AssignError: scriptTrace(e, "代入エラー (invalid assignment)"); break;
    case ExprEvent::OutOfRange: scriptTrace(e, "index out of range: " + std::string(detail)); break;
    case ExprEvent::MalformedNumber: scriptTrace(e, "malformed number '" + sjisToUtf8(detail) + "'"); break;
    case ExprEvent::Clamped: scriptTrace(e, std::string(detail)); break;
    }
}

enum class LineOutcome { Next, EndCall };

// Dispatches the line in the line buffer by its first byte.
LineOutcome dispatchLine(Engine& e)
{
    EngineState& s = e.state;
    ScriptState& sc = s.script;
    // A command may replace the line with the command after its condition; each
    // replacement is shorter than the line it came from, the bound only guards that.
    for (int round = 0; round < kLineBufferSize; ++round) {
        const char* line = sc.lineBuffer.data();
        switch (line[0]) {
        case '\0':
            emptyLine(e);
            return LineOutcome::Next;
        case '!': {
            ExprContext ctx = expressionContext(e);
            assign(ctx, std::string_view(line + 1));
            // An abandoned assignment list ends this call of runScript after the message box;
            // readPos is already past the line.
            return finishExpression(e, ctx) ? LineOutcome::Next : LineOutcome::EndCall;
        }
        case '*':
        case '@': {
            std::string_view text(line);
            // matchCommand picks the table entry for the line's command; an unknown one is traced
            // and the line is skipped.
            int index = matchCommand(text);
            if (index < 0) {
                scriptTrace(e, "unknown command '" + sjisToUtf8(text) + "'");
                return LineOutcome::Next;
            }
            switch (executeCommand(e, index, text)) {
            case CommandResult::Stop: return LineOutcome::EndCall;
            case CommandResult::GoOn: return LineOutcome::Next;
            // Again means the command put the command after its condition into the line buffer;
            // the loop dispatches it without reading a new line.
            case CommandResult::Again: continue;
            }
            return LineOutcome::Next;
        }
        // Label, comment and block-end lines do nothing when reading runs through them.
        case ':':
        case ';':
        case '}':
            return LineOutcome::Next;
        case '{':
            skipBlock(e);
            return LineOutcome::Next;
        case '>':
            nameLine(e);
            return LineOutcome::Next;
        case '\\':
        case '~':
        case '+':
            pageControl(e, line[0]);
            return LineOutcome::EndCall;
        case '=':
            pageControl(e, '=');
            // Page control ends the call; the "=" form goes on to the next line while skipping is
            // active.
            return s.skipActive ? LineOutcome::Next : LineOutcome::EndCall;
        default:
            // needLine is false while the text line runs, so a pause leaves it false and the next
            // runScript call resumes this line through runTextLine instead of reading another.
            sc.needLine = false;
            if (runTextLine(e) == TextLineResult::Paused) return LineOutcome::EndCall;
            sc.needLine = true;
            return s.skipActive ? LineOutcome::Next : LineOutcome::EndCall;
        }
    }
    // Reached only when Again repeats as many times as the buffer holds bytes.
    return LineOutcome::EndCall;
}

}  // namespace

std::string scriptTracePlace(const Engine& engine)
{
    const ScriptState& sc = engine.state.script;
    const std::string_view name = fieldText(sc.currentScript);
    // lineNumberAt counts lines up to lineStart, the start of the last line read, not the position
    // reading has reached.
    if (name.empty()) return {};  // before the first script: no line to name
    const int line = lineNumberAt(engine.state.mainImage, sc.lineStart);
    return sjisToUtf8(name) + ":" + std::to_string(line) + ": ";
}

void scriptTrace(const Engine& engine, std::string_view what)
{
    // Returning early avoids building the place string when nothing is logged.
    if (!g_traceEnabled) return;
    traceLog(scriptTracePlace(engine) + std::string(what));
}

ExprContext expressionContext(Engine& engine)
{
    ExprContext ctx(engine.state.vars, engine.state.randomState);
    // Without tracing the context keeps a null reporter, so the evaluator reports nothing.
    if (g_traceEnabled) {
        ctx.report = traceReporter;
        ctx.user = &engine;
    }
    return ctx;
}

bool finishExpression(Engine& engine, const ExprContext& ctx)
{
    // Menus are refreshed even when the statement was abandoned, since writes before the malformed
    // number stay.
    if (ctx.menuIntegersChanged) engine.refreshMenus();
    if (!ctx.abandoned) return true;
    engine.showMessage(sjisToUtf8(invalidIntegerMessage(ctx.malformedText)), sjisToUtf8(engine.state.definition.title),
                       MessageIcon::Stop);
    return false;
}

void runScript(Engine& engine, int maxLines)
{
    // Picture and sound lookups made by the lines run here name the line in the trace.
    const TraceScope place([](const void* user) { return scriptTracePlace(*static_cast<const Engine*>(user)); },
                           &engine);
    EngineState& s = engine.state;
    ScriptState& sc = s.script;
    for (int lines = 0; lines < maxLines; ++lines) {
        // A text line paused in an earlier call is carried on first; outside skip mode one
        // finished text line ends the call.
        if (!sc.needLine) {
            if (runTextLine(engine) == TextLineResult::Paused) return;
            sc.needLine = true;
            if (!s.skipActive) return;
            continue;
        }
        const ScriptImage& img = s.mainImage;
        if (sc.readPos < 0 || sc.readPos >= img.size) {
            // End of the image: a called script returns to its caller; at the top level
            // the interpreter rests here until something loads another script.
            if (sc.callDepth > 0) returnFromScript(engine, false);
            return;
        }
        readLine(engine);
        // The watcher sees each line after it is read and before it runs.
        if (sc.registry.watcher) sc.registry.watcher->lineRead(s);
        if (dispatchLine(engine) == LineOutcome::EndCall) return;
    }
    scriptTrace(engine, std::to_string(maxLines) + " lines without a wait: the call ends here");
}

void resetInterpreter(Engine& engine)
{
    EngineState& s = engine.state;
    TextFlowState& t = s.textFlow;
    t.charDelay = 1;
    t.completePage = false;
    t.clickWait = ClickWaitKind::None;
    t.waitTicks = 0;
    s.choiceMode = 0;
    s.messageWindow.column = 0;
    s.messageWindow.row = 0;
}

bool jumpToLabel(Engine& engine, std::string_view label)
{
    // The label is cut at its first NUL, so text after it in a fixed-size field is not part of the
    // name.
    size_t nul = label.find('\0');
    if (nul != std::string_view::npos) label = label.substr(0, nul);
    int at = findLabel(engine.state.mainImage, label);
    if (at >= kNotFound) return false;
    ScriptState& sc = engine.state.script;
    // Skips one byte, the label and one more byte: for a line ":AB" at offset 100 that is 104, the
    // first byte after the line's NUL.
    sc.readPos = at + 1 + static_cast<int>(label.size()) + 1;
    sc.needLine = true;
    if (sc.registry.watcher) sc.registry.watcher->labelReached(engine.state, at);
    return true;
}

void seedRandom(EngineState& state, uint32_t seed)
{
    seedRandom(state.randomState, seed);
}

uint32_t nextRandom(EngineState& state)
{
    return nextRandom(state.randomState);
}

bool mayRunScript(const EngineState& state)
{
    // Any one of these pending waits is enough to hold the script back.
    return state.choiceMode == 0 && state.textFlow.waitTicks == 0 && state.textFlow.clickWait == ClickWaitKind::None &&
           !state.script.voiceWait;
}

}  // namespace varnel
