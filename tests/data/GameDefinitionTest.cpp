/*
 * Checks parseGameDefinition and GameDefinition::read, which fill a GameDefinition from
 * NUL-separated KEY:value lines. The tests cover defaults, case-insensitive keys, skipped lines,
 * the END marker, strict integer syntax and per-key ranges. They also cover multi-value keys,
 * speaker colours and the rule that the first bad value stops reading with a message naming the
 * key and the value. The last test packs encoded entries into vn_data.vrl and vn_data2.vrl to show
 * which _config is read and how its errors are prefixed.
 */
#include <gtest/gtest.h>

#include "data/Archive.h"
#include "data/ArchiveWriter.h"
#include "data/GameDefinition.h"
#include "data/ScriptCoding.h"
#include "TestFiles.h"

namespace varnel {
namespace {

// Lines joined with the NUL each line ends with in a decoded entry.
std::vector<uint8_t> lines(std::initializer_list<std::string> list)
{
    // Every line gets a NUL, the last one too, so an empty string becomes an empty line.
    std::vector<uint8_t> out;
    for (const std::string& l : list) {
        out.insert(out.end(), l.begin(), l.end());
        out.push_back(0);
    }
    return out;
}

// Returns nullopt on success and the error text otherwise, like parseGameDefinition itself.
std::optional<std::string> parse(std::initializer_list<std::string> list, GameDefinition& def)
{
    std::vector<uint8_t> bytes = lines(list);
    return parseGameDefinition(bytes.data(), bytes.size(), def);
}

TEST(GameDefinition, DefaultsBeforeAnyLine)
{
    GameDefinition def;
    EXPECT_TRUE(def.title.empty());
    EXPECT_TRUE(def.makerReg.empty());
    EXPECT_EQ(def.txwOfsX, 0);
    // The ten default TACHI_DEFAULT values the parser must not disturb when the key is absent.
    const std::array<int32_t, 10> tachi = {400, 250, 550, 200, 400, 600, 100, 300, 500, 700};
    EXPECT_EQ(def.tachiDefault, tachi);
    for (const SpeakerEntry& s : def.names)
        EXPECT_FALSE(s.defined);
}

TEST(GameDefinition, EveryIntegerKeyReachesItsField)
{
    // A pointer to member lets one loop set each integer key and read back exactly the field it
    // names.
    struct Key { const char* key; int32_t GameDefinition::*field; };
    const Key keys[] = {
        {"LATIN_LAYOUT", &GameDefinition::latinLayout},  // first: 1 is its only value besides 0
        {"TXW_OFS_X", &GameDefinition::txwOfsX}, {"TXW_OFS_Y", &GameDefinition::txwOfsY},
        {"TXW_SIZE_X", &GameDefinition::txwSizeX}, {"TXW_SIZE_Y", &GameDefinition::txwSizeY},
        {"TXW_COLOR_R", &GameDefinition::txwColorR}, {"TXW_COLOR_G", &GameDefinition::txwColorG},
        {"TXW_COLOR_B", &GameDefinition::txwColorB}, {"TXW_ALPHA", &GameDefinition::txwAlpha},
        {"TXW_ALPHA2", &GameDefinition::txwAlpha2}, {"FONT_SIZE", &GameDefinition::fontSize},
        {"CLICK_WAIT_OFS_X", &GameDefinition::clickWaitOfsX}, {"CLICK_WAIT_OFS_Y", &GameDefinition::clickWaitOfsY},
        {"CLICK_WAIT_SIZE_X", &GameDefinition::clickWaitSizeX}, {"CLICK_WAIT_SIZE_Y", &GameDefinition::clickWaitSizeY},
        {"CLICK_WAIT_PAT", &GameDefinition::clickWaitPat}, {"CLICK_WAIT_TIMING", &GameDefinition::clickWaitTiming},
        {"NP_OFS_X", &GameDefinition::npOfsX}, {"NP_OFS_Y", &GameDefinition::npOfsY},
        {"NP_SZ_X", &GameDefinition::npSzX}, {"NP_SZ_Y", &GameDefinition::npSzY},
        {"TX_OFS_X", &GameDefinition::txOfsX}, {"TX_OFS_Y", &GameDefinition::txOfsY},
        {"TX_PITCH_X", &GameDefinition::txPitchX}, {"TX_PITCH_Y", &GameDefinition::txPitchY},
        {"MOJI_MAX_X", &GameDefinition::mojiMaxX}, {"MOJI_MAX_Y", &GameDefinition::mojiMaxY},
        {"TX2_OFS_X", &GameDefinition::tx2OfsX}, {"TX2_OFS_Y", &GameDefinition::tx2OfsY},
        {"TX2_PITCH_X", &GameDefinition::tx2PitchX}, {"TX2_PITCH_Y", &GameDefinition::tx2PitchY},
        {"MOJI_MAX2_X", &GameDefinition::mojiMax2X}, {"MOJI_MAX2_Y", &GameDefinition::mojiMax2Y},
        {"VND_GRA", &GameDefinition::vndGra}, {"VND_GJP", &GameDefinition::vndGjp},
        {"VND_GDT", &GameDefinition::vndGdt}, {"VND_WAV", &GameDefinition::vndWav},
        {"VND_OGG", &GameDefinition::vndOgg}, {"VND_SE", &GameDefinition::vndSe},
        {"VND_ANIM", &GameDefinition::vndAnim}, {"VOLUME1", &GameDefinition::volume1},
        {"VOLUME2", &GameDefinition::volume2}, {"VOLUME3", &GameDefinition::volume3},
        {"VOLUME4", &GameDefinition::volume4}, {"TACHI_TYPE", &GameDefinition::tachiType},
    };
    // Each key gets the next value from 1 to 45, so every field receives a distinct number within
    // its range: LATIN_LAYOUT gets 1 and CLICK_WAIT_TIMING gets 17, inside 0 to 30.
    int value = 1;
    for (const Key& k : keys) {
        GameDefinition def;
        ASSERT_FALSE(parse({std::string(k.key) + ":" + std::to_string(value)}, def)) << k.key;
        EXPECT_EQ(def.*k.field, value) << k.key;
        // No other integer field moved.
        for (const Key& other : keys) {
            if (other.field != k.field)
                EXPECT_EQ(def.*other.field, 0) << k.key << " touched " << other.key;
        }
        ++value;
    }
}

TEST(GameDefinition, TextKeysKeepTheirValueVerbatim)
{
    GameDefinition def;
    // Everything after the first colon is kept as it stands, spaces included. "title2" is no known
    // key and is skipped. CFG_GRA splits at its comma into two texts.
    ASSERT_FALSE(parse({"TITLE: Spaced title ", "MAKER:m", "MAKER_REG:Software\\Maker\\Game", "GAME_ID:g01",
                        "DEFAULT_NAME:\x8D\xB2\x93\xA1", "DEFAULT_NAME2:b", "DEFAULT_NAME3:c", "DEFAULT_NAME4:d",
                        "FONT_NAME:MS Gothic", "CFG_VOL_KNOB:knob", "CFG_GRA:cfg_n,cfg_h", "title2:x",
                        "LATIN_FONT_NAME: Libre Baskerville"},
                       def));
    EXPECT_EQ(def.title, " Spaced title ");
    EXPECT_EQ(def.maker, "m");
    EXPECT_EQ(def.makerReg, "Software\\Maker\\Game");
    EXPECT_EQ(def.gameId, "g01");
    EXPECT_EQ(def.defaultName, "\x8D\xB2\x93\xA1");
    EXPECT_EQ(def.defaultName2, "b");
    EXPECT_EQ(def.defaultName3, "c");
    EXPECT_EQ(def.defaultName4, "d");
    EXPECT_EQ(def.fontName, "MS Gothic");
    EXPECT_EQ(def.latinFontName, " Libre Baskerville");
    EXPECT_EQ(def.cfgVolKnob, "knob");
    EXPECT_EQ(def.cfgGra[0], "cfg_n");
    EXPECT_EQ(def.cfgGra[1], "cfg_h");
}

TEST(GameDefinition, LineRules)
{
    GameDefinition def;
    // Lines that start with ";" or "*", empty lines, lines without a colon, empty keys and unknown
    // keys are all skipped without error. Key case does not matter, and a later line overwrites an
    // earlier one.
    ASSERT_FALSE(parse({"title:lower key", "TXW_OFS_X:1", "; comment:5", "*label:6", "", "no colon here",
                        ":empty key", "UNKNOWN_KEY:9", "TxW_OfS_x:2", "GAME_ID:a:b", "END ", "TXW_OFS_Y:3", "END",
                        "TXW_OFS_Y:4", "TITLE:after end"},
                       def));
    EXPECT_EQ(def.title, "lower key");
    EXPECT_EQ(def.txwOfsX, 2);          // the second line wins
    EXPECT_EQ(def.gameId, "a:b");       // the first ":" splits
    EXPECT_EQ(def.txwOfsY, 3);          // "END " is no end marker, "END" is
}

TEST(GameDefinition, LinesAfterEndAreNeverRead)
{
    GameDefinition def;
    // A malformed integer after "END" must not be converted.
    EXPECT_FALSE(parse({"END", "TXW_OFS_X:bad"}, def));
    // "end" in lower case is not the marker (and has no colon).
    EXPECT_TRUE(parse({"end", "TXW_OFS_X:bad"}, def));
}

TEST(GameDefinition, LastLineWithoutNul)
{
    GameDefinition def;
    // 24 bytes with an embedded NUL: the last line ends at the buffer's end instead of at a NUL,
    // and is still read.
    const std::string text = std::string("TXW_OFS_X:1\0TXW_OFS_Y:27", 24);
    ASSERT_FALSE(parseGameDefinition(reinterpret_cast<const uint8_t*>(text.data()), text.size(), def));
    EXPECT_EQ(def.txwOfsY, 27);
    // A null pointer with size 0 is an empty definition, not an error.
    EXPECT_FALSE(parseGameDefinition(nullptr, 0, def));
}

// An integer is an optional sign followed by decimal digits, leading zeros allowed. The whole
// field must be used, with no spaces, hex prefix or fraction, and the value must fit in 32 bits:
// -2147483648 passes, -2147483649 fails.
TEST(GameDefinition, IntegerForms)
{
    struct Case { std::string text; std::optional<int32_t> value; };
    const Case cases[] = {
        {"0", 0}, {"42", 42}, {"+42", 42}, {"-42", -42}, {"007", 7},
        {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
        {"", std::nullopt}, {"12a", std::nullopt}, {" 12", std::nullopt}, {"12 ", std::nullopt},
        {"+", std::nullopt}, {"-", std::nullopt}, {"0x10", std::nullopt}, {"1.5", std::nullopt},
        {"2147483648", std::nullopt}, {"-2147483649", std::nullopt}, {"99999999999999999999", std::nullopt},
        {"--1", std::nullopt}, {"\xEF\xBC\x91", std::nullopt},
    };
    for (const Case& c : cases) {
        // TACHI_TYPE takes any 32-bit value; sizes and positions have ranges of their own.
        GameDefinition def;
        // Preset to a non-default value so a refused line visibly leaves the field unchanged.
        def.tachiType = -7;
        std::optional<std::string> error = parse({"TACHI_TYPE:" + c.text}, def);
        if (c.value) {
            EXPECT_FALSE(error) << c.text;
            EXPECT_EQ(def.tachiType, *c.value) << c.text;
        } else {
            ASSERT_TRUE(error) << c.text;
            EXPECT_EQ(*error, "TACHI_TYPE: '" + c.text + "' is not a valid integer value");
            EXPECT_EQ(def.tachiType, -7) << c.text;
        }
    }
}

TEST(GameDefinition, ConversionErrorStopsReading)
{
    GameDefinition def;
    // Lines before the bad one keep their effect, and the line after it is never read, so
    // TXW_SIZE_X stays 0.
    std::optional<std::string> error = parse({"TXW_OFS_X:1", "TXW_OFS_Y:12a", "TXW_SIZE_X:3"}, def);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "TXW_OFS_Y: '12a' is not a valid integer value");
    EXPECT_EQ(def.txwOfsX, 1);
    EXPECT_EQ(def.txwSizeX, 0);
}

// Values a hostile or careless definition gives to sizes, positions, pitches and
// counts: each is refused with the key and the value named, before anything is sized
// or placed from it. The last value in range of each key is still accepted.
TEST(GameDefinition, ValuesOutsideWhatCanBeDrawnAreRefused)
{
    struct Case { std::string key, value, range; };
    const Case cases[] = {
        {"TX_PITCH_X", "2147483647", "-4096 to 4096"},
        {"TX_PITCH_Y", "-2147483648", "-4096 to 4096"},
        {"TX2_PITCH_X", "4097", "-4096 to 4096"},
        {"TXW_SIZE_X", "2000000000", "0 to 4096"},
        {"TXW_SIZE_Y", "100000", "0 to 4096"},
        {"TXW_SIZE_X", "-1", "0 to 4096"},
        {"NP_SZ_X", "100000", "0 to 4096"},
        {"NP_SZ_Y", "100000", "0 to 4096"},
        {"CLICK_WAIT_SIZE_X", "2147483647", "0 to 4096"},
        {"CLICK_WAIT_SIZE_Y", "-2147483648", "0 to 4096"},
        {"TXW_OFS_X", "2147483647", "-100000 to 100000"},
        {"TXW_OFS_Y", "-2147483648", "-100000 to 100000"},
        {"TX_OFS_X", "2147483000", "-100000 to 100000"},
        {"NP_OFS_Y", "-100001", "-100000 to 100000"},
        {"CLICK_WAIT_OFS_X", "999999", "-100000 to 100000"},
        {"MOJI_MAX_X", "2147483647", "0 to 10000"},
        {"MOJI_MAX2_Y", "-5", "0 to 10000"},
        {"CLICK_WAIT_PAT", "-1", "0 to 10000"},
        {"CLICK_WAIT_TIMING", "31", "0 to 30"},
        {"LATIN_LAYOUT", "2", "0 to 1"},
        {"VND_GRA", "2147483647", "0 to 10000"},
        {"FONT_SIZE", "2147483647", "0 to 4096"},
    };
    for (const Case& c : cases) {
        GameDefinition def;
        // The valid TITLE line first shows that a range error is reported even after earlier lines
        // were accepted.
        std::optional<std::string> error = parse({"TITLE:t", c.key + ":" + c.value}, def);
        ASSERT_TRUE(error) << c.key << " " << c.value;
        EXPECT_EQ(*error, c.key + ": '" + c.value + "' is out of range (" + c.range + ")");
    }
    struct Multi { std::string line, message; };
    const Multi multi[] = {
        {"TACHI_DEFAULT:400,250,550,200,400,600,100,300,500,-2147483648",
         "TACHI_DEFAULT: '-2147483648' is out of range (-100000 to 100000)"},
        {"CFG_WM_WIN:0,0,2147483647,1", "CFG_WM_WIN: '2147483647' is out of range (-100000 to 100000)"},
        {"CFG_VOL_BAR:100000,12", "CFG_VOL_BAR: '100000' is out of range (0 to 4096)"},
        {"CFG_VOL2:1,-2147483648", "CFG_VOL2: '-2147483648' is out of range (-100000 to 100000)"},
    };
    for (const Multi& m : multi) {
        GameDefinition def;
        // For multi-value keys the message names the one field that is out of range, here the
        // tenth TACHI_DEFAULT value.
        std::optional<std::string> error = parse({m.line}, def);
        ASSERT_TRUE(error) << m.line;
        EXPECT_EQ(*error, m.message);
        EXPECT_EQ(def.tachiDefault[9], 700) << "a refused line changes nothing";
    }
    GameDefinition def;
    // Each value sits exactly on the edge of its range and must be accepted.
    EXPECT_FALSE(parse({"TXW_SIZE_X:4096", "TX_PITCH_X:-4096", "TXW_OFS_Y:-100000", "CLICK_WAIT_TIMING:30",
                        "TACHI_DEFAULT:100000,0,0,0,0,0,0,0,0,-100000"},
                       def));
    EXPECT_EQ(def.txwSizeX, 4096);
    EXPECT_EQ(def.tachiDefault[9], -100000);
}

TEST(GameDefinition, MultiValueKeys)
{
    GameDefinition def;
    // Fields past the count a key needs are ignored, as "extra" on CFG_CLOSE shows. Negative
    // values are allowed where the range permits.
    ASSERT_FALSE(parse({"CFG_WM_WIN:1,2,3,4", "CFG_CLOSE:5,6,7,8,extra", "CFG_VOL_DEFAULT:-1,-2,-3,-4",
                        "CFG_VOL_BAR:100,12", "CFG_VOL3:30,40", "TACHI_DEFAULT:1,2,3,4,5,6,7,8,9,10"},
                       def));
    EXPECT_EQ(def.cfgWmWin.x0, 1);
    EXPECT_EQ(def.cfgWmWin.y0, 2);
    EXPECT_EQ(def.cfgWmWin.x1, 3);
    EXPECT_EQ(def.cfgWmWin.y1, 4);
    EXPECT_EQ(def.cfgClose.y1, 8);
    EXPECT_EQ(def.cfgVolDefault.x1, -3);
    EXPECT_EQ(def.cfgVolBar.width, 100);
    EXPECT_EQ(def.cfgVolBar.height, 12);
    EXPECT_EQ(def.cfgVol3.x, 30);
    EXPECT_EQ(def.cfgVol3.y, 40);
    const std::array<int32_t, 10> tachi = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(def.tachiDefault, tachi);

    struct Bad { std::string line, key, badField; };
    // A missing field is reported as an empty value, and " 2" shows fields are not trimmed. A
    // lower-case key is reported in upper case, and nine values for TACHI_DEFAULT fail on the
    // missing tenth.
    const Bad bad[] = {
        {"CFG_WM_FULL:1,2,3", "CFG_WM_FULL", ""},      // a missing field is empty
        {"CFG_GM_FAST:1,,3,4", "CFG_GM_FAST", ""},
        {"CFG_VOL1:5", "CFG_VOL1", ""},
        {"CFG_VOL_BAR:1, 2", "CFG_VOL_BAR", " 2"},
        {"tachi_default:1,2,3,4,5,6,7,8,9", "TACHI_DEFAULT", ""},
    };
    for (const Bad& b : bad) {
        GameDefinition d;
        std::optional<std::string> error = parse({b.line}, d);
        ASSERT_TRUE(error) << b.line;
        EXPECT_EQ(*error, b.key + ": '" + b.badField + "' is not a valid integer value") << b.line;
    }
    // CFG_GRA with one text: the second is empty.
    GameDefinition d;
    // One text is enough for CFG_GRA; unlike the integer keys, a missing second field is not an
    // error.
    ASSERT_FALSE(parse({"CFG_GRA:only"}, d));
    EXPECT_EQ(d.cfgGra[0], "only");
    EXPECT_EQ(d.cfgGra[1], "");
}

// Each of the first three colour characters gives one channel: a hex digit in either case times
// 16, as F gives 240 and 8 gives 128. The cases fix the results for letters past F and for
// punctuation. An empty field gives white, and "123456" gives 16, 32, 48 from its first three
// characters.
TEST(GameDefinition, SpeakerColours)
{
    struct Case { std::string field; uint8_t r, g, b; };
    const Case cases[] = {
        {"", 255, 255, 255},
        {"F80", 240, 128, 0},
        {"f80", 240, 128, 0},
        {"GGG", 255, 255, 255},
        {"9AG", 144, 160, 255},
        {"0Z!", 0, 0, 0},
        {"A", 160, 0, 0},           // missing characters give 0
        {"123456", 16, 32, 48},     // only three characters count
    };
    for (const Case& c : cases) {
        GameDefinition def;
        ASSERT_FALSE(parse({"NAME:7,Taro," + c.field}, def));
        const SpeakerEntry& s = def.names[7];
        EXPECT_TRUE(s.defined);
        EXPECT_EQ(s.name, "Taro");
        EXPECT_EQ(s.r, c.r) << c.field;
        EXPECT_EQ(s.g, c.g) << c.field;
        EXPECT_EQ(s.b, c.b) << c.field;
    }
    GameDefinition def;
    // With no colour field at all, the entry is white. A lower-case key works, and 59 is the last
    // number the table holds.
    ASSERT_FALSE(parse({"NAME:0,\x91\xBE\x98\x59", "name:59,Last,G00"}, def));
    EXPECT_EQ(def.names[0].name, "\x91\xBE\x98\x59");
    EXPECT_EQ(def.names[0].r, 255);   // no colour field at all: white
    EXPECT_EQ(def.names[59].r, 255);
    EXPECT_EQ(def.names[59].g, 0);
    EXPECT_FALSE(def.names[1].defined);
}

TEST(GameDefinition, SpeakerNumberOutsideTheTableIsIgnored)
{
    // A number outside 0 to 59 is a valid integer, so the line passes without error but defines no
    // entry.
    for (const char* n : {"-1", "60", "1000", "-2147483648", "2147483647"}) {
        GameDefinition def;
        EXPECT_FALSE(parse({std::string("NAME:") + n + ",Ghost,F00"}, def)) << n;
        for (const SpeakerEntry& s : def.names)
            EXPECT_FALSE(s.defined) << n;
    }
    GameDefinition def;
    std::optional<std::string> error = parse({"NAME:x1,Bad"}, def);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "NAME: 'x1' is not a valid integer value");
}

TEST(GameDefinition, ReadFromTheDataArchives)
{
    datatest::TempDir dir;
    // Encodes the lines the way a stored data-archive entry holds them, so read decodes them as it
    // would a real _config.
    auto stored = [](std::initializer_list<std::string> l) { return encodeScriptEntry(lines(l)); };
    std::vector<uint8_t> archive;
    ASSERT_FALSE(buildDataArchive({{"_CONFIG", stored({"TITLE:one", "VND_GRA:2"})}}, archive));
    dir.write("vn_data.vrl", archive);
    ArchiveSet set;
    set.openDataArchives(dir.path().string());
    GameDefinition def;
    ASSERT_FALSE(def.read(set));
    EXPECT_EQ(def.title, "one");
    EXPECT_EQ(def.vndGra, 2);

    // Once vn_data2.vrl has a _config, it alone is read: VND_GRA stays 0 instead of taking 2 from
    // vn_data's entry.
    ASSERT_FALSE(buildDataArchive({{"_config", stored({"TITLE:two"})}}, archive));
    dir.write("vn_data2.vrl", archive);
    set.openDataArchives(dir.path().string());
    GameDefinition def2;
    ASSERT_FALSE(def2.read(set));
    EXPECT_EQ(def2.title, "two");
    EXPECT_EQ(def2.vndGra, 0);

    // No "_config" anywhere: every default stays.
    ASSERT_FALSE(buildDataArchive({{"main", stored({"x"})}}, archive));
    dir.write("vn_data.vrl", archive);
    // Removing vn_data2.vrl and re-opening leaves no _config at all; read then reports no error
    // and keeps every default.
    std::filesystem::remove(dir / "vn_data2.vrl");
    set.openDataArchives(dir.path().string());
    GameDefinition def3;
    EXPECT_FALSE(def3.read(set));
    EXPECT_EQ(def3.title, "");
    EXPECT_EQ(def3.tachiDefault[0], 400);

    // An error names the entry, the archive it came from and the key.
    ASSERT_FALSE(buildDataArchive({{"_config", stored({"TITLE:x", "TXW_SIZE_X:abc"})}}, archive));
    dir.write("vn_data.vrl", archive);
    set.openDataArchives(dir.path().string());
    GameDefinition def4;
    std::optional<std::string> error = def4.read(set);
    ASSERT_TRUE(error);
    // The prefix is the quoted entry name and the archive file in parentheses, followed by the
    // parser's own message.
    EXPECT_EQ(*error, "\"_config\" (vn_data.vrl) TXW_SIZE_X: 'abc' is not a valid integer value");
}

}  // namespace
}  // namespace varnel
