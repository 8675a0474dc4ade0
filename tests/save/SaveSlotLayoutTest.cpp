// The slot file and the global data files byte for byte: a slot filled with known
// values is written and every block is looked up at its offset; damaged slots are
// refused; the checksum and the thumbnail follow their formulas.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "data/SaveSlot.h"
#include "data/SystemData.h"
#include "graphics/Thumbnail.h"

namespace varnel {
namespace {

// Assembles a signed 32-bit value from four bytes, lowest first, so a field reads the same on any
// host; for example, bytes FE FF FF FF give -2.
int32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<int32_t>(uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
                                uint32_t{b[at + 3]} << 24);
}

// Reads bytes from the offset up to the first NUL, so it relies on the field ending inside the
// buffer.
std::string text(const std::vector<uint8_t>& b, size_t at)
{
    return std::string(reinterpret_cast<const char*>(&b[at]));
}

// Copies at most N-1 bytes, which leaves the field's last byte as it was, so a value longer than
// the field is cut and still ends in NUL.
template <size_t N>
void put(std::array<char, N>& field, const char* value)
{
    std::strncpy(field.data(), value, N - 1);
}

// The scene of the last page record, at the end of the scene block.
void put49Scene(std::array<char, 6400>& scenes, const char* value)
{
    // Each scene record is 128 bytes and the block holds 6400 / 128 = 50, so record 49 starts 6272
    // bytes in.
    std::strcpy(scenes.data() + 49 * 128, value);
}

// A slot whose every block carries a value of its own, so a block written to the
// wrong place shows up.
std::unique_ptr<SaveSlot> knownSlot()
{
    // Every value below is distinct and placed at a block's first or last element, so a block
    // shifted by even one element fails the offset test.
    auto s = std::make_unique<SaveSlot>();
    s->header.summary = formatSlotSummary(2001, 1, 2, 3, 4, 5, "第一章", false);
    put(s->header.comment, "memo");
    s->F[0] = 0x5A;
    s->F[127] = 0x81;
    s->reserved[1023] = 0x33;
    s->V[0] = -2;
    s->V[999] = 999;
    s->S[0] = 0x01020304;
    s->S[199] = 199;
    s->readMarks[0] = 1;
    s->readMarks[10239] = 0x80;
    s->T[1249] = 0x40;
    // The snapshot values must satisfy the reader's range checks (resume position within the
    // script size, and so on), or the round-trip and damage tests would fail for the wrong reason.
    s->snapshot[snap::callDepth] = 2;
    s->snapshot[snap::returnPos] = 11;
    s->snapshot[snap::returnPos + 1] = 22;
    s->snapshot[snap::row] = 19;
    s->snapshot[snap::column] = 99;
    s->snapshot[snap::scriptSize] = 500;
    s->snapshot[snap::lineStart] = 480;
    s->snapshot[snap::resumePos] = 500;
    s->snapshot[snap::backlogLines] = 200;
    s->snapshot[snap::backlogOffset] = 14000;
    s->snapshot[63] = 0;
    s->backlog.text[0] = 'B';
    put(s->lineBuffer, "line");
    put(s->names.callStack[0], "main");
    put(s->names.callStack[8], "deep");
    put(s->names.currentScript, "cur");
    put(s->names.loadedScript, "loaded");
    put(s->names.background, "BG01");
    put(s->names.spriteList, "A,B,C");
    put(s->names.overlay, "OVR");
    put(s->names.loopedEffect, "RAIN");
    put(s->names.lastVoice, "V001");
    put(s->names.speaker, "spk");
    put(s->strings[0], "name0");
    put(s->strings[9], "title9");
    s->pageChars[0] = 'P';
    s->pageColours[1999] = 7;
    s->backlog.pages[99999] = 'H';
    s->backlog.s023[0] = 23;
    s->backlog.s080[499] = 80;
    s->backlog.s090[0] = 90;
    put49Scene(s->backlog.scenes, "BG,S");
    s->backlog.voices[0] = 'v';
    s->backlog.s150[49] = 150;
    s->thumbnail[0] = 0xAB;
    s->thumbnail[57599] = 0xCD;
    return s;
}

TEST(SlotFile, EveryBlockSitsAtItsOffset)
{
    // Offsets follow from the block sizes in turn: 128 header, 128 F, 1024 reserved, 4000 for V at
    // 1280, 800 for S at 5280, and so on up to the 57600-byte thumbnail at 163138, which ends at
    // 220738.
    const std::vector<uint8_t> b = writeSaveSlot(*knownSlot());
    ASSERT_EQ(b.size(), 220738u);
    // The summary is its first 96 bytes and the comment the next 32, so the flag array starts at
    // 128.
    EXPECT_EQ(text(b, 0), "2001/01/02 03:04:05  第一章");
    EXPECT_EQ(text(b, 96), "memo");
    EXPECT_EQ(b[128], 0x5A);
    EXPECT_EQ(b[255], 0x81);
    EXPECT_EQ(b[256 + 1023], 0x33);
    EXPECT_EQ(le32(b, 1280), -2);
    EXPECT_EQ(le32(b, 1280 + 999 * 4), 999);
    // S[0] was 0x01020304, so its four bytes at 5280 run 04 03 02 01.
    EXPECT_EQ(b[5280], 0x04);  // little-endian: the low byte first
    EXPECT_EQ(b[5283], 0x01);
    EXPECT_EQ(le32(b, 5280 + 199 * 4), 199);
    EXPECT_EQ(b[6080], 1);
    EXPECT_EQ(b[6080 + 10239], 0x80);
    EXPECT_EQ(b[16320 + 1249], 0x40);
    // The snapshot is 64 four-byte values from 17570; index k sits at 17570 + 4k, and the backlog
    // text follows at 17570 + 256 = 17826.
    EXPECT_EQ(le32(b, 17570), 2);
    EXPECT_EQ(le32(b, 17570 + 4), 11);
    EXPECT_EQ(le32(b, 17570 + 8), 22);
    EXPECT_EQ(le32(b, 17570 + 18 * 4), 19);
    EXPECT_EQ(le32(b, 17570 + 27 * 4), 500);
    EXPECT_EQ(b[17826], 'B');
    EXPECT_EQ(text(b, 31826), "line");
    // The name block has nine 30-byte call-stack entries (270 bytes), then the single names at
    // fixed steps, with the sprite list and the overlay taking 60 bytes each and the speaker
    // ending at 560.
    EXPECT_EQ(text(b, 33874), "main");
    EXPECT_EQ(text(b, 33874 + 8 * 30), "deep");
    EXPECT_EQ(text(b, 33874 + 270), "cur");
    EXPECT_EQ(text(b, 33874 + 300), "loaded");
    EXPECT_EQ(text(b, 33874 + 330), "BG01");
    EXPECT_EQ(text(b, 33874 + 360), "A,B,C");
    EXPECT_EQ(text(b, 33874 + 420), "OVR");
    EXPECT_EQ(text(b, 33874 + 480), "RAIN");
    EXPECT_EQ(text(b, 33874 + 510), "V001");
    EXPECT_EQ(text(b, 33874 + 540), "spk");
    // The rest of the 1024-byte name block, from 560 on, is written as zeros.
    for (size_t i = 33874 + 560; i < 34898; ++i) ASSERT_EQ(b[i], 0) << "reserved name byte " << i;
    EXPECT_EQ(text(b, 34898), "name0");
    EXPECT_EQ(text(b, 34898 + 9 * 64), "title9");
    EXPECT_EQ(b[35538], 'P');
    EXPECT_EQ(b[37538 + 1999], 7);
    // The backlog's page area is 100000 bytes, so its last byte lands at 39538 + 99999 and the
    // next array starts at 139538.
    EXPECT_EQ(b[39538 + 99999], 'H');
    EXPECT_EQ(le32(b, 139538), 23);
    EXPECT_EQ(le32(b, 139738 + 499 * 4), 80);
    EXPECT_EQ(le32(b, 141738), 90);
    EXPECT_EQ(text(b, 143738 + 49 * 128), "BG,S");
    EXPECT_EQ(b[150138], 'v');
    EXPECT_EQ(le32(b, 162938 + 49 * 4), 150);
    EXPECT_EQ(b[163138], 0xAB);
    EXPECT_EQ(b[220737], 0xCD);
}

TEST(SlotFile, ReadingGivesBackTheSameBytes)
{
    const std::vector<uint8_t> b = writeSaveSlot(*knownSlot());
    // Reading and writing again must give the identical bytes, so the test catches any field the
    // reader drops or changes.
    SlotReadResult r = readSaveSlot(b);
    ASSERT_TRUE(r.slot) << r.error;
    EXPECT_EQ(writeSaveSlot(*r.slot), b);
    // Bytes after a slot's end are not part of it.
    std::vector<uint8_t> longer = b;
    longer.push_back(0xFF);
    // A file one byte longer still loads, so the reader checks only for at least the slot's size.
    EXPECT_TRUE(readSaveSlot(longer).slot);
}

TEST(SlotFile, NamesWithoutTheirNulComeBackCut)
{
    std::vector<uint8_t> b = writeSaveSlot(*knownSlot());
    // Fills the whole 30-byte background field, leaving no NUL inside it.
    std::memset(&b[33874 + 330], 'X', 30);  // background name with no NUL
    SlotReadResult r = readSaveSlot(b);
    ASSERT_TRUE(r.slot);
    // The reader keeps 29 bytes, one short of the field, so the text always ends within its field.
    EXPECT_EQ(slotFieldText(r.slot->names.background), std::string(29, 'X'));
}

TEST(SlotFile, DamagedSlotsAreRefused)
{
    const struct {
        const char* what;
        int index;  // snapshot index, -1 for the size
        int32_t value;
    } cases[] = {
        {"short file", -1, 220737},
        {"empty file", -1, 0},
        {"call depth 10", snap::callDepth, 10},
        {"call depth -1", snap::callDepth, -1},
        {"row 1000", snap::row, 1000},
        {"row -1", snap::row, -1},
        {"column 100", snap::column, 100},
        {"backlog 201", snap::backlogLines, 201},
        {"resume position past the script", snap::resumePos, 501},
        {"line start past the script", snap::lineStart, 501},
        {"negative position", snap::resumePos, -4},
        {"script larger than the store", snap::scriptSize, 262145},
        {"line position past the buffer", snap::linePos, 2048},
        {"unknown run mode", snap::runMode, 2},
        {"unknown click wait", snap::clickWait, 3},
        {"page counter at the top of int", snap::pageCounter, 2147483647},
        {"page counter past its limit", snap::pageCounter, kPageCounterMax + 1},
        {"negative page counter", snap::pageCounter, -1},
        {"negative wait", snap::waitTicks, -1},
        {"character delay at the bottom of int", snap::charDelay, -2147483647 - 1},
        {"backlog write position past the line being written", snap::backlogOffset, 14070},
    };
    const std::vector<uint8_t> good = writeSaveSlot(*knownSlot());
    // Each case starts from a good file and changes one thing, so the refusal can only come from
    // that change.
    for (const auto& c : cases) {
        std::vector<uint8_t> b = good;
        if (c.index < 0) {
            // A size of 220737 is one byte short of a slot.
            b.resize(static_cast<size_t>(c.value));
        } else {
            const auto v = static_cast<uint32_t>(c.value);
            const size_t at = 17570 + static_cast<size_t>(c.index) * 4;
            // Writes the value lowest byte first at snapshot index k, as le32 reads it.
            for (int k = 0; k < 4; ++k) b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
        }
        SlotReadResult r = readSaveSlot(b);
        EXPECT_FALSE(r.slot) << c.what;
        // A refusal must also come with a message saying why.
        EXPECT_FALSE(r.error.empty()) << c.what;
    }
}

// The page history's texts: a scene is "background,sprites" or empty, and every text
// ends inside its field.
TEST(SlotFile, DamagedPageHistoryIsRefused)
{
    const struct {
        const char* what;
        size_t at;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"scene with a comma", slot_offset::historyScene, std::string("BG1,A\0", 6), true},
        {"scene of only a comma", slot_offset::historyScene + 128, std::string(",\0", 2), true},
        {"scene without a comma", slot_offset::historyScene + 3 * 128, std::string("BG1\0", 4), false},
        {"scene without its terminator", slot_offset::historyScene, "BG," + std::string(125, 'x'), false},
        {"voices without their terminator", slot_offset::historyVoices + 256, std::string(256, 'v'), false},
        {"voices filling the field but one byte", slot_offset::historyVoices, std::string(255, 'v') + '\0', true},
    };
    const std::vector<uint8_t> good = writeSaveSlot(*knownSlot());
    for (const auto& c : cases) {
        std::vector<uint8_t> b = good;
        // Overwrites the bytes in place; the file's size and every other field stay as written.
        std::memcpy(b.data() + c.at, c.bytes.data(), c.bytes.size());
        SlotReadResult r = readSaveSlot(b);
        EXPECT_EQ(r.slot != nullptr, c.loads) << c.what << ": " << r.error;
    }
}

