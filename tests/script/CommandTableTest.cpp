/*
 * Checks the command keyword table and the byte scanners the interpreter relies on. The first
 * tests pin the 66 keywords to fixed indexes, each with a handler. They show that matchCommand
 * returns the earliest entry whose keyword follows the '*' or '@' prefix in any case, and that
 * commandArgument stops at the first NUL. imageOf packs NUL-terminated lines into a ScriptImage so
 * the scan tests can work from known byte offsets.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "script/CommandTable.h"
#include "script/ScriptScan.h"

namespace varnel {
namespace {

TEST(CommandTableTest, SixtySixKeywordsInTableOrder)
{
    const char* expected[kCommandCount] = {
        "gra ",    "music ",    "cv ",    "go ",    "clrb",    "select", "clickmap ", "switch",   "chain ",
        "wait_v_end", "spr ",   "calc ",  "if ",    "ptset ",  "call ",  "end",       "mode ",    "load",
        "gameinit", "grb ",     "win_close", "special ", "gameclr", "partsload ", "movie ", "mark ", "bg ",
        "fix",     "sleep ",    "seltree", "string ", "direct ", "save", "break",     "win_open", "title ",
        "backto",  "map",       "bg_anim", "roll ",  "anim",    "shake",  "cjmp",      "setname",  "ovr",
        "viewer",  "se ",       "seloop ", "seoff",  "exitgame", "rec",   "tw_set ",   "exit",     "obj_",
        "sroll",   "scroll ",   "kaisou", "chgprm", "cgfull",  "effect", "vend",      "manpu ",   "sprmv ",
        "efxanim ", "wipeset ", "config",
    };
    for (int i = 0; i < kCommandCount; ++i) {
        EXPECT_EQ(kCommandTable[static_cast<size_t>(i)].keyword, expected[i]) << i;
        EXPECT_NE(kCommandTable[static_cast<size_t>(i)].run, nullptr) << i;
    }
}

TEST(CommandTableTest, FirstKeywordInTableOrderWins)
{
    // A keyword with a trailing space needs that space in the line, so "*go" and "*golabel" match
    // nothing and "*if(1=1)" misses "if ". A keyword without one matches as a prefix, so
    // "*endroll" is "end" (15). Table order decides ties: "*exitgame" is 49 although "exit" at 52
    // would also fit, and "*bg_anim 1" passes "bg " at 26 to reach 38.
    const struct {
        const char* line;
        int index;
    } cases[] = {
        {"*exitgame", 49}, {"*exit", 52},      {"*EXIT", 52},      {"@ExitGame now", 49}, {"*go label", 3},
        {"*GO label", 3},  {"*go", -1},        {"*golabel", -1},   {"*select", 5},        {"*se foo", 46},
        {"*seltree 1", 29}, {"*seloop x", 47}, {"*endroll", 15},   {"*bg_anim 1", 38},    {"*bg x", 26},
        {"*obj_move", 53}, {"*anim q", 40},    {"*if(1=1)", -1},   {"*", -1},             {"*1", -1},
        {"*\x82\xa0", -1}, {"*mark 5", 25},    {"*map", 37},       {"*wipeset a", 64},    {"*rec", 50},
        {"*config", 65},   {"*CONFIG", 65},    {"@config", 65},
    };
    for (const auto& c : cases) EXPECT_EQ(matchCommand(c.line), c.index) << c.line;
}

TEST(CommandTableTest, ArgumentsStopAtTheEndOfTheLine)
{
    EXPECT_EQ(commandArgument("*go abc", 4), "abc");
    // Offset 8 lies past the seven bytes of "*switch", and that yields an empty argument rather
    // than a failure.
    EXPECT_EQ(commandArgument("*switch", 8), "");
    // The NUL ends the argument even though the view goes on past it.
    EXPECT_EQ(commandArgument(std::string_view("*switch\0stale", 13), 8), "");
    EXPECT_EQ(commandArgument("*switch blk", 8), "blk");
}

// Each line is followed by one NUL, so a line starts at the previous start plus its length plus
// one; the offsets in the scan tests depend on this.
ScriptImage imageOf(std::initializer_list<const char*> lines)
{
    std::vector<uint8_t> bytes;
    for (const char* line : lines) {
        bytes.insert(bytes.end(), line, line + std::strlen(line));
        bytes.push_back(0);
    }
    ScriptImage image;
    setImageBytes(image, bytes.data(), bytes.size());
    return image;
}

TEST(ScanTest, HelpersFindTheirOffsets)
{
    // Offsets: 0 "a}b", 4 "}", 6 "{:Blk(1)", 15 "}:blkx", 22 "}:BLK", 28 "x:lbl", 34 ":LBL".
    ScriptImage img = imageOf({"a}b", "}", "{:Blk(1)", "}:blkx", "}:BLK", "x:lbl", ":LBL"});
    // "a}b" holds a '}' but not at its start, so the first match is the line at 4.
    EXPECT_EQ(findLineStartingWith(img, 0, '}'), 4);
    EXPECT_EQ(findLineStartingWith(img, 5, '}'), 15);
    EXPECT_EQ(findLineStartingWith(img, 0, '#'), kNotFound);
    // "}:blkx" at 15 is passed over because its name goes on past "blk". "}:BLK" matches
    // regardless of case, and in the next check the "(2)" is ignored when comparing.
    EXPECT_EQ(findNamedBlockEnd(img, 0, "blk"), 22);
    EXPECT_EQ(findNamedBlockEnd(img, 0, "blk(2)"), 22);
    EXPECT_EQ(findNamedBlockEnd(img, 23, "blk"), kNotFound);
    // The start search accepts "{:Blk(1)" for "BL", so unlike the end search it matches a name
    // that only begins with the given text.
    EXPECT_EQ(findNamedBlockStart(img, 0, "BL"), 6);
    EXPECT_EQ(findNamedBlockStart(img, 7, "BL"), kNotFound);
    // The search begins one byte after the given offset: from 1 it skips the '}' at 1 and finds
    // the line at 4.
    EXPECT_EQ(findByteAfter(img, 0, '}'), 1);
    EXPECT_EQ(findByteAfter(img, 1, '}'), 4);
    // With no '{' after 30, the starting offset itself comes back, not kNotFound.
    EXPECT_EQ(findByteAfter(img, 30, '{'), 30);
    EXPECT_EQ(findLabel(img, "lbl"), 29);  // any ":" counts, not only at a line start
    // "LB" misses both "lbl" labels, so a label must match the whole name.
    EXPECT_EQ(findLabel(img, "LB"), kNotFound);
    EXPECT_EQ(nextLineStart(img, 6), 15);
    // 39 is the image size, and at the end the same offset comes back.
    EXPECT_EQ(nextLineStart(img, 39), 39);
}

TEST(ScanTest, SecondBytesOfDoubleByteCharactersCompareExactly)
{
    // 0x82 0x61 and 0x82 0x41 are different characters although their second bytes
    // differ only in ASCII case.
    ScriptImage img = imageOf({":\x82\x61", ":\x82\x41"});
    EXPECT_EQ(findLabel(img, "\x82\x41"), 4);
    EXPECT_EQ(findLabel(img, "\x82\x61"), 0);
}

TEST(ScanTest, ScansStopAtTheImageSizeEvenWithStaleBytesBeyond)
{
    ScriptImage img = imageOf({":a"});
    // These bytes lie past the image size of three, so finding label "b" here would mean the scan
    // read beyond the size.
    img.bytes[3] = ':';
    img.bytes[4] = 'b';
    img.bytes[5] = 0;
    EXPECT_EQ(findLabel(img, "b"), kNotFound);
    img.size = 2;  // a last line without its NUL
    // The label still matches when its name reaches the size without a NUL.
    EXPECT_EQ(findLabel(img, "a"), 0);
}

}  // namespace
}  // namespace varnel
