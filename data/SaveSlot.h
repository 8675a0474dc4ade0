#pragma once
// The slot file: one fixed-size image of everything a game needs to resume, written
// and read as a sequence of fixed-size blocks with no tag, magic or version. This
// header knows only bytes; the engine fills and applies the record.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace varnel {

inline constexpr size_t kSlotFileSize = 220738;
inline constexpr int kQuickSaveSlot = 99;
inline constexpr int kFirstSlot = 1;
inline constexpr int kLastSlot = 99;
inline constexpr size_t kSlotCommentMax = 30;  // bytes of comment text kept
// The message window's cursor row. The page holds 20 rows, but a script may type more
// lines than that without a page break: the rows past the page draw nothing, yet the
// cursor keeps counting. A save keeps the row it had, up to this bound, so such a save
// loads again.
inline constexpr int32_t kMaxCursorRow = 999;
inline constexpr int kThumbnailWidth = 160;
inline constexpr int kThumbnailHeight = 120;
// The backlog's page counter grows with every page; it stays at or below this (the
// recorder folds it back keeping its place in the ring of 50), and a slot beyond it
// is refused.
inline constexpr int32_t kPageCounterMax = 1 << 30;
// The limits the text tags give the pending wait and the character delay.
inline constexpr int32_t kTagValueMax = 1000000000;

// Offsets of the blocks, in file order.
namespace slot_offset {
inline constexpr size_t header = 0;
inline constexpr size_t comment = 96;
inline constexpr size_t fFlags = 128;
inline constexpr size_t reserved = 256;
inline constexpr size_t vPage = 1280;
inline constexpr size_t sPage = 5280;
inline constexpr size_t readMarks = 6080;
inline constexpr size_t tFlags = 16320;
inline constexpr size_t snapshot = 17570;
inline constexpr size_t backlogText = 17826;
inline constexpr size_t lineBuffer = 31826;
inline constexpr size_t names = 33874;
inline constexpr size_t strings = 34898;
inline constexpr size_t pageChars = 35538;
inline constexpr size_t pageColours = 37538;
inline constexpr size_t history = 39538;
inline constexpr size_t historyS023 = 139538;
inline constexpr size_t historyS080 = 139738;
inline constexpr size_t historyS090 = 141738;
inline constexpr size_t historyScene = 143738;
inline constexpr size_t historyVoices = 150138;
inline constexpr size_t historyS150 = 162938;
inline constexpr size_t thumbnail = 163138;
}  // namespace slot_offset

struct SlotHeader {
    std::array<char, 96> summary{};  // "YYYY/MM/DD hh:mm:ss  title", NUL-terminated
    std::array<char, 32> comment{};
};

// Indices of the resume snapshot's 64 integers.
namespace snap {
inline constexpr int callDepth = 0;
inline constexpr int returnPos = 1;  // 1-9: call levels 1-9
inline constexpr int windowOpen = 10;
inline constexpr int waitTicks = 11;
inline constexpr int charDelay = 12;
inline constexpr int clickWait = 13;
inline constexpr int runMode = 14;
inline constexpr int deferredUpdate = 15;
inline constexpr int reservedFlag = 16;
inline constexpr int column = 17;
inline constexpr int row = 18;
inline constexpr int wideSpacing = 19;
inline constexpr int colourTag = 20;
inline constexpr int backlogLines = 21;
inline constexpr int backlogOffset = 22;
inline constexpr int interpreterEnabled = 23;
inline constexpr int needLine = 24;
inline constexpr int lineStart = 25;
inline constexpr int resumePos = 26;
inline constexpr int scriptSize = 27;
inline constexpr int linePos = 28;
inline constexpr int layout = 29;
inline constexpr int pageCounter = 30;
inline constexpr int pageEmpty = 32;
// Two entries of the reserved run (written as 0 before they had a use, so an older
// save reads as "none"): bit k of the pair (low 32 bits first) is set when page record
// k of the page history was written in the Latin layout.
inline constexpr int latinPagesLow = 33;
inline constexpr int latinPagesHigh = 34;
}  // namespace snap

struct NameBlock {
    std::array<std::array<char, 30>, 9> callStack{};
    std::array<char, 30> currentScript{};
    std::array<char, 30> loadedScript{};
    std::array<char, 30> background{};
    std::array<char, 60> spriteList{};
    std::array<char, 30> overlay{};
    std::array<char, 30> reservedName{};
    std::array<char, 30> loopedEffect{};
    std::array<char, 30> lastVoice{};
    std::array<char, 20> speaker{};
};

// The blocks the backlog owns: its text and the history of the last 50 pages.
struct SlotBacklog {
    std::array<char, 14000> text{};
    std::array<char, 100000> pages{};
    std::array<int32_t, 50> s023{};
    std::array<int32_t, 500> s080{};
    std::array<int32_t, 500> s090{};
    std::array<char, 6400> scenes{};
    std::array<char, 12800> voices{};
    std::array<int32_t, 50> s150{};
};

struct SaveSlot {
    SlotHeader header;
    std::array<uint8_t, 128> F{};
    std::array<uint8_t, 1024> reserved{};
    std::array<int32_t, 1000> V{};
    std::array<int32_t, 200> S{};
    std::array<uint8_t, 10240> readMarks{};
    std::array<uint8_t, 1250> T{};
    std::array<int32_t, 64> snapshot{};
    std::array<char, 2048> lineBuffer{};
    NameBlock names;
    std::array<std::array<char, 64>, 10> strings{};
    std::array<char, 2000> pageChars{};
    std::array<uint8_t, 2000> pageColours{};
    SlotBacklog backlog;
    std::array<uint8_t, 57600> thumbnail{};  // 160 x 120, blue green red, top row first
};

// The file image of a slot, exactly kSlotFileSize bytes.
std::vector<uint8_t> writeSaveSlot(const SaveSlot& slot);

// Reads a slot file. Refuses (with the reason) a file shorter than a slot and one whose
// values lie outside what a game can hold: call depth 0-9, cursor row 0-19 and column
// 0-99, backlog count 0-200 and write position, a script size the script store can
// hold, read positions inside that script, the page counter, the pending wait and
// character delay, and page-history scene and voice texts that are not terminated (or,
// for a scene, name no sprite list after a comma). Fields of names are always
// NUL-terminated afterwards.
struct SlotReadResult {
    std::unique_ptr<SaveSlot> slot;  // set only for a file that passes
    std::string error;
};
SlotReadResult readSaveSlot(std::span<const uint8_t> bytes);

// The header of a slot file (the dialog lists these). Nullopt for a file shorter than it.
std::optional<SlotHeader> readSlotHeader(std::span<const uint8_t> bytes);

// The summary line: "YYYY/MM/DD hh:mm:ss  TITLE" cut to 94 bytes, then "(Map)" when
// asked. Broken-down local time fields as given.
std::array<char, 96> formatSlotSummary(int year, int month, int day, int hour, int minute, int second,
                                       std::string_view title, bool mapScreen);

// The comment field: the first 30 bytes of `text`, its NUL and zeros.
std::array<char, 32> slotCommentField(std::string_view text);

// The text of a NUL-terminated fixed field.
template <size_t N>
std::string slotFieldText(const std::array<char, N>& field)
{
    size_t n = 0;
    while (n < N && field[n] != '\0') ++n;
    return std::string(field.data(), n);
}

}  // namespace varnel
