// What the choice list and the click map share: reading the option blocks after the
// command, the click that chooses, the timer of a timed option, entering the chosen
// block, and the plain text their buttons and labels are written in.

#include <algorithm>
#include <cstring>
#include <string>

#include "data/ShiftJis.h"
#include "engine/Engine.h"
#include "engine/SoundLink.h"
#include "script/Choice.h"
#include "script/Script.h"
#include "script/ScriptScan.h"
#include "script/SystemIntegers.h"
#include "text/GlyphRenderer.h"
#include "text/GlyphSource.h"
#include "text/MessageWindow.h"

namespace varnel {

namespace choice_detail {

int plainTextWidth(std::string_view sjis, int height)
{
    // The faces games name are fixed-pitch: a single byte is half the height wide,
    // a two-byte character the full height.
    return static_cast<int>(sjis.size()) * height / 2;
}

void drawPlainText(Engine& e, Surface& surface, int x, int y, std::string_view sjis, int height, uint32_t colour)
{
    if (!e.state.glyphs.source || sjis.empty()) return;
    e.state.glyphs.source->drawText(surface, x, y, sjis, height, colour);
}

namespace {

bool latinByte(char c)
{
    const auto b = static_cast<uint8_t>(c);
    return b >= 0x20 && b <= 0x7E;
}

// Calls `run(text, latin)` for each stretch of `sjis` drawn from one face, in order:
// printable ASCII from the Latin face, every other character from the game's face.
template <typename Run>
void forEachFaceRun(std::string_view sjis, Run run)
{
    size_t start = 0;
    while (start < sjis.size()) {
        const bool latin = latinByte(sjis[start]);
        size_t end = start;
        while (end < sjis.size() && latinByte(sjis[end]) == latin)
            end += !latin && isSjisLead(static_cast<uint8_t>(sjis[end])) && end + 1 < sjis.size() ? 2 : 1;
        run(sjis.substr(start, end - start), latin);
        start = end;
    }
}

// The Latin face, when the Latin layout draws option texts with it.
GlyphSource* optionLatinFace(Engine& e)
{
    EngineState& s = e.state;
    syncLatinFace(s);
    return latinLayoutOn(s) ? s.glyphs.latinSource.get() : nullptr;
}

}  // namespace

int optionTextWidth(Engine& e, std::string_view sjis, int height)
{
    GlyphSource* latinFace = optionLatinFace(e);
    if (latinFace == nullptr) return plainTextWidth(sjis, height);
    int width = 0;
    forEachFaceRun(sjis, [&](std::string_view run, bool latin) {
        width += latin ? latinFace->textWidth(run, height) : plainTextWidth(run, height);
    });
    return width;
}

void drawOptionText(Engine& e, Surface& surface, int x, int y, std::string_view sjis, int height, uint32_t colour)
{
    GlyphSource* latinFace = optionLatinFace(e);
    if (latinFace == nullptr) {
        drawPlainText(e, surface, x, y, sjis, height, colour);
        return;
    }
    // Latin letters stand on the game's face's baseline, as in the message window.
    GlyphSource* face = e.state.glyphs.source.get();
    const int ascent = face != nullptr ? face->textAscent(height) : -1;
    const int latinAscent = latinFace->textAscent(height);
    const int latinY = ascent >= 0 && latinAscent >= 0 ? y + ascent - latinAscent : y;
    forEachFaceRun(sjis, [&](std::string_view run, bool latin) {
        if (latin) {
            latinFace->drawText(surface, x, latinY, run, height, colour);
            x += latinFace->textWidth(run, height);
        } else {
            drawPlainText(e, surface, x, y, run, height, colour);
            x += plainTextWidth(run, height);
        }
    });
}

void enterOption(Engine& e, int option)
{
    EngineState& s = e.state;
    ChoiceState& c = s.script.choice;
    ScriptState& sc = s.script;
    if (option >= 1 && option <= c.count) sc.readPos = c.entry[static_cast<size_t>(option - 1)];
    s.vars.S[kSBacktrack] = 0;
    sc.needLine = true;
    s.choiceMode = kChoiceNone;
    c.highlighted = 0;
    c.timedOption = 0;
}

int readOptionBlocks(Engine& e, bool clickMap)
{
    EngineState& s = e.state;
    ChoiceState& c = s.script.choice;
    const ScriptImage& img = s.mainImage;
    const char* bytes = reinterpret_cast<const char*>(img.bytes.data());
    int from = s.script.readPos;
    int blocks = 0;
    bool overflowTraced = false;
    for (;;) {
        const int open = findLineStartingWith(img, from, '{');
        const int close = findLineStartingWith(img, from, '}');
        if (open >= close || open >= img.size) break;
        from = open + 1;
        ++blocks;
        int entry = nextLineStart(img, open);
        // The option line without its "{"; the image always ends in a NUL.
        std::string_view line(bytes + open + 1, std::strlen(bytes + open + 1));

        bool shown = true;
        size_t i = 0;
        if (!line.empty() && line[0] == '(') {
            ExprContext ctx = expressionContext(e);
            shown = testCondition(ctx, line);
            if (!finishExpression(e, ctx)) shown = false;
            const size_t closeParen = line.find(')');
            i = closeParen == std::string_view::npos ? line.size() : closeParen + 1;
        }
        std::string text;
        bool textCut = false;
        int timed = -1;
        while (i < line.size()) {
            const char ch = line[i];
            if (ch == '$') {
                // "$n" ends the option line: the text is string variable n and the
                // option's block starts right after the digit, so "{$1!V001=1" runs
                // "!V001=1" first. With nothing after the digit the block starts on
                // the next line (an empty rest would only count as an empty line).
                const int n = i + 1 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '9' ? line[i + 1] - '0' : 0;
                text = std::string(getString(s.vars, n).substr(0, kChoiceTextSize - 2));
                const size_t after = i + (i + 1 < line.size() ? 2 : 1);
                if (after < line.size()) entry = open + 1 + static_cast<int>(after);
                break;
            }
            if (clickMap && ch == '@' && timed < 0) {
                size_t j = i + 1;
                int n = 0;
                while (j < line.size() && line[j] >= '0' && line[j] <= '9' && n < 100000) n = n * 10 + (line[j++] - '0');
                timed = n;
                i = j;
                continue;
            }
            // Whole characters only, so a cut never leaves half a two-byte character.
            const size_t len = isSjisLead(static_cast<uint8_t>(ch)) && i + 1 < line.size() ? 2 : 1;
            if (text.size() + len > static_cast<size_t>(kChoiceTextSize - 1)) {
                textCut = true;
                break;
            }
            text.append(line.substr(i, len));
            i += len;
        }
        if (textCut) scriptTrace(e, "option " + std::to_string(blocks) + ": text longer than 64 bytes cut");

        if (clickMap) {
            if (blocks > c.count) {
                scriptTrace(e, "clickmap: block " + std::to_string(blocks) + " has no area");
                continue;
            }
            const size_t k = static_cast<size_t>(blocks - 1);
            c.entry[k] = entry;
            if (!shown) c.enabled[k] = 0;
            if (!text.empty()) {
                c.texts[k] = {};
                std::memcpy(c.texts[k].data(), text.data(), text.size());
            }
            if (timed >= 0 && shown) {
                c.timedOption = blocks;
                c.timer = timed * 20;
            }
            continue;
        }
        if (!shown) continue;
        if (c.count >= kMaxChoices) {
            if (!overflowTraced) scriptTrace(e, "select: more than 32 options; the rest are left out");
            overflowTraced = true;
            continue;
        }
        const size_t k = static_cast<size_t>(c.count++);
        c.texts[k] = {};
        std::memcpy(c.texts[k].data(), text.data(), text.size());
        c.entry[k] = entry;
    }
    return blocks;
}

}  // namespace choice_detail

void onChoiceHover(Engine& e, int x, int y)
{
    switch (e.state.choiceMode) {
    case kChoiceWindowList:
    case kChoiceFullScreenList: choice_detail::listHover(e, x, y); break;
    case kChoiceClickMap: choice_detail::clickMapHover(e, x, y); break;
    default: break;
    }
}

void onChoiceClick(Engine& e, MouseButton button)
{
    EngineState& s = e.state;
    ChoiceState& c = s.script.choice;
    const int mode = s.choiceMode;
    if (mode != kChoiceWindowList && mode != kChoiceFullScreenList && mode != kChoiceClickMap) return;
    if (button == MouseButton::Right && mode != kChoiceClickMap) return;
    const int option = c.highlighted;
    if (option < 1 || option > c.count) return;
    if (mode == kChoiceClickMap && !c.enabled[static_cast<size_t>(option - 1)]) return;

    const std::string_view hoverSound = getString(s.vars, 7);
    playByName(s.audio, audioContext(e), hoverSound.empty() ? std::string_view("SSE01") : getString(s.vars, 8));

    int32_t* S = s.vars.S.data();
    if (S[kSRecording] == 1) {
        if (S[kSRecordedPicks] >= 0 && S[kSRecordedPicks] < kChoiceRecordSize) {
            c.record[static_cast<size_t>(S[kSRecordedPicks])] = static_cast<uint8_t>(option);
            ++S[kSRecordedPicks];
        } else {
            scriptTrace(e, "choice record full: pick " + std::to_string(option) + " not recorded");
        }
    }
    c.timedOption = 0;
    if (mode == kChoiceClickMap)
        choice_detail::chooseInClickMap(e);
    else if (!choice_detail::chooseInList(e, false))
        return;
    choice_detail::enterOption(e, option);
}

void onChoiceTick(Engine& e)
{
    EngineState& s = e.state;
    ChoiceState& c = s.script.choice;
    if (s.choiceMode != kChoiceClickMap || c.timedOption <= 0) return;
    if (--c.timer > 0) return;
    const int option = c.timedOption;
    c.timedOption = 0;
    c.highlighted = option;
    choice_detail::chooseInClickMap(e);
    choice_detail::enterOption(e, option);
}

namespace choice_detail {

std::string_view optionText(const Engine& e, int option)
{
    const ChoiceState& c = e.state.script.choice;
    if (option < 1 || option > std::min(c.count, kMaxChoices)) return {};
    const auto& text = c.texts[static_cast<size_t>(option - 1)];
    return std::string_view(text.data(), strnlen(text.data(), text.size()));
}

}  // namespace choice_detail

}  // namespace varnel
