#pragma once
// The backlog: the last 200 lines the message window showed, speaker names and voice
// marks ("@" and the voice name), in 70-byte slots; and the page log: a snapshot of
// each of the last 50 pages (text, scene, sprite layout, layout, voices) for the log
// view. The text flow writes both.

#include <string_view>

#include "text/BacklogState.h"

namespace varnel {

class Engine;
struct EngineState;

// A character shown in the message window (1 or 2 bytes of Shift-JIS).
void backlogAppendChar(Engine& engine, std::string_view character);
// As backlogAppendChar, but a character that would not fit the line's slot goes on
// a new line instead of being left out: the Latin layout's rows may hold more bytes
// than a slot, and none of them may go missing from the backlog.
void backlogAppendCharWrapping(Engine& engine, std::string_view character);
// Ends the current backlog line (line end, wrap, page end).
void backlogEndLine(Engine& engine);
// A whole line of its own (names, voice marks).
void backlogAppendLine(Engine& engine, std::string_view line);
// A speaker name, as a line of its own.
void backlogAppendName(Engine& engine, std::string_view name);
// A voice started by the text of the current page: a voice mark, and the page's
// voice list.
void backlogAppendVoice(Engine& engine, std::string_view name);
// The page ends at a click wait; `replaceable` pages ("=" lines) are replaced by the
// next record of the same page.
void backlogRecordPage(Engine& engine, bool replaceable);

// Line `index` (0 oldest; the line count is the one being written).
std::string_view backlogLine(const EngineState& state, int index);
// Whether line `index` is a voice mark, not a line of text that starts with "@".
bool backlogIsVoiceMark(const EngineState& state, int index);
// The ring slot of page record number `counter`.
int pageSlot(int counter);

}  // namespace varnel
