// Animation entries, the x2 enlargement, and playback with frame dropping.

#include "graphics/Animation.h"

#include "EffectsFixture.h"
#include "common/TestJpeg.h"
#include "graphics/AnimationEntry.h"
#include "graphics/JpegPicture.h"
#include "script/SystemIntegers.h"

namespace varnel::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Checks the animation entry format, the x2 enlargement of half-size frames, and playback by the
// *anim and *animq script commands on the fixture's virtual clock. Entries are built with
// BuildAnimationEntry and stored in the test game, where a script line plays them at a screen
// position with a final interrupt expression. The platform's onTime, onPresent and onPump hooks
// watch the screen or move the clock during a run. The screen, FrameSurface, variables and busy
// flags are then checked afterwards. decoded turns JPEG bytes into a Surface and records a failed
// expectation if they do not decode.
Surface decoded(const Bytes& jpeg)
{
    Surface s;
    EXPECT_TRUE(DecodeJpegPicture(jpeg, s).ok());
    return s;
}

// Frame k of the test animations: 16 x 16 in a colour of its own.
Bytes colourFrame(int k) { return jpegOf(16, 16, static_cast<uint8_t>(30 * k + 20), static_cast<uint8_t>(200 - 20 * k), 90); }

// Lays out an entry from the interval, the frame table and each frame's JPEG bytes in the same
// order. Width and height stay 0 unless given, and the last argument to BuildAnimationEntry is
// passed empty.
Bytes entryOf(uint32_t interval, const std::vector<AnimationFrame>& frames, const std::vector<Bytes>& data,
              uint32_t w = 0, uint32_t h = 0)
{
    AnimationEntry layout;
    layout.interval = interval;
    layout.width = w;
    layout.height = h;
    layout.frames = frames;
    return BuildAnimationEntry(layout, data, {});
}

TEST(AnimationEntryFormat, BuiltEntriesReadBackAndDamagedOnesAreRefused)
{
    const Bytes good = entryOf(50, {{0, 0, 0, 0, 0}, {1, -3, 7, 0, 0}}, {colourFrame(0), colourFrame(1)});
    std::string problem;
    const auto entry = ParseAnimationEntry(good, problem);
    ASSERT_TRUE(entry.has_value()) << problem;
    EXPECT_EQ(entry->interval, 50u);
    ASSERT_EQ(entry->frames.size(), 2u);
    EXPECT_EQ(entry->frames[1].type, 1);
    EXPECT_EQ(entry->frames[1].x, -3);
    EXPECT_EQ(entry->frames[1].y, 7);
    // Frame 0's data starts right after the 24-byte header and the 28 bytes of table for these two
    // frames, at 52; frame 1 follows it with no gap.
    EXPECT_EQ(entry->frames[0].offset, 24u + 28u);
    EXPECT_EQ(entry->frames[1].offset, entry->frames[0].offset + entry->frames[0].size);

    // Copy of the good entry with v written little-endian as the 32-bit word at byte `at`, so each
    // damaged case below differs from a valid entry in one word (the sound case in two).
    auto patched = [&](size_t at, uint32_t v) {
        Bytes b = good;
        for (int k = 0; k < 4; ++k) b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
        return b;
    };
    // Each case must be refused with a non-empty reason. The word at byte 0 is the one read as the
    // frame count, and setting it to the file size pushes the table past the end.
    const struct {
        const char* what;
        Bytes bytes;
    } bad[] = {
        {"short header", Bytes(good.begin(), good.begin() + 20)},
        {"huge frame count", patched(0, 0xFFFFFFFFu)},
        {"table past the end", patched(0, static_cast<uint32_t>(good.size()))},
        {"frame offset outside", patched(24 + 12, static_cast<uint32_t>(good.size()))},
        {"frame size outside", patched(24 + 20 + 4, 0xFFFFFFF0u)},
        {"sound outside", patched(16, 10)},
    };
    for (const auto& c : bad) {
        Bytes b = c.bytes;
        // The sound case also fills bytes 20 to 23 with 0xFF, on top of the word 10 written at
        // byte 16.
        if (std::string(c.what) == "sound outside")
            for (int k = 0; k < 4; ++k) b[20 + static_cast<size_t>(k)] = 0xFF;
        EXPECT_FALSE(ParseAnimationEntry(b, problem).has_value()) << c.what;
        EXPECT_FALSE(problem.empty()) << c.what;
    }
}

