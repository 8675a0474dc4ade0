/*
 * Parses an animated cursor from raw bytes into decoded RGBA frames plus a list of steps.
 * readAniCursor checks the RIFF ACON wrapper and splits the body into chunks with splitChunks,
 * splitting each LIST fram again. It picks out anih, rate and seq, then hands each of the first
 * frameCount icon chunks to readIcon, which decodes the first image of that icon or cursor file.
 * Every failure goes through fail, so a result holds either all frames and steps or only an error.
 */
#include "data/AniCursor.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace varnel {

namespace {

constexpr int kMaxFrames = 256;
constexpr int kMaxSteps = 1024;
// Integer division makes this 16, so 60 jiffies become 960 ms.
constexpr int kJiffyMs = 1000 / 60;  // display rates count sixtieths of a second

// Little-endian reads, as RIFF and the icon and bitmap headers store numbers; every caller here
// checks the length before reading.
uint32_t u32(std::span<const uint8_t> b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t u16(std::span<const uint8_t> b, size_t at)
{
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
bool tagIs(std::span<const uint8_t> b, size_t at, const char* tag) { return std::memcmp(b.data() + at, tag, 4) == 0; }

// Views into the caller's buffer, not copies: a Chunk is valid only while the bytes passed to
// readAniCursor live.
struct Chunk {
    std::span<const uint8_t> id;
    std::span<const uint8_t> body;
};

// The chunks of a RIFF body, each padded to an even size. False when one runs past
// the end.
bool splitChunks(std::span<const uint8_t> body, std::vector<Chunk>& out, std::string& error)
{
    // Each chunk is an 8-byte header (four-byte id, then its size) followed by its body, and fewer
    // than 8 trailing bytes end the loop. The size test is a subtraction so that at + 8 + size
    // cannot wrap. A 5-byte body advances at by 8 + 5 + 1 = 14, skipping the pad byte.
    size_t at = 0;
    while (at + 8 <= body.size()) {
        const uint32_t size = u32(body, at + 4);
        if (size > body.size() - at - 8) {
            error = "a chunk runs past the end of the file";
            return false;
        }
        out.push_back({body.subspan(at, 4), body.subspan(at + 8, size)});
        at += 8 + size + (size & 1);
    }
    return true;
}

// One frame: an icon or cursor file whose first image is a device-independent bitmap.
std::optional<CursorFrame> readIcon(std::span<const uint8_t> b, std::string& error)
{
    // The icon directory is 6 bytes (reserved 0, type 1 for an icon or 2 for a cursor, image
    // count), then 16-byte entries; only the first entry is read, so 22 bytes must exist.
    if (b.size() < 6 + 16 || u16(b, 0) != 0 || (u16(b, 2) != 1 && u16(b, 2) != 2) || u16(b, 4) == 0) {
        error = "a frame is not an icon or cursor file";
        return std::nullopt;
    }
    // In a cursor's directory entry, the words at entry offsets 4 and 6 hold the hotspot; icons
    // take the frame centre instead.
    const bool isCursor = u16(b, 2) == 2;
    const uint32_t size = u32(b, 6 + 8);
    const uint32_t offset = u32(b, 6 + 12);
    // offset is tested alone before size > b.size() - offset so that the subtraction cannot wrap;
    // 40 bytes is the smallest bitmap info header.
    if (offset > b.size() || size > b.size() - offset || size < 40) {
        error = "a frame's image lies outside its icon";
        return std::nullopt;
    }
    const std::span<const uint8_t> dib = b.subspan(offset, size);
    if (dib.size() >= 8 && dib[0] == 0x89 && dib[1] == 'P') {
        error = "PNG frames are not supported";
        return std::nullopt;
    }
    const uint32_t headerSize = u32(dib, 0);
    if (headerSize < 40 || headerSize > dib.size()) {
        error = "a frame has no bitmap header";
        return std::nullopt;
    }
    // The stored height covers the colour image and the AND mask stacked together, so it must be
    // even and is halved.
    const auto width = static_cast<int32_t>(u32(dib, 4));
    const auto doubledHeight = static_cast<int32_t>(u32(dib, 8));
    const int bits = u16(dib, 14);
    const uint32_t compression = u32(dib, 16);
    uint32_t coloursUsed = u32(dib, 32);
    if (width <= 0 || width > kMaxCursorSide || doubledHeight <= 0 || doubledHeight > 2 * kMaxCursorSide ||
        doubledHeight % 2 != 0 || compression != 0 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)) {
        error = "a frame's bitmap has a size or depth that is not supported";
        return std::nullopt;
    }
    const int height = doubledHeight / 2;
    size_t paletteEntries = 0;
    // Paletted depths size their palette from the colours-used field, or 2^bits when that field is
    // 0 or too large: 4 bits with 0 gives 16 entries of 4 bytes (blue, green, red, unused).
    if (bits <= 8) {
        if (coloursUsed == 0 || coloursUsed > (1u << bits)) coloursUsed = 1u << bits;
        paletteEntries = coloursUsed;
    }
    const size_t paletteAt = headerSize;
    const size_t xorAt = paletteAt + paletteEntries * 4;
    // Rows pad to whole 32-bit words: a 20-pixel 4-bit row is (80 + 31) / 32 * 4 = 12 bytes, and
    // its 1-bit mask row is (20 + 31) / 32 * 4 = 4 bytes.
    const size_t xorStride = ((static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32) * 4;
    const size_t andAt = xorAt + xorStride * static_cast<size_t>(height);
    const size_t andStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
    // 32-bit frames may leave out the mask: their alpha is the mask then.
    const bool haveMask = andAt + andStride * static_cast<size_t>(height) <= dib.size();
    // haveMask holds when the whole mask fits after the colour image. The colour image itself must
    // fit, and only 32-bit frames may go without the mask.
    if (andAt > dib.size() || (!haveMask && bits != 32)) {
        error = "a frame's bitmap is shorter than its size says";
        return std::nullopt;
    }
    CursorFrame f;
    f.width = width;
    f.height = height;
    // Hotspots are clamped into the frame so that a stored value past the edge still names a
    // pixel.
    f.hotX = isCursor ? std::min<int>(u16(b, 6 + 4), width - 1) : width / 2;
    f.hotY = isCursor ? std::min<int>(u16(b, 6 + 6), height - 1) : height / 2;
    f.rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom first.
        const size_t row = xorAt + xorStride * static_cast<size_t>(height - 1 - y);
        const size_t maskRow = andAt + andStride * static_cast<size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            uint8_t* out = f.rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
            uint8_t bl = 0, g = 0, r = 0, a = 255;
            if (bits <= 8) {
                const size_t bitPos = static_cast<size_t>(x) * static_cast<size_t>(bits);
                const uint8_t byte = dib[row + bitPos / 8];
                // Pixels pack from the high bits: at 4 bits, x = 0 gives shift 4 and x = 1 gives
                // shift 0; at 1 bit, x = 3 gives shift 4.
                const unsigned shift = static_cast<unsigned>(8 - bits - static_cast<int>(bitPos % 8));
                const size_t index = (byte >> shift) & ((1u << bits) - 1);
                // An index past a short palette leaves the pixel black instead of reading beyond
                // the palette.
                if (index < paletteEntries) {
                    bl = dib[paletteAt + index * 4];
                    g = dib[paletteAt + index * 4 + 1];
                    r = dib[paletteAt + index * 4 + 2];
                }
            } else {
                const size_t p = row + static_cast<size_t>(x) * static_cast<size_t>(bits / 8);
                bl = dib[p];
                g = dib[p + 1];
                r = dib[p + 2];
                if (bits == 32) {
                    a = dib[p + 3];
                    anyAlpha = anyAlpha || a != 0;
                }
            }
            // A set mask bit makes the pixel fully transparent whatever its colour or alpha; mask
            // bits also run from the high bit of each byte.
            if (haveMask && ((dib[maskRow + static_cast<size_t>(x) / 8] >> (7 - x % 8)) & 1)) a = 0;
            // Stored blue-green-red order is swapped to the RGBA order CursorFrame holds.
            out[0] = r;
            out[1] = g;
            out[2] = bl;
            out[3] = a;
        }
    }
    // A 32-bit frame whose fourth bytes are all 0 keeps its colours opaque: the mask
    // alone decides.
    if (bits == 32 && !anyAlpha && haveMask) {
        // Alpha is rewritten from the mask alone, set bits 0 and clear bits 255, in place of the
        // all-zero alpha that would hide the whole frame.
        for (int y = 0; y < height; ++y) {
            const size_t maskRow = andAt + andStride * static_cast<size_t>(height - 1 - y);
            for (int x = 0; x < width; ++x) {
                const bool clear = (dib[maskRow + static_cast<size_t>(x) / 8] >> (7 - x % 8)) & 1;
                f.rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4 + 3] =
                    clear ? 0 : 255;
            }
        }
    }
    return f;
}

