#include "text/Backlog.h"

#include <algorithm>
#include <cstring>

#include "data/ShiftJis.h"
#include "engine/Engine.h"
#include "text/MessageWindow.h"

namespace varnel {

namespace {

// The longest line a slot holds; the last byte stays the terminator.
constexpr int kLineMax = kBacklogSlotBytes - 1;

}  // namespace

char* backlogSlot(EngineState& s, int index)
{
    if (index >= kBacklogLines) return s.backlog.spare.data();
    return s.saves.backlog->text.data() + static_cast<size_t>(index) * kBacklogSlotBytes;
}

const char* backlogSlot(const EngineState& s, int index)
{
    if (index >= kBacklogLines) return s.backlog.spare.data();
    return s.saves.backlog->text.data() + static_cast<size_t>(index) * kBacklogSlotBytes;
}

std::string_view backlogLine(const EngineState& s, int index)
{
    const char* slot = backlogSlot(s, index);
    return {slot, strnlen(slot, kLineMax)};
}

namespace {

// A voice mark is a line of its own that starts with "@". A line of text may start with
// "@" too (written "[@]", from a string variable, or a row wrapped before an "@"): such
// a line says so in its slot's last byte, which lies after the terminator of any line
// of at most 68 bytes, where every slot has always held a zero. Saves keep their layout,
// slots without the mark read as before, and the mark moves with its slot.
constexpr int kTextAtMarkByte = kBacklogSlotBytes - 1;
constexpr char kTextAtMark = '@';

// The longest line the slot may hold: one byte less once it carries the mark.
int slotLineMax(const char* slot) { return slot[kTextAtMarkByte] == kTextAtMark ? kLineMax - 1 : kLineMax; }

// Appends a character to the line being written; a text "@" opening the line marks it
// as text (a voice mark's own "@" does not).
void appendToLine(EngineState& s, std::string_view character, bool text)
{
    const int lines = std::clamp(s.saves.backlogLines, 0, kBacklogLines);
    char* slot = backlogSlot(s, lines);
    const int used = static_cast<int>(strnlen(slot, kLineMax));
    // A character that does not fit whole is left out, so a slot never ends in the
    // first half of a two-byte character; so are all after it in the same line, or a
    // one-byte character could slip in after a dropped two-byte one.
    if (character.empty() || s.backlog.lineCut) return;
    if (used + static_cast<int>(character.size()) > slotLineMax(slot)) {
        s.backlog.lineCut = true;
        return;
    }
    if (used == 0) slot[kTextAtMarkByte] = text && character[0] == '@' ? kTextAtMark : '\0';
    std::memcpy(slot + used, character.data(), character.size());
    slot[used + static_cast<int>(character.size())] = '\0';
    s.saves.backlogOffset = lines * kBacklogSlotBytes + used + static_cast<int>(character.size());
}

// A whole line of its own, whole characters only, as typed text.
void appendWholeLine(Engine& e, std::string_view line, bool text)
{
    backlogEndLine(e);
    size_t i = 0;
    while (i < line.size()) {
        const size_t n = isSjisLead(static_cast<uint8_t>(line[i])) && i + 1 < line.size() ? 2 : 1;
        appendToLine(e.state, line.substr(i, n), text);
        i += n;
    }
    backlogEndLine(e);
}

}  // namespace

void backlogAppendChar(Engine& e, std::string_view character) { appendToLine(e.state, character, true); }

bool backlogIsVoiceMark(const EngineState& s, int index)
{
    const char* slot = backlogSlot(s, index);
    return slot[0] == '@' && slot[kTextAtMarkByte] != kTextAtMark;
}

void backlogAppendCharWrapping(Engine& e, std::string_view character)
{
    EngineState& s = e.state;
    const char* slot = backlogSlot(s, std::clamp(s.saves.backlogLines, 0, kBacklogLines));
    if (static_cast<int>(strnlen(slot, kLineMax) + character.size()) > slotLineMax(slot)) backlogEndLine(e);
    backlogAppendChar(e, character);
}

void backlogEndLine(Engine& e)
{
    EngineState& s = e.state;
    int lines = std::clamp(s.saves.backlogLines, 0, kBacklogLines);
    char* slot = backlogSlot(s, lines);
    s.backlog.lineCut = false;
    // The text flow ends lines at every wrap and again at the page control that follows
    // it; an empty line carries nothing for the reader and is not kept.
    if (slot[0] == '\0') return;
    if (lines < kBacklogLines) {
        ++lines;
    } else {
        char* text = s.saves.backlog->text.data();
        std::memmove(text, text + kBacklogSlotBytes, static_cast<size_t>(kBacklogLines - 1) * kBacklogSlotBytes);
        std::memcpy(text + static_cast<size_t>(kBacklogLines - 1) * kBacklogSlotBytes, s.backlog.spare.data(),
                    kBacklogSlotBytes);
    }
    s.saves.backlogLines = lines;
    std::memset(backlogSlot(s, lines), 0, kBacklogSlotBytes);
    s.saves.backlogOffset = lines * kBacklogSlotBytes;
}

void backlogAppendLine(Engine& e, std::string_view line) { appendWholeLine(e, line, true); }

void backlogAppendName(Engine& e, std::string_view name) { backlogAppendLine(e, name); }

void backlogAppendVoice(Engine& e, std::string_view name)
{
    if (name.empty()) return;
    std::string mark = "@";
    mark.append(name);
    appendWholeLine(e, mark, false);
    std::string& voices = e.state.backlog.pageVoices;
    if (voices.size() + name.size() + 1 < kPageVoiceBytes) {
        voices.append(name);
        voices.push_back(' ');
    }
}

int pageSlot(int counter) { return ((counter % kPageRecords) + kPageRecords) % kPageRecords; }

void backlogRecordPage(Engine& e, bool replaceable)
{
    EngineState& s = e.state;
    SlotBacklog& b = *s.saves.backlog;
    const auto slot = static_cast<size_t>(pageSlot(s.saves.pageCounter));
    char* text = b.pages.data() + slot * kPageTextBytes;
    for (int row = 0; row < kTextGridRows; ++row)
        std::memcpy(text + row * kTextGridColumns, s.messageWindow.grid.text[static_cast<size_t>(row)].data(),
                    kTextGridColumns);
    std::string scene(s.scene.backgroundName.data(), strnlen(s.scene.backgroundName.data(), s.scene.backgroundName.size()));
    scene.push_back(',');
    scene.append(s.scene.spriteList.data(), strnlen(s.scene.spriteList.data(), s.scene.spriteList.size()));
    char* sceneField = b.scenes.data() + slot * kPageSceneBytes;
    std::memset(sceneField, 0, kPageSceneBytes);
    std::memcpy(sceneField, scene.data(), std::min(scene.size(), static_cast<size_t>(kPageSceneBytes - 1)));
    b.s023[slot] = s.vars.S[23];
    for (size_t i = 0; i < 10; ++i) {
        b.s080[slot * 10 + i] = s.vars.S[80 + i];
        b.s090[slot * 10 + i] = s.vars.S[90 + i];
    }
    b.s150[slot] = s.vars.S[150];
    static_assert(kPageRecords <= 64, "one bit a page record in latinPages");
    const uint64_t latinBit = uint64_t{1} << slot;
    s.saves.latinPages = latinLayoutOn(s) ? s.saves.latinPages | latinBit : s.saves.latinPages & ~latinBit;
    char* voices = b.voices.data() + slot * kPageVoiceBytes;
    std::memset(voices, 0, kPageVoiceBytes);
    std::string& pending = s.backlog.pageVoices;
    std::memcpy(voices, pending.data(), std::min(pending.size(), static_cast<size_t>(kPageVoiceBytes - 1)));
    pending.clear();
    s.vars.S[39] = 0;
    // The counter only says which ring slot comes next and whether the ring has gone
    // round; folded back it keeps both, and never overflows.
    if (s.saves.pageCounter >= kPageCounterMax) s.saves.pageCounter = kPageRecords + pageSlot(s.saves.pageCounter);
    ++s.saves.pageCounter;
    if (replaceable) {
        // The same page is recorded again at its next wait and replaces this record.
        s.vars.S[39] = 1;
        --s.saves.pageCounter;
    }
}

}  // namespace varnel
