#pragma once
// The reading aids' record: the backlog's line being written when the log is full,
// the log window, the log view and the panic screen. The 200 complete lines and the
// 50 page records themselves live in the slot blocks of SaveState (saves carry them
// byte for byte); this record holds what only the running engine needs.

#include <array>
#include <string>

#include "graphics/Surface.h"
#include "text/LogGlyphCache.h"
#include "text/TextGrid.h"

namespace varnel {

inline constexpr int kBacklogLines = 200;
inline constexpr int kBacklogSlotBytes = 70;
inline constexpr int kPageRecords = 50;
inline constexpr int kPageTextBytes = 2000;
inline constexpr int kPageSceneBytes = 128;
inline constexpr int kPageVoiceBytes = 256;
inline constexpr int kLogWindowRows = 29;

struct BacklogState {
    // Slot 200: the line being written while 200 complete lines are kept.
    std::array<char, kBacklogSlotBytes> spare{};
    // A character of the line being written did not fit its slot: the rest of that
    // line is left out, so the kept part reads as it was shown.
    bool lineCut = false;
    // The voices started while the current page is shown, each followed by a blank.
    std::string pageVoices;

    // The log window.
    int scroll = 0;
    bool dragging = false;
    int hoverRow = -1;
    std::array<std::string, kLogWindowRows> rowVoice{};
    // The darkened scene with the scroll bar, made on the first redraw (the scene stands
    // still while the window is open). Kept, like keptFrame, from one opening to the
    // next, so opening the window touches no fresh memory.
    Surface background;
    bool backgroundReady = false;
    int drawnRight = 0;  // one past the rightmost column the lines reached when last drawn
    int knobTop = 0;     // the rows the knob covered when last drawn
    int knobBottom = 0;
    Surface bar, knob, voiceIcon, voiceIconHot;
    Surface keptFrame;  // the game's frame, given back on closing
    LogGlyphCache glyphCache;  // the masks of the characters drawn so far

    // The log view.
    int position = 0;  // pages back from the newest; 1 is the page being read
    int keptLayout = 0;
    int32_t keptLatinSwitch = 0;  // S155 when the view opened; each page sets it for itself
    int keptEffectLevel = 0;  // S023 when the view opened; the pages set their own
    TextGrid keptGrid;
    bool keptPageEmpty = true;
    bool keptWindowOpen = false;

    // The panic screen.
    bool panicShown = false;
    Surface panicKept;
};

}  // namespace varnel
