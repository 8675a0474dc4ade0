#pragma once
// What the quick-button tests put into their games: a window tall enough for the
// whole button table and a button strip whose bands are told apart by colour.

#include <cstring>
#include <string>

#include "graphics/Canvas.h"
#include "graphics/Surface.h"
#include "text/QuickButtons.h"
#include "text/TextTestGame.h"

namespace varnel::test {

// The text test game's configuration with its 760 x 170 window at (20, 420) widened
// and raised to 800 x 240 at (0, 360), so every button of the table lies inside it.
inline std::string tallWindowConfig()
{
    static const char kSmallWindow[] = "TXW_OFS_X:20\nTXW_OFS_Y:420\nTXW_SIZE_X:760\nTXW_SIZE_Y:170";
    static const char kTallWindow[] = "TXW_OFS_X:0\nTXW_OFS_Y:360\nTXW_SIZE_X:800\nTXW_SIZE_Y:240";
    std::string config = kTextConfig;
    config.replace(config.find(kSmallWindow), std::strlen(kSmallWindow), kTallWindow);
    return config;
}

// A button strip whose four bands are plain greys over an opaque mask, for every
// button column.
inline Surface quickStrip()
{
    Surface strip(272, 96);
    for (const QuickButtonPlace& p : kQuickButtons) {
        if (p.x < 0) continue;
        FillRect(strip, Rect{p.column, 0, p.width, p.height}, packColour(10, 10, 10));
        FillRect(strip, Rect{p.column, p.height, p.width, p.height}, packColour(100, 100, 100));
        FillRect(strip, Rect{p.column, 2 * p.height, p.width, p.height}, packColour(200, 200, 200));
        FillRect(strip, Rect{p.column, 3 * p.height, p.width, p.height}, packColour(255, 255, 255));
    }
    return strip;
}

}  // namespace varnel::test
