// The two extras definition readers on good and bad input: "view" (sections, the
// shared menu buttons, sets) and "sys_flashbak" (rows, tabs, entries), each passing
// over a bad line and reading on, with overlong parts cut to what fits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extras/FlashbackDefinition.h"
#include "extras/ViewDefinition.h"
#include "script/VariableBank.h"

namespace varnel {
namespace {

// Lines as the decoded entry holds them: each ended by a NUL.
std::string entry(const std::vector<std::string>& lines)
{
    // Each line gets a NUL after it, so an empty string in the list becomes a lone NUL (a blank
    // line), and every element counts as one line, numbered from 1.
    std::string out;
    for (const std::string& l : lines) out += l + '\0';
    return out;
}

const std::vector<std::string> kGallery = {
    ":view_0", "{", "m1:10,10,100,40", "m2:110,10,200,40,0,1", "TYPE:0", "}",
    ":VIEW_1", "{", "type:0", "gra:pg_a,pg_b", "plate:pl", "set:2", "music:3", "thm_size:100,75",
    "next:700,550,790,590", "prev:600,550,690,590", "exit:0,0,50,20", "per_num:digits", "per_pos:700,10",
    "p0:10,560,40,590", "p1:50,560,80,590,1,1,0", "1:20,30", "50:600,400", "}",
    "",
    "{", "gra:s0_a,s0_b", "2:ev02", "1:ev01,ev01b,", "}",
    "{", "1:ev03", "}",
};

TEST(ViewDefinitionReader, ReadsEveryKeyIntoItsField)
{
    const ViewDefinition def = readViewDefinition(entry(kGallery));
    // The message is streamed only when the expectation fails, so problems[0] is read only when
    // the list is non-empty.
    EXPECT_TRUE(def.problems.empty()) << def.problems[0].message;
    ASSERT_TRUE(def.hasMenuSection);
    EXPECT_TRUE(def.sharedMenus[1].defined);
    EXPECT_EQ(def.sharedMenus[1].rect.x1, 100);
    // M1 gives only four numbers, so its last set is expected to be 99. M2's "0,1" gives first set
    // 0 and last set 1.
    EXPECT_EQ(def.sharedMenus[1].lastSet, 99);
    EXPECT_EQ(def.sharedMenus[2].lastSet, 1);
    // Shared menu buttons are indexed by the number after M (m1 fills slot 1 with x1 100), and
    // with no M0 line slot 0 stays undefined.
    EXPECT_FALSE(def.sharedMenus[0].defined);
    const View* v = def.find("VIEW_1");
    ASSERT_NE(v, nullptr);
    // line is the 1-based line of the section header, counted over the whole entry.
    EXPECT_EQ(v->line, 7);
    EXPECT_EQ(v->type, ViewType::Pictures);
    // Names are expected upper-cased, and "gra:" gives the normal page first and the highlighted
    // page second.
    EXPECT_EQ(v->normal, "PG_A");
    EXPECT_EQ(v->highlighted, "PG_B");
    EXPECT_EQ(v->plate, "PL");
    // PLATE names only one page, so the second plate stays empty.
    EXPECT_EQ(v->plate2, "");
    EXPECT_EQ(v->music, 3);
    EXPECT_EQ(v->thumbWidth, 100);
    EXPECT_EQ(v->thumbHeight, 75);
    EXPECT_EQ(v->next.x0, 700);
    EXPECT_EQ(v->exit.y1, 20);
    EXPECT_FALSE(v->caption.present());
    EXPECT_EQ(v->perNum, "DIGITS");
    EXPECT_EQ(v->perX, 700);
    // After the four rectangle numbers a page button takes first set and last set together, then a
    // target. P0 gives none of them; P1 gives 1, 1 and 0.
    EXPECT_EQ(v->pages[0].target, 0);
    EXPECT_EQ(v->pages[1].firstSet, 1);
    EXPECT_EQ(v->pages[1].target, 0);
    EXPECT_FALSE(v->pages[2].defined);
    EXPECT_EQ(v->itemX[1], 20);
    EXPECT_EQ(v->itemY[50], 400);
    // An item with no position line keeps -1 as its x.
    EXPECT_EQ(v->itemX[2], -1);
    // SET:2 is met by two set blocks; the blank line between the view block and the sets counts
    // for nothing.
    ASSERT_EQ(v->setCount, 2);
    ASSERT_EQ(v->sets.size(), 2u);
    EXPECT_EQ(v->sets[0].normal, "S0_A");
    // The second set has no GRA line, so its names stay empty.
    EXPECT_EQ(v->sets[1].normal, "");
    // Numbered in definition order, not by item number; the trailing comma adds nothing.
    EXPECT_EQ(v->pictures, (std::vector<std::string>{"EV02", "EV01", "EV01B", "EV03"}));
    // firstPicture indexes v->pictures. In set 0, item 2's EV02 is picture 0, so item 1 starts at
    // 1 (EV01, EV01B). Set 1's item 1 starts at 3 with EV03.
    EXPECT_EQ(v->sets[0].items[1].firstPicture, 1);
    EXPECT_EQ(v->sets[0].items[2].firstPicture, 0);
    EXPECT_EQ(v->sets[1].items[1].firstPicture, 3);
    // The shared menu section is not listed as a view.
    EXPECT_EQ(def.find("VIEW_0"), nullptr);
}

TEST(ViewDefinitionReader, SceneItemsSplitScriptLabelAndCaption)
{
    // Neither the view block nor its set opens with a "{" line here, and the test still expects no
    // problems.
    const ViewDefinition def = readViewDefinition(
        entry({":VIEW_2", "TYPE:1", "SET:1", "}", "1:12,s01:part2,First night", "3:13,s02", "}"}));
    ASSERT_TRUE(def.problems.empty()) << def.problems[0].message;
    const View* v = def.find("VIEW_2");
    ASSERT_NE(v, nullptr);
    // A scene item gives its E flag, then its script, then an optional label after a colon, then
    // its caption. Every name is upper-cased.
    const ViewItem& a = v->sets[0].items[1];
    EXPECT_EQ(a.eFlag, 12);
    EXPECT_EQ(a.script, "S01");
    EXPECT_TRUE(a.hasLabel);
    EXPECT_EQ(a.label, "PART2");
    EXPECT_EQ(a.caption, "FIRST NIGHT");
    EXPECT_EQ(v->sets[0].items[3].script, "S02");
    EXPECT_FALSE(v->sets[0].items[3].hasLabel);
    // Item 2 has no line, so it stays undefined between items 1 and 3.
    EXPECT_FALSE(v->sets[0].items[2].defined);
}

// A bad line costs only itself: every line after it still counts, EXIT above all (a
// view without it keeps the player), and so do the sets with the pictures the
// percentage counts.
TEST(ViewDefinitionReader, ABadLineIsNamedAndPassedOver)
{
    // Each case puts one bad line into the view block or at the head of its first set. An empty
    // string leaves that place without a bad line.
    const struct {
        const char* what;
        std::string viewLine;  // the second line of the view block, or
        std::string setLine;   // the first line of its set
    } cases[] = {
        {"no colon", "TYPE 0", ""},
        {"a comment", "// the first page", ""},
        {"a comment with a colon", "; NOTE: the first page", ""},
        {"unknown key", "BGM_VOL:80", ""},
        {"not a number", "2:5,x", ""},
        {"too few numbers", "NEXT:1,2,3", ""},
        {"type out of range", "TYPE:4", ""},
        {"item 51", "51:5,5", ""},
        {"item 0", "0:5,5", ""},
        {"page button 18", "P18:1,1,2,2", ""},
        {"first set without last", "P1:1,1,2,2,3", ""},
        {"negative SET", "SET:-1", ""},
        {"bad set line", "", "X:B"},
        {"item 51 in a set", "", "51:A"},
        {"a comment in a set", "", "// pictures"},
    };
    // Comment lines, with or without a colon, are expected to count as one bad line each, like any
    // other.
    for (const auto& c : cases) {
        std::vector<std::string> lines = {":VIEW_1"};
        if (!c.viewLine.empty()) lines.push_back(c.viewLine);
        lines.insert(lines.end(), {"SET:1", "EXIT:750,550,800,600", "1:5,5", "}", "{"});
        const int setLine = static_cast<int>(lines.size()) + 1;
        if (!c.setLine.empty()) lines.push_back(c.setLine);
        lines.insert(lines.end(), {"1:A", "}", ":VIEW_2", "TYPE:1", "}"});
        const ViewDefinition def = readViewDefinition(entry(lines));
        ASSERT_EQ(def.problems.size(), 1u) << c.what;
        EXPECT_EQ(def.problems[0].line, c.viewLine.empty() ? setLine : 2) << c.what << ": " << def.problems[0].message;
        EXPECT_FALSE(def.problems[0].cut) << c.what;
        const View* v = def.find("VIEW_1");
        ASSERT_NE(v, nullptr) << c.what;
        // EXIT, item 1's position, the set's picture and VIEW_2 all come after the bad line, so
        // each one shows that the reading went on.
        EXPECT_EQ(v->exit.x0, 750) << c.what;
        EXPECT_EQ(v->itemX[1], 5) << c.what;
        ASSERT_EQ(v->sets.size(), 1u) << c.what;
        EXPECT_EQ(v->sets[0].items[1].pictures, std::vector<std::string>{"A"}) << c.what;
        ASSERT_NE(def.find("VIEW_2"), nullptr) << c.what;
    }
    // In the shared menu section and in a scene item.
    const ViewDefinition menus = readViewDefinition(entry({":VIEW_0", "MX:1,1,2,2", "M1:1,1,2,2", "}"}));
    // MX is the one problem, and M1 on the next line is still read.
    ASSERT_EQ(menus.problems.size(), 1u);
    EXPECT_TRUE(menus.sharedMenus[1].defined);
    const ViewDefinition scenes =
        readViewDefinition(entry({":VIEW_2", "TYPE:1", "SET:1", "}", "{", "1:x,s1", "2:5", "3:7,s3", "}"}));
    // "1:x,s1" has no numeric E flag and "2:5" has no script, which makes two problems. Only item
    // 3 is kept.
    ASSERT_EQ(scenes.problems.size(), 2u);
    const View* v = scenes.find("VIEW_2");
    EXPECT_FALSE(v->sets[0].items[1].defined);
    EXPECT_FALSE(v->sets[0].items[2].defined);
    EXPECT_EQ(v->sets[0].items[3].script, "S3");
}

struct BadView {
    const char* what;
    std::vector<std::string> lines;
    int line;          // the problem's line
    bool cut;          // the reading went on
    int setsRead;      // sets of VIEW_1 that were read
    int itemOneX;      // VIEW_1 item 1 x after the reading (-1: not reached)
};

TEST(ViewDefinitionReader, ABlockWithoutItsEndEndsTheSection)
{
    const BadView cases[] = {
        {"block without end", {":VIEW_1", "1:5,5"}, 2, false, 0, 5},
        {"block ends at a section", {":VIEW_1", "1:5,5", ":VIEW_3", "}"}, 3, false, 0, 5},
        {"fewer sets than SET", {":VIEW_1", "SET:3", "1:5,5", "}", "{", "1:A", "}"}, 7, false, 1, 5},
        {"set without end", {":VIEW_1", "SET:1", "}", "1:A"}, 4, false, 1, -1},
        {"SET above 100", {":VIEW_1", "SET:500", "}"}, 2, true, 0, -1},
        {"line outside a section", {"1:5,5", ":VIEW_1", "}"}, 1, true, 0, -1},
        {"more sets than SET", {":VIEW_1", "SET:1", "}", "{", "1:A", "}", "{", "1:B", "}"}, 8, true, 1, -1},
    };
    for (const BadView& c : cases) {
        const ViewDefinition def = readViewDefinition(entry(c.lines));
        // Asserted here so that problems[0] is never read from an empty list.
        ASSERT_FALSE(def.problems.empty()) << c.what;
        EXPECT_EQ(def.problems[0].line, c.line) << c.what << ": " << def.problems[0].message;
        EXPECT_EQ(def.problems[0].cut, c.cut) << c.what;
        const View* v = def.find("VIEW_1");
        ASSERT_NE(v, nullptr) << c.what;
        EXPECT_EQ(static_cast<int>(v->sets.size()), c.setsRead) << c.what;
        // setCount is expected to match the sets actually read, whatever SET said: 1 for SET:3
        // with one set, 0 for SET:500.
        EXPECT_EQ(v->setCount, static_cast<int>(v->sets.size())) << c.what;
        // -1 in every case where VIEW_1's block holds no "1:" line.
        EXPECT_EQ(v->itemX[1], c.itemOneX) << c.what;
    }
}

TEST(ViewDefinitionReader, ABadSectionLeavesTheNextOneWhole)
{
    const ViewDefinition def =
        readViewDefinition(entry({":VIEW_1", "NONSENSE", "SET:1", "}", "{", "1:A", "}", ":VIEW_2", "TYPE:1", "}"}));
    // NONSENSE has no colon and is the one problem. VIEW_2 after it is read in full, type
    // included.
    ASSERT_EQ(def.problems.size(), 1u);
    ASSERT_NE(def.find("VIEW_2"), nullptr);
    EXPECT_EQ(def.find("VIEW_2")->type, ViewType::Scenes);
}

TEST(ViewDefinitionReader, OverlongSetsAndItemsAreCutAndTheReadingGoesOn)
{
    std::vector<std::string> lines = {":VIEW_1", "SET:2", "}", "{"};
    for (int n = 1; n <= 50; ++n) lines.push_back(std::to_string(n) + ":P" + std::to_string(n));
    lines.push_back("GRA:A,B");
    lines.push_back("1:LATE");  // line 56: the 52nd of the set
    lines.push_back("}");
    std::string many = "1:";
    for (int k = 0; k < 60; ++k) many += "Q" + std::to_string(k) + ",";
    lines.insert(lines.end(), {"{", many, "}"});
    const ViewDefinition def = readViewDefinition(entry(lines));
    // One cut is for the 52nd line of the first set and one is for the overlong name list.
    ASSERT_EQ(def.problems.size(), 2u);
    EXPECT_TRUE(def.problems[0].cut);
    EXPECT_EQ(def.problems[0].line, 56);
    EXPECT_TRUE(def.problems[1].cut);
    const View* v = def.find("VIEW_1");
    ASSERT_EQ(v->sets.size(), 2u);
    // Item 1 keeps P1, because the cut line "1:LATE" changes nothing.
    EXPECT_EQ(v->sets[0].items[1].pictures[0], "P1");
    EXPECT_EQ(v->sets[1].items[1].pictures.size(), 50u);
    // Pictures are numbered across both sets: 50 from each, 100 in all.
    EXPECT_EQ(v->pictures.size(), 100u);
}

const std::vector<std::string> kFlashback = {
    ":setting", "haru,natsu", "aki", ":SETTING", "row a,row b", "row c",
    ":ROW A", "*Chapter 1", "opening,s_open", "*", "walk,s_walk", ":ROW B", "beach,s_beach", ":end", "after,s_after",
};

TEST(FlashbackDefinitionReader, RowsTabsAndEntries)
{
    FlashbackDefinition def;
    const std::vector<DefinitionProblem> problems = readFlashbackDefinition(entry(kFlashback), def);
    EXPECT_TRUE(problems.empty());
    ASSERT_EQ(def.rows.size(), 2u);  // ":SETTING" started the rows afresh
    EXPECT_EQ(def.rows[0], (std::vector<std::string>{":ROW A", ":ROW B"}));
    EXPECT_EQ(def.rows[1], (std::vector<std::string>{":ROW C"}));
    // Tabs and headings stay as written apart from case, and scenes keep only the text before the
    // comma. Nothing after ":END" is listed.
    EXPECT_EQ(def.display,
              (std::vector<std::string>{":ROW A", "*CHAPTER 1", "OPENING", "*", "WALK", ":ROW B", "BEACH", ":END"}));
    // script runs in step with display and is empty for tabs, headings and the end.
    EXPECT_EQ(def.script, (std::vector<std::string>{"", "", "S_OPEN", "", "S_WALK", "", "S_BEACH", ""}));
    // Only entries with a script are scenes. Entry 2 is OPENING, entry 1 is a heading, and 8 lies
    // past the eight entries.
    EXPECT_TRUE(def.isScene(2));
    EXPECT_FALSE(def.isScene(1));
    EXPECT_FALSE(def.isScene(8));
    EXPECT_EQ(def.lines[2], 9);
}

TEST(FlashbackDefinitionReader, UnlockingSetsTheSceneAndItsNearestNamedHeading)
{
    FlashbackDefinition def;
    readFlashbackDefinition(entry(kFlashback), def);
    std::array<uint8_t, 256> flags{};
    unlockScene(def, flags, "S_WALK");  // the bare "*" is passed over
    // S_WALK is entry 4. "*CHAPTER 1" at entry 1 is set as well, while the bare "*" at 3 and
    // OPENING at 2 are not.
    EXPECT_TRUE(testFlag(flags, 4));
    EXPECT_TRUE(testFlag(flags, 1));
    EXPECT_FALSE(testFlag(flags, 3));
    EXPECT_FALSE(testFlag(flags, 2));
    std::array<uint8_t, 256> beach{};
    unlockScene(def, beach, "S_BEACH");  // no heading under its own label
    // Flag 6 alone is set, and it shows as 0x40 in byte 0.
    EXPECT_EQ(beach[0], 0x40);
    std::array<uint8_t, 256> none{};
    unlockScene(def, none, "S_AFTER");  // past ":END"
    unlockScene(def, none, "");
    // Neither a script past ":END" nor an empty name sets any flag.
    EXPECT_EQ(none, (std::array<uint8_t, 256>{}));
}

struct BadFlashback {
    const char* what;
    std::vector<std::string> lines;
    int line;
    bool cut;
    size_t entries;  // entries read, ":END" included
    size_t rows;
};

TEST(FlashbackDefinitionReader, BadLinesAndCuts)
{
    std::vector<std::string> sevenRows;
    for (int r = 0; r < 8; ++r) sevenRows.push_back("r" + std::to_string(r));
    sevenRows.push_back(":R0");
    std::vector<std::string> longLabel = {"a", ":A"};
    for (int k = 0; k < 160; ++k) longLabel.push_back("s,x" + std::to_string(k));
    longLabel.push_back(":B");
    longLabel.push_back("t,y");
    std::vector<std::string> huge = {"a", ":A"};
    // 2100 scenes with a label every 100 make 2121 entries, more than the 2000 kept with :END.
    // This case checks no line.
    for (int k = 0; k < 2100; ++k) {
        if (k % 100 == 0) huge.push_back(":L" + std::to_string(k));
        huge.push_back("s,x" + std::to_string(k));
    }
    const BadFlashback cases[] = {
        // A bad line is left out; the scenes after it are read.
        {"scene without script", {"a", ":A", "one,s1", "two", "three,s3"}, 4, false, 4, 1},
        {"empty script", {"a", ":A", "two,", "three,s3"}, 3, false, 3, 1},
        {"script too long", {"a", ":A", "x,ABCDEFGHIJKLMNOPQRSTUVWXYZAB", "y,s_y"}, 3, false, 3, 1},
        {"rows past the sixth", sevenRows, 7, true, 2, 6},
        {"five tabs", {"a,b,c,d,e", ":A"}, 1, true, 2, 1},
        {"more than 150 under a label", longLabel, 153, true, 154, 1},
        {"more than 2000 entries", huge, 0, true, 2000, 1},
    };
    for (const BadFlashback& c : cases) {
        FlashbackDefinition def;
        const std::vector<DefinitionProblem> problems = readFlashbackDefinition(entry(c.lines), def);
        // Every case raises exactly one problem.
        ASSERT_EQ(problems.size(), 1u) << c.what;
        if (c.line) EXPECT_EQ(problems[0].line, c.line) << c.what << ": " << problems[0].message;
        EXPECT_EQ(problems[0].cut, c.cut) << c.what;
        EXPECT_EQ(def.display.size(), c.entries) << c.what;
        EXPECT_EQ(def.script.size(), def.display.size()) << c.what;
        // ":END" is expected as the last entry even where the input has none.
        EXPECT_EQ(def.display.back(), ":END") << c.what;
        EXPECT_EQ(def.rows.size(), c.rows) << c.what;
        // No row keeps more than four tabs.
        for (const auto& row : def.rows) EXPECT_LE(row.size(), 4u) << c.what;
    }
}

TEST(FlashbackDefinitionReader, PlayListsMustNameScenes)
{
    FlashbackDefinition def;
    readFlashbackDefinition(entry(kFlashback), def);
    struct Case {
        const char* what;
        int slot, entry, value;
        bool ok;
    } cases[] = {
        {"empty", 0, 0, 0, true},          {"a scene", 3, 0, 2, true},
        {"a label", 0, 0, 0 + 5, false},   {"a heading", 1, 0, 1, false},
        {"past the lists", 0, 0, 8, false}, {"negative", 9, 0, -3, false},
        {"after an empty one", 0, 1, 2, false}, {"entry 26", 0, 25, 2, false},
    };
    // An empty message means the lists are accepted. An entry may be empty or name a scene; it may
    // not be a tab (5 is ":ROW B"), a heading (1) or past the entries (8). Entries fill from the
    // front, at most 25 to a slot.
    for (const Case& c : cases) {
        RecollectionSlots slots;
        // Only for "entry 26" are entries 0 to 24 filled with scene 4, so the tested value lands
        // on the 26th entry.
        if (c.entry > 0 && std::string(c.what) == "entry 26")
            for (int k = 0; k < 25; ++k) slots.scenes[static_cast<size_t>(c.slot)][static_cast<size_t>(k)] = 4;
        slots.scenes[static_cast<size_t>(c.slot)][static_cast<size_t>(c.entry)] = c.value;
        // The message is built a second time, and only for the failure output.
        EXPECT_EQ(kaisoProblem(slots, def).empty(), c.ok) << c.what << ": " << kaisoProblem(slots, def);
    }
}

}  // namespace
}  // namespace varnel
