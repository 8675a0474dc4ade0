#pragma once
// The quick buttons: a strip of small buttons drawn over the message window (skip,
// automatic advance, hide, quick save and load, log window, voice replay, log view),
// the function keys F1-F12 that press them, and the automatic-advance speed bar.
// Their states are the system integers S060-S071: 0 normal, 1 under the mouse,
// 2 pressed or active; a state with bit 8 set is not drawn.

#include <array>

namespace varnel {

class Engine;
struct EngineState;

struct QuickButtonPlace {
    int x, y, width, height;  // relative to the window's top-left corner; x < 0: no place
    int column;               // of the strip picture
};

// Buttons 1-12 (index 0-11).
inline constexpr std::array<QuickButtonPlace, 12> kQuickButtons = {{
    {720, 51, 40, 16, 120},   // 1 skip
    {22, 175, 24, 24, 72},    // 2 automatic advance
    {767, 61, 24, 24, 0},     // 3 hide the window
    {700, 211, 56, 16, 160},  // 4 quick save
    {644, 211, 56, 16, 216},  // 5 quick load
    {764, 124, 24, 24, 48},   // 6 log window
    {22, 145, 24, 24, 96},    // 7 replay the last voice
    {764, 94, 24, 24, 24},    // 8 log view
    {-1, -1, 40, 23, -1},     // 9 automatic advance slower
    {-1, -1, 40, 23, -1},     // 10 automatic advance faster
    {-1, -1, 64, 23, -1},     // 11 save screen
    {-1, -1, 64, 23, -1},     // 12 load screen
}};
inline constexpr int kQuickStripWidth = 272;
inline constexpr int kQuickStripHeight = 24;
// F1-F12 press these buttons; F11 is the full-screen key, so it never comes here and
// button 7 (the last voice again) is reached by the V key instead.
inline constexpr std::array<int, 12> kFunctionKeyButtons = {8, 12, 11, 6, 1, 9, 2, 10, 5, 3, 7, 4};

// WindowLayer: into the window layer (cut at its edges); Frame: into FrameSurface at
// their screen places, not shown (the window was just redrawn there); Screen: into
// FrameSurface and shown; Both: WindowLayer and Screen.
enum class QuickButtonTarget { WindowLayer, Frame, Screen, Both };

// Start-up: "sys_qbtn" and "sys_autobar". A missing or damaged picture leaves its part
// out, with one trace line.
void loadQuickButtons(Engine& engine);
// After the window layer was composed: the layer behind every button into the strip
// background.
void cutQuickButtonBackground(Engine& engine);
void drawQuickButtons(Engine& engine, QuickButtonTarget target);

// The button (1-12) with a place under the window position (px, py), after the rules
// that make some count as none in the current state; 0 for none.
int quickButtonAt(const EngineState& state, int px, int py);
// Eight-byte groups of each speed-bar row drawn at automatic-advance speed 1-10.
int speedBarGroups(int speed);

void hoverQuickButton(Engine& engine, int px, int py);
// Runs the action of the last button found; false when no button took the click.
bool pressQuickButton(Engine& engine);
// F1-F12 (k 1-12).
void functionKey(Engine& engine, int k);

}  // namespace varnel
