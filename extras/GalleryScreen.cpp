#include "extras/GalleryScreen.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "data/ScriptCoding.h"
#include "data/ShiftJis.h"
#include "engine/ArrowStep.h"
#include "engine/Engine.h"
#include "engine/FramePacer.h"
#include "engine/SoundLink.h"
#include "extras/Extras.h"
#include "extras/RecollectionScreen.h"
#include "graphics/Canvas.h"
#include "graphics/Picture.h"
#include "graphics/PixelOps.h"
#include "common/Trace.h"
#include "script/Script.h"
#include "script/ScriptText.h"
#include "script/SystemIntegers.h"
#include "script/VariableBank.h"
#include "text/GlyphRenderer.h"
#include "text/MessageWindow.h"
#include "text/ReadAloud.h"
#include "text/TextFlow.h"
#include "text/VoiceLink.h"

namespace varnel {

namespace {

// Pictures this tall or this wide are shown part by part and scrolled.
constexpr int kTallPicture = 700;
constexpr int kWidePicture = 900;

GalleryState& galleryOf(Engine& e)
{
    return e.state.extras.gallery;
}

const View* openView(const GalleryState& g)
{
    if (g.view < 0 || g.view >= static_cast<int>(g.definition.views.size())) return nullptr;
    return &g.definition.views[static_cast<size_t>(g.view)];
}

const ViewSet* currentSet(const GalleryState& g)
{
    const View* v = openView(g);
    if (!v || g.set < 0 || g.set >= static_cast<int>(v->sets.size())) return nullptr;
    return &v->sets[static_cast<size_t>(g.set)];
}

// The definition's decoded bytes, read straight from the archives.
std::optional<std::vector<uint8_t>> viewBytes(const EngineState& s)
{
    const std::optional<ArchiveLocation> where = s.archives.findScript(upperSjis("view"));
    if (!where || s.archives.entry(*where).size > kMaxScriptEntrySize) return std::nullopt;
    std::optional<std::vector<uint8_t>> bytes = s.archives.read(*where);
    if (bytes) negateBytes(bytes->data(), bytes->size());
    return bytes;
}

bool pictureSeen(const EngineState& s, const std::string& name)
{
    const auto found = s.extras.pictureNumbers.find(name);
    if (found == s.extras.pictureNumbers.end()) return false;
    for (int n : found->second)
        if (testFlag(s.vars.galleryFlags, n)) return true;
    return false;
}

Rect buttonRect(const ViewRect& r)
{
    if (!r.present()) return Rect{};
    return Rect{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
}

bool buttonActive(const ViewButton& b, int set)
{
    return b.defined && set >= b.firstSet && set <= b.lastSet;
}

// The menu button of the view itself: the digit of "VIEW_" + d sits sixth in its name.
bool isOwnMenu(const GalleryState& g, int d)
{
    return g.name.size() >= 6 && g.name[5] == static_cast<char>('0' + d);
}

// The rectangle an element lights up; empty when it has none.
Rect elementRect(const GalleryState& g, int code)
{
    const View* v = openView(g);
    if (!v) return Rect{};
    if (code >= 1 && code <= kViewItemCount) {
        const size_t n = static_cast<size_t>(code);
        if (v->itemX[n] < 0 && v->itemY[n] < 0) return Rect{};
        return Rect{v->itemX[n], v->itemY[n], std::max(v->thumbWidth, 0), std::max(v->thumbHeight, 0)};
    }
    if (code == kGalleryNext) return buttonRect(v->next);
    if (code == kGalleryPrev) return buttonRect(v->prev);
    if (code == kGalleryExit) return buttonRect(v->exit);
    if (code >= kGalleryPageBase && code < kGalleryPageBase + kViewPageButtons)
        return buttonRect(v->pages[static_cast<size_t>(code - kGalleryPageBase)].rect);
    if (code >= kGalleryMenuBase && code < kGalleryMenuBase + kViewMenuButtons)
        return buttonRect(g.menus[static_cast<size_t>(code - kGalleryMenuBase)].rect);
    return Rect{};
}

int itemState(const GalleryState& g, int item)
{
    if (g.set < 0 || g.set >= static_cast<int>(g.states.size())) return kItemNone;
    return g.states[static_cast<size_t>(g.set)][static_cast<size_t>(item)];
}

// Calls `visit` with each element the pointer can use, in the hit order: items that can
// be used, NEXT, PREV, EXIT, the active page buttons, the active menu buttons. Stops at
// the first element `visit` accepts and returns its code; 0 when it accepts none.
template <typename Visit>
int firstUsable(const GalleryState& g, Visit visit)
{
    const View* v = openView(g);
    if (!v) return 0;
    for (int n = 1; n <= kViewItemCount; ++n)
        if (itemState(g, n) >= kItemPartly && visit(n)) return n;
    for (int code : {kGalleryNext, kGalleryPrev, kGalleryExit})
        if (visit(code)) return code;
    for (int n = 0; n < kViewPageButtons; ++n)
        if (buttonActive(v->pages[static_cast<size_t>(n)], g.set) && visit(kGalleryPageBase + n))
            return kGalleryPageBase + n;
    for (int d = 0; d < kViewMenuButtons; ++d)
        if (buttonActive(g.menus[static_cast<size_t>(d)], g.set) && !isOwnMenu(g, d) && visit(kGalleryMenuBase + d))
            return kGalleryMenuBase + d;
    return 0;
}

std::vector<int> usableCodes(const GalleryState& g)
{
    std::vector<int> codes;
    firstUsable(g, [&](int code) {
        codes.push_back(code);
        return false;
    });
    return codes;
}

// The element under (x, y) in the hit order; 0 for none. Asked at every pointer move,
// so it lists nothing.
int hitTest(const GalleryState& g, int x, int y)
{
    return firstUsable(g, [&](int code) { return elementRect(g, code).contains(x, y); });
}

// Whether an element lights up while hovered. With one set, NEXT and PREV lead nowhere
// and do not (the music room's NEXT replays its track); a scene lights up only once
// it is unlocked.
bool lightsUp(const GalleryState& g, const View& v, int code)
{
    const bool pageTurn = code == kGalleryNext || code == kGalleryPrev;
    if (pageTurn) return v.sets.size() > 1 || v.type == ViewType::Music;
    if (v.type == ViewType::Scenes && code <= kViewItemCount) return itemState(g, code) == kItemComplete;
    return true;
}

// A rectangle clipped to the screen, or empty.
Rect onScreen(Rect r)
{
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + r.width, kScreenWidth), y1 = std::min(r.y + r.height, kScreenHeight);
    if (x1 <= x0 || y1 <= y0) return Rect{};
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

void showRect(Engine& e, const Surface& look, Rect r)
{
    r = onScreen(r);
    if (r.width == 0) return;
    Surface& frame = e.state.surfaces.FrameSurface;
    CopyRect(frame, r.x, r.y, look, r);
    presentRect(e, frame, r.x, r.y, r.width, r.height);
}

// Loads a picture into an 800 x 600 surface from its top-left corner, the rest black.
// False (the surface black) when there is no such picture.
bool loadPage(const EngineState& s, const std::string& name, Surface& target)
{
    FillRect(target, Rect{0, 0, target.width, target.height}, 0);
    if (name.empty()) return false;
    Surface picture;
    if (!LoadPicture(s.archives, name, picture)) return false;
    CopyRect(target, 0, 0, picture, Rect{0, 0, picture.width, picture.height});
    return true;
}

// Draws digit d of the digit strip (image left, mask right, rows 0-9) at (x, y).
void drawDigit(Surface& target, const Surface& strip, int d, int x, int y)
{
    const int w = strip.width / 2, h = strip.height / 10;
    if (w <= 0 || h <= 0) return;
    Surface image(w, h), mask(w, h);
    CopyRect(image, 0, 0, strip, Rect{0, d * h, w, h});
    CopyRect(mask, 0, 0, strip, Rect{w, d * h, w, h});
    DrawMasked(target, image, mask, x, y);
}

void drawPercentage(EngineState& s, const GalleryState& g, const View& v)
{
    if (!g.hasDigits || v.perX < 0 || v.perY < 0 || g.pictures <= 0) return;
    Surface& normal = s.surfaces.SceneSurface;
    const int w = g.digits.width / 2;
    const int value = galleryPercent(g.picturesSeen, g.pictures);
    if (g.picturesSeen >= g.pictures) {
        drawDigit(normal, g.digits, 1, v.perX, v.perY);
        drawDigit(normal, g.digits, 0, v.perX + w, v.perY);
        drawDigit(normal, g.digits, 0, v.perX + 2 * w, v.perY);
        return;
    }
    if (value >= 10) drawDigit(normal, g.digits, value / 10, v.perX + w, v.perY);
    drawDigit(normal, g.digits, value % 10, v.perX + 2 * w, v.perY);
}

// The four entries that would leave the view by a saved game.
void disableSaveAndLoad(Engine& e)
{
    MenuState& m = e.state.menus;
    for (PopupEntry entry : {PopupEntry::QuickLoad, PopupEntry::QuickSave, PopupEntry::Load, PopupEntry::Save})
        m.popup[static_cast<size_t>(entry)] = false;
    m.loadButton = m.saveButton = false;
}

void freePlates(GalleryState& g)
{
    g.plate = Surface();
    g.plate2 = Surface();
    g.digits = Surface();
    g.highlighted = Surface();
    g.picture = Surface();
    g.hasPlate = g.hasPlate2 = g.hasDigits = false;
}

// Item states and counters of every set; with automatic unlocking (no "PLATE2") one
// seen picture of an item unlocks all of them.
void countItems(EngineState& s, GalleryState& g, const View& v)
{
    g.states.assign(v.sets.size(), {});
    g.pictures = g.picturesSeen = g.scenes = g.scenesUnlocked = 0;
    for (size_t k = 0; k < v.sets.size(); ++k) {
        for (int n = 1; n <= kViewItemCount; ++n) {
            const ViewItem& item = v.sets[k].items[static_cast<size_t>(n)];
            if (!item.defined) continue;
            uint8_t state = kItemLocked;
            switch (v.type) {
                case ViewType::Pictures: {
                    const int total = static_cast<int>(item.pictures.size());
                    int seen = 0;
                    for (const std::string& p : item.pictures) seen += pictureSeen(s, p) ? 1 : 0;
                    if (!g.hasPlate2 && seen > 0) {
                        for (const std::string& p : item.pictures) MarkPictureSeen(s, p);
                        seen = total;
                    }
                    g.pictures += total;
                    g.picturesSeen += seen;
                    state = seen == 0 ? kItemLocked : seen < total ? kItemPartly : kItemComplete;
                    break;
                }
                case ViewType::Scenes: {
                    const bool unlocked = testFlag(s.vars.E, item.eFlag);
                    ++g.scenes;
                    g.scenesUnlocked += unlocked ? 1 : 0;
                    state = unlocked ? kItemComplete : kItemLocked;
                    break;
                }
                default:
                    state = kItemPartly;
                    break;
            }
            g.states[k][static_cast<size_t>(n)] = state;
        }
    }
}

void leaveView(Engine& e)
{
    EngineState& s = e.state;
    GalleryState& g = s.extras.gallery;
    musicForScript(e, 0);
    freePlates(g);
    g.open = false;
    g.displaying = false;
    s.runMode = RunMode::Story;
    s.extrasMode = 0;
    s.vars.S[kSMenuPermission] = 1;
    e.refreshMenus();
}

void showSet(Engine& e, int set)
{
    GalleryState& g = galleryOf(e);
    const View* v = openView(g);
    if (!v || set < 0 || set >= static_cast<int>(v->sets.size())) return;
    g.set = set;
    DrawGalleryPage(e);
}

// The part of the loaded picture at (ox, oy) fills the screen; the rest is black.
void showPictureAt(Engine& e, int ox, int oy)
{
    EngineState& s = e.state;
    Surface& frame = s.surfaces.FrameSurface;
    FillRect(frame, Rect{0, 0, frame.width, frame.height}, 0);
    CopyRect(frame, 0, 0, s.extras.gallery.picture, Rect{ox, oy, kScreenWidth, kScreenHeight});
    presentRect(e, frame, 0, 0, kScreenWidth, kScreenHeight);
}

// Moves the view over a tall or wide picture from one offset to another in steps.
void scrollPicture(Engine& e, bool tall, int from, int to, int step, int intervalMs)
{
    EngineState& s = e.state;
    FramePacer pacer;
    pacer.start(e.platform);
    s.modalBusy = true;
    int at = from;
    for (;;) {
        at = to > at ? std::min(at + step, to) : std::max(at - step, to);
        showPictureAt(e, tall ? 0 : at, tall ? at : 0);
        if (at == to || s.quitRequested) break;
        pacer.wait(e.platform, intervalMs);
    }
    s.modalBusy = false;
}

// The next seen picture of the item from `index` on (wrapping), or -1.
int nextSeenPicture(const EngineState& s, const ViewItem& item, int index)
{
    const int n = static_cast<int>(item.pictures.size());
    for (int k = 0; k < n; ++k) {
        const int i = (index + k) % n;
        if (pictureSeen(s, item.pictures[static_cast<size_t>(i)])) return i;
    }
    return -1;
}

// One display of the item's current picture. A tall (wide) picture is shown three
// times before the next: its bottom (right) end, a scroll to its top (left) end, and
// a slower scroll back.
void displayPicture(Engine& e)
{
    EngineState& s = e.state;
    GalleryState& g = s.extras.gallery;
    const ViewSet* set = currentSet(g);
    if (!set) return;
    const ViewItem& item = set->items[static_cast<size_t>(g.displayItem)];
    const int index = nextSeenPicture(s, item, g.pictureIndex);
    if (index < 0) return;
    if (index != g.pictureIndex) g.scrollPhase = 0;
    g.pictureIndex = index;
    const std::string& name = item.pictures[static_cast<size_t>(index)];
    if (g.scrollPhase == 0 && !LoadPicture(s.archives, name, g.picture)) {
        traceLog("viewer: picture " + sjisToUtf8(name) + " not found");
        g.picture = Surface(kScreenWidth, kScreenHeight);
    }
    g.displaying = true;
    const bool tall = g.picture.height >= kTallPicture;
    const bool wide = !tall && g.picture.width >= kWidePicture;
    bool done = true;
    if (tall || wide) {
        const int end =
            tall ? std::max(g.picture.height - kScreenHeight, 0) : std::max(g.picture.width - kScreenWidth, 0);
        const int interval = tall ? 30 : 20;
        switch (g.scrollPhase) {
            case 0:
                showPictureAt(e, tall ? 0 : end, tall ? end : 0);
                done = false;
                break;
            case 1:
                scrollPicture(e, tall, end, 0, tall ? 30 : 20, interval);
                done = false;
                break;
            default:
                scrollPicture(e, tall, 0, end, 20, interval);
                break;
        }
        g.scrollPhase = done ? 0 : g.scrollPhase + 1;
    } else {
        showPictureAt(e, 0, 0);
    }
    if (done) g.pictureIndex = nextSeenPicture(s, item, (index + 1) % static_cast<int>(item.pictures.size()));
}

// A scene item: the story's place is kept and the scene's script runs in its stead.
void replayScene(Engine& e, const ViewItem& item)
{
    EngineState& s = e.state;
    GalleryState& g = s.extras.gallery;
    ScriptState& sc = s.script;
    g.savedScript = sc.currentScript;
    g.savedReadPos = sc.readPos;
    g.savedDepth = sc.callDepth;
    g.savedCallers = sc.callerName;
    g.savedReturns = sc.returnPos;
    if (!s.archives.findScript(upperSjis(item.script))) {
        // The view stays: a missing scene must not leave the player in the old story.
        traceLog("viewer: scene script " + sjisToUtf8(item.script) + " not found");
        return;
    }
    // Scenes of these series may have changed the window's look in the story; the
    // replay starts from the window the player chose.
    const char first = item.script.empty() ? '\0' : item.script[0];
    if (first == 'K' || first == 'V' || first == 'F') applyWindowColours(e);
    s.runMode = RunMode::Story;
    s.extrasMode = 1;
    sc.callDepth = 0;
    copyToField(sc.currentScript, item.script);
    clearTextState(e);
    resetInterpreter(e);
    closeWindow(e);
    loadScript(e, item.script, ScriptTarget::Main);
    if (item.hasLabel && !jumpToLabel(e, item.label))
        traceLog("viewer: label " + sjisToUtf8(item.label) + " not found in " + sjisToUtf8(item.script));
    g.hovered = 0;
    e.refreshMenus();
}

void clickItem(Engine& e, int n)
{
    EngineState& s = e.state;
    GalleryState& g = s.extras.gallery;
    const View* v = openView(g);
    const ViewSet* set = currentSet(g);
    if (!v || !set) return;
    const ViewItem& item = set->items[static_cast<size_t>(n)];
    switch (v->type) {
        case ViewType::Pictures:
            g.displayItem = n;
            g.pictureIndex = 0;
            g.scrollPhase = 0;
            displayPicture(e);
            break;
        case ViewType::Scenes:
            replayScene(e, item);
            break;
        case ViewType::MusicWithThumbnails:
            showRect(e, g.highlighted, elementRect(g, n));
            g.playingItem = n;
            musicForScript(e, n);
            break;
        case ViewType::Music:
            g.playingItem = n;
            musicForScript(e, n);
            break;
    }
}

void clickButton(Engine& e, int code)
{
    EngineState& s = e.state;
    GalleryState& g = s.extras.gallery;
    const View* v = openView(g);
    if (!v) return;
    const int count = static_cast<int>(v->sets.size());
    if (code >= kGalleryMenuBase) {
        const std::string name = "VIEW_" + std::to_string(code - kGalleryMenuBase);
        if (!OpenView(e, name)) traceLog("viewer: menu button " + name.substr(5) + ": no view " + name);
        return;
    }
    if (code >= kGalleryPageBase) {
        showSet(e, v->pages[static_cast<size_t>(code - kGalleryPageBase)].target);
        return;
    }
    const bool musicRoom = v->type == ViewType::Music;
    switch (code) {
        case kGalleryNext:
            if (musicRoom) {
                if (g.playingItem > 0 && s.vars.S[kSMusicPlaying] == 0) musicForScript(e, g.playingItem);
            } else if (count > 0) {
                showSet(e, (g.set + 1) % count);
            }
            break;
        case kGalleryPrev:
            if (musicRoom)
                musicForScript(e, 0);
            else if (count > 0)
                showSet(e, (g.set + count - 1) % count);
            break;
        case kGalleryExit:
            leaveView(e);
            break;
        default:
            break;
    }
}

void fadeStep(Engine& e, int code, int weight)
{
    EngineState& s = e.state;
    GalleryState& g = s.extras.gallery;
    const Rect r = onScreen(elementRect(g, code));
    if (r.width == 0 || g.highlighted.width < kScreenWidth) return;
    const Surface& normal = s.surfaces.SceneSurface;
    Surface& frame = s.surfaces.FrameSurface;
    const unsigned w = static_cast<unsigned>(weight), rest = 256u - w;
    for (int y = r.y; y < r.y + r.height; ++y) {
        const uint8_t* h = g.highlighted.at(r.x, y);
        const uint8_t* n = normal.at(r.x, y);
        uint8_t* o = frame.at(r.x, y);
        for (int i = 0; i < r.width * 3; ++i) o[i] = static_cast<uint8_t>((h[i] * w + n[i] * rest) >> 8);
    }
    presentRect(e, frame, r.x, r.y, r.width, r.height);
}

}  // namespace

int galleryPercent(int seen, int total)
{
    return total > 0 ? seen * 100 / total : 0;
}

bool GalleryHoldsMenus(const EngineState& s)
{
    return s.extras.gallery.open;
}

bool OpenView(Engine& e, std::string_view name)
{
    EngineState& s = e.state;
    GalleryState& g = s.extras.gallery;
    const std::string upper = upperSjis(name);
    const std::optional<std::vector<uint8_t>> bytes = viewBytes(s);
    ViewDefinition def;
    if (bytes) def = readViewDefinition(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    // 3. Looked up before anything changes: a name with no view leaves the menus as
    // they were, so the save and load the keys still reach stay in the bar and menu too.
    int found = -1;
    for (size_t k = 0; k < def.views.size(); ++k)
        if (def.views[k].name == upper) {
            found = static_cast<int>(k);
            break;
        }
    if (found < 0) return false;
    // 1.
    disableSaveAndLoad(e);
    e.refreshMenus();
    disableSaveAndLoad(e);
    g = GalleryState{};
    g.definition = std::move(def);
    g.view = found;
    g.name = upper;
    const View& v = g.definition.views[static_cast<size_t>(found)];
    // 2. The shared menu buttons, with the view's own "M" keys over them.
    g.menus = g.definition.sharedMenus;
    for (size_t d = 0; d < g.menus.size(); ++d)
        if (v.menus[d].defined) g.menus[d] = v.menus[d];
    // 1. The plates and the digit strip; a missing one leaves its part out.
    g.hasPlate = !v.plate.empty() && LoadPicture(s.archives, v.plate, g.plate);
    g.hasPlate2 = !v.plate2.empty() && LoadPicture(s.archives, v.plate2, g.plate2);
    g.hasDigits = !v.perNum.empty() && LoadPicture(s.archives, v.perNum, g.digits);
    g.open = true;
    s.vars.S[kSMenuPermission] = 2;
    e.refreshMenus();
    // 4, 5.
    countItems(s, g, v);
    // 6.
    if (v.type != ViewType::Music && v.music >= 0) musicForScript(e, v.music);
    g.set = 0;
    g.hovered = 0;
    s.runMode = RunMode::GalleryViewer;
    DrawGalleryPage(e);
    return true;
}

void DrawGalleryPage(Engine& e)
{
    EngineState& s = e.state;
    GalleryState& g = s.extras.gallery;
    const View* v = openView(g);
    if (!v) return;
    const ViewSet* set = currentSet(g);
    Surface& normal = s.surfaces.SceneSurface;
    Surface& highlighted = s.surfaces.BackgroundSurface;
    if (normal.width != kScreenWidth || normal.height != kScreenHeight) normal.resize(kScreenWidth, kScreenHeight);
    if (highlighted.width != kScreenWidth || highlighted.height != kScreenHeight)
        highlighted.resize(kScreenWidth, kScreenHeight);
    // 1.
    loadPage(s, set && !set->normal.empty() ? set->normal : v->normal, normal);
    loadPage(s, set && !set->highlighted.empty() ? set->highlighted : v->highlighted, highlighted);
    // 2.
    if (set && v->type != ViewType::Music) {
        for (int n = 1; n <= kViewItemCount; ++n) {
            const size_t i = static_cast<size_t>(n);
            const int state = itemState(g, n);
            if (v->itemX[i] < 0 && v->itemY[i] < 0) continue;
            if (state == kItemLocked && g.hasPlate) DrawMaskedSideBySide(normal, g.plate, v->itemX[i], v->itemY[i]);
            if (state == kItemPartly && g.hasPlate2) {
                DrawMaskedSideBySide(normal, g.plate2, v->itemX[i], v->itemY[i]);
                DrawMaskedSideBySide(highlighted, g.plate2, v->itemX[i], v->itemY[i]);
            }
        }
    }
    g.highlighted = highlighted;
    // 3.
    if (v->type == ViewType::Pictures) drawPercentage(s, g, *v);
    // 4.
    g.fade.fill(0);
    g.hovered = 0;
    g.displaying = false;
    Surface& frame = s.surfaces.FrameSurface;
    CopyRect(frame, 0, 0, normal, Rect{0, 0, kScreenWidth, kScreenHeight});
    presentRect(e, frame, 0, 0, kScreenWidth, kScreenHeight);
}

namespace {

// What self-voicing says of an element when it comes under the pointer (UTF-8): a
// scene by its caption, a picture or track by its number, the buttons by their use.
std::string galleryElementName(const GalleryState& g, const View& v, int code)
{
    if (code >= 1 && code <= kViewItemCount) {
        const ViewSet* set = currentSet(g);
        if (v.type == ViewType::Scenes && set) return sjisToUtf8(set->items[static_cast<size_t>(code)].caption);
        return std::to_string(code);
    }
    if (code == kGalleryNext) return "次へ";
    if (code == kGalleryPrev) return "前へ";
    if (code == kGalleryExit) return "戻る";
    if (code >= kGalleryPageBase && code < kGalleryPageBase + kViewPageButtons)
        return "ページ " + std::to_string(code - kGalleryPageBase + 1);
    return {};
}

}  // namespace

void GalleryMouseMove(Engine& e, int x, int y)
{
    EngineState& s = e.state;
    GalleryState& g = s.extras.gallery;
    const View* v = openView(g);
    if (!v || g.displaying) return;
    const int code = hitTest(g, x, y);
    if (code == g.hovered) return;
    // Only what lit up fades back: a fade would light what never did.
    if (g.hovered != 0 && lightsUp(g, *v, g.hovered)) {
        g.fade[static_cast<size_t>(g.hovered)] = kGalleryFadeSteps;
        g.fadeFrom[static_cast<size_t>(g.hovered)] = kGalleryFadeSteps;
    }
    g.hovered = code;
    if (code == 0) return;
    readAloudHighlight(e, utf8ToSjisLossy(galleryElementName(g, *v, code)));
    g.fade[static_cast<size_t>(code)] = 0;
    if (!lightsUp(g, *v, code)) return;
    if (v->type == ViewType::Scenes && code <= kViewItemCount) {
        showRect(e, g.highlighted, elementRect(g, code));
        const Rect c = buttonRect(v->caption);
        if (c.width == 0) return;
        showRect(e, s.surfaces.SceneSurface, c);
        const ViewSet* set = currentSet(g);
        if (!set) return;
        Surface& frame = s.surfaces.FrameSurface;
        const std::string& caption = set->items[static_cast<size_t>(code)].caption;
        drawStringCentred(s.glyphs, caption, c.x + c.width / 2 - 10, frame, 0, c.y + c.height / 2 - 3,
                          s.definition.txPitchX);
        const Rect shown = onScreen(c);
        if (shown.width) presentRect(e, frame, shown.x, shown.y, shown.width, shown.height);
        return;
    }
    showRect(e, g.highlighted, elementRect(g, code));
}

void GalleryMouseDown(Engine& e, MouseButton button, int x, int y)
{
    EngineState& s = e.state;
    GalleryState& g = s.extras.gallery;
    if (!openView(g)) return;
    if (g.displaying) {
        if (button == MouseButton::Right) {
            DrawGalleryPage(e);
            GalleryMouseMove(e, x, y);
        } else if (button == MouseButton::Left) {
            displayPicture(e);
        }
        return;
    }
    const int code = hitTest(g, x, y);
    if (code == 0) return;
    if (code <= kViewItemCount)
        clickItem(e, code);
    else
        clickButton(e, code);
}

void GalleryKey(Engine& e, Key key)
{
    EngineState& s = e.state;
    GalleryState& g = s.extras.gallery;
    if (!openView(g) || g.displaying) return;
    // Each usable element where the pointer finds it: the part of its rectangle no
    // element before it in the hit order covers is what a click there would reach, so
    // the pointer goes to the middle of the rectangle only when that is its own.
    const std::vector<int> codes = usableCodes(g);
    std::vector<Rect> targets;
    for (int code : codes) {
        const Rect r = onScreen(elementRect(g, code));
        targets.push_back(r.width && hitTest(g, r.x + r.width / 2, r.y + r.height / 2) == code ? r : Rect{});
    }
    int current = -1;
    for (size_t i = 0; i < codes.size(); ++i)
        if (codes[i] == g.hovered) current = static_cast<int>(i);
    const int next = arrowStep(targets, current, s.mouse[0], s.mouse[1], key);
    if (next < 0 || next == current) return;
    pointAt(e, targets[static_cast<size_t>(next)]);
    GalleryMouseMove(e, s.mouse[0], s.mouse[1]);
}

void GalleryEscape(Engine& e)
{
    EngineState& s = e.state;
    const View* v = openView(s.extras.gallery);
    if (!v || s.runMode != RunMode::GalleryViewer || v->exitReachable()) return;
    leaveView(e);
}

void GalleryIdle(Engine& e)
{
    EngineState& s = e.state;
    GalleryState& g = s.extras.gallery;
    const View* v = openView(g);
    if (!v || g.displaying) return;
    ++g.idlePasses;
    if (v->type == ViewType::Music && g.idlePasses % 32 == 0) {
        // The music room's heartbeat: the playing item pulses and NEXT glows.
        if (g.playingItem > 0) {
            g.fade[static_cast<size_t>(g.playingItem)] = 32;
            g.fadeFrom[static_cast<size_t>(g.playingItem)] = 32;
        }
        g.fade[kGalleryNext] = kGalleryFadeSteps;
        g.fadeFrom[kGalleryNext] = kGalleryFadeSteps;
    }
    for (int code = 1; code < kGalleryCodes; ++code) {
        int& f = g.fade[static_cast<size_t>(code)];
        if (f <= 0 || code == g.hovered) continue;
        --f;
        fadeStep(e, code, std::min(f * 8, 256));
    }
}

void ReturnToViewer(Engine& e)
{
    EngineState& s = e.state;
    GalleryState& g = s.extras.gallery;
    ScriptState& sc = s.script;
    const View* v = openView(g);
    if (!g.open || !v) return;
    stopLoopedEffectForScript(e);
    s.extrasMode = 0;
    clearTextState(e);
    resetInterpreter(e);
    sc.sleepCounter = 0;
    sc.voiceWait = false;
    if (loadScript(e, fieldText(g.savedScript), ScriptTarget::Main)) sc.currentScript = g.savedScript;
    sc.readPos = g.savedReadPos;
    sc.needLine = true;
    sc.callDepth = g.savedDepth;
    sc.callerName = g.savedCallers;
    sc.returnPos = g.savedReturns;
    closeWindow(e);
    s.vars.S[kSTextLayout] = 0;
    s.vars.S[kSStatusMeter] = 0;
    s.skipActive = false;
    if (v->music >= 0) musicForScript(e, v->music);
    s.vars.S[kSSavingPossible] = 0;
    s.runMode = RunMode::GalleryViewer;
    DrawGalleryPage(e);
    // The view is open again: its load and save entries stay disabled until it closes.
    e.refreshMenus();
}

bool LeaveExtrasMode(Engine& e)
{
    switch (e.state.extrasMode) {
        case 1:
            ReturnToViewer(e);
            return true;
        case 2:
            // Out of a replayed recollection scene: the rest of the play list is left
            // out and the recollection screen comes back.
            EndScenePlay(e);
            return true;
        default:
            return false;
    }
}

void ForgetGallery(Engine& e)
{
    GalleryState& g = galleryOf(e);
    if (!g.open) return;
    freePlates(g);
    g.open = false;
    g.displaying = false;
}

}  // namespace varnel
