/*
 * Turns a SaveSlot into its fixed-size file image and back, and checks a loaded image against the
 * limits the engine can hold. One template, walkBlocks, drives both directions: a Writer appends
 * to a byte vector, and a Reader copies out of a span at a running position. The block order
 * therefore lives in one place, so writing and reading cannot walk the blocks differently.
 * Integers travel as 32-bit little-endian whatever the host's byte order. readSaveSlot reads the
 * whole image first and validates it afterwards. The header, summary and comment helpers build or
 * pick out the 128 header bytes the slot dialog lists.
 */
#include "data/SaveSlot.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <cstring>

namespace varnel {

namespace {

// Deepest call nesting a snapshot may claim; the name block keeps nine caller names and the
// snapshot nine return positions.
constexpr int kMaxDepth = 9;
// Largest script size a slot may record; it also bounds the callers' return positions, whose own
// script sizes are not stored.
constexpr int kScriptCapacity = 262144;
// 200 lines of 70 bytes each fill the 14,000-byte backlog text block exactly.
constexpr int32_t kBacklogLineCount = 200;
constexpr int32_t kBacklogLineBytes = 70;

class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
    template <size_t N>
    void bytes(const std::array<char, N>& a)
    {
        raw(a.data(), N);
    }
    template <size_t N>
    void bytes(const std::array<uint8_t, N>& a)
    {
        raw(a.data(), N);
    }
    template <size_t N>
    void ints(const std::array<int32_t, N>& a)
    {
        for (int32_t v : a) {
            // Going through uint32_t makes the shifts well defined for negative values: -1 is
            // written as FF FF FF FF, and 258 as 02 01 00 00.
            const auto u = static_cast<uint32_t>(v);
            const uint8_t le[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                                   static_cast<uint8_t>(u >> 24)};
            raw(le, 4);
        }
    }
    size_t size() const { return out_.size(); }

private:
    void raw(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
    }
    std::vector<uint8_t>& out_;
};

class Reader {
public:
    explicit Reader(std::span<const uint8_t> in) : in_(in) {}
    template <size_t N>
    void bytes(std::array<char, N>& a)
    {
        raw(a.data(), N);
    }
    template <size_t N>
    void bytes(std::array<uint8_t, N>& a)
    {
        raw(a.data(), N);
    }
    template <size_t N>
    void ints(std::array<int32_t, N>& a)
    {
        for (int32_t& v : a) {
            // Reads do not check the span's length; the caller must supply at least as many bytes
            // as walkBlocks consumes, which readSaveSlot does by requiring kSlotFileSize.
            const uint8_t* b = in_.data() + pos_;
            v = static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
                                     uint32_t{b[3]} << 24);
            pos_ += 4;
        }
    }
    // A name field always ends with a NUL, whatever the file holds.
    template <size_t N>
    void name(std::array<char, N>& a)
    {
        bytes(a);
        a[N - 1] = '\0';
    }

private:
    void raw(void* p, size_t n)
    {
        std::memcpy(p, in_.data() + pos_, n);
        pos_ += n;
    }
    std::span<const uint8_t> in_;
    size_t pos_ = 0;
};

// Both directions walk the blocks in the same order; `io` is a Writer or a Reader.
template <typename Io, typename Slot>
void walkBlocks(Io& io, Slot& s, bool reading)
{
    // On reading, a name field also gets its last byte forced to NUL; on writing, the field goes
    // out byte for byte as the slot holds it.
    auto nameField = [&](auto& field) {
        if constexpr (std::is_same_v<Io, Reader>) {
            (void)reading;
            io.name(field);
        } else {
            io.bytes(field);
        }
    };
    // The order must match slot_offset: moving or resizing any call here shifts every later block
    // and makes existing files read wrong.
    io.bytes(s.header.summary);
    io.bytes(s.header.comment);
    io.bytes(s.F);
    io.bytes(s.reserved);
    io.ints(s.V);
    io.ints(s.S);
    io.bytes(s.readMarks);
    io.bytes(s.T);
    io.ints(s.snapshot);
    io.bytes(s.backlog.text);
    nameField(s.lineBuffer);
    for (auto& caller : s.names.callStack) nameField(caller);
    nameField(s.names.currentScript);
    nameField(s.names.loadedScript);
    nameField(s.names.background);
    nameField(s.names.spriteList);
    nameField(s.names.overlay);
    nameField(s.names.reservedName);
    nameField(s.names.loopedEffect);
    nameField(s.names.lastVoice);
    nameField(s.names.speaker);
    // The 464 bytes after the name block belong to no field: writing emits zeros and reading
    // discards them, padding the 560-byte NameBlock out to 1,024.
    std::array<char, 464> tail{};
    io.bytes(tail);
    for (auto& str : s.strings) nameField(str);
    io.bytes(s.pageChars);
    io.bytes(s.pageColours);
    io.bytes(s.backlog.pages);
    io.ints(s.backlog.s023);
    io.ints(s.backlog.s080);
    io.ints(s.backlog.s090);
    io.bytes(s.backlog.scenes);
    io.bytes(s.backlog.voices);
    io.ints(s.backlog.s150);
    io.bytes(s.thumbnail);
}