// Halves every byte before adding, the mask clearing the bit each shift carries in from the byte
// above, so no sum spills into a neighbour and odd values round down: bytes 0x10 and 0xFF give
// 0x08 + 0x7F = 0x87.
uint32_t avg(uint32_t a, uint32_t b) { return ((a >> 1) & 0x7F7F7F7F) + ((b >> 1) & 0x7F7F7F7F); }

TEST(EnlargeFrame, DoublesWithHalvedByteAverages)
{
    const uint32_t a = 0x00102030, b = 0x00FF0101, c = 0x00808080, d = 0x00000000, e = 0x00FEFEFE, f = 0x00010203;
    const uint32_t half[6] = {a, b, c, d, e, f};
    uint32_t full[24] = {};
    EnlargeFrame(half, 3, 2, full);
    // Expected row 0 of the 6 x 4 output: even columns carry source pixels, column 1 averages a
    // and b, and columns 3 to 5 all hold avg(b, c), so the last source pixel c is never copied by
    // itself.
    const uint32_t row0[6] = {a, avg(a, b), b, avg(b, c), avg(b, c), avg(b, c)};
    // Built like row0 from the second source row; it appears only inside averages, since output
    // row 2 repeats row 0.
    const uint32_t row2[6] = {d, avg(d, e), e, avg(e, f), avg(e, f), avg(e, f)};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(full[i], row0[i]) << i;
        EXPECT_EQ(full[6 + i], avg(row0[i], row2[i])) << i;
        // The last two rows repeat rows 2h - 4 and 2h - 3.
        EXPECT_EQ(full[12 + i], row0[i]) << i;
        EXPECT_EQ(full[18 + i], avg(row0[i], row2[i])) << i;
    }
    EXPECT_EQ(avg(0x01010101, 0x01010101), 0u);
    // One-pixel frames repeat their pixel.
    const uint32_t one = 0x00123456;
    uint32_t four[4] = {};
    EnlargeFrame(&one, 1, 1, four);
    for (uint32_t v : four) EXPECT_EQ(v, one);
}

// Due time of frame 3 for each interval. Results are truncated, so interval 15 gives 199 rather
// than 200.
TEST(EnlargeFrame, DueTimesOfTheSpecialIntervals)
{
    EXPECT_EQ(EnlargedFrameDue(3, 15), 199);  // 3 x 66.666 ms
    EXPECT_EQ(EnlargedFrameDue(3, 33), 99);
    EXPECT_EQ(EnlargedFrameDue(3, 40), 120);
}

class AnimationTest : public EffectsFixture {
protected:
    // Whether the 16 x 16 area at (x, y) of the screen shows `picture`.
    bool shows(const Surface& picture, int x, int y)
    {
        Surface area(picture.width, picture.height);
        CopyRect(area, 0, 0, platform.screen, Rect{x, y, picture.width, picture.height});
        return samePixels(area, picture);
    }
};

TEST_F(AnimationTest, KeyFramesAtTheirTimesAndTheLastOneStaysInTheFrame)
{
    std::vector<Bytes> data;
    std::vector<AnimationFrame> frames(4);
    for (int k = 0; k < 4; ++k) data.push_back(colourFrame(k));
    game.entry("vn_anim.vrl", "WAVE", entryOf(100, frames, data));
    start();
    showFrame(newTestFrame());
    // Indexed by milliseconds since the start, with -1 where none of the four frames was on
    // screen. The now - base < 500 test below keeps the index in range.
    std::vector<int> shownAt(500, -1);
    const uint32_t base = platform.now;
    platform.onTime = [&](uint32_t now) {
        for (int k = 0; k < 4; ++k)
            if (shows(decoded(data[static_cast<size_t>(k)]), 100, 50) && now - base < 500) shownAt[now - base] = k;
    };
    run("*anim WAVE,100,50,1\n!V001=1");
    platform.onTime = nullptr;
    // Four frames at 100 ms make a 400 ms run, and the sample points 50, 150, 250 and 350 each
    // fall inside one frame's time.
    EXPECT_EQ(platform.now - base, 400u);
    EXPECT_EQ(shownAt[50], 0);
    EXPECT_EQ(shownAt[150], 1);
    EXPECT_EQ(shownAt[250], 2);
    EXPECT_EQ(shownAt[350], 3);
    EXPECT_TRUE(shows(decoded(data[3]), 100, 50));
    Surface inFrame(16, 16);
    CopyRect(inFrame, 0, 0, state().surfaces.FrameSurface, Rect{100, 50, 16, 16});
    EXPECT_TRUE(samePixels(inFrame, decoded(data[3])));
    EXPECT_EQ(state().vars.V[1], 1);
    EXPECT_EQ(state().vars.S[kSAnimationInterrupted], 0);
    EXPECT_FALSE(state().modalBusy);
    EXPECT_FALSE(state().effectBusy);
    EXPECT_FALSE(state().menuLock);
}

