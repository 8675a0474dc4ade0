#include "text/TextFlow.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/Engine.h"
#include "script/Choice.h"
#include "script/CommandTable.h"
#include "script/Script.h"
#include "script/ScriptText.h"
#include "text/Backlog.h"
#include "text/QuickButtons.h"
#include "text/ReadAloud.h"
#include "text/MessageWindow.h"
#include "text/VoiceLink.h"

namespace varnel {

namespace {

constexpr uint8_t kLeadSymbols = 0x81;
constexpr uint8_t kPageEndMark = 0xA5;     // ▼ click wait, new page
constexpr uint8_t kNewPageMark = 0xA4;     // ▽ new page at once
constexpr uint8_t kLineWaitMark = 0xAC;    // 〓 click wait on the same page
constexpr uint8_t kDollar = 0x90;          // ＄ followed by a full-width digit
constexpr uint8_t kDigitLead = 0x82;       // ０-９ are 0x824F-0x8258
constexpr uint8_t kDigitZero = 0x4F;
constexpr uint8_t kDigitNine = 0x58;
constexpr const char* kNickname = "\x82\xd6\x82\xbd\x82\xea";  // へたれ

// Shown but kept out of the backlog: ◆ § √.
bool notRecorded(std::string_view c)
{
    return c == "\x81\x9f" || c == "\x81\x98" || c == "\x81\xe3";
}

int speed(const EngineState& s) { return s.vars.S[26]; }

const char* lineAt(const ScriptState& sc) { return sc.lineBuffer.data() + sc.linePos; }

// Length of the character at `p` for typing: printable ASCII is one byte, anything
// else two, but never past the end of the line.
size_t typedLength(const char* p)
{
    const auto b = static_cast<uint8_t>(p[0]);
    if (b >= 0x20 && b <= 0x7E) return 1;
    return p[1] == '\0' ? 1 : 2;
}

bool startsWithNoCase(const char* p, std::string_view keyword)
{
    for (size_t i = 0; i < keyword.size(); ++i) {
        char a = p[i];
        if (a == '\0') return false;
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != keyword[i]) return false;
    }
    return true;
}

// The text of a tag after its keyword, up to "]" (or the end of the line).
std::string_view tagText(const char* p)
{
    const char* end = std::strchr(p, ']');
    return std::string_view(p, end ? static_cast<size_t>(end - p) : std::strlen(p));
}

int leadingInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        v = std::min<long long>(v * 10 + (text[i] - '0'), 1000000000LL);
        ++i;
    }
    return static_cast<int>(negative ? -v : v);
}

// Runs a scene command as if it stood on a line of its own ("*" + keyword + rest).
void runSceneCommand(Engine& e, std::string_view keyword, std::string_view rest)
{
    const std::string line = "*" + std::string(keyword) + std::string(rest);
    const int index = matchCommand(line);
    if (index >= 0) executeCommand(e, index, line);
}

std::string stringVariable(const EngineState& s, int n)
{
    const auto& slot = s.vars.strings[static_cast<size_t>(n)];
    return std::string(slot.data(), strnlen(slot.data(), slot.size()));
}

void setClickWait(EngineState& s, ClickWaitKind kind)
{
    TextFlowState& t = s.textFlow;
    t.clickWait = kind;
    t.autoTicks = autoAdvanceTicks(s.messageWindow.charsOnPage, speed(s));
    t.completePage = false;
    s.messageWindow.iconCounter = 0;
}

void endOfLine(Engine& e)
{
    EngineState& s = e.state;
    backlogEndLine(e);
    s.messageWindow.column = 0;
    ++s.messageWindow.row;
    // An explicit line break: the last break is no longer an automatic wrap.
    s.vars.S[38] = 0;
    s.script.nameInline = false;
}

// Answers a click wait the way a click or automatic advance does.
void answerClickWait(Engine& e, bool onlyWhenOpen)
{
    EngineState& s = e.state;
    switch (s.textFlow.clickWait) {
    case ClickWaitKind::NewPage:
    case ClickWaitKind::KeepVoice:
    case ClickWaitKind::NoIcon:
        if (!onlyWhenOpen || s.messageWindow.open) newPage(e);
        readAloudGoOn(e, true);
        break;
    case ClickWaitKind::LineWait:
        if (!s.messageWindow.iconErased) eraseClickIcon(e);
        readAloudGoOn(e, false);
        break;
    case ClickWaitKind::None: break;
    }
    s.textFlow.clickWait = ClickWaitKind::None;
}

