// The animated cursor reader on hand-built files: frames, masks, hot spots, the
// step sequence and rates; damaged files are refused with a reason, never read past.

#include <gtest/gtest.h>

#include "AniBuilder.h"
#include "data/AniCursor.h"

namespace varnel {
namespace {

using test::AniParts;
using test::aniFile;
using test::cursorFile32;
using test::sampleAni;

TEST(AniCursor, ReadsFramesStepsAndRates)
{
    const auto bytes = sampleAni();
    const AniReadResult r = readAniCursor(bytes);
    // A failed read puts its reason in error, so a failure prints why.
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.cursor.frames.size(), 2u);
    const CursorFrame& red = r.cursor.frames[0];
    EXPECT_EQ(red.width, 2);
    EXPECT_EQ(red.height, 2);
    // Hot spots come from each icon's directory entry, here the 1, 0 given to cursorFile32 for the
    // red frame.
    EXPECT_EQ(red.hotX, 1);
    EXPECT_EQ(red.hotY, 0);
    // Alpha given: kept; red in RGBA order.
    EXPECT_EQ(red.rgba, (std::vector<uint8_t>{255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}));
    // No alpha at all: the AND mask decides (top-left clear, the rest opaque).
    const CursorFrame& blue = r.cursor.frames[1];
    EXPECT_EQ(blue.rgba, (std::vector<uint8_t>{0, 0, 255, 0, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255}));
    EXPECT_EQ(blue.hotY, 1);
    // The seq chunk picks the frame for each of the header's three steps, so frame 0 plays twice.
    EXPECT_EQ(r.cursor.stepFrames, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(r.cursor.stepMs, (std::vector<int>{96, 48, 96}));  // sixtieths: 16 ms each
}

TEST(AniCursor, WithoutSequenceTheFramesPlayInOrderAtTheHeaderRate)
{
    const uint32_t px[4] = {0xFF010203, 0xFF010203, 0xFF010203, 0xFF010203};
    AniParts p;
    p.icons = {cursorFile32(px, 0, 0, 0, 0), cursorFile32(px, 0, 0, 0, 0), cursorFile32(px, 0, 0, 0, 0)};
    // With no rate or seq chunk, every step takes this header rate: 10 sixtieths give 160 ms.
    p.rate = 10;
    const AniReadResult r = readAniCursor(aniFile(p));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.cursor.stepFrames, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(r.cursor.stepMs, (std::vector<int>{160, 160, 160}));
}

TEST(AniCursor, DamagedFilesAreRefused)
{
    const uint32_t px[4] = {0xFF010203, 0xFF010203, 0xFF010203, 0xFF010203};
    const auto good = sampleAni();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    // Same length as a good file, so only the content can fail it.
    cases.push_back({"not RIFF", std::vector<uint8_t>(good.size(), 'x')});
    {
        auto b = good;
        // Offsets 0 to 7 hold "RIFF" and its size, so the form type "ACON" starts at byte 8.
        b[8] = 'W';  // "WCON"
        cases.push_back({"not ACON", b});
    }
    {
        auto b = good;
        // Sets the low half of the RIFF size to 0xFFFF, far more than the bytes that follow.
        b[4] = 0xFF;
        b[5] = 0xFF;
        cases.push_back({"RIFF size past the end", b});
    }
    {
        auto b = good;
        // Bytes 12 to 15 are "anih" and 16 to 19 its size; 0xFFF0 in the low half runs past the
        // file.
        b[16] = 0xF0;  // the anih chunk size
        b[17] = 0xFF;
        cases.push_back({"chunk size past the end", b});
    }
    {
        AniParts p;
        p.icons = {cursorFile32(px, 0, 0, 0, 0)};
        // The header counts three frames while the fram list holds one icon.
        p.frames = 3;
        cases.push_back({"fewer frames than counted", aniFile(p)});
    }
    {
        AniParts p;
        p.icons = {cursorFile32(px, 0, 0, 0, 0)};
        p.flags = 3;
        p.steps = 2;
        // Step 1 names frame 5 where only frame 0 exists.
        p.seq = {0, 5};
        cases.push_back({"sequence names a missing frame", aniFile(p)});
    }
    {
        AniParts p;
        p.icons = {cursorFile32(px, 0, 0, 0, 0)};
        // Flags with bit 0 clear mark raw frames rather than icon files, and the reader refuses
        // them.
        p.flags = 0;
        cases.push_back({"raw frames", aniFile(p)});
    }
    {
        AniParts p;
        auto icon = cursorFile32(px, 0, 0, 0, 0);
        // Byte 18 is the low byte of the entry's image offset; 0xFF (255) lies past this 86-byte
        // icon (22 bytes of header and entry, 64 of image).
        icon[6 + 12] = 0xFF;  // image offset past the icon
        p.icons = {icon};
        cases.push_back({"image offset past its icon", aniFile(p)});
    }
    {
        AniParts p;
        auto icon = cursorFile32(px, 0, 0, 0, 0);
        // The image header starts at byte 22 and its width at 26; these bytes make it 0x1000, i.e.
        // 4096.
        icon[22 + 4] = 0x00;  // width 0x200 + ... : far too wide
        icon[22 + 5] = 0x10;
        p.icons = {icon};
        cases.push_back({"frame far too wide", aniFile(p)});
    }
    {
        AniParts p;
        auto icon = cursorFile32(px, 0, 0, 0, 0);
        // The image now starts with the PNG signature's first two bytes.
        icon[22] = 0x89;
        icon[23] = 'P';
        p.icons = {icon};
        cases.push_back({"PNG frame", aniFile(p)});
    }
    {
        AniParts p;
        // Four bytes cannot hold the six-byte directory header.
        p.icons = {std::vector<uint8_t>{0, 0, 2, 0}};
        cases.push_back({"frame too short for its directory", aniFile(p)});
    }
    // Every cut of a good file short of its end.
    for (size_t n = 0; n + 1 < good.size(); n += 7) {
        // Cuts at 0, 7, 14 and so on, each shorter than the whole file.
        cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n))});
    }
    for (const Case& c : cases) {
        const AniReadResult r = readAniCursor(c.bytes);
        EXPECT_FALSE(r.ok()) << c.name << " (" << c.bytes.size() << " bytes)";
        // A refused file keeps none of the frames it had read before failing.
        EXPECT_TRUE(r.cursor.frames.empty()) << c.name;
    }
}

}  // namespace
}  // namespace varnel
