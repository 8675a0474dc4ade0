#include "graphics/PackedPicture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SurfaceTestUtil.h"
#include "graphics/PackedPictureEncoder.h"

namespace varnel {
namespace {

using test::pixelsOf;

using Bytes = std::vector<uint8_t>;

// Header (16 bytes) + compressed data; the packed size field is the data's length
// unless `packedSize` says otherwise.
Bytes entry(uint8_t flags, uint16_t width, uint16_t height, uint32_t intermediate, const Bytes& data,
            int64_t packedSize = -1, uint8_t bytesPerPixel = 3)
{
    const uint32_t packed = packedSize < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(packedSize);
    Bytes e = {
        0xAB, 0xCD,                                   // not interpreted
        flags,                                        // flags
        bytesPerPixel,                                // bytes per pixel
        static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),  // packed size
        static_cast<uint8_t>(packed >> 16), static_cast<uint8_t>(packed >> 24),
        static_cast<uint8_t>(intermediate), static_cast<uint8_t>(intermediate >> 8),  // intermediate size
        static_cast<uint8_t>(intermediate >> 16), static_cast<uint8_t>(intermediate >> 24),
        static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),    // width
        static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8),  // height
    };
    e.insert(e.end(), data.begin(), data.end());
    return e;
}

Bytes decodeOk(const Bytes& e, int expectWidth, int expectHeight)
{
    Surface s(5, 5);
    const DecodeStatus status = DecodePackedPicture(e, s);
    EXPECT_TRUE(status.ok()) << status.error;
    EXPECT_EQ(s.width, expectWidth);
    EXPECT_EQ(s.height, expectHeight);
    return pixelsOf(s);
}

