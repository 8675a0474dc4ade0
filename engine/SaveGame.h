#pragma once
// Saving and loading games: the slot files, quick save and load, the scene rebuild
// from remembered names, and the global data sync. Every file is written whole to a
// temporary file and renamed over the old one, so a failed save never costs the
// player the game saved there before.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "data/SaveSlot.h"

namespace varnel {

class Engine;

// Where the slot files and the global data live: the save folder option, else the
// current directory.
std::string saveFolder(const Engine& engine);
// Decides the save folder at start-up, once the game definition is read, when none
// was named: the game folder when the platform may write it, else
// DATA_HOME/varnel/GAME_ID (made by the first write). Without a data home (tests,
// tools) the game folder stays the save folder.
void chooseSaveFolder(Engine& engine);
// The folder name a game's GAME_ID (Shift-JIS) gives under DATA_HOME/varnel: UTF-8,
// with "/", "\\" and control characters made "_", no leading dot, at most 200 bytes;
// "unnamed" when nothing is left.
std::string saveFolderName(const std::string& gameId);
std::string slotPath(const Engine& engine, int slot);

// Whether a slot file is there. A folder the player may not enter (or any other
// error than a missing file) is Unreadable, with the reason in `why` when given.
enum class SlotFileState { Absent, Present, Unreadable };
SlotFileState slotFileState(const std::string& path, std::string* why = nullptr);

// Writes the slot (1-99) with `comment` (Shift-JIS, the first 30 bytes kept) in its
// comment field, in one write. False when the file could not be written; the player
// has been told then and the old file is unchanged.
bool SaveGame(Engine& engine, int slot, bool fromDialog, std::string_view comment = {});
// Restores the game from the slot. False when there is no such slot or it is damaged
// (the player is told; nothing changes).
bool LoadGame(Engine& engine, int slot, bool fromDialog);
// Rewrites the comment of an existing slot with the first 30 bytes of `text` (Shift-JIS).
bool WriteSlotComment(Engine& engine, int slot, std::string_view text);
void QuickSave(Engine& engine);
// Asks "クイックロードしますか？"; the answer loads the quick-save slot.
void QuickLoad(Engine& engine);
// Background and sprites again from their remembered names.
void RebuildScene(Engine& engine);
// Merges "save0.dat" into the engine and writes it back with "kaiso.dat" and the
// global integers. adoptCounter: take the sprite counter from the file (start-up only).
bool SyncSystemData(Engine& engine, bool adoptCounter);

// Why the game cannot load slot bytes, or empty when it can: the slot's own limits,
// then what only the game knows (its script is there, the read position inside it).
// The loader and the dialog's listing ask the same question.
std::string slotGameProblem(const Engine& engine, const SaveSlot& slot);
std::string slotProblem(const Engine& engine, std::span<const uint8_t> bytes);

// Removes the temporary files a save or sync interrupted by a crash left in the save
// folder ("save/saveNN.dat.tmpXXXXXX", "save0.dat.tmpXXXXXX", "kaiso.dat.tmpXXXXXX");
// nothing else. Returns how many went.
int removeStaleTemporaries(const Engine& engine);

// The slot record of the engine as it is now (the save without its file).
std::unique_ptr<SaveSlot> captureSlot(Engine& engine);

}  // namespace varnel
