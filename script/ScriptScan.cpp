/*
 * Searches the decoded main image, a run of NUL-ended lines, for line starts, named blocks, single
 * bytes and labels. Every scan first bounds itself with imageSize, so the image's size field is
 * never used beyond its buffer. Block and label matches share matchesAt, which folds ASCII case
 * but compares the second byte of a two-byte character exactly. findLabel keeps a hash index of
 * every ":" in the image, stored on the image and rebuilt whenever its generation or size no
 * longer matches.
 */
#include "script/ScriptScan.h"

#include <algorithm>
#include <cstring>

#include "data/ShiftJis.h"
#include "script/ScriptText.h"

namespace varnel {

namespace {

// The size field clamped to 0 through one less than the buffer length: with a 262145-byte buffer,
// a size of 300000 scans only 262144 bytes.
int imageSize(const ScriptImage& image)
{
    int size = image.size;
    int capacity = static_cast<int>(image.bytes.size()) - 1;
    return size < 0 ? 0 : size > capacity ? capacity : size;
}

// Compares the image bytes at `at` with `name`: ASCII letters without regard to case,
// the second byte of a two-byte character exactly. With `whole`, the image must have a
// NUL (or its end) right after the name.
bool matchesAt(const ScriptImage& image, int at, int size, std::string_view name, bool whole)
{
    const uint8_t* s = image.bytes.data();
    // A name that would run past the scanned size cannot match, so the loop below reads only bytes
    // before size.
    if (at < 0 || at > size || static_cast<size_t>(size - at) < name.size()) return false;
    bool trail = false;
    for (size_t i = 0; i < name.size(); ++i) {
        uint8_t a = s[static_cast<size_t>(at) + i];
        uint8_t b = static_cast<uint8_t>(name[i]);
        // The byte after a Shift-JIS lead byte is compared exactly, because folding it as ASCII
        // could match a different character.
        if (trail) {
            if (a != b) return false;
            trail = false;
            continue;
        }
        // A NUL in the image ends the line, so a name never matches across two lines.
        if (a == 0 || upperAscii(static_cast<char>(a)) != upperAscii(static_cast<char>(b))) return false;
        trail = isSjisLead(a);
    }
    if (!whole) return true;
    size_t after = static_cast<size_t>(at) + name.size();
    // Reaching size also counts as the end, for a name in the last line of an image with no
    // closing NUL.
    return after >= static_cast<size_t>(size) || s[after] == 0;
}

// Returns the offset of the brace itself, not of the name after it.
int findPair(const ScriptImage& image, int from, char first, std::string_view name, bool whole)
{
    int size = imageSize(image);
    if (from < 0) from = 0;
    const uint8_t* s = image.bytes.data();
    for (int i = from; i + 1 < size; ++i) {
        const void* hit = std::memchr(s + i, first, static_cast<size_t>(size - i));
        if (!hit) break;
        i = static_cast<int>(static_cast<const uint8_t*>(hit) - s);
        // A brace with no ":" after it, or with another name, resumes the search at the next byte.
        if (i + 1 < size && s[i + 1] == ':' && matchesAt(image, i + 2, size, name, whole)) return i;
    }
    return kNotFound;
}

}  // namespace

int findLineStartingWith(const ScriptImage& image, int from, char b)
{
    int size = imageSize(image);
    if (from < 0) from = 0;
    const uint8_t* s = image.bytes.data();
    for (int a = from; a < size; ++a) {
        const void* hit = std::memchr(s + a, b, static_cast<size_t>(size - a));
        if (!hit) break;
        a = static_cast<int>(static_cast<const uint8_t*>(hit) - s);
        // A hit in mid-line is skipped and the search goes on from the byte after it.
        if (a == 0 || s[a - 1] == 0) return a;
    }
    return kNotFound;
}

int findNamedBlockEnd(const ScriptImage& image, int from, std::string_view name)
{
    // "scene(2)" is looked for as "scene".
    size_t paren = name.find('(');
    if (paren != std::string_view::npos) name = name.substr(0, paren);
    return findPair(image, from, '}', name, true);
}

int findNamedBlockStart(const ScriptImage& image, int from, std::string_view name)
{
    // Without the whole-name test, a name "ab" also finds "{:abc".
    return findPair(image, from, '{', name, false);
}

int findByteAfter(const ScriptImage& image, int from, char b)
{
    int size = imageSize(image);
    // The search starts after from; a negative from searches from offset 0.
    int start = from < 0 ? 0 : from + 1;
    // Returns from unchanged when nothing is found, so callers tell a miss by comparing the result
    // with from.
    if (start >= size) return from;
    const uint8_t* s = image.bytes.data();
    const void* hit = std::memchr(s + start, b, static_cast<size_t>(size - start));
    return hit ? static_cast<int>(static_cast<const uint8_t*>(hit) - s) : from;
}

int nextLineStart(const ScriptImage& image, int from)
{
    int size = imageSize(image);
    if (from < 0) from = 0;
    if (from >= size) return size;
    const uint8_t* s = image.bytes.data();
    const void* nul = std::memchr(s + from, 0, static_cast<size_t>(size - from));
    // For "ab\0cd" with from 0 this gives 3.
    return nul ? static_cast<int>(static_cast<const uint8_t*>(nul) - s) + 1 : size;
}

namespace {

constexpr uint32_t kHashBase = 0x01000193u;

// Hash of a label text with every ASCII letter folded (the second bytes of two-byte
// characters too: equal texts always hash equal, the exact comparison comes after).
uint32_t labelHash(std::string_view text)
{
    // h is the sum of folded byte i times kHashBase to the power i, wrapping modulo 2^32;
    // buildLabelIndex reaches the same value by its backward walk, so a searched label and an
    // indexed one hash alike.
    uint32_t h = 0;
    uint32_t power = 1;
    for (char c : text) {
        h += static_cast<uint32_t>(static_cast<uint8_t>(upperAscii(c))) * power;
        power *= kHashBase;
    }
    return h;
}

void buildLabelIndex(const ScriptImage& image, int size)
{
    LabelIndex& index = image.labels;
    const uint8_t* s = image.bytes.data();
    // The text after position p hashes to h(p) = byte(p) + B * h(p + 1), ending at a
    // NUL, so one backward walk gives every ":" its hash.
    std::vector<std::pair<int32_t, uint32_t>> colons;
    uint32_t h = 0;
    // The walk runs backward so each byte is added to the hash of the text after it; a NUL resets
    // the hash for the line before.
    for (int p = size - 1; p >= 0; --p) {
        uint8_t b = s[p];
        if (b == 0) {
            h = 0;
            continue;
        }
        // The hash stored for a ":" covers only the bytes after it, up to the NUL.
        if (b == ':') colons.emplace_back(p, h);
        h = static_cast<uint32_t>(static_cast<uint8_t>(upperAscii(static_cast<char>(b)))) + kHashBase * h;
    }
    // The table holds at least twice as many slots as colons (20 colons give 64 slots), so it is
    // at most half full and every probe reaches an empty slot.
    size_t capacity = 16;
    while (capacity < colons.size() * 2) capacity *= 2;
    index.slots.assign(capacity, -1);
    index.hashes.assign(capacity, 0);
    // Earliest first: a later ":" with the same text never replaces the first one.
    for (auto it = colons.rbegin(); it != colons.rend(); ++it) {
        auto [pos, hash] = *it;
        size_t mask = capacity - 1;
        size_t slot = hash & mask;
        // The label text runs from after the ":" to the next NUL.
        std::string_view text(reinterpret_cast<const char*>(s) + pos + 1);
        bool duplicate = false;
        // Linear probing: a slot holding another text moves on to the next, wrapping at the end of
        // the table.
        while (index.slots[slot] >= 0) {
            if (index.hashes[slot] == hash && matchesAt(image, index.slots[slot] + 1, size, text, true)) {
                duplicate = true;
                break;
            }
            slot = (slot + 1) & mask;
        }
        if (duplicate) continue;
        index.slots[slot] = pos;
        index.hashes[slot] = hash;
    }
    // Recording the generation and size lets findLabel reuse this index until the image changes.
    index.generation = image.generation;
    index.size = size;
}

}  // namespace

int findLabel(const ScriptImage& image, std::string_view label)
{
    int size = imageSize(image);
    LabelIndex& index = image.labels;
    // The index is built on first use and again after any new image content.
    if (index.generation != image.generation || index.size != size || index.slots.empty())
        buildLabelIndex(image, size);
    uint32_t hash = labelHash(label);
    size_t mask = index.slots.size() - 1;
    // Stops at the first empty slot, which the half-empty table guarantees.
    for (size_t slot = hash & mask; index.slots[slot] >= 0; slot = (slot + 1) & mask) {
        int pos = index.slots[slot];
        // Equal hashes can still come from different texts, so the bytes are compared before the
        // ":" offset is returned.
        if (index.hashes[slot] == hash && matchesAt(image, pos + 1, size, label, true)) return pos;
    }
    return kNotFound;
}

int lineNumberAt(const ScriptImage& image, int offset)
{
    const int end = std::clamp(offset, 0, image.size);
    return 1 + static_cast<int>(std::count(image.bytes.begin(), image.bytes.begin() + end, uint8_t{0}));
}

}  // namespace varnel