TEST(PackedPicture, LiteralsOnly)
{
    const Bytes data = {
        0x00,                          // control: six literal tokens
        1, 2, 3, 4, 5, 6,              // literals
    };
    EXPECT_EQ(decodeOk(entry(0, 2, 1, 0, data), 2, 1), (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST(PackedPicture, LongLiteralStreams)
{
    // 40,002 bytes of single-literal tokens: long enough for the decoder's bulk paths,
    // ending in a partly used control byte.
    Bytes data;
    Bytes expected;
    for (size_t i = 0; i < 40002; ++i) {
        if (i % 8 == 0)
            data.push_back(0x00);  // control: eight literals
        const auto b = static_cast<uint8_t>(i * 31 + i / 7);
        data.push_back(b);
        expected.push_back(b);
    }
    EXPECT_EQ(decodeOk(entry(0, 13334, 1, 0, data), 13334, 1), expected);
    // The same bytes as 40-byte literal runs (code 0x7F), with a short match every so often.
    Bytes runs;
    Bytes runExpected;
    size_t tokens = 0;
    size_t controlAt = 0;
    auto bit = [&](bool coded) {
        if (tokens % 8 == 0) {
            controlAt = runs.size();
            runs.push_back(0);
        }
        if (coded)
            runs[controlAt] = static_cast<uint8_t>(runs[controlAt] | (0x80 >> (tokens % 8)));
        ++tokens;
    };
    while (runExpected.size() + 44 <= 45000) {
        bit(true);
        runs.push_back(0x7F);  // literal run of 40
        for (int i = 0; i < 40; ++i) {
            const auto b = static_cast<uint8_t>(runExpected.size() * 13);
            runs.push_back(b);
            runExpected.push_back(b);
        }
        bit(true);
        runs.push_back(0x5E);  // short match: distance (0x5E >> 2) + 1 = 24, length (2) + 2 = 4
        for (int i = 0; i < 4; ++i)
            runExpected.push_back(runExpected[runExpected.size() - 24]);
    }
    runExpected.resize(runExpected.size() / 3 * 3);
    const auto width = static_cast<uint16_t>(runExpected.size() / 3);
    EXPECT_EQ(decodeOk(entry(0, width, 1, 0, runs), width, 1), runExpected);
}

TEST(PackedPicture, LiteralRun)
{
    const Bytes data = {
        0x80,                          // control: coded, then literals
        0x03,                          // literal run: (0 << 2) | 3 -> 9 bytes
        1, 2, 3, 4, 5, 6, 7, 8, 9,     //
        10, 11, 12,                    // three literal tokens
    };
    EXPECT_EQ(decodeOk(entry(0, 4, 1, 0, data), 4, 1), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // The longest run: (31 << 2) | 3 = 0x7F -> 40 bytes.
    Bytes longRun = {0x80, 0x7F};
    Bytes expected;
    for (uint8_t i = 0; i < 40; ++i) {
        longRun.push_back(i);
        expected.push_back(i);
    }
    longRun.push_back(200);  // literal
    longRun.push_back(201);  // literal
    expected.push_back(200);
    expected.push_back(201);
    EXPECT_EQ(decodeOk(entry(0, 14, 1, 0, longRun), 14, 1), expected);
}

TEST(PackedPicture, ShortAndMediumMatches)
{
    const Bytes shortData = {
        0x18,        // control: 0 0 0 1 1
        10, 20, 30,  // literals
        0x0A,        // short match: distance (2)+1 = 3, length (2)+2 = 4
        0x08,        // short match: distance 3, length 2
    };
    EXPECT_EQ(decodeOk(entry(0, 3, 1, 0, shortData), 3, 1), (Bytes{10, 20, 30, 10, 20, 30, 10, 20, 30}));

    const Bytes medium7 = {
        0x20,        // control: 0 0 1
        7, 8,        // literals
        0x80, 0x1F,  // medium: distance (0 << 4) + (0x1F >> 4) + 1 = 2, length 15 + 3 = 18
    };
    Bytes expected;
    for (int i = 0; i < 10; ++i) {
        expected.push_back(7);
        expected.push_back(8);
    }
    // 20 bytes is not whole pixels; the picture is 6 pixels (18 bytes) and the token runs
    // 2 bytes into the slack, which is allowed.
    expected.resize(18);
    EXPECT_EQ(decodeOk(entry(0, 6, 1, 0, medium7), 6, 1), expected);

    // Largest medium distance: c = 0xBF, b = 0xF0 -> ((63 << 4) + 15) + 1 = 1024, length 3.
    Bytes far = {0x00};
    Bytes farExpected;
    int tokens = 0;
    for (int i = 0; i < 1024; ++i) {
        if (tokens == 8) {
            far.push_back(0x00);
            tokens = 0;
        }
        far.push_back(static_cast<uint8_t>(i * 7));
        farExpected.push_back(static_cast<uint8_t>(i * 7));
        ++tokens;
    }
    ASSERT_EQ(tokens, 8);
    far.push_back(0x80);  // control: coded
    far.push_back(0xBF);
    far.push_back(0xF0);
    farExpected.push_back(farExpected[0]);
    farExpected.push_back(farExpected[1]);
    farExpected.push_back(farExpected[2]);
    farExpected.resize(1026);  // 342 whole pixels; the last byte lands in the slack
    EXPECT_EQ(decodeOk(entry(0, 1027 / 3, 1, 0, far), 1027 / 3, 1), farExpected);
}

TEST(PackedPicture, LongMatchLengths)
{
    struct Case {
        uint8_t n;
        size_t length;
    };
    for (const Case& c : {Case{0xFF, 4096}, Case{0xFE, 1024}, Case{0xFD, 256}, Case{0x00, 3}, Case{0xFC, 255}}) {
        // Literals X, Y, then distance 1 (c = 0xC0, b = 0x00): Y repeated `length` times.
        const Bytes data = {
            0x20,          // control: 0 0 1
            0x11, 0x22,    // literals
            0xC0, 0x00,    // long match, distance ((0) << 8) + 0 + 1 = 1
            c.n,           // length code
        };
        const size_t total = 2 + c.length;
        const uint16_t width = static_cast<uint16_t>(total / 3);
        Bytes expected = {0x11};
        expected.insert(expected.end(), total - 1, 0x22);
        expected.resize(size_t{width} * 3);
        EXPECT_EQ(decodeOk(entry(0, width, 1, 0, data), width, 1), expected) << int(c.n);
    }
}

TEST(PackedPicture, ControlByteAfterTheEighthToken)
{
    // Eight literals, then a fresh control byte whose first bit codes the ninth token.
    const Bytes data = {
        0x00,                    // control 1: eight literals
        1, 2, 3, 4, 5, 6, 7, 8,  //
        0x80,                    // control 2: coded
        0x0E,                    // short match: distance 4, length 4
    };
    EXPECT_EQ(decodeOk(entry(0, 4, 1, 0, data), 4, 1), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8}));

    // Eight tokens that complete the picture: the following control byte is read (and
    // ignored) when present, and its absence is not damage.
    const Bytes complete = {0x01, 1, 2, 3, 4, 5, 6, 7, 0x00 /* short match d1 l2 */, 0x00 /* control */};
    EXPECT_EQ(decodeOk(entry(0, 3, 1, 0, complete), 3, 1), (Bytes{1, 2, 3, 4, 5, 6, 7, 7, 7}));
    const Bytes withoutTrailer(complete.begin(), complete.end() - 1);
    EXPECT_EQ(decodeOk(entry(0, 3, 1, 0, withoutTrailer), 3, 1), (Bytes{1, 2, 3, 4, 5, 6, 7, 7, 7}));
}

TEST(PackedPicture, RunLengthStage)
{
    // Stage-1 output (5 bytes): run, unit 3, count 4, value 10 20 30.
    const Bytes stage1 = {
        0xC0,        // run: unit ((0xC0 >> 5) & 3) + 1 = 3, count high bits 0
        0x03,        // count low byte: count = 3 + 1 = 4
        10, 20, 30,  // the value
    };
    Bytes data = {0x00};  // control: five literals
    data.insert(data.end(), stage1.begin(), stage1.end());
    EXPECT_EQ(decodeOk(entry(kPackedRunLengthFlag, 4, 1, 5, data), 4, 1),
              (Bytes{10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30}));

    // A run that would pass the end is cut to whole units: unit 4, count 2 on a 6-byte
    // picture writes one unit; a literal copy of 2 bytes completes it.
    const Bytes cut = {
        0xE0, 0x01, 1, 2, 3, 4,  // run: unit 4, count 2 -> cut to 1
        0x01, 9, 9,              // literal copy: (1) + 1 = 2 bytes
    };
    Bytes cutData = {0x00};  // eight literals, then another control byte
    cutData.insert(cutData.end(), cut.begin(), cut.begin() + 8);
    cutData.push_back(0x00);
    cutData.push_back(cut[8]);
    EXPECT_EQ(decodeOk(entry(kPackedRunLengthFlag, 2, 1, 9, cutData), 2, 1), (Bytes{1, 2, 3, 4, 9, 9}));

    // Longest count: 0x9F 0xFF -> unit 1, count (31 << 8) + 255 + 1 = 8192.
    const Bytes longest = {
        0x00,              // control: five literals carrying the stage-1 bytes:
        0x9F, 0xFF, 0x42,  // run: unit 1, count 8192, value 0x42
        0x00, 0x43,        // literal copy of 1 byte
    };
    Bytes expectedLong(8192, 0x42);
    expectedLong.push_back(0x43);
    EXPECT_EQ(decodeOk(entry(kPackedRunLengthFlag, 2731, 1, 5, longest), 2731, 1), expectedLong);
}

TEST(PackedPicture, DeltaFilterRunsAcrossRows)
{
    // 1 x 2: the second row continues the first row's running sums.
    const Bytes data = {0x00, 1, 2, 3, 10, 20, 250};
    EXPECT_EQ(decodeOk(entry(kPackedDeltaFlag, 1, 2, 0, data), 1, 2), (Bytes{1, 2, 3, 11, 22, 253}));
    const Bytes wrap = {0x00, 200, 0, 255, 100, 1, 2};
    // Lanes modulo 256: 200 + 100 = 44, 0 + 1 = 1, 255 + 2 = 1.
    EXPECT_EQ(decodeOk(entry(kPackedDeltaFlag, 2, 1, 0, wrap), 2, 1), (Bytes{200, 0, 255, 44, 1, 1}));
}

TEST(PackedPicture, AllStagesTogether)
{
    // Run-length output 1 2 3 1 2 3 (unit 3, count 2), then running sums: 1 2 3 2 4 6.
    const Bytes data = {0x00, 0xC0, 0x01, 1, 2, 3};
    EXPECT_EQ(decodeOk(entry(kPackedRunLengthFlag | kPackedDeltaFlag, 2, 1, 5, data), 2, 1),
              (Bytes{1, 2, 3, 2, 4, 6}));
}

TEST(PackedPicture, TargetTakesThePictureSize)
{
    Surface s(800, 600);
    const Bytes data = {0x00, 1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(DecodePackedPicture(entry(0, 1, 2, 0, data), s));
    EXPECT_EQ(s.width, 1);
    EXPECT_EQ(s.height, 2);
    EXPECT_EQ(s.stride, 4);
    EXPECT_EQ(pixelsOf(s), (Bytes{1, 2, 3, 4, 5, 6}));
}

struct Damaged {
    const char* what;
    Bytes bytes;
};

std::vector<Damaged> damagedEntries()
{
    std::vector<Damaged> d;
    d.push_back({"shorter than the header", Bytes(15, 0)});
    d.push_back({"4 bytes per pixel", entry(0, 1, 1, 0, {0x00, 1, 2, 3, 4}, -1, 4)});
    d.push_back({"packed size past the entry", entry(0, 1, 1, 0, {0x00, 1, 2, 3}, 5)});
    d.push_back({"no control byte", entry(0, 1, 1, 0, {})});
    d.push_back({"literal past the data", entry(0, 1, 1, 0, {0x00, 1, 2})});
    d.push_back({"control byte missing mid-picture", entry(0, 3, 1, 0, {0x00, 1, 2, 3, 4, 5, 6, 7, 8})});
    d.push_back({"code byte missing", entry(0, 1, 1, 0, {0x80})});
    d.push_back({"literal run past the data", entry(0, 4, 1, 0, {0x80, 0x03, 1, 2, 3})});
    d.push_back({"medium match missing its second byte", entry(0, 2, 1, 0, {0x40, 1, 0x80})});
    d.push_back({"long match missing its length", entry(0, 2, 1, 0, {0x40, 1, 0xC0, 0x00})});
    d.push_back({"match before the start", entry(0, 1, 1, 0, {0x80, 0x00})});
    d.push_back({"far match before the start", entry(0, 2, 1, 0, {0x40, 1, 0xC0, 0x05, 0x00})});
    d.push_back({"match past the slack", entry(0, 1, 1, 0, {0x20, 1, 2, 0xC0, 0x00, 0xFF})});
    d.push_back({"too large", entry(0, 65535, 65535, 0, {0x00})});
    d.push_back({"intermediate size impossible", entry(kPackedRunLengthFlag, 1, 1, 0xFFFFFFFF, {0x00, 1})});
    d.push_back({"final size impossible for run-length input",
                 entry(kPackedRunLengthFlag, 65535, 1000, 2, {0x00, 0x01, 0x00})});
    d.push_back({"run-length data ends early", entry(kPackedRunLengthFlag, 2, 1, 2, {0x00, 0x01, 7})});
    d.push_back({"run value past the data", entry(kPackedRunLengthFlag, 2, 1, 3, {0x00, 0xE0, 0x01, 7})});
    d.push_back({"run count byte past the data", entry(kPackedRunLengthFlag, 2, 1, 1, {0x00, 0x80})});
    d.push_back({"run-length literal past the data", entry(kPackedRunLengthFlag, 2, 1, 3, {0x00, 0x05, 1, 2})});
    return d;
}

TEST(PackedPicture, DamagedEntriesFailAndLeaveTheTargetAlone)
{
    const Surface original = test::randomSurface(7, 3, 5);
    for (const Damaged& d : damagedEntries()) {
        Surface target = original;
        const DecodeStatus status = DecodePackedPicture(d.bytes, target);
        EXPECT_FALSE(status.ok()) << d.what;
        EXPECT_NE(status.error.find("packed picture"), std::string::npos) << d.what << ": " << status.error;
        EXPECT_EQ(target.width, 7) << d.what;
        EXPECT_EQ(target.height, 3) << d.what;
        EXPECT_EQ(target.pixels, original.pixels) << d.what;
    }
}

TEST(PackedPicture, EveryTruncationOfAValidEntryFails)
{
    const Surface picture = test::randomSurface(13, 7, 9);
    for (uint8_t flags : {0x00, 0x40, 0x80, 0xC0}) {
        const auto full = EncodePackedPicture(picture, flags);
        ASSERT_TRUE(full);
        // Entry cut short, header unchanged.
        for (size_t n = 0; n < full->size(); ++n) {
            Surface target(2, 2);
            const Bytes cut(full->begin(), full->begin() + static_cast<std::ptrdiff_t>(n));
            ASSERT_FALSE(DecodePackedPicture(cut, target).ok()) << n;
            ASSERT_EQ(target.width, 2);
        }
        // Packed size shortened along with the data: only dropping a trailing control
        // byte that no token needs can still succeed.
        for (size_t n = kPackedPictureHeaderSize; n + 1 < full->size(); ++n) {
            Bytes cut(full->begin(), full->begin() + static_cast<std::ptrdiff_t>(n));
            const uint32_t packed = static_cast<uint32_t>(n - kPackedPictureHeaderSize);
            for (int i = 0; i < 4; ++i)
                cut[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(packed >> (8 * i));
            Surface target(2, 2);
            ASSERT_FALSE(DecodePackedPicture(cut, target).ok()) << int(flags) << " " << n;
        }
    }
}

}  // namespace
}  // namespace varnel
