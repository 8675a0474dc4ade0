// The click map of "clickmap ": areas of the picture on screen, read from the "map"
// entry, become the options of the blocks after the command. Rectangles, areas keyed
// by colour on the parts sheet, "*" areas lit from the parts sheet, "#" areas with a
// highlight picture, and text areas whose label lights up under the pointer.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/ShiftJis.h"
#include "engine/ArrowStep.h"
#include "engine/Engine.h"
#include "engine/SoundLink.h"
#include "graphics/Canvas.h"
#include "script/Choice.h"
#include "script/Script.h"
#include "script/SystemIntegers.h"
#include "text/MessageWindow.h"
#include "text/ReadAloud.h"

namespace varnel {

namespace {

constexpr int kLabelTextHeight = 16;
constexpr int kLabelHeight = 24;
constexpr int kDefaultCursor = 0;
// Colour-keyed areas name cursors from 1; the animated cursors are numbered from 30.
constexpr int kAreaCursorBase = 29;

std::string_view areaText(const ChoiceState& c, int k)
{
    const auto& t = c.texts[static_cast<size_t>(k)];
    return std::string_view(t.data(), strnlen(t.data(), t.size()));
}

bool isLitArea(const ChoiceState& c, int k) { return areaText(c, k).substr(0, 1) == "*"; }
bool isHighlightArea(const ChoiceState& c, int k) { return c.areas[static_cast<size_t>(k)].hasHighlight; }
// Plain text areas show their text as a label; "*", "#" and colour-keyed ones are
// drawn by the game's own pictures.
bool hasLabel(const ChoiceState& c, int k)
{
    const std::string_view t = areaText(c, k);
    return c.areas[static_cast<size_t>(k)].kind == MapAreaKind::Rectangle && !t.empty() && t[0] != '*' && t[0] != '#';
}

void presentMapRect(Engine& e, const Surface& from, const MapRect& r)
{
    presentRect(e, from, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
}

MapRect highlightDestination(const MapArea& a)
{
    return MapRect{a.destinationX, a.destinationY, a.destinationX + (a.highlight.x1 - a.highlight.x0),
                   a.destinationY + (a.highlight.y1 - a.highlight.y0)};
}

void drawLabel(Engine& e, Surface& surface, const MapRect& box, std::string_view text, bool lit)
{
    // A dark plate behind the text keeps it readable on any picture; the lit label
    // is yellow on a blue plate.
    FillRect(surface, Rect{box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0},
             lit ? packColour(0, 64, 128) : packColour(0, 0, 0));
    const int width = choice_detail::plainTextWidth(text, kLabelTextHeight);
    choice_detail::drawPlainText(e, surface, (box.x0 + box.x1) / 2 - width / 2, box.y0 + 4, text, kLabelTextHeight,
                                 lit ? packColour(255, 255, 0) : packColour(255, 255, 255));
}

// Where the pointer is on the parts sheet, reduced to the four high bits of each component.
bool sheetKeyAt(const Surface& sheet, int x, int y, uint8_t& r, uint8_t& g, uint8_t& b)
{
    if (x < 0 || y < 0 || x >= sheet.width || y >= sheet.height) return false;
    const uint8_t* p = sheet.at(x, y);
    b = p[0] >> 4;
    g = p[1] >> 4;
    r = p[2] >> 4;
    return true;
}

int areaUnder(const EngineState& s, int x, int y)
{
    const ChoiceState& c = s.script.choice;
    for (int k = 0; k < c.count; ++k) {
        const MapArea& a = c.areas[static_cast<size_t>(k)];
        if (!c.enabled[static_cast<size_t>(k)] || a.kind != MapAreaKind::Rectangle) continue;
        if (x > a.rect.x0 && x < a.rect.x1 && y > a.rect.y0 && y < a.rect.y1) return k + 1;
    }
    uint8_t r = 0, g = 0, b = 0;
    if (!sheetKeyAt(s.surfaces.PartsSheetSurface, x, y, r, g, b)) return 0;
    for (int k = 0; k < c.count; ++k) {
        const MapArea& a = c.areas[static_cast<size_t>(k)];
        if (!c.enabled[static_cast<size_t>(k)] || a.kind != MapAreaKind::ColourKey) continue;
        if (a.keyR == r && a.keyG == g && a.keyB == b) return k + 1;
    }
    return 0;
}

// Puts the picture under area k (0-based) back on the screen.
void restoreArea(Engine& e, int k)
{
    EngineState& s = e.state;
    const ChoiceState& c = s.script.choice;
    const Surface& frame = s.surfaces.FrameSurface;
    const MapArea& a = c.areas[static_cast<size_t>(k)];
    if (a.kind != MapAreaKind::Rectangle) return;
    if (isLitArea(c, k)) {
        presentMapRect(e, frame, a.rect);
        return;
    }
    // The highlight of a "#" area is drawn at its destination, which the label box
    // does not cover: both go back.
    if (isHighlightArea(c, k)) presentMapRect(e, frame, highlightDestination(a));
    presentMapRect(e, frame, c.labelBoxes[static_cast<size_t>(k)]);
}

void lightArea(Engine& e, int k)
{
    EngineState& s = e.state;
    Surfaces& sf = s.surfaces;
    const ChoiceState& c = s.script.choice;
    const MapArea& a = c.areas[static_cast<size_t>(k)];
    if (a.kind != MapAreaKind::Rectangle) return;
    if (isLitArea(c, k)) {
        presentMapRect(e, sf.PartsSheetSurface, a.rect);
    } else if (isHighlightArea(c, k)) {
        const MapRect dest = highlightDestination(a);
        CopyRect(sf.ChoiceSurface, dest.x0, dest.y0, sf.PartsSheetSurface,
                 Rect{a.highlight.x0, a.highlight.y0, a.highlight.x1 - a.highlight.x0, a.highlight.y1 - a.highlight.y0});
        presentMapRect(e, sf.ChoiceSurface, dest);
    } else if (hasLabel(c, k)) {
        presentMapRect(e, sf.ChoiceSurface, c.labelBoxes[static_cast<size_t>(k)]);
    }
}

// Where the arrow keys put the pointer for each colour-keyed area that can be picked:
// the pixel of its colour on the parts sheet nearest the middle of all its pixels
// (1 x 1), or nothing. All the areas are found in the same two passes over the sheet.
void keyedAreaSpots(const Surface& sheet, const ChoiceState& c, std::vector<Rect>& targets)
{
    struct Spot {
        size_t option;
        uint8_t r, g, b;
        int64_t sumX = 0, sumY = 0, count = 0, bestDistance = -1;
    };
    std::vector<Spot> spots;
    for (int k = 0; k < c.count; ++k) {
        const MapArea& a = c.areas[static_cast<size_t>(k)];
        if (c.enabled[static_cast<size_t>(k)] && a.kind == MapAreaKind::ColourKey)
            spots.push_back({static_cast<size_t>(k), a.keyR, a.keyG, a.keyB});
    }
    if (spots.empty()) return;
    const int width = std::min(sheet.width, kScreenWidth), height = std::min(sheet.height, kScreenHeight);
    const auto eachKeyed = [&](auto&& take) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t r = 0, g = 0, b = 0;
                if (!sheetKeyAt(sheet, x, y, r, g, b)) continue;
                for (Spot& spot : spots)
                    if (spot.r == r && spot.g == g && spot.b == b) take(spot, x, y);
            }
    };
    eachKeyed([](Spot& spot, int x, int y) {
        spot.sumX += x;
        spot.sumY += y;
        ++spot.count;
    });
    eachKeyed([&](Spot& spot, int x, int y) {
        const int64_t cx = spot.sumX / spot.count, cy = spot.sumY / spot.count;
        const int64_t d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        if (spot.bestDistance < 0 || d < spot.bestDistance) {
            spot.bestDistance = d;
            targets[spot.option] = Rect{x, y, 1, 1};
        }
    });
}

}  // namespace