bool within(int32_t v, int32_t lo, int32_t hi)
{
    return v >= lo && v <= hi;
}

// Returns a short description of the first value found out of range, or an empty string when every
// checked value passes; readSaveSlot treats a non-empty result as refusal.
std::string checkLimits(const SaveSlot& s)
{
    const auto& n = s.snapshot;
    if (!within(n[snap::callDepth], 0, kMaxDepth)) return "call depth " + std::to_string(n[snap::callDepth]);
    if (!within(n[snap::row], 0, kMaxCursorRow)) return "cursor row " + std::to_string(n[snap::row]);
    if (!within(n[snap::column], 0, 99)) return "cursor column " + std::to_string(n[snap::column]);
    if (!within(n[snap::backlogLines], 0, 200)) return "backlog count " + std::to_string(n[snap::backlogLines]);
    // The write position counts the complete lines and the bytes typed so far of the
    // line being written, so a save in the middle of a line with 200 lines kept lies
    // up to 69 bytes past the 200 stored lines.
    if (!within(n[snap::backlogOffset], 0, kBacklogLineCount * kBacklogLineBytes + kBacklogLineBytes - 1))
        return "backlog offset " + std::to_string(n[snap::backlogOffset]);
    if (!within(n[snap::pageCounter], 0, kPageCounterMax))
        return "page counter " + std::to_string(n[snap::pageCounter]);
    if (!within(n[snap::waitTicks], 0, kTagValueMax)) return "wait " + std::to_string(n[snap::waitTicks]);
    if (!within(n[snap::charDelay], -kTagValueMax, kTagValueMax))
        return "character delay " + std::to_string(n[snap::charDelay]);
    // Each page record's scene is "background,sprites" or empty (never recorded), and
    // its voice list a terminated text.
    for (size_t page = 0; page < 50; ++page) {
        // Scene records are 128 bytes each and voice records 256, so 50 of each fill the 6,400-
        // and 12,800-byte blocks; a record with no NUL inside its own bytes is refused.
        const char* scene = s.backlog.scenes.data() + page * 128;
        const size_t length = strnlen(scene, 128);
        if (length == 128 || (length > 0 && std::memchr(scene, ',', length) == nullptr))
            return "page " + std::to_string(page) + " scene";
        if (strnlen(s.backlog.voices.data() + page * 256, 256) == 256)
            return "page " + std::to_string(page) + " voices";
    }
    // The size is checked before the positions that are compared with it; a position equal to the
    // size, the very end of the script, is accepted.
    const int32_t size = n[snap::scriptSize];
    if (!within(size, 0, kScriptCapacity)) return "script size " + std::to_string(size);
    for (int i : {snap::lineStart, snap::resumePos})
        if (!within(n[static_cast<size_t>(i)], 0, size)) return "script position past the script";
    // The return positions belong to the callers' scripts, whose sizes the slot does
    // not carry: they must at least lie inside a script the store can hold.
    for (int d = 0; d < n[snap::callDepth]; ++d)
        if (!within(n[static_cast<size_t>(snap::returnPos + d)], 0, kScriptCapacity)) return "return position";
    // 2047 is the last index of the 2,048-byte line buffer.
    if (!within(n[snap::linePos], 0, 2047)) return "line position";
    // Run modes the engine knows: story, hidden window, rolls, gallery, scroll,
    // recollection, log view.
    switch (n[snap::runMode]) {
        case 0:
        case 1:
        case 3:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
            break;
        default:
            return "run mode " + std::to_string(n[snap::runMode]);
    }
    // Only these click-wait states are accepted; any other value refuses the slot.
    switch (n[snap::clickWait]) {
        case 0:
        case 1:
        case 2:
        case 4:
        case 5:
            break;
        default:
            return "click wait " + std::to_string(n[snap::clickWait]);
    }
    return {};
}

}  // namespace

