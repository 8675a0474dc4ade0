#pragma once
// Modal dialogs described as data (DialogSpec) turned into Qt widgets.

#include <string>

#include "platform/Platform.h"

class QWidget;

namespace varnel {

// Builds the dialog, runs it modally over `parent` and copies the controls'
// values back into `form` when it closes. A button with id "cancel" rejects;
// every other button accepts; closing the window (or Escape) rejects with no
// button pressed. Returns true when accepted.
bool runDialogSpec(DialogSpec& form, QWidget* parent);

// Bytes `utf8` takes in Shift-JIS: one for ASCII and half-width katakana, two
// for everything else (characters Shift-JIS lacks are counted as two, so a
// limit is never exceeded after conversion).
int shiftJisLength(const std::string& utf8);
// The longest prefix of `utf8`, cut between characters, within `maxBytes` of Shift-JIS.
std::string truncateToShiftJis(const std::string& utf8, int maxBytes);

}  // namespace varnel