void onClickMapKey(Engine& e, Key key)
{
    EngineState& s = e.state;
    const ChoiceState& c = s.script.choice;
    if (s.choiceMode != kChoiceClickMap) return;
    // The areas the pointer can pick, by option; the hit test's own edges (the
    // rectangle's border is outside it).
    std::vector<Rect> targets(static_cast<size_t>(c.count));
    for (int k = 0; k < c.count; ++k) {
        const MapArea& a = c.areas[static_cast<size_t>(k)];
        if (!c.enabled[static_cast<size_t>(k)]) continue;
        if (a.kind == MapAreaKind::Rectangle)
            targets[static_cast<size_t>(k)] = Rect{a.rect.x0 + 1, a.rect.y0 + 1, a.rect.x1 - a.rect.x0 - 1,
                                                   a.rect.y1 - a.rect.y0 - 1};
    }
    keyedAreaSpots(s.surfaces.PartsSheetSurface, c, targets);
    const int current = c.highlighted > 0 ? c.highlighted - 1 : -1;
    const int next = arrowStep(targets, current, s.mouse[0], s.mouse[1], key);
    if (next < 0 || next == current) return;
    pointAt(e, targets[static_cast<size_t>(next)]);
    onChoiceHover(e, s.mouse[0], s.mouse[1]);
}