std::vector<uint8_t> writeSaveSlot(const SaveSlot& slot)
{
    std::vector<uint8_t> out;
    // Reserving the full size up front lets every append in walkBlocks fit without regrowing the
    // vector.
    out.reserve(kSlotFileSize);
    Writer w(out);
    walkBlocks(w, slot, false);
    return out;
}

SlotReadResult readSaveSlot(std::span<const uint8_t> bytes)
{
    SlotReadResult result;
    // A longer input is accepted, and only its first kSlotFileSize bytes are read; a shorter one
    // is refused before any read.
    if (bytes.size() < kSlotFileSize) {
        result.error =
            "the file holds " + std::to_string(bytes.size()) + " bytes, a slot " + std::to_string(kSlotFileSize);
        return result;
    }
    // The slot, over 220,000 bytes, is built on the heap and handed out only if checkLimits
    // passes; on refusal result.slot stays empty.
    auto slot = std::make_unique<SaveSlot>();
    Reader r(bytes.first(kSlotFileSize));
    walkBlocks(r, *slot, true);
    std::string bad = checkLimits(*slot);
    if (!bad.empty()) {
        result.error = "out of range: " + bad;
        return result;
    }
    result.slot = std::move(slot);
    return result;
}

std::optional<SlotHeader> readSlotHeader(std::span<const uint8_t> bytes)
{
    // 128 bytes: the 96-byte summary followed by the 32-byte comment, the same bytes walkBlocks
    // reads first; the last byte of each is forced to NUL.
    if (bytes.size() < 128) return std::nullopt;
    SlotHeader h;
    std::memcpy(h.summary.data(), bytes.data(), 96);
    std::memcpy(h.comment.data(), bytes.data() + 96, 32);
    h.summary[95] = '\0';
    h.comment[31] = '\0';
    return h;
}

std::array<char, 96> formatSlotSummary(int year, int month, int day, int hour, int minute, int second,
                                       std::string_view title, bool mapScreen)
{
    char date[64];
    // The prefix is 21 characters for a four-digit year; wider values only lengthen it, and
    // snprintf cuts at 63.
    std::snprintf(date, sizeof date, "%04d/%02d/%02d %02d:%02d:%02d  ", year, month, day, hour, minute, second);
    std::string text = date;
    // The title stops at its first NUL, if it has one.
    text.append(title.substr(0, std::min(title.find('\0'), title.size())));
    if (text.size() > 94) text.resize(94);
    if (mapScreen) text += "(Map)";
    std::array<char, 96> out{};
    // At most 95 bytes are copied, so out[95] stays NUL whatever the text's length.
    std::memcpy(out.data(), text.data(), std::min(text.size(), out.size() - 1));
    return out;
}

std::array<char, 32> slotCommentField(std::string_view text)
{
    std::array<char, 32> out{};
    // When no NUL is found, find returns npos, which never wins the minimum; at most 30 bytes go
    // into 32, so the last two bytes stay zero.
    const size_t n = std::min({text.size(), kSlotCommentMax, text.find('\0')});
    if (n > 0) std::memcpy(out.data(), text.data(), n);
    return out;
}

}  // namespace varnel

namespace varnel {

// The blocks follow each other without gaps and fill the file exactly.
static_assert(slot_offset::snapshot + 64 * 4 == slot_offset::backlogText);
// The name block's 1,024 bytes are the NameBlock plus the skipped 464-byte tail.
static_assert(slot_offset::names + 1024 == slot_offset::strings);
// Ten strings of 64 bytes make 640.
static_assert(slot_offset::strings + 640 == slot_offset::pageChars);
// Fifty 4-byte integers make the 200 bytes of s150.
static_assert(slot_offset::historyS150 + 200 == slot_offset::thumbnail);
// 160 x 120 x 3 = 57,600 thumbnail bytes after offset 163,138 end at 220,738, the slot file size.
static_assert(slot_offset::thumbnail + kThumbnailWidth * kThumbnailHeight * 3 == kSlotFileSize);
static_assert(sizeof(NameBlock) + 464 == 1024);

}  // namespace varnel
