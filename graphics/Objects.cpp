/*
 * Runs one "obj_" script command: the argument's lowercased opening is matched against
 * kSubcommands, the rest is read as expressions, and the chosen step acts on an entry of the
 * object table, FrameSurface or the table's back buffer. An object picture holds its image in the
 * top half and its mask in the bottom half, and its save surface is one half in size; blendOver
 * fills that surface for set, fix and b_set. Set, fix and era show their result through an 800 x
 * 600 scratch surface. The pacer mark kept in the table carries timing from one command to the
 * next.
 */
#include "graphics/Objects.h"

#include <algorithm>
#include <array>

#include "engine/Engine.h"
#include "engine/FramePacer.h"
#include "graphics/Canvas.h"
#include "graphics/Effects.h"
#include "graphics/Picture.h"
#include "graphics/PixelOps.h"
#include "script/Expression.h"
#include "script/Script.h"
#include "script/ScriptText.h"
#include "text/MessageWindow.h"

namespace varnel {

namespace {

enum class Sub { Load, Del, Set, Era, BMake, BEnd, BReset, BSet, BShow, Fix };

struct SubName {
    std::string_view name;
    Sub sub;
};

// Tried in this order; the first name the argument begins with wins.
constexpr std::array<SubName, 10> kSubcommands{{{"load ", Sub::Load},
                                                {"del ", Sub::Del},
                                                {"set ", Sub::Set},
                                                {"era ", Sub::Era},
                                                {"b_make", Sub::BMake},
                                                {"b_end", Sub::BEnd},
                                                {"b_reset", Sub::BReset},
                                                {"b_set ", Sub::BSet},
                                                {"b_show", Sub::BShow},
                                                {"fix", Sub::Fix}}};

// Only `text` is lowercased, so each prefix must be written in lower case: "LOAD 3" matches "load
// ".
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != prefix[i]) return false;
    }
    return true;
}

// Object number, position and wait from one command; ok is false when the expressions failed to
// parse.
struct Fields {
    int32_t i = 0, x = 0, y = 0, wait = 0;
    bool ok = true;
};

// Fields are comma-separated in the order i, x, y, wait. The wait is read only when a comma
// follows the start of y's text, so "2,10,20" leaves wait at 0.
Fields readFields(Engine& e, std::string_view text, bool withWait)
{
    Fields f;
    ExprContext ctx = expressionContext(e);
    f.i = evaluate(ctx, text);
    std::string_view rest = afterComma(text);
    f.x = evaluate(ctx, rest);
    rest = afterComma(rest);
    f.y = evaluate(ctx, rest);
    if (withWait && rest.find(',') != std::string_view::npos) f.wait = evaluate(ctx, afterComma(rest));
    f.ok = finishExpression(e, ctx);
    return f;
}

// Returns null, with a trace, for numbers outside 0 to kObjectCount - 1.
ObjectEntry* entryFor(Engine& e, int32_t i, std::string_view what)
{
    if (i < 0 || i >= kObjectCount) {
        scriptTrace(e, "obj_" + std::string(what) + ": object " + std::to_string(i) + " is not 0-31");
        return nullptr;
    }
    return &e.state.objects.entries[static_cast<size_t>(i)];
}

// Blends the object over the region of `target` at (x, y) into its save surface.
void blendOver(ObjectEntry& entry, const Surface& target, int x, int y)
{
    Surface& save = entry.save;
    const int w = save.width;
    const int h = save.height;
    CopyRect(save, 0, 0, target, Rect{x, y, w, h});
    // (3 * w) / 8 counts whole 8-byte groups in a row of 3 * w bytes: w = 10 gives 30 bytes and 3
    // groups.
    const int groups = (3 * w) / 8;
    // A picture too small to hold both halves leaves the save surface with the plain copied
    // region; a failed load gives a 0 x 0 save surface, so nothing is copied.
    if (entry.picture.height < 2 * h || entry.picture.width < w) return;
    for (int j = 0; j < h; ++j)
        MaskBlendRow(save.row(j), entry.picture.row(j), entry.picture.row(h + j), save.row(j), groups);
}

void showAt(Engine& e, const Surface& part, int x, int y)
{
    Surface& scratch = e.state.objects.screenScratch;
    // The scratch surface keeps its size, so only the first call, or one after it changed,
    // reallocates.
    if (scratch.width != 800 || scratch.height != 600) scratch.resize(800, 600);
    DrawSurface(scratch, part, x, y);
    presentRect(e, scratch, x, y, part.width, part.height);
}

}  // namespace