namespace choice_detail {

void clickMapHover(Engine& e, int x, int y)
{
    EngineState& s = e.state;
    ChoiceState& c = s.script.choice;
    const int option = areaUnder(s, x, y);
    if (option == c.highlighted) return;
    const int old = c.highlighted;
    c.highlighted = option;
    if (option > 0) readAloudHighlight(e, optionText(e, option));
    const MapArea* area = option > 0 ? &c.areas[static_cast<size_t>(option - 1)] : nullptr;
    e.platform.setCursorShape(area && area->kind == MapAreaKind::ColourKey ? area->cursor + kAreaCursorBase
                                                                          : kDefaultCursor);
    if (old > 0 && old <= c.count) restoreArea(e, old - 1);
    if (option == 0) {
        presentRect(e, s.surfaces.FrameSurface, 0, 0, kScreenWidth, kScreenHeight);
        return;
    }
    if (!getString(s.vars, 6).empty()) playByName(s.audio, audioContext(e), getString(s.vars, 7));
    lightArea(e, option - 1);
}

void chooseInClickMap(Engine& e)
{
    EngineState& s = e.state;
    ChoiceState& c = s.script.choice;
    Surfaces& sf = s.surfaces;
    // The labels were drawn for the map only: the picture from before it comes back.
    CopyRect(sf.FrameSurface, 0, 0, sf.PreviousFrameSurface, kWholeScreen);
    const int k = c.highlighted - 1;
    if (s.vars.S[kSSecondPartsSheet] != 0 && k >= 0 && k < c.count &&
        c.areas[static_cast<size_t>(k)].kind == MapAreaKind::Rectangle) {
        // The second parts sheet holds the pressed look of the areas.
        const MapRect& r = c.areas[static_cast<size_t>(k)].rect;
        CopyRect(sf.FrameSurface, r.x0, r.y0, sf.WorkSurface, Rect{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0});
    }
    presentRect(e, sf.FrameSurface, 0, 0, kScreenWidth, kScreenHeight);
    s.vars.S[kSSecondPartsSheet] = 0;
    e.platform.setCursorShape(kDefaultCursor);
}

}  // namespace choice_detail

