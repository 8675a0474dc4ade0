#pragma once
// The message window over the scene: its layer, the name plate, the page of text
// typed into it, ruby, the click-wait icon, opening and closing with a fade, and
// putting it all back after the scene behind it was redrawn. Draws into
// FrameSurface and presents the changed rectangles.

#include <string_view>

#include "graphics/Surface.h"

namespace varnel {

class Engine;
struct EngineState;

// The Latin layout is on: the game definition's LATIN_LAYOUT, or S155 set to 1 by the
// script (for a scene in English in a Japanese game).
bool latinLayoutOn(const EngineState& state);
// Gives the glyph renderer the Latin face, or takes it away, as the layout now says.
void syncLatinFace(EngineState& state);

// Start-up: the window and name-plate surfaces, the frame from "sys_tw" and
// "sys_tw1", the click-wait strip "sys_clickw" and the glyph renderer.
void initMessageWindow(Engine& engine);
// Reloads "sys_tw" and "sys_tw1" and recolours the frame from the window colour
// settings when they differ from the game's defaults.
void applyWindowColours(Engine& engine);

// The window layer (window layout) or the darkened backdrop (full-screen layout)
// from SceneSurface; the layer is cached until the scene behind it changes.
void composeWindowLayer(Engine& engine);
// The scene behind the window changed: the cached layer must be blended again.
void invalidateWindowLayer(Engine& engine);
// Puts window, name plate and text back on FrameSurface.
void redrawWindow(Engine& engine);
// Draws the whole text grid again (nothing when the page is empty).
void redrawText(Engine& engine);
// FrameSurface = SceneSurface plus, when open, the window with its text. The scene
// update calls this after composing a new scene.
void buildFrameWithWindow(Engine& engine);

// "win_open" and "win_close".
void openWindow(Engine& engine);
void closeWindow(Engine& engine);
// Clears the page and shows an empty window (opening it when closed).
void newPage(Engine& engine);
// Column, row, grids, spacing, colour tag and counters back to an empty page.
void clearTextState(Engine& engine);
// Lays out one character (1 or 2 bytes) and draws it. False when the character was
// dropped (a space that would start a wrapped row): nothing was stored or drawn.
bool placeChar(Engine& engine, std::string_view character);
// The Latin layout's word wrap, asked before a space is typed with the word that
// follows it (its characters up to the next space, tags left out): true when the
// space is not to be typed, because the word does not fit the row (which then ends
// here) or the space itself is the row's last. Always false in the Japanese layout.
bool wrapBeforeWord(Engine& engine, std::string_view space, std::string_view word);
// Ruby over the next character position.
void drawRuby(Engine& engine, std::string_view text);
// The speaker: colour from the speaker table, the name plate drawn.
void showSpeaker(Engine& engine, std::string_view name);
// "mode " N.
void setLayout(Engine& engine, int n);
// "tw_set " N: clears the text state; the window counts as open when N is not 0.
void setWindowOpenFlag(Engine& engine, int n);

// The player hides the window (the scene alone is shown) until the next click,
// which brings the kept frame back. Only while a story is in progress (S028).
void hideWindow(Engine& engine);
void showHiddenWindow(Engine& engine);

// One frame of the click-wait icon, and its removal.
void drawClickIcon(Engine& engine);
void eraseClickIcon(Engine& engine);

// Renders a character and blends it into FrameSurface at (x, y), then shows that
// cell on the screen.
void drawCharAt(Engine& engine, std::string_view character, int x, int y);

// Characters a line may not start with: they may hang past the right margin.
bool isNoLineStart(std::string_view character);

// Shows a rectangle of a surface on the screen, clipped to the drawing area.
void presentRect(Engine& engine, const Surface& surface, int x, int y, int w, int h);

}  // namespace varnel
