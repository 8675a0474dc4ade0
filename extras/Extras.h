#pragma once
// What the extras give the story: the start-up lists of the gallery and recollection
// definitions, the gallery flags set by pictures shown and by "cgfull", the scene flags
// set by scripts loaded, and the play lists kept in "kaiso.dat".

#include <string_view>

namespace varnel {

class Engine;
struct EngineState;

// Start-up, before the first sync of the global data: the picture list and the scene
// map from "view", the recollection definition from "sys_flashbak" (with its unlocking
// registered on every script load), and the play lists from "kaiso.dat". Problems of
// the definitions go to the developer trace, one line each, as "view:LINE: ...".
void StartExtras(Engine& engine);

// The background, picture and scroll commands show a picture: the gallery flag of
// every place it holds in the picture list is set. `upperName` is upper-cased.
void MarkPictureSeen(EngineState& state, std::string_view upperName);

// "cgfull": the gallery flags of the whole picture list.
void UnlockAllPictures(EngineState& state);

// Called for every script loaded, with its upper-cased name: its recollection scene
// and that scene's group heading are unlocked.
void UnlockScene(EngineState& state, std::string_view upperName);

// Whether the sync of the global data may write "kaiso.dat" now: not while a damaged
// file is being kept and the play lists are still the empty ones it left.
bool MayWriteKaiso(EngineState& state);

}  // namespace varnel