// The half-width word that starts at `p`: its printable characters up to the next
// space, full-width character or click-wait mark; waits, tags and ruby in it take
// no room and are passed over, and a character written in brackets ("[%]") takes the
// room of the one character it shows. Text still pending from a substitution comes
// first: it is typed as it stands, its "%" and "[" included.
std::string nextWord(const TextFlowState& t, const char* p)
{
    std::string word;
    auto scan = [&word](const char* q, bool asItStands) {
        for (;;) {
            const auto b = static_cast<uint8_t>(*q);
            const char literal = literalEscape(std::string_view(q, strnlen(q, kLiteralEscapeLength)));
            if (asItStands && b > 0x20 && b <= 0x7E) {
                word.push_back(static_cast<char>(b));
                ++q;
            } else if (literal != 0) {
                word.push_back(literal);
                q += kLiteralEscapeLength;
            } else if (b == '%') {
                ++q;
                while (*q >= '0' && *q <= '9') ++q;
            } else if (b == '[' || b == '<') {
                const char* end = std::strchr(q, b == '[' ? ']' : '>');
                if (end == nullptr) return true;
                q = end + 1;
            } else if (b > 0x20 && b <= 0x7E) {
                word.push_back(static_cast<char>(b));
                ++q;
            } else {
                return b != 0;  // a space, a full-width character or the end
            }
        }
    };
    if (t.insertionPos < t.insertion.size() && scan(t.insertion.c_str() + t.insertionPos, true)) return word;
    scan(p, false);
    return word;
}

enum class TagOutcome { GoOn, Pause, LineEnds };

// A "[" tag at the current position. The position ends past the "]".
TagOutcome runTag(Engine& e)
{
    EngineState& s = e.state;
    ScriptState& sc = s.script;
    TextFlowState& t = s.textFlow;
    MessageWindowState& w = s.messageWindow;
    const char* p = lineAt(sc) + 1;
    TagOutcome outcome = TagOutcome::GoOn;
    if (startsWithNoCase(p, "gra")) {
        std::string_view rest = tagText(p + 3);
        if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
        runSceneCommand(e, "gra ", rest);
    } else if (startsWithNoCase(p, "1")) {
        w.wideSpacing = false;
    } else if (startsWithNoCase(p, "2")) {
        w.wideSpacing = true;
    } else if (startsWithNoCase(p, "col")) {
        w.colourTag = leadingInt(tagText(p + 3));
    } else if (startsWithNoCase(p, "wait")) {
        if (!s.skipActive) t.waitTicks = std::max(0, leadingInt(tagText(p + 4)));
        outcome = TagOutcome::Pause;
    } else if (startsWithNoCase(p, "cv ")) {
        const std::string_view name = tagText(p + 3);
        playTextVoice(e, name);
        backlogAppendVoice(e, name);
        t.lastVoice.assign(name.data(), name.size());
    } else if (startsWithNoCase(p, "clrb")) {
        std::string_view rest = tagText(p + 4);
        if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
        // The command composes and shows the scene itself, with the window over it.
        runSceneCommand(e, "clrb ", rest);
    } else if (startsWithNoCase(p, "delay")) {
        t.charDelay = leadingInt(tagText(p + 5));
    } else if (startsWithNoCase(p, "?")) {
        ExprContext ctx = expressionContext(e);
        const int32_t value = evaluate(ctx, tagText(p + 1));
        if (finishExpression(e, ctx)) {
            t.insertion = std::to_string(value);
            t.insertionPos = 0;
        }
    } else if (startsWithNoCase(p, "$")) {
        const char digit = p[1];
        if (digit >= '0' && digit <= '9') {
            t.insertion = stringVariable(s, digit - '0');
            t.insertionPos = 0;
        }
    }
    // The tag (known or not) ends at the next "]"; a line without one ends here.
    const char* close = std::strchr(lineAt(sc), ']');
    if (close == nullptr) {
        sc.linePos = static_cast<int>(std::strlen(sc.lineBuffer.data()));
        return TagOutcome::LineEnds;
    }
    sc.linePos = static_cast<int>(close - sc.lineBuffer.data()) + 1;
    return outcome;
}

}  // namespace

int autoAdvanceTicks(int charactersOnPage, int s)
{
    // Speeds outside 0-10 are held to it, so the divisor never reaches zero.
    s = std::clamp(s, 0, 10);
    return std::max(charactersOnPage, 0) / (22 - s) + 2 * s + 2;
}

