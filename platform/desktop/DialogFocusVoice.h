#pragma once
// The dialogs of the desktop under self-voicing: whatever takes the keyboard focus in a
// dialog (a button, a box, a slider, a row of a list) is named to the engine, which
// reads it out when the player has self-voicing on. The dialogs themselves do not know
// whether anything is spoken.

#include <QString>

class QDialog;
class QWidget;

namespace varnel {

class DialogFocus;

// How a control is named when it takes the focus: its caption, or the accessible name
// it was given after the label beside it, then what it holds (a box's text, a slider's
// or spin box's value, a check box's state, a list's current row).
QString spokenName(const QWidget* widget);
// The property of a slider that shows its setting negated (a bar whose right end is 0):
// its name then says the setting's value, not the bar's.
inline constexpr const char* kSpokenNegated = "spokenNegated";

// From now until the dialog goes: each focus change inside it, each move of the
// current row of a list with the focus and each change of the value of the control
// with the focus reaches `listener`, once for each new name.
void reportDialogFocus(QDialog& dialog, DialogFocus& listener);

}  // namespace varnel
