#pragma once
// The save and load dialog: one modal list of the slots, opened in the save or the
// load role. The platform shows it (a Qt dialog on the desktop, the input script in
// headless runs); this side lists the slots and does what the player asks.

#include <string>
#include <vector>

#include "platform/Platform.h"

namespace varnel {

class Engine;

// Opens the dialog and returns when it has closed. `withSound` plays "SSE05" before
// the save role or "SSE06" before the load role, as the keys, menus and buttons do.
void openSaveLoadDialog(Engine& engine, bool saveRole, bool withSound);

// The rows the dialog lists for a role, in slot order (slots 1-98 to save, 1-99 to load).
// Slots that cannot be looked at (a save folder the player may not enter) are listed
// as absent; `problem`, when given, then receives the folder and the reason.
std::vector<SaveSlotRow> listSlotRows(const Engine& engine, bool saveRole, std::string* problem = nullptr);

// Sorting by a column header: `toggle` is the column last clicked, or -1 after a second
// click on it (descending). Updates it and sorts `rows` by the column's text (the
// number for column 0), ASCII letters without regard to case, otherwise byte by byte.
void sortSlotRows(std::vector<SaveSlotRow>& rows, int column, int& toggle);

// The first `max` bytes of Shift-JIS `text`, without a trailing half character.
std::string cutSjis(const std::string& text, size_t max);

}  // namespace varnel