// The cursor stays empty, so a caller never sees frames that were read before the failure.
AniReadResult fail(std::string message)
{
    AniReadResult r;
    r.error = std::move(message);
    return r;
}

}  // namespace

AniReadResult readAniCursor(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 12 || !tagIs(bytes, 0, "RIFF") || !tagIs(bytes, 8, "ACON"))
        return fail("not an animated cursor (no RIFF ACON header)");
    const uint32_t riffSize = u32(bytes, 4);
    // The RIFF size counts the four-byte form type "ACON" too, so the chunk area is riffSize - 4
    // bytes from byte 12; below 4 that length would be negative.
    if (riffSize < 4 || riffSize > bytes.size() - 8) return fail("the RIFF size is larger than the file");
    std::vector<Chunk> chunks;
    std::string error;
    if (!splitChunks(bytes.subspan(12, riffSize - 4), chunks, error)) return fail(error);

    const Chunk* header = nullptr;
    const Chunk* rate = nullptr;
    const Chunk* seq = nullptr;
    std::vector<std::span<const uint8_t>> icons;
    // When an id repeats, the last chunk wins, and icons from every LIST fram gather in order. The
    // pointers stay valid because chunks is not changed after this loop.
    for (const Chunk& c : chunks) {
        if (tagIs(c.id, 0, "anih")) header = &c;
        else if (tagIs(c.id, 0, "rate")) rate = &c;
        else if (tagIs(c.id, 0, "seq ")) seq = &c;
        else if (tagIs(c.id, 0, "LIST") && c.body.size() >= 4 && tagIs(c.body, 0, "fram")) {
            std::vector<Chunk> frames;
            if (!splitChunks(c.body.subspan(4), frames, error)) return fail(error);
            for (const Chunk& f : frames)
                if (tagIs(f.id, 0, "icon")) icons.push_back(f.body);
        }
    }
    if (!header || header->body.size() < 36) return fail("no animation header (anih)");
    // anih fields: frame count at 4, step count at 8, default rate in jiffies at 28, flags at 32.
    // Flag bit 0 marks icon frames, bit 1 a seq chunk ordering the steps.
    const uint32_t frameCount = u32(header->body, 4);
    uint32_t stepCount = u32(header->body, 8);
    const uint32_t displayRate = u32(header->body, 28);
    const uint32_t flags = u32(header->body, 32);
    if ((flags & 1) == 0) return fail("raw frames are not supported (only icon frames)");
    if (frameCount == 0 || frameCount > kMaxFrames) return fail("a frame count of 0 or above 256");
    // Icon chunks beyond frameCount are ignored.
    if (icons.size() < frameCount) return fail("fewer frames than the header counts");
    if (stepCount == 0) stepCount = frameCount;
    if (stepCount > kMaxSteps) return fail("more than 1024 animation steps");
    const bool hasSeq = (flags & 2) != 0 && seq;
    // Without a usable sequence step i shows frame i, so the step count becomes the frame count; a
    // header with flag bit 1 but no seq chunk lands here too.
    if (!hasSeq && stepCount != frameCount) stepCount = frameCount;
    // Both per-step chunks hold one 32-bit value per step, so 8 steps need 32 bytes.
    if (hasSeq && seq->body.size() < stepCount * 4) return fail("the sequence chunk is shorter than the step count");
    if (rate && rate->body.size() < stepCount * 4) return fail("the rate chunk is shorter than the step count");

    AniReadResult result;
    // All frames are decoded before any step, so one bad frame fails the whole read.
    for (uint32_t i = 0; i < frameCount; ++i) {
        auto frame = readIcon(icons[i], error);
        if (!frame) return fail("frame " + std::to_string(i) + ": " + error);
        result.cursor.frames.push_back(std::move(*frame));
    }
    for (uint32_t i = 0; i < stepCount; ++i) {
        const uint32_t frame = hasSeq ? u32(seq->body, i * 4) : i;
        if (frame >= frameCount) return fail("the sequence names a frame that is not there");
        const uint32_t jiffies = rate ? u32(rate->body, i * 4) : displayRate;
        result.cursor.stepFrames.push_back(static_cast<int>(frame));
        // At least one jiffy, at most ten seconds a step.
        const uint32_t clamped = jiffies == 0 ? 1 : (jiffies > 600 ? 600 : jiffies);
        // Rates come per step from the rate chunk, else the header's rate serves every step; 0
        // becomes 1 jiffy and anything above 600 becomes 600. A rate of 10 gives 10 * 16 = 160 ms.
        result.cursor.stepMs.push_back(static_cast<int>(clamped) * kJiffyMs);
    }
    return result;
}

}  // namespace varnel
