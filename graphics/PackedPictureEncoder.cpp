/*
 * Encodes a Surface into the packed picture format by copying its rows into one packed BGR buffer,
 * optionally applying the delta filter and then the run-length stage, and always finishing with
 * the dictionary stage behind a 16-byte header. PackDictionary drives MatchFinder, which keeps
 * hash chains over 3-byte prefixes, and TokenWriter, which interleaves control bytes with token
 * bytes. Before each find, every earlier position must be inserted, so insertUpTo runs first.
 * EncodePackedPictureSmallest encodes all four flag combinations and keeps the shortest entry.
 */
#include "graphics/PackedPictureEncoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "graphics/PackedPicture.h"

namespace varnel {

namespace {

constexpr size_t kWindow = 16384;      // longest match distance the format can express
constexpr size_t kMaxMatch = 4096;     // longest single match
constexpr int kHashBits = 15;
// At most 48 chain candidates are compared per position, which bounds the search time on
// repetitive data.
constexpr int kChainDepth = 48;

// Collects tokens and their control bits. The control byte for eight tokens comes before
// the first of them; bits are used from the most significant down.
class TokenWriter {
public:
    explicit TokenWriter(std::vector<uint8_t>& out) : out_(out) {}

    void literal(uint8_t b)
    {
        bit(false);
        out_.push_back(b);
    }

    // A literal run has a first byte whose low two bits are 3, with n - 9 above them. For example,
    // n = 40 gives (31 << 2) | 3 = 0x7F, so it never collides with a short match, whose low bits
    // are 0 to 2.
    void literalRun(const uint8_t* p, size_t n)  // 9 to 40 bytes
    {
        bit(true);
        out_.push_back(static_cast<uint8_t>(((n - 9) << 2) | 3));
        out_.insert(out_.end(), p, p + n);
    }

    // `length` must be one the format can express for this distance (see encodable()).
    void match(size_t distance, size_t length)
    {
        bit(true);
        const size_t d = distance - 1;
        // In the short form, distance 1 to 32 and length 2 to 4 share one byte. Distance 5 with
        // length 3 gives (4 << 2) | 1 = 0x11, and length 2 exists only in this form.
        if (distance <= 32 && length <= 4) {
            out_.push_back(static_cast<uint8_t>((d << 2) | (length - 2)));
        } else if (distance <= 1024 && length <= 18) {
            // In the medium form, d >> 4 is at most 63 for distance 1024, so the first byte stays
            // in 0x80 to 0xBF. For distance 100 and length 10 the bytes are 0x86 and 0x37.
            out_.push_back(static_cast<uint8_t>(0x80 | (d >> 4)));
            out_.push_back(static_cast<uint8_t>(((d & 15) << 4) | (length - 3)));
        } else {
            out_.push_back(static_cast<uint8_t>(0xC0 | (d >> 8)));
            out_.push_back(static_cast<uint8_t>(d & 0xFF));
            // Lengths 3 to 255 are stored as length - 3, at most 0xFC. The three codes above that
            // stand for the only longer lengths that encodable() returns.
            out_.push_back(static_cast<uint8_t>(length == 4096 ? 0xFF
                                                : length == 1024 ? 0xFE
                                                : length == 256  ? 0xFD
                                                                 : length - 3));
        }
    }

    void finish()
    {
        // A decoder takes the next control byte right after an eighth token, even when
        // that token completed the picture; give it one to take.
        if (bits_ == 8)
            out_.push_back(0);
    }

private:
    // Because bits_ starts at 8, the first token opens a control byte. Each token's bit then goes
    // in from the top down, so the first token of a group is 0x80.
    void bit(bool one)
    {
        if (bits_ == 8) {
            controlAt_ = out_.size();
            out_.push_back(0);
            bits_ = 0;
        }
        if (one)
            out_[controlAt_] = static_cast<uint8_t>(out_[controlAt_] | (0x80 >> bits_));
        ++bits_;
    }

    std::vector<uint8_t>& out_;
    size_t controlAt_ = 0;
    int bits_ = 8;
};

// Literals go out in runs of at most 40, and any remainder under 9 goes out as single literals. So
// 50 bytes become a 40-byte run plus a 10-byte run, while 45 bytes become a 40-byte run plus five
// single literals.
void flushLiterals(TokenWriter& w, const uint8_t* p, size_t n)
{
    while (n >= 9) {
        const size_t k = std::min<size_t>(n, 40);
        w.literalRun(p, k);
        p += k;
        n -= k;
    }
    for (size_t i = 0; i < n; ++i)
        w.literal(p[i]);
}

// The longest length not above `length` that one token can carry at `distance`, or 0.
size_t encodable(size_t length, size_t distance)
{
    // Longer lengths round down to 4096, 1024 or 256, and the match loop codes the rest
    // afterwards. For example, 300 becomes 256 and the remaining 44 are coded next round.
    if (length >= 4096)
        return 4096;
    if (length >= 1024)
        return 1024;
    if (length >= 256)
        return 256;
    if (length == 2)
        return distance <= 32 ? 2 : 0;
    return length;
}

uint32_t hash3(const uint8_t* p)
{
    const uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16);
    // A multiplicative hash whose top 15 bits index head's 32768 chains.
    return (v * 2654435761u) >> (32 - kHashBits);
}

struct MatchFinder {
    const uint8_t* data;
    size_t size;
    // A value of -1 marks an empty chain, and the same holds for prev.
    std::vector<int64_t> head = std::vector<int64_t>(size_t{1} << kHashBits, -1);
    std::vector<int64_t> prev = std::vector<int64_t>(kWindow * 2, -1);
    size_t inserted = 0;  // positions below this are in the chains

