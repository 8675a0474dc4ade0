#pragma once
// The dialog that names a play list of the recollection screen.

#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace varnel {

class Engine;

constexpr int kSlotNameEditLength = 36;  // what the edit box takes
constexpr int kSlotNameKept = 30;        // what OK keeps: fifteen full-width characters

// The dialog as the platform shows it, opened on `nameSjis`: caption "回想スロット",
// the label, one edit box (id "playlist") and OK and Cancel.
DialogSpec slotNameDialogSpec(std::string_view nameSjis);

// The first 30 bytes of a name, cut before a two-byte character that would not fit
// whole, so a name never ends in half of one.
std::string cutSlotName(std::string_view sjis);

// Opens the dialog on `nameSjis`; OK stores the edited text cut to 30 bytes, Cancel
// leaves the name as it was. True for OK.
bool SlotNameDialog(Engine& engine, std::string& nameSjis);

}  // namespace varnel