namespace {

TextLineResult typeTextLine(Engine& e)
{
    EngineState& s = e.state;
    ScriptState& sc = s.script;
    TextFlowState& t = s.textFlow;
    if (sc.linePos == 0) {
        // A fresh line: anything left from a line the script jumped away from (a
        // click action's jump during a click wait, say) must not leak into this one.
        t.lineDone = false;
        t.insertion.clear();
        t.insertionPos = 0;
    }
    if (t.lineDone) {
        t.lineDone = false;
        return TextLineResult::Finished;
    }
    for (;;) {
        std::string character;
        if (t.insertionPos < t.insertion.size()) {
            // 1. The next character of a pending insertion.
            const size_t n = typedLength(t.insertion.c_str() + t.insertionPos);
            character = t.insertion.substr(t.insertionPos, n);
            t.insertionPos += n;
            if (t.insertionPos >= t.insertion.size()) {
                t.insertion.clear();
                t.insertionPos = 0;
            }
        } else {
            const char* p = lineAt(sc);
            const auto b0 = static_cast<uint8_t>(p[0]);
            const auto b1 = static_cast<uint8_t>(p[0] ? p[1] : 0);
            if (const char literal = literalEscape(std::string_view(p, strnlen(p, kLiteralEscapeLength)))) {
                // A character with a meaning of its own, written to be shown as itself:
                // typed as an insertion, which no pause, tag or ruby rule reads.
                t.insertion.assign(1, literal);
                t.insertionPos = 0;
                sc.linePos += static_cast<int>(kLiteralEscapeLength);
                continue;
            }
            if (b0 == '%') {
                // 2. A timed wait: "%N" ticks, a bare "%" (or "%0") ten.
                size_t digits = 0;
                long long n = 0;
                while (p[1 + digits] >= '0' && p[1 + digits] <= '9') {
                    n = std::min<long long>(n * 10 + (p[1 + digits] - '0'), 1000000000LL);
                    ++digits;
                }
                int ticks = static_cast<int>(n);
                if (ticks == 0) {
                    ticks = 10;
                    sc.linePos += 1;
                } else {
                    sc.linePos += 1 + static_cast<int>(digits);
                }
                if (!s.skipActive) t.waitTicks = ticks;
                return TextLineResult::Paused;
            }
            if (b0 == '[') {
                // 3. An inline tag.
                switch (runTag(e)) {
                case TagOutcome::GoOn: continue;
                case TagOutcome::Pause: return TextLineResult::Paused;
                case TagOutcome::LineEnds: return TextLineResult::Finished;
                }
            }
            if (b0 == '<') {
                // 4. Ruby over the next character.
                const char* end = std::strchr(p + 1, '>');
                const size_t len = end ? static_cast<size_t>(end - p - 1) : std::strlen(p + 1);
                drawRuby(e, std::string_view(p + 1, len));
                if (end == nullptr) {
                    sc.linePos += static_cast<int>(1 + len);
                    return TextLineResult::Finished;
                }
                sc.linePos += static_cast<int>(len + 2);
                continue;
            }
            if (b0 == 0) {
                // 13. End of the line.
                endOfLine(e);
                return TextLineResult::Finished;
            }
            if (b0 == kLeadSymbols && b1 == kPageEndMark) {
                // 6. ▼: wait for a click, then a new page; the rest of the line is dropped.
                backlogEndLine(e);
                setClickWait(s, ClickWaitKind::NewPage);
                sc.linePos = static_cast<int>(std::strlen(sc.lineBuffer.data()));
                t.lineDone = true;
                return TextLineResult::Paused;
            }
            if (b0 == kLeadSymbols && b1 == kNewPageMark) {
                // 7. ▽: a new page at once; the rest of the line is dropped. What
                // was typed before it is read out with the page it belongs to.
                backlogEndLine(e);
                readAloudLineEnd(e);
                newPage(e);
                readAloudGoOn(e, true);
                sc.linePos = static_cast<int>(std::strlen(sc.lineBuffer.data()));
                return TextLineResult::Finished;
            }
            if (b0 == kLeadSymbols && b1 == kLineWaitMark) {
                // 8. 〓: wait for a click, then go on on the same page.
                setClickWait(s, ClickWaitKind::LineWait);
                if (sc.linePos == 0) {
                    sc.linePos = static_cast<int>(std::strlen(sc.lineBuffer.data()));
                    t.lineDone = true;
                } else {
                    sc.linePos += 2;
                }
                return TextLineResult::Paused;
            }
            if (b0 == kLeadSymbols && b1 == kDollar) {
                // 9. ＄ and a full-width digit: a string variable.
                const auto d0 = static_cast<uint8_t>(p[2]);
                const auto d1 = static_cast<uint8_t>(d0 ? p[3] : 0);
                if (d0 == kDigitLead && d1 >= kDigitZero && d1 <= kDigitNine) {
                    const int n = d1 - kDigitZero;
                    // WORKAROUND: the games' running joke replaces the hero's names
                    // with this nickname once flag F028 is set.
                    t.insertion = (n <= 1 && testFlag(s.vars.F, 28)) ? std::string(kNickname) : stringVariable(s, n);
                    t.insertionPos = 0;
                    sc.linePos += 4;
                } else {
                    sc.linePos += 2;
                    if (d0 != 0) sc.linePos += static_cast<int>(typedLength(p + 2));
                }
                continue;
            }
            // 10. Any other character.
            const size_t n = typedLength(p);
            character.assign(p, n);
            sc.linePos += static_cast<int>(n);
        }
        if (!notRecorded(character)) readAloudTyped(e, character);
        if (latinLayoutOn(s)) {
            // Words wrap whole: a space before a word that does not fit ends the row
            // instead of being typed. The backlog takes what the window placed, after
            // it is placed, so its lines break where the rows do.
            if (character == " " && wrapBeforeWord(e, character, nextWord(t, lineAt(sc)))) continue;
            if (placeChar(e, character) && !notRecorded(character)) backlogAppendCharWrapping(e, character);
        } else {
            if (!notRecorded(character)) backlogAppendChar(e, character);
            placeChar(e, character);
        }
        // 11. The typing pause: one character per pass at the default delay.
        if (!sc.nameInline && t.charDelay != 0 && !t.completePage && !s.skipActive &&
            (s.settings.delay == 0 || speed(s) > 0)) {
            t.waitTicks = std::max(0, t.charDelay - 1);
            return TextLineResult::Paused;
        }
    }
}

}  // namespace