    void insertUpTo(size_t pos)
    {
        for (; inserted < pos; ++inserted) {
            // The final two positions cannot start a 3-byte hash, so they are counted as inserted
            // but never chained.
            if (inserted + 3 > size)
                continue;
            const uint32_t h = hash3(data + inserted);
            prev[inserted % prev.size()] = head[h];
            head[h] = static_cast<int64_t>(inserted);
        }
    }

    size_t matchLength(size_t pos, size_t candidate, size_t limit) const
    {
        size_t n = 0;
        // The candidate may overlap pos. Since limit keeps pos + n below size, every read stays
        // inside the data.
        while (n < limit && data[candidate + n] == data[pos + n])
            ++n;
        return n;
    }

    // Longest match at `pos` (positions before it must be inserted). Returns its length
    // (0 when none worth a token) and sets `distance`.
    size_t find(size_t pos, size_t& distance) const
    {
        const size_t limit = std::min(kMaxMatch, size - pos);
        size_t best = 0;
        if (limit >= 3) {
            int64_t candidate = head[hash3(data + pos)];
            for (int depth = 0; candidate >= 0 && depth < kChainDepth; ++depth) {
                const size_t c = static_cast<size_t>(candidate);
                // Chains are ordered newest first, so once one candidate is beyond the window,
                // every later one is too.
                if (pos - c > kWindow)
                    break;
                const size_t n = matchLength(pos, c, limit);
                if (n > best) {
                    best = n;
                    distance = pos - c;
                    if (n == limit)
                        break;
                }
                const int64_t next = prev[c % prev.size()];
                // prev is a ring of 2 * kWindow slots. A slot reused by a newer position points
                // forward, so the walk stops there instead of looping.
                if (next >= candidate)
                    break;
                candidate = next;
            }
        }
        // Distances are tried nearest first, and the first pair found wins.
        if (best < 3 && limit >= 2) {
            // Two-byte matches are only worth a token at short range.
            for (size_t d = 1; d <= 32 && d <= pos; ++d)
                if (data[pos - d] == data[pos] && data[pos - d + 1] == data[pos + 1]) {
                    best = 2;
                    distance = d;
                    break;
                }
        }
        return best >= 2 ? best : 0;
    }
};

}  // namespace

std::vector<uint8_t> PackDictionary(std::span<const uint8_t> data)
{
    std::vector<uint8_t> out;
    out.reserve(data.size() / 2 + 16);
    TokenWriter writer(out);
    MatchFinder finder{data.data(), data.size()};
    size_t pos = 0;
    size_t literalStart = 0;
    while (pos < data.size()) {
        finder.insertUpTo(pos);
        size_t distance = 0;
        size_t length = encodable(finder.find(pos, distance), distance);
        // Lazy matching is skipped for lengths of 256 and over, because rounding already chose
        // those.
        if (length >= 3 && length < 256 && pos + 1 < data.size()) {
            // One step of lazy matching: a clearly longer match one byte later is worth
            // a literal now.
            finder.insertUpTo(pos + 1);
            size_t nextDistance = 0;
            const size_t next = encodable(finder.find(pos + 1, nextDistance), nextDistance);
            // For example, a length of 4 here against 6 at the next byte defers the match, whereas
            // 5 would not.
            if (next > length + 1)
                length = 0;
        }
        // An unmatched byte stays pending in the literal span that starts at literalStart.
        if (length == 0) {
            ++pos;
            continue;
        }
        flushLiterals(writer, data.data() + literalStart, pos - literalStart);
        writer.match(distance, length);
        pos += length;
        literalStart = pos;
    }
    flushLiterals(writer, data.data() + literalStart, pos - literalStart);
    writer.finish();
    return out;
}