TEST_F(AnimationTest, ALateFrameSkipsAheadAndACatchUpRecordRepaintsTheSkippedKeyFrames)
{
    // 0, 1, 2 key frames; 3 a catch-up record holding frames 2 and 1; 4 a partial frame.
    const Bytes partial = jpegOf(8, 8, 250, 250, 0);
    std::vector<Bytes> data{colourFrame(0), colourFrame(1), colourFrame(2), {}, partial, colourFrame(5)};
    data[3] = data[2];
    data[3].insert(data[3].end(), data[1].begin(), data[1].end());
    std::vector<AnimationFrame> frames{{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0},
                                       {2, 0, 0, 0, 0}, {1, 4, 4, 0, 0}, {0, 0, 0, 0, 0}};
    game.entry("vn_anim.vrl", "LATE", entryOf(100, frames, data));
    start();
    showFrame(newTestFrame());
    // Drawing frame 0 takes 250 ms: 2.5 intervals late.
    bool slowed = false;
    // Only the first present moves the clock on. So frame 0 appears at 250 ms, when frames 1 and
    // 2, due at 100 and 200, are already late.
    platform.onPresent = [&] {
        if (!slowed) {
            slowed = true;
            platform.now += 250;
        }
    };
    std::vector<int> order;
    const uint32_t base = platform.now;
    uint32_t lastPresents = 0;
    std::vector<uint32_t> presentTimes;
    // Logs the elapsed time whenever the present count changed since the previous pump, so several
    // presents between two pumps give one entry.
    platform.onPump = [&] {
        if (static_cast<uint32_t>(platform.presents) != lastPresents) {
            lastPresents = static_cast<uint32_t>(platform.presents);
            presentTimes.push_back(platform.now - base);
        }
    };
    run("*anim LATE,0,0,0");
    // Frame 0 at 0 (+250), the record at 300 (two draws), the partial frame at 400, frame 5 at 500.
    EXPECT_EQ(presentTimes, (std::vector<uint32_t>{250, 300, 400, 500}));
    // After the record the screen held frame 1 (drawn last), with the partial frame over it.
    EXPECT_FALSE(shows(decoded(data[1]), 0, 0));
    // The 4 x 4 corner lies above and left of the partial frame at (4, 4), so at the end it must
    // match frame 5, the last record.
    Surface corner(4, 4);
    CopyRect(corner, 0, 0, platform.screen, Rect{0, 0, 4, 4});
    EXPECT_TRUE(samePixels(corner, [&] {
        Surface c(4, 4);
        CopyRect(c, 0, 0, decoded(data[5]), Rect{0, 0, 4, 4});
        return c;
    }()));
}

