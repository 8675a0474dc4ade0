#pragma once
// The gallery viewer (run mode 6): the pages of the "view" definition with their
// picture galleries, scene lists and music rooms. "viewer" opens a view by name; the
// page is two full-screen looks (normal and highlighted), locked items lie under
// plates, hovered items and buttons light up and fade back, and picture galleries
// show how many of their pictures the player has seen.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "extras/ViewDefinition.h"
#include "graphics/Surface.h"
#include "platform/Platform.h"
#include "script/ScriptState.h"

namespace varnel {

class Engine;
struct EngineState;

// Hover and fade codes: items 1-50, then the buttons.
constexpr int kGalleryNext = 51;
constexpr int kGalleryPrev = 52;
constexpr int kGalleryExit = 53;
constexpr int kGalleryPageBase = 60;  // page buttons 60-77
constexpr int kGalleryMenuBase = 80;  // menu buttons 80-89
constexpr int kGalleryCodes = 90;
constexpr int kGalleryFadeSteps = 16;

// Item states per set and item.
enum GalleryItemState : uint8_t { kItemNone = 0, kItemLocked = 1, kItemPartly = 2, kItemComplete = 3 };

struct GalleryState {
    bool open = false;  // a view is shown, or left for the replay of one of its scenes
    ViewDefinition definition;
    int view = -1;                                   // into definition.views
    std::string name;                                // the open view, upper-cased
    std::array<ViewButton, kViewMenuButtons> menus;  // ":VIEW_0" with the view's own "M" keys over them
    int set = 0;
    int hovered = 0;
    std::vector<std::array<uint8_t, kViewItemCount + 1>> states;  // per set
    int pictures = 0, picturesSeen = 0;                           // type 0
    int scenes = 0, scenesUnlocked = 0;                           // type 1
    std::array<int, kGalleryCodes> fade{};
    int fadeFull = kGalleryFadeSteps;  // what a fade starts from (32 for the music room's pulse)
    std::array<int, kGalleryCodes> fadeFrom{};
    int idlePasses = 0;

    // The full-size picture display of a picture item.
    bool displaying = false;
    int displayItem = 0;
    int pictureIndex = 0;
    int scrollPhase = 0;
    Surface picture;

    int playingItem = 0;  // music rooms: the item last started, 0 none

    // Where the story stood when a scene of the view was replayed.
    std::array<char, kScriptNameSize> savedScript{};
    int savedReadPos = 0;
    int savedDepth = 0;
    std::array<std::array<char, kScriptNameSize>, kMaxCallDepth> savedCallers{};
    std::array<int, kMaxCallDepth> savedReturns{};

    bool hasPlate = false, hasPlate2 = false, hasDigits = false;
    Surface plate, plate2, digits;
    Surface highlighted;  // the page's highlighted look, kept while the page is shown
};

// The percentage a picture gallery shows: seen x 100 div total (0 without pictures).
int galleryPercent(int seen, int total);

// "viewer": opens the view of that name (upper-cased, without the colon). False for a
// name with no section: nothing changes, neither the run mode nor the menus.
bool OpenView(Engine& engine, std::string_view name);

// The end of a replayed scene ("exit", "vend", "end" at depth 0, the menu entry
// "回想モード終了"): back to the view and set it was started from, with its music.
void ReturnToViewer(Engine& engine);

// Leaves the extras mode if one is active; false when none is.
bool LeaveExtrasMode(Engine& engine);

// A return to the title forgets an open view.
void ForgetGallery(Engine& engine);

// Input in run mode 6.
void GalleryMouseMove(Engine& engine, int x, int y);
void GalleryMouseDown(Engine& engine, MouseButton button, int x, int y);
// The arrow keys: the pointer moves onto the next usable item or button that way.
void GalleryKey(Engine& engine, Key key);
// Escape: leaves a view that has no EXIT the pointer can reach, the way EXIT would.
// Save and load are off in a view; without this the player could not get out.
void GalleryEscape(Engine& engine);
// One idle pass: the fades of the elements the pointer left.
void GalleryIdle(Engine& engine);

// Draws the current set into the two looks and presents the normal one.
void DrawGalleryPage(Engine& engine);

// Whether the view's load and save entries must stay disabled.
bool GalleryHoldsMenus(const EngineState& state);

}  // namespace varnel
