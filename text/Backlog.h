#pragma once
// What the text flow hands to the backlog: shown characters, ended lines, speaker
// names, voices and finished pages. The backlog and its log view arrive with their
// own work; these are the call sites they will fill.

#include <string_view>

namespace varnel {

class Engine;

// A character shown in the message window (1 or 2 bytes of Shift-JIS).
void backlogAppendChar(Engine& engine, std::string_view character);
// Ends the current backlog line (line end, wrap, page end).
void backlogEndLine(Engine& engine);
// A speaker name, as a line of its own.
void backlogAppendName(Engine& engine, std::string_view name);
// A voice started by the text of the current page.
void backlogAppendVoice(Engine& engine, std::string_view name);
// The page ends at a click wait; `replaceable` pages ("=" lines) are replaced by the
// next record of the same page.
void backlogRecordPage(Engine& engine, bool replaceable);

}  // namespace varnel