TEST_F(AnimationTest, AClickEndsAnInterruptibleAnimationAndSetsS036)
{
    std::vector<Bytes> data;
    for (int k = 0; k < 10; ++k) data.push_back(colourFrame(k % 6));
    game.entry("vn_anim2.vrl", "LONG", entryOf(50, std::vector<AnimationFrame>(10), data));
    start();
    showFrame(newTestFrame());
    int pumps = 0;
    platform.onPump = [&] {
        if (++pumps == 3) state().interruptRequest = 1;
    };
    const uint32_t base = platform.now;
    run("*anim LONG,10,10,V009+1");
    EXPECT_LT(platform.now - base, 200u);
    EXPECT_EQ(state().vars.S[kSAnimationInterrupted], 1);
    EXPECT_TRUE(shows(decoded(data[9]), 10, 10)) << "the last record is still drawn";
    EXPECT_EQ(state().interruptRequest, 0);
    // With EXPR 0 a click changes nothing.
    state().vars.S[kSAnimationInterrupted] = 0;
    // Resetting the counter makes the handler raise a click again on the third pump of this run.
    pumps = 0;
    const uint32_t again = platform.now;
    run("*anim LONG,10,10,0");
    EXPECT_EQ(platform.now - again, 500u);
    EXPECT_EQ(state().vars.S[kSAnimationInterrupted], 0);
}

TEST_F(AnimationTest, DamagedEntriesEndThePlaybackWithoutS036)
{
    Bytes garbage(100, 0x55);
    std::vector<Bytes> data{colourFrame(0), garbage, colourFrame(2)};
    // TRUNC holds only two words, far short of an entry header; NOSUCH names no entry at all.
    game.entry("vn_anim.vrl", "BROKEN", entryOf(40, std::vector<AnimationFrame>(3), data))
        .entry("vn_anim.vrl", "TRUNC", Bytes{3, 0, 0, 0, 40, 0, 0, 0});
    start();
    showFrame(newTestFrame());
    testing::internal::CaptureStderr();
    run("*anim BROKEN,0,0,1\n*anim TRUNC,0,0,1\n*anim NOSUCH,0,0,1\n!V002=7");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(state().vars.V[2], 7);
    EXPECT_EQ(state().vars.S[kSAnimationInterrupted], 0);
    EXPECT_NE(err.find("frame 1 does not decode"), std::string::npos) << err;
    EXPECT_NE(err.find("TRUNC"), std::string::npos) << err;
    EXPECT_TRUE(shows(decoded(data[2]), 0, 0)) << "the last record is still drawn";
    EXPECT_FALSE(state().modalBusy);
}

TEST_F(AnimationTest, EnlargedFramesAreDoubledAndTheFrameEndsWhite)
{
    // 8 x 6 half frames at an interval of 15: 66.666 ms apart.
    const Bytes f0 = jpegOf(8, 6, 200, 40, 40), f1 = jpegOf(8, 6, 40, 200, 40);
    // Width and height 8 x 6 make these half frames, shown doubled to 16 x 12.
    game.entry("vn_anim.vrl", "BIG", entryOf(15, std::vector<AnimationFrame>(2), {f0, f1}, 8, 6));
    start();
    showFrame(newTestFrame());
    // Expected on-screen picture: the decoded half frame packed into words, run through
    // EnlargeFrame and unpacked again.
    auto enlarged = [&](const Bytes& jpeg) {
        const Surface half = decoded(jpeg);
        std::vector<uint32_t> in(48), out(192);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                const uint8_t* p = half.at(x, y);
                in[static_cast<size_t>(y * 8 + x)] = p[0] | (p[1] << 8) | (p[2] << 16);
            }
        EnlargeFrame(in.data(), 8, 6, out.data());
        Surface s(16, 12);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                const uint32_t v = out[static_cast<size_t>(y * 16 + x)];
                s.at(x, y)[0] = static_cast<uint8_t>(v);
                s.at(x, y)[1] = static_cast<uint8_t>(v >> 8);
                s.at(x, y)[2] = static_cast<uint8_t>(v >> 16);
            }
        return s;
    };
    const uint32_t base = platform.now;
    bool firstShown = false;
    platform.onTime = [&](uint32_t now) {
        if (now == base + 10) firstShown = shows(enlarged(f0), 300, 200);
    };
    run("*animq BIG,300,200,0");
    platform.onTime = nullptr;
    EXPECT_TRUE(firstShown);
    EXPECT_EQ(platform.now - base, 15u + 66u);
    EXPECT_TRUE(shows(enlarged(f1), 300, 200));
    EXPECT_TRUE(samePixels(state().surfaces.FrameSurface, solid(800, 600, packColour(255, 255, 255))));
    EXPECT_EQ(state().settings.animQuality, 1);
}

}  // namespace
}  // namespace varnel::test
