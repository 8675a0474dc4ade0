#pragma once
// The in-game config screen's record, owned by EngineState.

#include <array>
#include <cstdint>

#include "graphics/Surface.h"

namespace varnel {

// What the pointer is over on the config screen.
enum class ConfigElement : int {
    None = 0,
    WindowMode, FullScreen, GraphicsNormal, GraphicsFast, TextTyped, TextAtOnce, StopAtUnread, KeepSkipping,
    Close, Detail, VoiceTest, VolumeDefault,
    Bar1, Bar2, Bar3, Bar4,
};

struct ConfigScreenState {
    bool open = false;            // the screen shows; mouse events go to it
    ConfigElement hover = ConfigElement::None;
    int draggedBar = 0;           // 1-4 while a knob is dragged, 0 otherwise
    int draggedValue = 0;         // the value the dragged bar has last taken
    int knobWidth = 0;            // half the knob picture's width
    Surface normal;               // "CFG_GRA" pictures and the knob (left half knob, right half mask)
    Surface highlighted;
    Surface knob;
    Surface savedFrame;           // the frame shown before the screen opened
    // The rectangles of the eight options and four buttons in ConfigElement order
    // (WindowMode first) and of the four bars, clipped to the screen; empty ones are never hit.
    std::array<Rect, 12> rects{};
    std::array<Rect, 4> bars{};
    // How often the message window and the scene were rebuilt after a change of the
    // text appearance (the dialog's apply step); kept for the state file and the tests.
    int textLookRebuilds = 0;
};

}  // namespace varnel
