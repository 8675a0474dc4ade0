#pragma once
// The texts of the three credit rolls, read from their decoded script entries: the
// staff-roll scripts ("roll " NAME), the scrolling credits "sroll" and the ending roll
// "endroll". Nothing here knows the engine, so the checker reads them the same way.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "extras/DefinitionText.h"

namespace varnel {

enum class RollKeyword { None, Music, Gra, Win, Put, Era, Reset, Wait, Center, Hook };

// One line of a staff-roll script. A line beginning with "*" or "@" is a command; every
// other line (an empty one too) is a line of credit text.
struct RollLine {
    int number = 0;  // 1-based
    bool command = false;
    // Commands: the keyword as written (at most 10 bytes, upper-cased) and what it is;
    // None for a keyword the roll does not know (the line does nothing).
    std::string word;
    RollKeyword keyword = RollKeyword::None;
    // Commands: the argument (after the blank that ends the keyword). Text lines: the text,
    // without a carriage return at its end.
    std::string text;
};

std::vector<RollLine> readRollScript(std::string_view bytes);

// A number as the roll reads it: blanks, an optional sign and the digits that follow; no
// digits read as 0, and values beyond 32 bits saturate.
int32_t rollNumber(std::string_view field);
// The numbers of the first `count` comma-separated fields (missing ones are 0).
std::vector<int32_t> rollNumbers(std::string_view argument, int count);

// "GRA NAME" or "GRA NAME,MODE": the name ends at a blank, tab, carriage return or comma.
struct RollPicture {
    std::string name;
    int mode = 1;
};
RollPicture rollPictureArgument(std::string_view argument);

// "CENTER letters": X centres each line, R right-aligns it, Y centres the block vertically;
// a letter not given switches its alignment off. R wins over X when both are given.
struct RollAlignment {
    int horizontal = 1;  // 0 left, 1 centred, 2 right
    bool vertical = true;
};
RollAlignment rollAlignmentArgument(std::string_view argument);

// The screen rectangle of "WIN L,T,R,B" kept inside the 800 x 600 screen. An area that is
// empty once clamped takes the whole screen. `clamped` tells whether anything changed.
struct RollArea {
    int left = 200, top = 200, right = 600, bottom = 600;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};
RollArea rollAreaArgument(std::string_view argument, bool& clamped);

// What is wrong with a staff-roll script, line by line: numbers that are not whole
// numbers, keywords the roll does not know, areas off the screen (`cut` marks what the
// roll still runs, changed).
std::vector<DefinitionProblem> checkRollScript(const std::vector<RollLine>& lines);

// "sroll": the lines up to one that is exactly "}" (all of them when there is none).
struct ScrollingCreditsText {
    std::vector<std::string> lines;
    bool closed = false;  // the "}" line was there
};
ScrollingCreditsText readScrollingCredits(std::string_view bytes);

// "endroll": the milliseconds per step, the NAME,N entries up to the first line beginning
// with "*", and the credit lines after it up to the next such line (or the entry's end).
struct EndingRollText {
    int stepMs = 0;
    std::vector<std::string> entries;
    std::vector<std::string> credits;
    bool started = false;  // the first "*" line was there: without it the roll shows nothing
    bool closed = false;   // the credits' closing "*" line was there
};
EndingRollText readEndingRoll(std::string_view bytes);

std::vector<DefinitionProblem> checkScrollingCredits(std::string_view bytes);
std::vector<DefinitionProblem> checkEndingRoll(std::string_view bytes);

}  // namespace varnel