// An unknown prefix only leaves a trace, showing the argument's first 10 characters.
void ObjectCommand(Engine& e, std::string_view argument)
{
    EngineState& s = e.state;
    ObjectTable& table = s.objects;
    const SubName* chosen = nullptr;
    for (const SubName& sub : kSubcommands)
        if (startsWithNoCase(argument, sub.name)) {
            chosen = &sub;
            break;
        }
    if (!chosen) {
        scriptTrace(e, "obj_: unknown subcommand '" + std::string(argument.substr(0, 10)) + "'");
        return;
    }
    std::string_view rest = argument.substr(chosen->name.size());
    // The mark is restored from the table, so a wait is measured from the last set, fix, era,
    // b_make or b_reset rather than from this call.
    FramePacer pacer;
    pacer.mark = table.pacerMark;
    switch (chosen->sub) {
        case Sub::Load: {
            ExprContext ctx = expressionContext(e);
            const int32_t i = evaluate(ctx, rest);
            if (!finishExpression(e, ctx)) return;
            const size_t comma = rest.find(',');
            // The name is everything after the first comma, with trailing spaces and carriage
            // returns cut but leading ones kept; no comma gives an empty name.
            std::string name(comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1));
            while (!name.empty() && (name.back() == ' ' || name.back() == '\r')) name.pop_back();
            ObjectEntry* entry = entryFor(e, i, "load");
            if (!entry) return;
            // The entry counts as loaded even when its picture is not found, so later commands
            // still act on it.
            entry->loaded = true;
            entry->name = name;
            if (!LoadPicture(s.archives, name, entry->picture))
                scriptTrace(e, "obj_load: picture '" + name + "' not found");
            const int w = entry->picture.width;
            // An odd height drops its last row: 101 gives a save surface 50 rows high.
            const int h = entry->picture.height / 2;
            if (entry->save.width != w || entry->save.height != h) entry->save.resize(w, h);
            return;
        }
        case Sub::Del: {
            ExprContext ctx = expressionContext(e);
            const int32_t i = evaluate(ctx, rest);
            if (!finishExpression(e, ctx)) return;
            ObjectEntry* entry = entryFor(e, i, "del");
            if (!entry || !entry->loaded) return;
            *entry = ObjectEntry{};
            return;
        }
        case Sub::Set:
        case Sub::Fix:
        case Sub::Era: {
            pacer.start(e.platform);
            table.pacerMark = pacer.mark;
            // "fix" has no trailing space in its prefix, so one more character, the separator, is
            // skipped here.
            if (chosen->sub == Sub::Fix) rest = rest.empty() ? rest : rest.substr(1);
            const Fields f = readFields(e, rest, true);
            if (!f.ok) return;
            ObjectEntry* entry = entryFor(e, f.i, chosen->sub == Sub::Set ? "set" : chosen->sub == Sub::Fix ? "fix" : "era");
            Surface& frame = s.surfaces.FrameSurface;
            // The wait below still runs when the entry is missing or the frame is empty.
            if (entry && entry->loaded && !frame.empty()) {
                if (chosen->sub == Sub::Era) {
                    // Erasing puts the frame's own pixels back where the object was.
                    Surface region(entry->save.width, entry->save.height);
                    CopyRect(region, 0, 0, frame, Rect{f.x, f.y, region.width, region.height});
                    showAt(e, region, f.x, f.y);
                } else {
                    blendOver(*entry, frame, f.x, f.y);
                    showAt(e, entry->save, f.x, f.y);
                    if (chosen->sub == Sub::Fix) DrawSurface(frame, entry->save, f.x, f.y);
                }
            }
            if (f.wait > 0) {
                // A step of a script animation holds the game a minute at most, and
                // closing the window ends it.
                pacedWait(e, pacer, clampedEffectTime(f.wait, kLongestEffectWait, "obj_ wait"));
                table.pacerMark = pacer.mark;
            }
            return;
        }
        case Sub::BMake:
            // A second b_make keeps the existing back buffer and does not restart the pacer.
            if (table.backBufferExists) return;
            table.backBuffer.resize(800, 600);
            table.backBufferExists = true;
            pacer.start(e.platform);
            table.pacerMark = pacer.mark;
            return;
        case Sub::BEnd:
            if (!table.backBufferExists) return;
            table.backBuffer = Surface();
            table.backBufferExists = false;
            return;
        case Sub::BReset:
            if (!table.backBufferExists) return;
            pacer.start(e.platform);
            table.pacerMark = pacer.mark;
            // The back buffer restarts as a copy of the current frame.
            DrawSurface(table.backBuffer, s.surfaces.FrameSurface, 0, 0);
            return;
        case Sub::BSet: {
            const Fields f = readFields(e, rest, false);
            if (!f.ok) return;
            ObjectEntry* entry = entryFor(e, f.i, "b_set");
            if (!table.backBufferExists || !entry || !entry->loaded) return;
            // Draws only into the back buffer; b_show puts it on screen.
            blendOver(*entry, table.backBuffer, f.x, f.y);
            DrawSurface(table.backBuffer, entry->save, f.x, f.y);
            return;
        }
        case Sub::BShow:
            if (!table.backBufferExists) return;
            e.platform.present(table.backBuffer, Rect{0, 0, 800, 600});
            return;
    }
}

}  // namespace varnel
