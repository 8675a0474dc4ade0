/*
 * Builds the game screen from script commands: a background, named sprites at layout positions, an
 * overlay, and parts drawn straight onto the screen. Most commands parse their argument, update
 * the names in SceneState and the surfaces in EngineState, then call UpdateScreen. UpdateScreen
 * keeps the shown frame as the previous one, lets ComposeScene draw background, overlay and
 * sprites onto SceneSurface, applies the colour filter and runs a transition. Sprite pictures sit
 * in a round-robin cache of kSpriteSlotCount slots keyed by name, and positionSlots maps each
 * position to its slot. Layout coordinates and overlay settings live in the S system integers.
 */
#include "graphics/Scene.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "data/Archive.h"
#include "engine/Engine.h"
#include "extras/Extras.h"
#include "graphics/Canvas.h"
#include "graphics/Effects.h"
#include "graphics/Picture.h"
#include "graphics/PixelOps.h"
#include "common/Trace.h"
#include "graphics/Transition.h"
#include "script/Script.h"
#include "script/ScriptText.h"
#include "script/SystemIntegers.h"
#include "text/MessageWindow.h"

namespace varnel {

namespace {

// Caps how many characters of a picture name parsePictureArgs and OverlayCommand scan.
constexpr int kMaxPictureName = 64;
constexpr int kMaxDirectName = 32;
// A composite definition contributes at most this many part lines after its header.
constexpr int kMaxCompositeParts = 8;
// First layout slot of the n-sprite layout, n = 1 .. 4.
constexpr int kLayoutBase[5] = {0, 0, 1, 3, 6};

// Copies text into a fixed NUL-terminated field, cut to what fits. Names longer than
// the field would otherwise run into the fields after it.
template <size_t N>
void setField(std::array<char, N>& field, std::string_view text)
{
    // Filling first and copying at most N - 1 bytes keeps a NUL at the end: with N = 8,
    // "ABCDEFGHIJ" is stored as "ABCDEFG".
    field.fill('\0');
    std::memcpy(field.data(), text.data(), std::min(text.size(), N - 1));
}

int32_t& S(EngineState& s, int n)
{
    return s.vars.S[static_cast<size_t>(n)];
}

// The integer at the start of a field, as C's conversion reads it: blanks, an optional
// sign, digits; 0 when there are none. Values beyond 32 bits stop growing.
int32_t leadingInt(std::string_view text)
{
    // Examples: " -12x" gives -12, "abc" gives 0, "99999999999" gives INT32_MAX.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = std::min<int64_t>(v * 10 + (text[i] - '0'), INT32_MAX);
    return static_cast<int32_t>(negative ? -v : v);
}

// A number from a scene command that the engine uses as a position or a time, kept in
// the range it can draw or wait out; a value outside leaves one trace line.
int32_t clampedForScene(int32_t value, IntRange range, const char* what)
{
    const int32_t kept = range.clamp(value);
    if (kept != value) traceLog(std::string(what) + " " + std::to_string(value) + " clamped to " + std::to_string(kept));
    return kept;
}

// A picture held on screen by "direct" waits at most a minute.
constexpr IntRange kHoldRange{INT32_MIN, 60000};

bool startsWithDigit(std::string_view text)
{
    return !text.empty() && text[0] >= '0' && text[0] <= '9';
}

// The fields of `text` between commas; absent fields are "".
std::string_view field(std::string_view text, int k)
{
    // field("a,b,c", 1) is "b"; field("a", 2) is "" because the second comma is missing.
    for (int i = 0; i < k; ++i) {
        size_t comma = text.find(',');
        if (comma == std::string_view::npos) return {};
        text = text.substr(comma + 1);
    }
    return text.substr(0, text.find(','));
}

// A colour digit of a plain-colour background name.
int plainColourDigit(char c)
{
    // Each digit is scaled by 16, so 'f' gives 240, while 'g' gives the full 255; any other
    // character gives 0.
    if (c >= '0' && c <= '9') return (c - '0') * 16;
    if (c >= 'a' && c <= 'f') return (c - 'a' + 10) * 16;
    if (c >= 'A' && c <= 'F') return (c - 'A' + 10) * 16;
    if (c == 'g' || c == 'G') return 255;
    return 0;
}

void fillPlainColour(EngineState& s, std::string_view name)
{
    // Characters 1 to 3 of the name, after its leading letter, are the three colour digits: "S0g8"
    // gives 0, 255 and 128, and a missing digit gives 0.
    auto digit = [&](size_t i) { return i < name.size() ? plainColourDigit(name[i]) : 0; };
    Surface& bg = s.surfaces.BackgroundSurface;
    ensureScreenSized(bg);
    FillRect(
        bg, Rect{0, 0, bg.width, bg.height},
        packColour(static_cast<uint8_t>(digit(1)), static_cast<uint8_t>(digit(2)), static_cast<uint8_t>(digit(3))));
}

// The sprite cache and positionSlots are left as they are, so the pictures can be reused without
// reloading.
void emptySprites(SceneState& scene)
{
    for (auto& name : scene.positionNames) name.clear();
    scene.spriteList.fill('\0');
    scene.spriteCount = 0;
}

void markGallerySeen(Engine& e, std::string_view upperName)
{
    MarkPictureSeen(e.state, upperName);
}

// The argument of "gra ", "grb " and "bg ": the name, the transition number (-1 when
// none is given) and the position letter.
struct PictureArgs {
    std::string name;
    int transition = -1;
    char position = 0;  // 'L', 'R' or 0
};

// The name runs to a space, comma or ']' or to kMaxPictureName characters. After it, each digit
// run sets the transition, so the last run wins, and an L or R letter sets the position. "B12,5,L"
// gives name "B12", transition 5, position 'L'.
PictureArgs parsePictureArgs(std::string_view arg)
{
    PictureArgs out;
    size_t end = 0;
    while (end < arg.size() && end < static_cast<size_t>(kMaxPictureName) && arg[end] != ' ' && arg[end] != ',' &&
           arg[end] != ']')
        ++end;
    out.name.assign(arg.substr(0, end));
    // A name that ended at ']', at the end or at the length cap takes no options.
    if (end >= arg.size() || (arg[end] != ' ' && arg[end] != ',')) return out;
    // Only characters before index 63 of the argument are scanned for options.
    const size_t limit = std::min<size_t>(arg.size(), 63);
    for (size_t i = end; i < limit && arg[i] != ']';) {
        const char c = arg[i];
        if (c >= '0' && c <= '9') {
            int64_t v = 0;
            while (i < limit && arg[i] >= '0' && arg[i] <= '9')
                v = std::min<int64_t>(v * 10 + (arg[i++] - '0'), INT32_MAX);
            out.transition = static_cast<int>(v);
            continue;
        }
        if (c == 'L' || c == 'l') out.position = 'L';
        if (c == 'R' || c == 'r') out.position = 'R';
        ++i;
    }
    return out;
}

// Joins positions 0 and 1, so an empty left and "BOB" on the right give ",BOB", which
// SpriteCommand then reads as a two-position list.
void listFromTwoPositions(SceneState& scene)
{
    setField(scene.spriteList, scene.positionNames[0] + "," + scene.positionNames[1]);
}

// Fills cache slot `slot` with the sprite `name`: image and mask, side by side in one
// picture for TACHI_TYPE 1, otherwise the mask under the name with an "M" first.
void fillCacheSlot(EngineState& s, int slot, const std::string& name)
{
    SpriteSlotSurfaces& surfaces = s.surfaces.SpriteSlots[static_cast<size_t>(slot)];
    // TACHI_TYPE 1 keeps the image in the left half and the mask in the right; for an odd width
    // the last column is in neither.
    if (s.definition.tachiType == 1) {
        Surface& scratch = s.surfaces.LoadScratchSurface;
        if (LoadPicture(s.archives, name, scratch)) {
            const int w = scratch.width / 2, h = scratch.height;
            surfaces.image.resize(w, h);
            surfaces.mask.resize(w, h);
            CopyRect(surfaces.image, 0, 0, scratch, Rect{0, 0, w, h});
            CopyRect(surfaces.mask, 0, 0, scratch, Rect{w, 0, w, h});
        }
    } else {
        LoadPicture(s.archives, name, surfaces.image);
        std::string maskName = name;
        // The mask name replaces the first character: "B012" looks for "M012".
        if (!maskName.empty()) maskName[0] = 'M';
        LoadPicture(s.archives, maskName, surfaces.mask);
    }
    // The name is recorded whether or not the loads succeeded, so a later lookup of this name
    // finds this slot.
    s.scene.cacheNames[static_cast<size_t>(slot)] = name;
}

int findCacheSlot(const SceneState& scene, const std::string& name)
{
    for (int i = 0; i < kSpriteSlotCount; ++i)
        if (scene.cacheNames[static_cast<size_t>(i)] == name) return i;
    return -1;
}

void loadSprites(EngineState& s)
{
    SceneState& scene = s.scene;
    // Each miss fills one slot and the scan starts again, since a fill may have taken
    // the slot an earlier position found. With at most five names in five slots this
    // settles quickly; the bound only guards the loop.
    for (int fills = 0; fills < 4 * kSpriteSlotCount;) {
        bool missed = false;
        for (int k = 0; k < scene.spriteCount; ++k) {
            const std::string& name = scene.positionNames[static_cast<size_t>(k)];
            // Empty positions have nothing to load, and names starting with '#' are composites
            // drawn from their definitions rather than from the cache.
            if (name.empty() || name[0] == '#') continue;
            const int slot = findCacheSlot(scene, name);
            if (slot >= 0) {
                scene.positionSlots[static_cast<size_t>(k)] = slot;
                continue;
            }
            // nextCacheSlot cycles through the slots, so a miss replaces the slot filled longest
            // ago.
            fillCacheSlot(s, scene.nextCacheSlot, name);
            scene.nextCacheSlot = (scene.nextCacheSlot + 1) % kSpriteSlotCount;
            ++fills;
            missed = true;
            break;
        }
        if (!missed) return;
    }
}

void drawOverlay(EngineState& s)
{
    Surface& scene = s.surfaces.SceneSurface;
    const Surface& overlay = s.surfaces.OverlaySurface;
    // Positions are clamped where they are used as well: a loaded game or the overlay
    // command can set them without passing through a script assignment.
    const int x = kPositionRange.clamp(S(s, kSOverlayX)), y = kPositionRange.clamp(S(s, kSOverlayY));
    const int weight = S(s, kSOverlayWeight);
    // With no weight the overlay picture is treated as image and mask side by side and drawn
    // masked.
    if (weight == 0) {
        DrawMaskedSideBySide(scene, overlay, x, y);
        return;
    }
    // The mixed overlay is clipped to the scene: a position that puts part of it
    // outside mixes only the part inside.
    const int x0 = std::max(x, 0);
    const int sx = x0 - x;
    const int width = std::min(overlay.width - sx, scene.width - x0);
    // CrossFadeRow is handed 8-byte groups: a width of 100 pixels is 300 bytes, or 37 groups, and
    // the last 4 bytes stay unmixed. A position past the right edge makes the width negative and
    // the overlay is skipped.
    const int groups = (3 * width) / 8;
    if (groups <= 0) return;
    for (int r = std::max(0, -y); r < overlay.height && y + r < scene.height; ++r) {
        uint8_t* row = scene.row(y + r) + 3 * x0;
        // The scene row is both the first input and the output, so the mix is done in place.
        CrossFadeRow(row, overlay.row(r) + 3 * sx, weight, groups, row);
    }
}

void drawSprite(Engine& e, int count, int k)
{
    EngineState& s = e.state;
    SceneState& scene = s.scene;
    const std::string& name = scene.positionNames[static_cast<size_t>(k)];
    // With more than one position, an empty one is a gap in the layout and draws nothing.
    if (count > 1 && name.empty()) return;
    // kLayoutBase gives each sprite count its own run of layout slots: 0 for one, 1-2 for two, 3-5
    // for three, 6-9 for four. A count of 3 with k = 2 reads layout slot 5.
    const int slotIndex = kLayoutBase[count] + k;
    const int x = kPositionRange.clamp(S(s, kSLayoutX + slotIndex));
    const int y = kPositionRange.clamp(S(s, kSLayoutY + slotIndex));
    if (!name.empty() && name[0] == '#') {
        DrawCompositeSprite(e, name, x, y);
        return;
    }
    const int slot = std::clamp(scene.positionSlots[static_cast<size_t>(k)], 0, kSpriteSlotCount - 1);
    const SpriteSlotSurfaces& pictures = s.surfaces.SpriteSlots[static_cast<size_t>(slot)];
    // The layout X is the sprite's centre, so half the image width is taken off; Y is its top
    // edge.
    DrawMasked(s.surfaces.SceneSurface, pictures.image, pictures.mask, x - pictures.image.width / 2, y);
}

std::string_view trimmed(std::string_view t)
{
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.remove_suffix(1);
    return t;
}

}  // namespace

// Ten layout slots, as many as kLayoutBase uses for one to four sprites; every Y ends as 0 and
// every X as the definition's tachiDefault.
void InstallSpriteLayout(EngineState& s)
{
    static constexpr int32_t kBuiltIn[10] = {400, 250, 550, 200, 400, 600, 100, 300, 500, 700};
    for (int i = 0; i < 10; ++i) {
        S(s, kSLayoutX + i) = kBuiltIn[i];
        S(s, kSLayoutY + i) = 0;
    }
    for (int i = 0; i < 10; ++i) S(s, kSLayoutX + i) = s.definition.tachiDefault[static_cast<size_t>(i)];
}

void ReadCompositeDefinitions(Engine& e)
{
    SceneState& scene = e.state.scene;
    scene.compositeDefinitions.clear();
    if (!loadScript(e, "_sprset", ScriptTarget::Aux)) return;
    const ScriptImage& img = e.state.auxImage;
    const char* bytes = reinterpret_cast<const char*>(img.bytes.data());
    // The script bytes are read as NUL-ended lines; pos steps past each NUL to the next line.
    for (int pos = 0; pos < img.size;) {
        const std::string_view raw(bytes + pos);
        pos += static_cast<int>(raw.size()) + 1;
        std::string line = upperSjis(raw);
        while (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        scene.compositeDefinitions.push_back(line);
        // The ":END" line is kept in the list before reading stops.
        if (line == ":END") break;
    }
}

void InitScene(Engine& e)
{
    EngineState& s = e.state;
    SceneState& scene = s.scene;
    scene.cacheNames.fill("0");
    scene.nextCacheSlot = 0;
    scene.positionSlots.fill(0);
    emptySprites(scene);
    scene.backgroundName.fill('\0');
    scene.overlayName.fill('\0');
    scene.deferredUpdate = false;
    scene.backgroundChanged = false;
    InstallSpriteLayout(s);
    ReadCompositeDefinitions(e);
    // An order of 250 is neither 0 nor 1, so ComposeScene draws the overlay at neither point until
    // a script sets one of those.
    S(s, kSOverlayOrder) = 250;
    S(s, kSOverlayX) = 550;
}

void DrawCompositeSprite(Engine& e, std::string_view name, int x, int y)
{
    EngineState& s = e.state;
    const auto& lines = s.scene.compositeDefinitions;
    std::string header = upperSjis(name);
    if (header.empty()) return;
    // "#ABC" is looked up as the header line ":ABC"; definitions were upper-cased when read, and
    // so is the name here.
    header[0] = ':';
    auto it = std::find(lines.begin(), lines.end(), header);
    if (it == lines.end()) return;
    int base = 0;
    Surface image, mask;
    int parts = 0;
    for (++it; it != lines.end() && parts < kMaxCompositeParts; ++it, ++parts) {
        const std::string& line = *it;
        // A part list ends at the next header line or after kMaxCompositeParts parts.
        if (!line.empty() && line[0] == ':') break;
        const size_t comma = line.find(',');
        const std::string part(trimmed(std::string_view(line).substr(0, comma)));
        int dx = 0, dy = 0;
        // A part that does not load is drawn from what the work pictures held before.
        LoadPicture(s.archives, part, image);
        std::string maskName = part;
        if (!maskName.empty()) maskName[0] = 'M';
        LoadPicture(s.archives, maskName, mask);
        if (comma != std::string::npos) {
            dx = kPositionRange.clamp(leadingInt(field(line, 1)));
            dy = kPositionRange.clamp(leadingInt(field(line, 2)));
        } else {
            // A part without offsets sets the base to minus half its width, centring it and every
            // later part on x. With x 400 and a 200-wide base part, a later part with dx 30 is
            // drawn at 400 + 30 - 100 = 330; earlier parts had base 0.
            base = -(image.width / 2);
        }
        DrawMasked(s.surfaces.SceneSurface, image, mask, saturatingAdd(saturatingAdd(x, dx), base),
                   saturatingAdd(y, dy));
    }
}

// Returns the transition number to present with: 1 by default, 0 when every position ends empty.
int SpriteCommand(Engine& e, std::string_view list)
{
    EngineState& s = e.state;
    SceneState& scene = s.scene;
    const std::string arg = upperSjis(list);
    if (!s.skipActive && S(s, kSAutoSpeed) != 1) ++scene.spriteShowCounter;

    for (int k = 0; k < kSpritePositions; ++k) {
        const std::string_view f = field(arg, k);
        // "-" keeps a position's previous name, and any other field, empty ones included, replaces
        // it: previous "A,B" with "-,C" gives "A" and "C".
        if (f != "-") scene.positionNames[static_cast<size_t>(k)].assign(f);
    }
    int last = -1;
    for (int k = kSpritePositions - 1; k >= 0; --k)
        if (!scene.positionNames[static_cast<size_t>(k)].empty()) {
            last = k;
            break;
        }
    if (arg.empty() || last < 0) {
        scene.spriteCount = 0;
        scene.spriteList.fill('\0');
        return 0;
    }
    int transition = 1;
    int count = last + 1;
    const std::string& lastName = scene.positionNames[static_cast<size_t>(last)];
    // A last field starting with a digit is the transition, not a sprite: "A,B,3" shows two
    // sprites with transition 3.
    if (startsWithDigit(lastName)) {
        transition = leadingInt(lastName);
        count = last;
    }
    // A trailing comma adds an empty position: "A," gives a two-sprite layout with A on the left
    // and nothing on the right.
    if (arg.back() == ',') ++count;
    // Five positions exist; a trailing "," after a fifth name cannot add a sixth.
    count = std::min(count, kSpritePositions);
    // This happens for a list such as ",2": no sprite is left, and transition 2 is still returned.
    if (count == 1 && scene.positionNames[0].empty()) {
        scene.spriteCount = 0;
        scene.spriteList.fill('\0');
        return transition;
    }
    scene.spriteCount = count;
    std::string joined;
    for (int k = 0; k < count; ++k) {
        if (k) joined += ',';
        joined += scene.positionNames[static_cast<size_t>(k)];
    }
    setField(scene.spriteList, joined);
    // Every named position gets its cache slot here, before ComposeScene draws from the slots.
    loadSprites(s);
    return transition;
}

void ComposeScene(Engine& e)
{
    EngineState& s = e.state;
    Surfaces& sf = s.surfaces;
    ensureScreenSized(sf.SceneSurface);
    // A background smaller than the screen leaves black around it, not the old scene.
    if (sf.BackgroundSurface.width < kScreenWidth || sf.BackgroundSurface.height < kScreenHeight)
        FillRect(sf.SceneSurface, Rect{0, 0, kScreenWidth, kScreenHeight}, 0);
    DrawSurface(sf.SceneSurface, sf.BackgroundSurface, 0, 0);

    const bool overlayOn = S(s, kSOverlayOn) == 1;
    // Overlay order 0 puts the overlay under the sprites, and order 1 (below) puts it over them.
    if (overlayOn && S(s, kSOverlayOrder) == 0) drawOverlay(s);

    const int count = s.scene.spriteCount;
    const int sw = S(s, kSSpriteOrder);
    // Each case draws the layout's front position last; kSSpriteOrder swaps the order for two and
    // four sprites. Only counts 1 to 4 have layout slots in kLayoutBase, so any other count draws
    // no sprite.
    switch (count) {
        case 1:
            drawSprite(e, 1, 0);
            break;
        case 2:
            for (int k : sw == 0 ? std::array<int, 2>{0, 1} : std::array<int, 2>{1, 0}) drawSprite(e, 2, k);
            break;
        case 3:
            for (int k : {0, 2, 1}) drawSprite(e, 3, k);
            break;
        case 4:
            for (int k : sw == 0 ? std::array<int, 4>{0, 1, 3, 2} : std::array<int, 4>{3, 2, 0, 1}) drawSprite(e, 4, k);
            break;
        default:
            break;
    }

    if (overlayOn && S(s, kSOverlayOrder) == 1) drawOverlay(s);
    invalidateWindowLayer(e);
}

void UpdateScreen(Engine& e, int transition)
{
    EngineState& s = e.state;
    Surfaces& sf = s.surfaces;
    s.modalBusy = true;
    ensureScreenSized(sf.FrameSurface);
    ensureScreenSized(sf.PreviousFrameSurface);
    // The frame shown now is kept as the previous one before anything is composed, so the
    // transition runs from what was on screen.
    DrawSurface(sf.PreviousFrameSurface, sf.FrameSurface, 0, 0);

    ComposeScene(e);
    ApplyColourFilter(sf.SceneSurface, S(s, kSColourFilter), S(s, kSFilterDarkening));

    const int presentation = S(s, kSScenePresentation);
    // Presentation 2 always shows the scene in two stages in the full-screen text layout;
    // presentation 1 does so only after a background change.
    if (S(s, kSTextLayout) != 0 && (presentation == 2 || (presentation == 1 && s.scene.backgroundChanged))) {
        // In the full-screen text layout the bare scene is shown first, then the
        // darkened page fades over it.
        DrawSurface(sf.FrameSurface, sf.SceneSurface, 0, 0);
        RunTransition(e, transition);
        DrawSurface(sf.PreviousFrameSurface, sf.FrameSurface, 0, 0);
        s.scene.backgroundChanged = false;
        transition = 6;
        s.modalBusy = true;
    }
    EndEmotionMark(e);
    buildFrameWithWindow(e);
    RunTransition(e, transition);
}

// The first letter of the name picks the kind: A is a background picture, B a sprite, S a
// plain-colour background. When deferred, the state is changed but the screen is not updated.
void PictureCommand(Engine& e, std::string_view argument, bool deferred)
{
    EngineState& s = e.state;
    SceneState& scene = s.scene;
    scene.deferredUpdate = deferred;
    const PictureArgs args = parsePictureArgs(argument);
    if (args.name.empty()) return;
    switch (args.name[0]) {
        case 'A':
        case 'a': {
            scene.backgroundChanged = true;
            markGallerySeen(e, upperSjis(args.name));
            setField(scene.backgroundName, args.name);
            // A failed load leaves the screen as it is, although backgroundChanged and the
            // remembered name are already set.
            if (!LoadPicture(s.archives, args.name, s.surfaces.BackgroundSurface)) return;
            if (deferred) return;
            // A new background takes the sprites away.
            emptySprites(scene);
            UpdateScreen(e, args.transition);
            return;
        }
        case 'B':
        case 'b': {
            if (args.position == 0) {
                scene.spriteCount = 1;
                setField(scene.spriteList, args.name);
                for (int k = 0; k < 4; ++k) scene.positionNames[static_cast<size_t>(k)].clear();
            } else if (args.position == 'L') {
                scene.positionNames[0] = upperSjis(args.name);
                listFromTwoPositions(scene);
            } else {
                // A right-hand sprite arriving while a single sprite is shown clears position 0,
                // so the single one does not stay on the left.
                if (scene.spriteCount == 1) scene.positionNames[0].clear();
                scene.positionNames[1] = upperSjis(args.name);
                listFromTwoPositions(scene);
            }
            // The list goes through SpriteCommand so that it is parsed the same way as the sprite
            // command; its returned transition is ignored in favour of args.transition.
            SpriteCommand(e, fieldText(scene.spriteList));
            if (!deferred) UpdateScreen(e, args.transition);
            return;
        }
        case 'S':
        case 's':
            scene.backgroundChanged = true;
            setField(scene.backgroundName, args.name);
            fillPlainColour(s, args.name);
            if (deferred) return;
            emptySprites(scene);
            UpdateScreen(e, args.transition);
            return;
        default:
            return;
    }
}

void BackgroundCommand(Engine& e, std::string_view argument)
{
    EngineState& s = e.state;
    SceneState& scene = s.scene;
    const PictureArgs args = parsePictureArgs(argument);
    scene.backgroundChanged = true;
    if (args.name.empty()) return;
    // The name is remembered for pictures too, so a saved game rebuilds the background
    // that is really shown.
    setField(scene.backgroundName, args.name);
    if (args.name[0] == 'S' || args.name[0] == 's') {
        fillPlainColour(s, args.name);
    } else {
        markGallerySeen(e, upperSjis(args.name));
        if (!LoadPicture(s.archives, args.name, s.surfaces.BackgroundSurface)) return;
    }
    // deferredUpdate is whatever the last PictureCommand set it to.
    if (scene.deferredUpdate) return;
    emptySprites(scene);
    UpdateScreen(e, args.transition);
}

void SpritesCommand(Engine& e, std::string_view argument)
{
    UpdateScreen(e, SpriteCommand(e, argument));
}

void ClearSpritesCommand(Engine& e, std::string_view argument)
{
    SceneState& scene = e.state.scene;
    // A last character of L or R clears only that side. Leading digits give the transition, so
    // "3L" clears the left sprite with transition 3, and "L" uses 0.
    const char last = argument.empty() ? '\0' : argument.back();
    if (last == 'L' || last == 'l') {
        scene.positionNames[0].clear();
        listFromTwoPositions(scene);
    } else if (last == 'R' || last == 'r') {
        scene.positionNames[1].clear();
        listFromTwoPositions(scene);
    } else {
        scene.positionNames[0].clear();
        scene.positionNames[1].clear();
        scene.spriteCount = 0;
        scene.spriteList.fill('\0');
    }
    int n = 0;
    for (size_t i = 0; i < argument.size() && argument[i] >= '0' && argument[i] <= '9'; ++i)
        n = static_cast<int>(std::min<int64_t>(int64_t{n} * 10 + (argument[i] - '0'), INT32_MAX));
    UpdateScreen(e, n);
}

void OverlayCommand(Engine& e, std::string_view argument)
{
    EngineState& s = e.state;
    size_t end = 0;
    while (end < argument.size() && end < static_cast<size_t>(kMaxPictureName) && argument[end] != ',' &&
           argument[end] != ' ')
        ++end;
    // The argument reads as "NAME,transition,x,y". "OV1,2,100,50" sets transition 2 and position
    // 100, 50; a bare name keeps the old position and uses transition 1.
    const std::string name(argument.substr(0, end));
    std::string_view rest = end < argument.size() ? argument.substr(end + 1) : std::string_view();
    int transition = 1;
    const bool more = end < argument.size();
    if (more) {
        const std::string_view f0 = field(rest, 0);
        transition = leadingInt(f0);
        // Fields are counted by commas, so a position is changed only when its field is present.
        const size_t fields = static_cast<size_t>(std::count(rest.begin(), rest.end(), ',')) + 1;
        if (fields > 1) S(s, kSOverlayX) = clampedForScene(leadingInt(field(rest, 1)), kPositionRange, "ovr x");
        if (fields > 2) S(s, kSOverlayY) = clampedForScene(leadingInt(field(rest, 2)), kPositionRange, "ovr y");
    }
    setField(s.scene.overlayName, name);
    // "off" in any case turns the overlay off; the name is still remembered.
    if (upperSjis(name) == "OFF") {
        S(s, kSOverlayOn) = 0;
    } else {
        LoadPicture(s.archives, name, s.surfaces.OverlaySurface);
        S(s, kSOverlayOn) = 1;
    }
    // The overlay takes the screen from the message window: the window counts as
    // closed, and the frame is built without it.
    s.messageWindow.open = false;
    UpdateScreen(e, transition);
}

void PartsLoadCommand(Engine& e, std::string_view argument)
{
    EngineState& s = e.state;
    const size_t comma = argument.find(',');
    LoadPicture(s.archives, argument.substr(0, comma), s.surfaces.PartsSheetSurface);
    if (comma == std::string_view::npos) {
        // The second sheet, when given, goes into WorkSurface, and kSSecondPartsSheet records
        // whether one was loaded.
        S(s, kSSecondPartsSheet) = 0;
        return;
    }
    LoadPicture(s.archives, argument.substr(comma + 1), s.surfaces.WorkSurface);
    S(s, kSSecondPartsSheet) = 1;
}

void PartsSetCommand(Engine& e, std::string_view argument)
{
    EngineState& s = e.state;
    std::string text = upperSjis(argument);
    std::replace(text.begin(), text.end(), '\t', ' ');
    int v[6] = {};
    // The six fields are the source left, top, right and bottom on the parts sheet, then the
    // screen x and y. A field that fails to evaluate ends the command with nothing drawn.
    for (int i = 0; i < 6; ++i) {
        ExprContext ctx = expressionContext(e);
        v[i] = evaluate(ctx, field(text, i));
        if (!finishExpression(e, ctx)) return;
        v[i] = clampedForScene(v[i], kPositionRange, "ptset field");
    }
    // For 10,20,60,50,300,400 a 50 x 30 piece from (10,20) is drawn at (300,400); a rectangle that
    // is empty or reversed draws nothing.
    const int w = v[2] - v[0], h = v[3] - v[1];
    if (w <= 0 || h <= 0) return;
    // Straight onto the screen: the frame itself is not touched, so the next
    // presentation or repaint takes the parts away again.
    Surface screen;
    ReadScreen(e, screen);
    DrawColourKeyed(screen, v[4], v[5], s.surfaces.PartsSheetSurface, Rect{v[0], v[1], w, h});
    presentRect(e, screen, v[4], v[5], w, h);
}

void DirectCommand(Engine& e, std::string_view argument)
{
    EngineState& s = e.state;
    const uint32_t begin = e.platform.tickCount();
    s.interpreterEnabled = false;
    size_t comma = argument.find(',');
    // The name ends at the first comma or after kMaxDirectName characters.
    std::string_view name = argument.substr(0, std::min({comma, argument.size(), static_cast<size_t>(kMaxDirectName)}));
    std::string_view rest = comma == std::string_view::npos ? std::string_view() : argument.substr(comma + 1);
    // Without a comma nothing is held; a negative time also holds nothing, since the wait loop
    // never runs.
    const int hold = rest.empty() ? 0 : clampedForScene(leadingInt(field(rest, 0)), kHoldRange, "direct time");
    const int x = clampedForScene(leadingInt(field(rest, 1)), kPositionRange, "direct x");
    const int y = clampedForScene(leadingInt(field(rest, 2)), kPositionRange, "direct y");
    Surface& sheet = s.surfaces.PartsSheetSurface;
    LoadPicture(s.archives, name, sheet);
    Surface screen;
    ReadScreen(e, screen);
    DrawSurface(screen, sheet, x, y);
    presentRect(e, screen, x, y, sheet.width, sheet.height);
    // Window events keep coming while the picture is held.
    while (static_cast<int32_t>(e.platform.tickCount() - begin) < hold && !closeAsked(e)) {
        const int32_t left = hold - static_cast<int32_t>(e.platform.tickCount() - begin);
        // Sleeping at most 10 ms at a time lets a close request end the wait promptly.
        e.platform.sleep(std::min<int32_t>(left, 10));
        e.platform.pumpEvents();
    }
    s.interpreterEnabled = true;
}

// Makes whatever is on screen now, parts drawn by PartsSet or Direct included, part of both the
// scene and the frame, so later presentations keep it.
void FixCommand(Engine& e)
{
    EngineState& s = e.state;
    Surfaces& sf = s.surfaces;
    Surface screen;
    ReadScreen(e, screen);
    ensureScreenSized(sf.SceneSurface);
    DrawSurface(sf.SceneSurface, screen, 0, 0);
    // Weight 0 makes drawOverlay draw the overlay masked instead of mixed.
    S(s, kSOverlayWeight) = 0;
    ensureScreenSized(sf.FrameSurface);
    DrawSurface(sf.FrameSurface, sf.SceneSurface, 0, 0);
    invalidateWindowLayer(e);
}

void WipeSetCommand(Engine& e, std::string_view argument)
{
    EngineState& s = e.state;
    LoadPicture(s.archives, argument, s.surfaces.WipeMaskSurface);
    // The wipe mask's name goes into the same field as the overlay's name.
    setField(s.scene.overlayName, argument);
}

}  // namespace varnel
