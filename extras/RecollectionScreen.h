#pragma once
// The recollection screen (run mode 8), opened by "kaisou": category rows and tabs, the
// unlocked scenes of the chosen tab in 150 cells, a preview of a scene's pictures, and
// ten play lists built by dragging scenes onto the slot panel. A scene is played as the
// script "k_" + its script; "exit" in it goes on to the next scene of the list or, after
// the last, back to the screen with music track 1.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace varnel {

class Engine;
struct EngineState;
struct FlashbackDefinition;

// "kaisou": opens the screen over the story. False (nothing changes) without a
// recollection definition.
bool EnterRecollection(Engine& engine);
// The exit button: back to the story after the "kaisou" line.
void LeaveRecollection(Engine& engine);
// A return to the title forgets the screen, the scenes it plays and the story's scene
// it kept: the title draws its own.
void ForgetRecollection(Engine& engine);
// Plays the list indexes in order (0 ends the list) as extras mode 2.
void PlayScenes(Engine& engine, std::span<const int32_t> list);
// "exit" and "シーンスキップ" in extras mode 2: the next scene, or back to the screen.
void NextScene(Engine& engine);
// "回想モード終了" in extras mode 2: the rest of the list is left out, back to the screen.
void EndScenePlay(Engine& engine);
// Whether "シーンスキップ" is offered: a scene of the list follows the one playing.
bool sceneSkipShown(const EngineState& state);

// Input while the run mode is 8.
void onRecollectionMouseMove(Engine& engine, int x, int y);
void onRecollectionMouseDown(Engine& engine, MouseButton button, int x, int y);
void onRecollectionMouseUp(Engine& engine, int x, int y);
void onRecollectionTick(Engine& engine);
// Keys: the arrows move the highlight between what a click reaches, Enter plays the
// scene under it, Space puts the scene under it at the end of the current play list
// (or takes a play list's scene out of it), Escape is the exit button. False for a key
// the screen leaves alone.
bool recollectionKey(Engine& engine, Key key);

// Draws the whole screen into FrameSurface and presents it.
void drawRecollectionScreen(Engine& engine);

// The drop of a carried scene on a slot's entries. `scene` is its list index,
// `fromEntry` the entry it was carried from (-1 for a scene cell), `target` the entry
// under the drop point or -1 off the panel. Only the first 25 entries are used; the
// entries stay packed from the start.
void dropOnSlot(std::array<int32_t, 50>& entries, int scene, int fromEntry, int target);

// The slot name as shown: "Record Slot N" (N = slot + 1) for an empty one.
std::string slotDisplayName(std::string_view name, int slot);
// The scene cell under a point, or -1; and which cell a scene list walk gives each entry.
int cellAt(int x, int y);
// The cells of one tab: list index per cell (0 = empty), from the definition and flags.
std::array<int, 150> layoutCells(const FlashbackDefinition& def, const std::array<uint8_t, 256>& flags, int row,
                                 int tab);

}  // namespace varnel
