#pragma once
// The record of an open choice: a choice list (window or full-screen text layout) or a
// click map. The option count and the highlighted option are shared with the input
// handlers; the recorded picks of "rec" live here too.

#include <array>
#include <cstdint>

#include "data/MapDefinition.h"

namespace varnel {

constexpr int kMaxChoices = 32;
constexpr int kChoiceTextSize = 65;  // 64 bytes and a NUL
constexpr int kChoiceRecordSize = 4096;

// choiceMode values.
constexpr int kChoiceNone = 0;
constexpr int kChoiceWindowList = 1;
constexpr int kChoiceFullScreenList = 2;
constexpr int kChoiceClickMap = 4;
constexpr int kChoiceFlowchart = 6;

struct ChoiceState {
    int count = 0;
    int highlighted = 0;  // 1-based; 0 none; -1 right after set-up (the first hover redraws)
    std::array<std::array<char, kChoiceTextSize>, kMaxChoices> texts{};
    std::array<int, kMaxChoices> entry{};  // read position of each option's first line
    std::array<MapRect, kMaxChoices> rects{};  // full-screen layout buttons and click-map areas

    // Click map.
    std::array<MapArea, kMaxChoices> areas{};
    std::array<MapRect, kMaxChoices> labelBoxes{};  // where an area's text label sits
    std::array<uint8_t, kMaxChoices> enabled{};
    int timedOption = 0;  // 1-based option chosen when the timer runs out; 0 none
    int timer = 0;        // 55 ms ticks left

    // Window layout list geometry.
    int listLeft = 0;
    int listWidth = 0;
    int listTop = 0;

    std::array<uint8_t, kChoiceRecordSize> record{};  // picks of "rec", one byte each
};

}  // namespace varnel
