#pragma once
// The record of the recollection screen (run mode 8) and of the scenes it plays: what
// the screen shows, what the pointer is over or carrying, the preview being shown, the
// play list being played and where the story stood when the screen opened.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/SceneState.h"
#include "graphics/Surface.h"
#include "graphics/Surfaces.h"
#include "script/ScriptState.h"
#include "text/GlyphSource.h"

namespace varnel {

constexpr int kRecollectionCells = 150;
constexpr int kSlotEntriesUsed = 25;  // of the 50 a slot of "kaiso.dat" holds
constexpr int kSlotNameBytes = 30;    // what the slot-name dialog keeps
constexpr int kPlaylistLength = 50;

// What the pointer is over. `index` is a cell, a slot entry, a button or a slot.
struct RecollectionHover {
    enum class Kind { None, Cell, Entry, Button, Selector };
    Kind kind = Kind::None;
    int index = 0;
    bool operator==(const RecollectionHover&) const = default;
};

// Where the story stood when "kaisou" ran; the end of a play list goes back there.
struct StoryPosition {
    std::array<char, kScriptNameSize> script{};
    int readPos = 0;
    int callDepth = 0;
    std::array<std::array<char, kScriptNameSize>, kMaxCallDepth> callerName{};
    std::array<int, kMaxCallDepth> returnPos{};
};

// The story's scene as it was before a preview borrowed the scene surfaces.
struct SceneSnapshot {
    bool taken = false;
    SceneState scene;
    Surface background;
    std::array<SpriteSlotSurfaces, kSpriteSlotCount> sprites;
};

struct RecollectionScreenState {
    bool open = false;  // the images are loaded (run mode 8, or a scene played from it)
    int row = 0;
    std::array<int, 8> tabs{};  // the tab chosen in each row
    int slot = 0;
    std::array<int, kRecollectionCells> cells{};  // list index shown in each cell, 0 = none

    RecollectionHover hover;
    bool dragging = false;
    int dragIndex = 0;        // list index of the scene carried
    int dragFromEntry = -1;   // the slot entry it came from, -1 for a cell
    int grabX = 0, grabY = 0;  // pointer offset from the label's top-left corner
    int labelX = 0, labelY = 0;
    bool labelShown = false;
    int doubleClickTicks = 0;

    // The preview: the picture lines of the scene script, shown one every 9 ticks.
    bool previewRunning = false;
    std::vector<std::string> previewLines;
    size_t previewNext = 0;
    int previewTicks = 0;

    // The play list being played (list indexes, 0 ends it) and the place in it.
    std::array<int32_t, kPlaylistLength> playlist{};
    int playPosition = 0;
    StoryPosition story;
    SceneSnapshot storyScene;

    Surface screen;     // "ss_kaiso"
    Surface highlight;  // "ss_kaiso2"
    Surface tabStrip;   // "ss_kaiso_p"
    Surface label;      // the carried scene, 160 x 16
    Surface preview;    // 160 x 120
    std::unique_ptr<GlyphSource> font;  // "ＭＳ Ｐゴシック"
};

}  // namespace varnel
