// The credit-roll readers on hand-made entries: commands and text lines, arguments as the
// rolls read them, and the limits of "sroll" and "endroll".

#include <gtest/gtest.h>

#include "extras/RollScript.h"

namespace varnel {
namespace {

using namespace std::string_literals;

TEST(RollScript, CommandsAndTextLines)
{
    // Lines end in NUL; the last one has none. CR before a NUL is dropped.
    const std::string bytes = "*put 1\0@CENTER\tXY\0\0TEXT\r\0*WAITING 3\0*ABCDEFGHIJKL x\0*WIN\r\0last"s;
    // There are eight NUL-separated pieces, counting the empty one between the two NULs after
    // "XY".
    const std::vector<RollLine> lines = readRollScript(bytes);
    ASSERT_EQ(lines.size(), 8u);
    struct Row {
        bool command;
        const char* word;
        RollKeyword keyword;
        const char* text;
    };
    const Row rows[] = {
        {true, "PUT", RollKeyword::Put, "1"},
        {true, "CENTER", RollKeyword::Center, "XY"},
        {false, "", RollKeyword::None, ""},
        {false, "", RollKeyword::None, "TEXT"},
        {true, "WAITING", RollKeyword::None, "3"},
        {true, "ABCDEFGHIJ", RollKeyword::None, "x"},  // at most ten bytes kept
        {true, "WIN", RollKeyword::Win, ""},
        {false, "", RollKeyword::None, "last"},
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        // Numbers start at 1 and count empty lines too, so they match the file's own line numbers.
        EXPECT_EQ(lines[i].number, static_cast<int>(i) + 1);
        EXPECT_EQ(lines[i].command, rows[i].command);
        EXPECT_EQ(lines[i].word, rows[i].word);
        EXPECT_EQ(lines[i].keyword, rows[i].keyword);
        EXPECT_EQ(lines[i].text, rows[i].text);
    }
}

TEST(RollScript, Arguments)
{
    // rollNumber skips leading spaces and stops at the first non-digit. It gives 0 when there are
    // no digits and saturates at the int limits instead of overflowing.
    EXPECT_EQ(rollNumber(" 42abc"), 42);
    EXPECT_EQ(rollNumber("-7"), -7);
    EXPECT_EQ(rollNumber("x"), 0);
    EXPECT_EQ(rollNumber("99999999999999999999"), 2147483647);
    EXPECT_EQ(rollNumber("-99999999999999999999"), -2147483647 - 1);

    // With no comma the mode is 1. Spaces before the comma are cut from the name, as the "A_SEA
    // ,0" case shows.
    const RollPicture plain = rollPictureArgument("A_SEA");
    EXPECT_EQ(plain.name, "A_SEA");
    EXPECT_EQ(plain.mode, 1);
    const RollPicture moded = rollPictureArgument("A_SEA,2");
    EXPECT_EQ(moded.name, "A_SEA");
    EXPECT_EQ(moded.mode, 2);
    EXPECT_EQ(rollPictureArgument("A_SEA ,0").name, "A_SEA");

    struct AlignRow {
        const char* letters;
        int horizontal;
        bool vertical;
    };
    // X gives horizontal 1 and R gives 2; R wins when both appear ("XR" gives 2). Y sets vertical,
    // also in lower case. Empty letters give 0 and no vertical centring.
    for (const AlignRow& row :
         {AlignRow{"", 0, false}, AlignRow{"X", 1, false}, AlignRow{"XY", 1, true}, AlignRow{"R", 2, false},
          AlignRow{"RY", 2, true}, AlignRow{"XR", 2, false}, AlignRow{"y", 0, true}}) {
        const RollAlignment a = rollAlignmentArgument(row.letters);
        EXPECT_EQ(a.horizontal, row.horizontal) << row.letters;
        EXPECT_EQ(a.vertical, row.vertical) << row.letters;
    }

    struct AreaRow {
        const char* argument;
        RollArea area;
        bool clamped;
    };
    // An area that is partly on screen has only its outer edges cut (790,590,900,700 becomes
    // 790,590,800,600). An area that is inverted, of zero size or wholly off screen falls back to
    // the full 0,0,800,600. The clamped flag is set in every case where the area changed.
    for (const AreaRow& row :
         {AreaRow{"100,150,700,450", {100, 150, 700, 450}, false}, AreaRow{"-10,-20,900,700", {0, 0, 800, 600}, true},
          AreaRow{"300,300,300,300", {0, 0, 800, 600}, true}, AreaRow{"700,100,600,200", {0, 0, 800, 600}, true},
          AreaRow{"790,590,900,700", {790, 590, 800, 600}, true},
          AreaRow{"900,700,1000,800", {0, 0, 800, 600}, true}}) {
        bool clamped = false;
        const RollArea a = rollAreaArgument(row.argument, clamped);
        EXPECT_EQ(a.left, row.area.left) << row.argument;
        EXPECT_EQ(a.top, row.area.top) << row.argument;
        EXPECT_EQ(a.right, row.area.right) << row.argument;
        EXPECT_EQ(a.bottom, row.area.bottom) << row.argument;
        EXPECT_EQ(clamped, row.clamped) << row.argument;
    }
}

TEST(RollScript, ScrollingCreditsEndAtTheBraceLine)
{
    // The "}" line ends the text, so "C" is dropped, and the CR of "B\r" is removed.
    const ScrollingCreditsText t = readScrollingCredits("A\0B\r\0}\0C\0"s);
    EXPECT_TRUE(t.closed);
    EXPECT_EQ(t.lines, (std::vector<std::string>{"A", "B"}));
    // " }" has a leading space, so it does not close the text. It is kept as a second line and
    // closed stays false.
    const ScrollingCreditsText open = readScrollingCredits("A\0 }\0"s);
    EXPECT_FALSE(open.closed);
    EXPECT_EQ(open.lines.size(), 2u);
}

TEST(RollScript, EndingRollParts)
{
    // The first line gives the step in ms. Lines before the first "*" are entries, and the next
    // star line ("*END") closes the credits, so "AFTER" is ignored. The empty line between ONE and
    // TWO is kept.
    const EndingRollText t = readEndingRoll("25\0PIC,1\0*\0ONE\0\0TWO\0*END\0AFTER\0"s);
    EXPECT_TRUE(t.started);
    EXPECT_TRUE(t.closed);
    EXPECT_EQ(t.stepMs, 25);
    EXPECT_EQ(t.entries, (std::vector<std::string>{"PIC,1"}));
    EXPECT_EQ(t.credits, (std::vector<std::string>{"ONE", "", "TWO"}));

    // The credits start but never close; they run to the end of the entry.
    const EndingRollText unclosed = readEndingRoll("25\0*\0ONE\0"s);
    EXPECT_TRUE(unclosed.started);
    EXPECT_FALSE(unclosed.closed);
    EXPECT_EQ(unclosed.credits.size(), 1u);

    // With no star line the credits never start, so nothing is collected. Empty input gives the
    // same result.
    const EndingRollText bare = readEndingRoll("25\0ONE\0TWO\0"s);
    EXPECT_FALSE(bare.started);
    EXPECT_TRUE(bare.credits.empty());
    EXPECT_TRUE(readEndingRoll("").credits.empty());
}

}  // namespace
}  // namespace varnel