// A literal block is a byte holding count - 1 (0 to 127, top bit clear) followed by the bytes. A
// repeat is 0x80 | (unit - 1) << 5 | (repeats - 1) >> 8, then the low byte of repeats - 1, then
// one unit.
std::vector<uint8_t> PackRunLength(std::span<const uint8_t> data)
{
    std::vector<uint8_t> out;
    out.reserve(data.size() / 2 + 16);
    const uint8_t* p = data.data();
    const size_t n = data.size();
    auto flush = [&](size_t from, size_t to) {
        while (from < to) {
            const size_t k = std::min<size_t>(to - from, 128);
            out.push_back(static_cast<uint8_t>(k - 1));
            out.insert(out.end(), p + from, p + from + k);
            from += k;
        }
    };
    size_t i = 0;
    size_t literalStart = 0;
    while (i < n) {
        size_t bestUnit = 0;
        size_t bestCount = 0;
        size_t bestGain = 0;
        for (size_t unit = 1; unit <= 4; ++unit) {
            if (i + 2 * unit > n)
                break;
            size_t count = 1;
            // Repeats are capped at 8192 so that repeats - 1 fits the 13 bits the token has.
            while (count < 8192 && i + (count + 1) * unit <= n && std::memcmp(p + i + count * unit, p + i, unit) == 0)
                ++count;
            const size_t covered = count * unit;
            const size_t cost = 2 + unit;
            // A repeat must cover more than its cost plus one. For unit 1, five equal bytes (5 >
            // 4) qualify but four do not. Because the comparison is strict, ties keep the smaller
            // unit.
            if (count >= 2 && covered > cost + 1 && covered - cost > bestGain) {
                bestGain = covered - cost;
                bestUnit = unit;
                bestCount = count;
            }
        }
        if (bestUnit == 0) {
            ++i;
            continue;
        }
        flush(literalStart, i);
        const size_t c = bestCount - 1;
        out.push_back(static_cast<uint8_t>(0x80 | ((bestUnit - 1) << 5) | (c >> 8)));
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.insert(out.end(), p + i, p + i + bestUnit);
        i += bestCount * bestUnit;
        literalStart = i;
    }
    flush(literalStart, n);
    return out;
}

void ApplyDeltaFilter(std::span<uint8_t> data)
{
    // The loop runs backwards so that each byte subtracts the original byte three places earlier.
    // The first three bytes are left as they are, and the lanes run across row ends.
    for (size_t i = data.size(); i-- > 3;)
        data[i] = static_cast<uint8_t>(data[i] - data[i - 3]);
}

std::optional<std::vector<uint8_t>> EncodePackedPicture(const Surface& surface, uint8_t flags)
{
    // The header stores width and height in 16 bits.
    if (surface.width > 0xFFFF || surface.height > 0xFFFF)
        return std::nullopt;
    const size_t rowBytes = static_cast<size_t>(surface.width) * 3;
    std::vector<uint8_t> raw(rowBytes * static_cast<size_t>(surface.height));
    for (int y = 0; y < surface.height; ++y)
        std::memcpy(raw.data() + rowBytes * static_cast<size_t>(y), surface.row(y), rowBytes);
    if (flags & kPackedDeltaFlag)
        ApplyDeltaFilter(raw);
    // Without the run-length stage, the raw pixels are moved and passed straight to the dictionary
    // stage.
    std::vector<uint8_t> stage1 = (flags & kPackedRunLengthFlag) ? PackRunLength(raw) : std::move(raw);
    const std::vector<uint8_t> packed = PackDictionary(stage1);
    // Both sizes must fit the header's 32-bit fields.
    if (packed.size() > UINT32_MAX || stage1.size() > UINT32_MAX)
        return std::nullopt;

    PackedPictureHeader header;
    // Only the two stage flags are kept, and any other bits are dropped.
    header.flags = static_cast<uint8_t>(flags & (kPackedRunLengthFlag | kPackedDeltaFlag));
    header.bytesPerPixel = 3;
    header.packedSize = static_cast<uint32_t>(packed.size());
    header.intermediateSize = static_cast<uint32_t>(stage1.size());
    header.width = static_cast<uint16_t>(surface.width);
    header.height = static_cast<uint16_t>(surface.height);
    std::vector<uint8_t> entry(kPackedPictureHeaderSize + packed.size());
    WritePackedPictureHeader(header, entry.data());
    std::memcpy(entry.data() + kPackedPictureHeaderSize, packed.data(), packed.size());
    return entry;
}

std::optional<std::vector<uint8_t>> EncodePackedPictureSmallest(const Surface& surface)
{
    std::optional<std::vector<uint8_t>> best;
    for (uint8_t flags : {uint8_t{0}, kPackedRunLengthFlag, kPackedDeltaFlag,
                          static_cast<uint8_t>(kPackedRunLengthFlag | kPackedDeltaFlag)}) {
        auto entry = EncodePackedPicture(surface, flags);
        // The size checks depend on the surface, so a failure here ends the whole search with an
        // empty result.
        if (!entry)
            return std::nullopt;
        // Because the comparison is strict, a tie keeps the earlier combination, which has fewer
        // stages.
        if (!best || entry->size() < best->size())
            best = std::move(entry);
    }
    return best;
}

}  // namespace varnel