void leaveClickMap(Engine& e)
{
    EngineState& s = e.state;
    if (s.choiceMode != kChoiceClickMap) return;
    Surfaces& sf = s.surfaces;
    // The labels were drawn into the frame for the map only.
    CopyRect(sf.FrameSurface, 0, 0, sf.PreviousFrameSurface, kWholeScreen);
    presentRect(e, sf.FrameSurface, 0, 0, kScreenWidth, kScreenHeight);
    e.platform.setCursorShape(kDefaultCursor);
    ChoiceState& c = s.script.choice;
    c.timedOption = 0;
    c.highlighted = 0;
    s.choiceMode = kChoiceNone;
}

void startClickMap(Engine& e, std::string_view name)
{
    EngineState& s = e.state;
    ChoiceState& c = s.script.choice;
    Surfaces& sf = s.surfaces;
    const size_t end = name.find_first_of(std::string_view(" \0", 2));
    if (end != std::string_view::npos) name = name.substr(0, end);
    if (!loadScript(e, "map", ScriptTarget::Aux)) {
        scriptTrace(e, "clickmap: the game has no \"map\" entry");
        return;
    }
    MapDefinition def;
    std::string error;
    const std::string_view bytes(reinterpret_cast<const char*>(s.auxImage.bytes.data()),
                                 static_cast<size_t>(s.auxImage.size));
    if (!readMapDefinition(bytes, name, def, error)) {
        scriptTrace(e, "clickmap: " + sjisToUtf8(error));
        return;
    }
    for (const std::string& warning : def.warnings) scriptTrace(e, "clickmap: " + sjisToUtf8(warning));

    auto record = c.record;
    c = ChoiceState{};
    c.record = record;
    c.count = static_cast<int>(def.areas.size());
    for (int k = 0; k < c.count; ++k) {
        const size_t i = static_cast<size_t>(k);
        const MapArea& a = def.areas[i];
        c.areas[i] = a;
        c.rects[i] = a.rect;
        c.texts[i] = a.text;
        c.enabled[i] = a.kind != MapAreaKind::Invalid ? 1 : 0;
        c.entry[i] = -1;
    }
    choice_detail::readOptionBlocks(e, true);
    bool choosable = c.timedOption > 0;
    for (int k = 0; k < c.count; ++k) {
        const size_t i = static_cast<size_t>(k);
        // An area without a block of its own leads nowhere.
        if (c.entry[i] < 0) c.enabled[i] = 0;
        choosable = choosable || c.enabled[i];
        const std::string_view text = areaText(c, k);
        const int width = choice_detail::plainTextWidth(text, kLabelTextHeight) + 32;
        const MapRect& r = c.areas[i].rect;
        const int left = (r.x0 + r.x1) / 2 - width / 2;
        const int top = (r.y0 + r.y1) / 2 - kLabelHeight / 2;
        c.labelBoxes[i] = MapRect{left, top, left + width, top + kLabelHeight};
    }
    if (!choosable) {
        scriptTrace(e, "clickmap: no area of '" + sjisToUtf8(name) + "' can be chosen; the reading goes on after it");
        c.count = 0;
        return;
    }

    CopyRect(sf.PreviousFrameSurface, 0, 0, sf.FrameSurface, kWholeScreen);
    for (int k = 0; k < c.count; ++k)
        if (hasLabel(c, k) && c.enabled[static_cast<size_t>(k)])
            drawLabel(e, sf.FrameSurface, c.labelBoxes[static_cast<size_t>(k)], areaText(c, k), false);
    CopyRect(sf.ChoiceSurface, 0, 0, sf.FrameSurface, kWholeScreen);
    for (int k = 0; k < c.count; ++k)
        if (hasLabel(c, k) && c.enabled[static_cast<size_t>(k)])
            drawLabel(e, sf.ChoiceSurface, c.labelBoxes[static_cast<size_t>(k)], areaText(c, k), true);
    presentRect(e, sf.FrameSurface, 0, 0, kScreenWidth, kScreenHeight);

    s.choiceMode = kChoiceClickMap;
    c.highlighted = 0;
    e.platform.setCursorShape(kDefaultCursor);
    choice_detail::clickMapHover(e, s.mouse[0], s.mouse[1]);
}

}  // namespace varnel
