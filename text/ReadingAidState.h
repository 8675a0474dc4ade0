#pragma once
// The quick buttons, the cursor in use and the status meter: the small ornaments
// drawn over the reading view.

#include <array>

#include "graphics/Surface.h"

namespace varnel {

inline constexpr int kQuickButtonCount = 12;

struct ReadingAidState {
    // Quick buttons: the strip and speed bar pictures (empty when missing or damaged:
    // then the buttons are left out), the background cut from the window layer behind
    // them, and the last button found under the mouse (0 none, 1-12).
    Surface strip;       // "sys_qbtn"
    Surface speedBar;    // "sys_autobar": colour over mask
    Surface stripBackground;
    Surface stripComposed;
    Surface barBackground;
    Surface barComposed;
    bool buttonsAvailable = false;
    bool barAvailable = false;
    int lastButton = 0;

    // The cursor shape in use (0 the default arrow, 30-41 the animated cursors).
    int cursor = 0;

    // The status meter: eleven levels cut from "sys_meter", the level last drawn.
    std::array<Surface, 11> meterLevels{};
    bool meterAvailable = false;
    int meterShown = 0;
};

}  // namespace varnel