TEST(SlotFile, SummaryAndComment)
{
    // The title is cut so the summary keeps its last two bytes NUL; "(Map)" follows.
    const std::string longTitle(120, 'T');
    auto cut = formatSlotSummary(2024, 12, 31, 23, 59, 58, longTitle, false);
    // With 120 title bytes the text is cut to 94 bytes, so bytes 94 and 95 of the 96-byte summary
    // stay NUL.
    EXPECT_EQ(std::string(cut.data()).size(), 94u);
    EXPECT_EQ(cut[94], 0);
    EXPECT_EQ(cut[95], 0);
    auto map = formatSlotSummary(2024, 12, 31, 23, 59, 58, "地図", true);
    EXPECT_EQ(std::string(map.data()), "2024/12/31 23:59:58  地図(Map)");

    // The 32-byte comment keeps at most 30 characters, and its last two bytes are NUL.
    auto comment = slotCommentField(std::string(40, 'c'));
    EXPECT_EQ(std::string(comment.data()), std::string(30, 'c'));
    for (size_t i = 30; i < 32; ++i) EXPECT_EQ(comment[i], 0);
}

// The checksum from its definition, bit by bit, to compare the table with.
uint32_t bitwiseCrc(uint32_t crc, const std::vector<uint8_t>& bytes)
{
    // Reflected CRC-32 polynomial, one bit per step, with no inversion before or after, so the
    // seed goes in as it is.
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

TEST(SystemDataFile, ChecksumSeededWith1234)
{
    // 10880 = 128 + 256 + 256 + 10240, the four areas of the global data file, which begin at 0,
    // 128, 384 and 640.
    const std::vector<uint8_t> zeros(10880, 0);
    const uint32_t expected = bitwiseCrc(1234, zeros);
    EXPECT_EQ(crc32Continue(1234, zeros), expected);
    // Area by area gives the same as one pass.
    uint32_t crc = 1234;
    // Feeding the areas one after another must equal one pass, because the writer may checksum
    // them separately.
    for (size_t size : {128u, 256u, 256u, 10240u}) crc = crc32Continue(crc, std::vector<uint8_t>(size, 0));
    EXPECT_EQ(crc, expected);
    // With no inversion the standard check value of "123456789" does not come out.
    const std::vector<uint8_t> digits{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // Applying the usual inversion by hand gives the standard check value, which shows the table
    // itself is the standard one.
    EXPECT_EQ(crc32Continue(0xFFFFFFFFu, digits) ^ 0xFFFFFFFFu, 0xCBF43926u);

    const std::vector<uint8_t> file = writeSystemData(SystemData{});
    // 10880 bytes of data followed by the four-byte checksum.
    ASSERT_EQ(file.size(), 10884u);
    EXPECT_EQ(static_cast<uint32_t>(le32(file, 10880)), expected);
}

TEST(SystemDataFile, AreasAndCounterAtTheirOffsets)
{
    SystemData d;
    d.E[0] = 1;
    d.pictures[249] = 2;
    d.setCounter(0x0A0B0C0D);
    d.scenes[0] = 3;
    d.readMarks[10239] = 4;
    const std::vector<uint8_t> b = writeSystemData(d);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[128 + 249], 2);
    // The counter takes the last four bytes of the 256-byte picture area, at 128 + 252.
    EXPECT_EQ(le32(b, 128 + 252), 0x0A0B0C0D);
    EXPECT_EQ(b[384], 3);
    EXPECT_EQ(b[640 + 10239], 4);

    SystemData back;
    ASSERT_TRUE(readSystemData(b, back));
    EXPECT_EQ(back.counter(), 0x0A0B0C0Du);
    EXPECT_EQ(back.readMarks[10239], 4);
    // Any changed byte, or a short file, fails the check and leaves the record alone.
    for (size_t at : {size_t{0}, size_t{5000}, size_t{10879}, size_t{10883}}) {
        std::vector<uint8_t> bad = b;
        bad[at] ^= 0x10;
        SystemData untouched;
        EXPECT_FALSE(readSystemData(bad, untouched)) << "byte " << at;
        EXPECT_EQ(untouched.E[0], 0);
    }
    // One byte short of 10884 is refused as well.
    EXPECT_FALSE(readSystemData(std::span(b).first(10883), back));
}

TEST(SystemDataFile, RecollectionSlots)
{
    RecollectionSlots r;
    r.scenes[0][0] = -1;
    r.scenes[9][49] = 77;
    std::strcpy(r.names[9].data(), "last");
    // Ten lists of 50 int32 values make 2000 bytes, then ten 64-byte names, 2640 in all.
    const std::vector<uint8_t> b = writeKaiso(r);
    ASSERT_EQ(b.size(), 2640u);
    EXPECT_EQ(le32(b, 0), -1);
    // The last list entry is at (9 * 50 + 49) * 4 = 1996.
    EXPECT_EQ(le32(b, 1996), 77);
    EXPECT_EQ(text(b, 2000 + 9 * 64), "last");
    RecollectionSlots back;
    ASSERT_TRUE(readKaiso(b, back));
    EXPECT_EQ(back.scenes[9][49], 77);
}

TEST(Thumbnail, EachPixelIsTheMeanOfItsBlock)
{
    Surface scene(800, 600);
    // Blue = x, green = y (both mod 256), red = 255 on odd columns.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            uint8_t* p = scene.at(x, y);
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = (x & 1) ? 255 : 0;
        }
    std::array<uint8_t, 57600> out{};
    // 800x600 down to 160x120 gives 5x5 source blocks, and the output is 160 * 120 * 3 = 57600
    // bytes.
    makeThumbnail(scene, 160, 120, out);
    for (int ty : {0, 1, 59, 119})
        for (int tx : {0, 1, 77, 159}) {
            uint32_t sum[3] = {0, 0, 0};
            for (int y = ty * 5; y < ty * 5 + 5; ++y)
                for (int x = tx * 5; x < tx * 5 + 5; ++x)
                    for (int c = 0; c < 3; ++c) sum[c] += scene.at(x, y)[c];
            const uint8_t* p = &out[static_cast<size_t>((ty * 160 + tx) * 3)];
            // The expected value is the block's sum divided by 25 with integer division. For
            // example, at tx 0, columns 0 to 4 contain two odd columns, so red sums to 255 * 10 =
            // 2550 and gives 102, while blue sums to 50 and gives 2.
            for (int c = 0; c < 3; ++c) EXPECT_EQ(p[c], sum[c] / 25) << tx << "," << ty << " channel " << c;
        }
}

}  // namespace
}  // namespace varnel