TextLineResult runTextLine(Engine& e)
{
    EngineState& s = e.state;
    // The line's end clears the flag, so it is taken first.
    const bool nameInline = s.script.nameInline;
    const TextLineResult result = typeTextLine(e);
    // A run of text is read out once it stands whole in the window: at the end of the
    // line or at a click wait inside it, so the player hears what they would read.
    if (result == TextLineResult::Finished || s.textFlow.clickWait != ClickWaitKind::None) {
        if (nameInline) {
            // The full-screen layout types the speaker's name as text of its own.
            readAloudSpeaker(e, s.readAloud.typed);
            s.readAloud.typed.clear();
        } else {
            readAloudLineEnd(e);
        }
    }
    return result;
}

void nameLine(Engine& e)
{
    EngineState& s = e.state;
    ScriptState& sc = s.script;
    MessageWindowState& w = s.messageWindow;
    const char* line = sc.lineBuffer.data();
    if (s.vars.S[150] != 0) {
        // Full-screen layout: the name is typed as text on its own row, without pauses.
        sc.linePos = 1;
        sc.nameInline = true;
        runTextLine(e);
        sc.nameInline = false;
        return;
    }
    std::string name(line + 1, strnlen(line + 1, sc.lineBuffer.size() - 1));
    const auto b1 = static_cast<uint8_t>(line[1]);
    const auto b2 = static_cast<uint8_t>(b1 ? line[2] : 0);
    const auto b3 = static_cast<uint8_t>(b2 ? line[3] : 0);
    const auto b4 = static_cast<uint8_t>(b3 ? line[4] : 0);
    if (b1 == kLeadSymbols && b2 == kDollar && b4 >= kDigitZero && b4 <= kDigitNine)
        name = stringVariable(s, b4 - kDigitZero);
    backlogAppendName(e, name);
    readAloudSpeaker(e, name);
    if (!w.open) newPage(e);
    auto& row0 = w.grid.text[0];
    row0.fill('\0');
    std::memcpy(row0.data(), name.data(), std::min(name.size(), row0.size() - 1));
    showSpeaker(e, name);
}

void pageControl(Engine& e, char kind)
{
    EngineState& s = e.state;
    switch (kind) {
    case '\\':
    case '~':
        backlogEndLine(e);
        setClickWait(s, kind == '\\' ? ClickWaitKind::NewPage : ClickWaitKind::KeepVoice);
        backlogRecordPage(e, false);
        break;
    case '+':
        backlogEndLine(e);
        setClickWait(s, ClickWaitKind::NoIcon);
        break;
    case '=':
        if (s.skipActive) return;
        setClickWait(s, ClickWaitKind::LineWait);
        backlogRecordPage(e, true);
        break;
    default: break;
    }
}

