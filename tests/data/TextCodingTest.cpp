#include <gtest/gtest.h>

#include "data/ScriptCoding.h"
#include "data/ShiftJis.h"

namespace varnel {
namespace {

std::vector<uint8_t> bytesOf(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(ShiftJis, LeadBytesAreTheTwoRanges)
{
    for (int b = 0; b < 256; ++b) {
        bool expected = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        EXPECT_EQ(isSjisLead(static_cast<uint8_t>(b)), expected) << b;
    }
}

TEST(ShiftJis, ConvertsBothWays)
{
    struct Case { std::string sjis, utf8; };
    const Case cases[] = {
        {"abc 123", "abc 123"},
        {"\x82\xA0", "\xE3\x81\x82"},                 // あ
        {"\x83\x5C", "\xE3\x82\xBD"},                 // ソ: trail byte 0x5C is not a backslash
        {"\x8A\xBF\x8E\x9A", "\xE6\xBC\xA2\xE5\xAD\x97"},  // 漢字
        {"\xB1", "\xEF\xBD\xB1"},                     // half-width katakana a
        {"\x5C", "\\"},                               // code page 932 keeps 0x5C a backslash
        {"\x81\x60", "\xEF\xBD\x9E"},                 // wave dash as code page 932 maps it
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sjisToUtf8(c.sjis), c.utf8);
        std::optional<std::string> back = utf8ToSjis(c.utf8);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, c.sjis);
    }
}

TEST(ShiftJis, InvalidBytesBecomeReplacementCharacters)
{
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case { std::string sjis, utf8; };
    const Case cases[] = {
        {"\x80", fffd},
        {"a\xA0" "b", "a" + fffd + "b"},
        {"\xFD\xFE\xFF", fffd + fffd + fffd},
        {"x\x82", "x" + fffd},                // lead byte cut off at the end
        {"\x82\x20" "A", fffd + " A"},        // bad trail: only the lead is replaced
    };
    for (const Case& c : cases)
        EXPECT_EQ(sjisToUtf8(c.sjis), c.utf8);
}

TEST(ShiftJis, UnencodableTextReportsItsOffset)
{
    struct Case { std::string utf8; size_t offset; };
    const Case cases[] = {
        {"ab\xE2\x82\xAC", 2},         // euro sign: not in code page 932
        {"\xF0\x9F\x98\x80", 0},       // emoji
        {"ok\xC3", 2},                 // truncated UTF-8
        {"\xE3\x81\x82\xFF", 3},       // invalid UTF-8 byte after あ
    };
    for (const Case& c : cases) {
        size_t bad = 999;
        EXPECT_FALSE(utf8ToSjis(c.utf8, &bad));
        EXPECT_EQ(bad, c.offset) << c.utf8;
    }
}

TEST(ScriptCoding, NegatesEveryByteModulo256)
{
    std::vector<uint8_t> plain = {0x00, 0x01, 0x49, 0x7F, 0x80, 0x81, 0xFF};
    std::vector<uint8_t> stored = encodeScriptEntry(plain);
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(stored[i], static_cast<uint8_t>((256 - plain[i]) % 256));
    EXPECT_EQ(decodeScriptEntry(stored), plain);
    // A stored 0xB7 0x00 is the one-character line "I".
    EXPECT_EQ(decodeScriptEntry({0xB7, 0x00}), (std::vector<uint8_t>{0x49, 0x00}));
}

TEST(ScriptCoding, TextBecomesNulEndedShiftJisLines)
{
    struct Case { std::string utf8; std::string plain; };
    const Case cases[] = {
        {"a\nb\n", std::string("a\0b\0", 4)},
        {"a\r\nb\r\n", std::string("a\0b\0", 4)},
        {"a\nlast", std::string("a\0last\0", 7)},
        {"\n\n", std::string("\0\0", 2)},
        {"\xE3\x81\x82\n", std::string("\x82\xA0\0", 3)},
        {"", ""},
        {"\xEF\xBB\xBFx\n", std::string("x\0", 2)},   // byte-order mark dropped
    };
    for (const Case& c : cases) {
        std::optional<std::vector<uint8_t>> stored = scriptFromUtf8Text(c.utf8);
        ASSERT_TRUE(stored);
        EXPECT_EQ(decodeScriptEntry(*stored), bytesOf(c.plain)) << c.utf8;
    }
}

TEST(ScriptCoding, ErrorsNameTheLineAndColumn)
{
    ScriptTextError error;
    EXPECT_FALSE(scriptFromUtf8Text("ok\r\nsecond\nab\xE2\x82\xAC\n", &error));
    EXPECT_EQ(error.line, 3);
    EXPECT_EQ(error.column, 3u);
    // Columns count characters: "あい" before the euro sign are two, not six bytes.
    EXPECT_FALSE(scriptFromUtf8Text("\xE3\x81\x82\xE3\x81\x84\xE2\x82\xAC\n", &error));
    EXPECT_EQ(error.column, 3u);
    EXPECT_FALSE(scriptFromUtf8Text(std::string("x\ny\0z\n", 6), &error));
    EXPECT_EQ(error.line, 2);
    EXPECT_EQ(error.column, 2u);
}

TEST(ScriptCoding, TextRoundTrip)
{
    const std::string source = "*bg 01\n\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\n\\\n\n!V001=1\n";
    std::optional<std::vector<uint8_t>> stored = scriptFromUtf8Text(source);
    ASSERT_TRUE(stored);
    EXPECT_EQ(scriptToUtf8Text(*stored), source);
    // An entry whose last line lacks its NUL still comes back as a full line.
    EXPECT_EQ(scriptToUtf8Text(encodeScriptEntry(bytesOf(std::string("a\0b", 3)))), "a\nb\n");
}

}  // namespace
}  // namespace varnel