void emptyLine(Engine& e)
{
    ++e.state.messageWindow.row;
    e.state.vars.S[38] = 0;
}

void onTimerTick(Engine& e)
{
    EngineState& s = e.state;
    TextFlowState& t = s.textFlow;
    if (s.script.voiceWait && !voicePlaying(e)) s.script.voiceWait = false;
    if (t.waitTicks > 0) {
        --t.waitTicks;
        return;
    }
    // (The quick buttons' hover reset belongs here, between the waits and the
    // click wait, once the quick buttons exist; the put-off music start is counted
    // by the engine's timer step.)
    if (t.clickWait == ClickWaitKind::None) return;
    if (speed(s) > 0) {
        if (t.autoTicks > 0) --t.autoTicks;
        if (t.autoTicks == 0) {
            if (voicePlaying(e))
                t.autoTicks = 1;
            else
                answerClickWait(e, true);
        }
        return;
    }
    if (!s.skipActive && t.clickWait != ClickWaitKind::NoIcon) drawClickIcon(e);
}

void clickStopsVoice(Engine& e)
{
    EngineState& s = e.state;
    if (s.textFlow.clickWait == ClickWaitKind::KeepVoice || s.settings.cvThrough == 1 || s.clickCooldown >= 3) return;
    stopVoiceForText(e);
}

void onAdvance(Engine& e, int x, int y)
{
    EngineState& s = e.state;
    TextFlowState& t = s.textFlow;
    // A choice takes the click even in automatic advance, or the player could not
    // choose at all while it runs.
    if (speed(s) > 0 && s.messageWindow.open && !s.skipActive && s.choiceMode == 0) {
        if (x >= 75 && x <= 274 && y >= 589 && y <= 602) {
            // The speed bar: 10 at its left end, 1 at its right end.
            setAutoSpeed(e, 10 - (x - 75) / 20);
            return;
        }
        hoverQuickButton(e, x, y);
        if (pressQuickButton(e)) return;
        if (t.autoTicks > 0 && t.clickWait != ClickWaitKind::None)
            t.autoTicks = 1;
        else
            t.completePage = true;
        return;
    }
    if (s.settings.delay == 0 && t.clickWait == ClickWaitKind::None && s.choiceMode == 0) t.completePage = true;
    if (s.script.sleepCounter != 0) {
        s.script.sleepCounter = 0;
        return;
    }
    if (s.skipActive && s.choiceMode == 0) {
        setSkip(e, false);
        return;
    }
    if (s.choiceMode == 0) {
        // Outside choices the quick buttons take a click on them; a click without a
        // move before it (a key, a scripted click) finds its button here.
        hoverQuickButton(e, x, y);
        if (pressQuickButton(e)) return;
        answerClickWait(e, false);
    }
    else if (s.clickCooldown == 0)
        onChoiceClick(e, MouseButton::Left);  // a click right after another is not taken
    s.clickCooldown = 5;
}

void onCancel(Engine& e)
{
    EngineState& s = e.state;
    s.vars.S[26] = 0;
    s.vars.S[61] = 0;
}

void skipAnswersClickWait(Engine& e)
{
    EngineState& s = e.state;
    const ClickWaitKind kind = s.textFlow.clickWait;
    if (kind == ClickWaitKind::NewPage || kind == ClickWaitKind::KeepVoice || kind == ClickWaitKind::NoIcon) newPage(e);
    s.textFlow.clickWait = ClickWaitKind::None;
}

void setSkip(Engine& e, bool on)
{
    EngineState& s = e.state;
    s.skipActive = on;
    if (!on) {
        s.vars.S[60] = 0;
        s.vars.S[61] = 0;
    }
    drawQuickButtons(e, QuickButtonTarget::Screen);
}

void setAutoSpeed(Engine& e, int value) { e.state.vars.S[26] = std::clamp(value, 0, 10); }

void endSkipAndAuto(Engine& e)
{
    e.state.skipActive = false;
    e.state.vars.S[26] = 0;
}

void mark(Engine& e, int n)
{
    EngineState& s = e.state;
    TextFlowState& t = s.textFlow;
    if (n < 0 || n > 80000) return;
    if (testFlag(t.readMarks, n)) {
        t.textRead = true;
        return;
    }
    t.readMarks[static_cast<size_t>(n >> 3)] |= static_cast<uint8_t>(1u << (n & 7));
    if (s.settings.seen == 1) {
        t.textRead = false;
        s.skipActive = false;
        s.vars.S[60] = 0;
        drawQuickButtons(e, QuickButtonTarget::Screen);
    }
}

}  // namespace varnel
