/*
 * Parses and checks the text of roll entries: a roll script whose lines starting with '*' or '@'
 * are keyword commands, a scrolling credits text ended by a "}" line, and an ending roll made of a
 * step time, NAME,N entries and credits each closed by a '*' line. Every reader first splits the
 * entry on NUL bytes with entryLines. Each check function rereads the bytes or lines the same way
 * and returns DefinitionProblem records carrying a line number counted from 1, a flag and a
 * message.
 */
#include "extras/RollScript.h"

#include <algorithm>

#include "data/Archive.h"
#include "data/DecimalInt.h"
#include "data/Saturating.h"

namespace varnel {

namespace {

// The most characters of a command word kept; a longer word never matches a keyword.
constexpr size_t kKeywordLimit = 10;

// Only these end a command word, not a comma, so "*MUSIC,3" has the word "MUSIC,3" and matches no
// keyword.
bool keywordEnd(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Only trailing CRs go; leading spaces stay part of the text.
std::string_view withoutCr(std::string_view s)
{
    while (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    return s;
}

// Strips spaces, tabs and CRs at both ends, so number checks ignore padding around a field.
std::string_view trimmedLine(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The entry's NUL-ended lines; a last line without its NUL is kept.
std::vector<std::string_view> entryLines(std::string_view bytes)
{
    // An entry may be nothing but line ends: room for every line is taken at once rather
    // than by doubling, so the list never holds more than its lines' worth of memory.
    std::vector<std::string_view> out;
    out.reserve(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\0')) + 1);
    size_t start = 0;
    // A final NUL adds no empty line: "a\0" gives ["a"], while "a\0\0" gives ["a", ""].
    while (start < bytes.size()) {
        size_t nul = bytes.find('\0', start);
        if (nul == std::string_view::npos) nul = bytes.size();
        out.push_back(bytes.substr(start, nul - start));
        start = nul + 1;
    }
    return out;
}

// An exact comparison against the nine table words; anything else, including an empty word, is
// None.
RollKeyword keywordOf(std::string_view upper)
{
    static constexpr struct {
        std::string_view word;
        RollKeyword keyword;
    } kKeywords[] = {
        {"MUSIC", RollKeyword::Music}, {"GRA", RollKeyword::Gra},       {"WIN", RollKeyword::Win},
        {"PUT", RollKeyword::Put},     {"ERA", RollKeyword::Era},       {"RESET", RollKeyword::Reset},
        {"WAIT", RollKeyword::Wait},   {"CENTER", RollKeyword::Center}, {"HOOK", RollKeyword::Hook},
    };
    for (const auto& k : kKeywords)
        if (k.word == upper) return k.keyword;
    return RollKeyword::None;
}

// Splits at every comma without trimming and always yields at least one field: "" gives [""],
// "1,,2" gives ["1", "", "2"].
std::vector<std::string_view> fields(std::string_view argument)
{
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        const size_t comma = argument.find(',', start);
        if (comma == std::string_view::npos) {
            out.push_back(argument.substr(start));
            return out;
        }
        out.push_back(argument.substr(start, comma - start));
        start = comma + 1;
    }
}

// What the checks call a whole number is whatever parseDecimalInt accepts after trimming, not what
// rollNumber reads.
bool wholeNumber(std::string_view field)
{
    return parseDecimalInt(trimmedLine(field)).has_value();
}

}  // namespace

// Lines are numbered from 1 in entry order, so problem numbers match the lines of the entry.
std::vector<RollLine> readRollScript(std::string_view bytes)
{
    const std::vector<std::string_view> lines = entryLines(bytes);
    std::vector<RollLine> out;
    out.reserve(lines.size());
    int number = 0;
    for (std::string_view line : lines) {
        RollLine l;
        l.number = ++number;
        // The marker is only looked for at the very first byte; an indented "*" line is plain
        // text.
        if (!line.empty() && (line[0] == '*' || line[0] == '@')) {
            l.command = true;
            size_t end = 1;
            while (end < line.size() && !keywordEnd(line[end])) ++end;
            // The word starts after the marker and is cut to kKeywordLimit characters before being
            // uppercased.
            const std::string_view word = line.substr(1, std::min(end - 1, kKeywordLimit));
            l.word = upperSjis(word);
            // Only a keyword of the table's length matches, however long the word was.
            l.keyword = end - 1 <= kKeywordLimit ? keywordOf(l.word) : RollKeyword::None;
            // The text starts one character past the word, skipping its single separator: "*WAIT
            // 30\r" gives word WAIT and text "30", and "*RESET\r" leaves the text empty.
            if (end < line.size() && line[end] != '\r') l.text = std::string(withoutCr(line.substr(end + 1)));
        } else {
            l.text = std::string(withoutCr(line));
        }
        out.push_back(std::move(l));
    }
    return out;
}

// Skips leading spaces and tabs, takes one optional sign, then reads digits up to the first other
// character: "12x" gives 12, "" or "x" gives 0.
int32_t rollNumber(std::string_view field)
{
    size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
    int64_t value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + (field[i] - '0');
        // Capping at 2^33 keeps the 64-bit value from overflowing however many digits follow.
        if (value > int64_t{1} << 33) value = int64_t{1} << 33;  // far past 32 bits: saturates below
    }
    return saturate(negative ? -value : value);
}

// Always returns exactly count values (none for a negative count); missing fields are 0 and extra
// fields are ignored, so "5,7" with count 4 gives {5, 7, 0, 0}.
std::vector<int32_t> rollNumbers(std::string_view argument, int count)
{
    std::vector<int32_t> out(static_cast<size_t>(std::max(count, 0)), 0);
    const std::vector<std::string_view> f = fields(argument);
    for (size_t i = 0; i < out.size() && i < f.size(); ++i) out[i] = rollNumber(f[i]);
    return out;
}

// The name runs to the first space, tab, CR or comma, and the mode is read after the first comma:
// "bg01,2" gives name bg01 and mode 2; without a comma the mode keeps its default.
RollPicture rollPictureArgument(std::string_view argument)
{
    RollPicture p;
    size_t end = 0;
    while (end < argument.size() && !keywordEnd(argument[end]) && argument[end] != ',') ++end;
    p.name = std::string(argument.substr(0, end));
    const size_t comma = argument.find(',');
    if (comma != std::string_view::npos) p.mode = rollNumber(argument.substr(comma + 1));
    return p;
}

// Every character is scanned, case ignored; R outranks X, so "XR" gives 2, X alone 1, neither 0,
// and Y is a separate flag.
RollAlignment rollAlignmentArgument(std::string_view argument)
{
    bool x = false, r = false, y = false;
    for (char c : argument) {
        x = x || c == 'X' || c == 'x';
        r = r || c == 'R' || c == 'r';
        y = y || c == 'Y' || c == 'y';
    }
    return RollAlignment{r ? 2 : x ? 1 : 0, y};
}

// Left and right are held to 0..800, top and bottom to 0..600, and clamped reports any change; an
// empty or inverted result becomes the whole screen, so "100,50,900,40" gives 0,0,800,600 with
// clamped set.
RollArea rollAreaArgument(std::string_view argument, bool& clamped)
{
    const std::vector<int32_t> v = rollNumbers(argument, 4);
    RollArea a;
    a.left = std::clamp(v[0], 0, 800);
    a.top = std::clamp(v[1], 0, 600);
    a.right = std::clamp(v[2], 0, 800);
    a.bottom = std::clamp(v[3], 0, 600);
    clamped = a.left != v[0] || a.top != v[1] || a.right != v[2] || a.bottom != v[3];
    if (a.right <= a.left || a.bottom <= a.top) {
        a = RollArea{0, 0, 800, 600};
        clamped = true;
    }
    return a;
}

// Only command lines are checked; plain text lines never produce a problem.
std::vector<DefinitionProblem> checkRollScript(const std::vector<RollLine>& lines)
{
    std::vector<DefinitionProblem> out;
    auto problem = [&](const RollLine& l, bool cut, std::string message) {
        out.push_back(DefinitionProblem{l.number, cut, std::move(message)});
    };
    // At least count fields are needed, each a whole number; further fields are allowed and go
    // unchecked.
    auto numbers = [&](const RollLine& l, size_t count, const char* what) {
        const std::vector<std::string_view> f = fields(l.text);
        if (f.size() < count) {
            problem(l, false,
                    std::string(what) + " needs " + std::to_string(count) + " number" + (count > 1 ? "s" : ""));
            return false;
        }
        for (size_t i = 0; i < count; ++i)
            if (!wholeNumber(f[i])) {
                problem(l, false, std::string(what) + ": '" + std::string(trimmedLine(f[i])) + "' is not a whole number");
                return false;
            }
        return true;
    };
    for (const RollLine& l : lines) {
        if (!l.command) continue;
        switch (l.keyword) {
            case RollKeyword::None:
                problem(l, true, "unknown roll keyword '" + l.word + "': the line does nothing");
                break;
            case RollKeyword::Music:
                numbers(l, 1, "MUSIC");
                break;
            case RollKeyword::Wait:
                numbers(l, 1, "WAIT");
                break;
            case RollKeyword::Put:
            case RollKeyword::Era: {
                const char* what = l.keyword == RollKeyword::Put ? "PUT" : "ERA";
                if (numbers(l, 1, what)) {
                    // The value is read from the whole text, so "1,5" counts as 1 and raises
                    // nothing.
                    const int n = rollNumber(l.text);
                    if (n != 0 && n != 1)
                        problem(l, true, std::string(what) + " " + std::to_string(n) + ": only 0 and 1 draw anything");
                }
                break;
            }
            case RollKeyword::Win:
                if (numbers(l, 4, "WIN")) {
                    bool clamped = false;
                    const RollArea a = rollAreaArgument(l.text, clamped);
                    if (clamped)
                        problem(l, true,
                                "WIN area is not inside the 800 x 600 screen: the roll uses " + std::to_string(a.left) +
                                    "," + std::to_string(a.top) + "," + std::to_string(a.right) + "," +
                                    std::to_string(a.bottom));
                }
                break;
            case RollKeyword::Gra: {
                const RollPicture p = rollPictureArgument(l.text);
                // An empty name does not stop the mode check, so one GRA line can report two
                // problems.
                if (p.name.empty()) problem(l, false, "GRA: no picture name");
                const size_t comma = l.text.find(',');
                if (comma != std::string::npos && !wholeNumber(std::string_view(l.text).substr(comma + 1)))
                    problem(l, false,
                            "GRA: mode '" + std::string(trimmedLine(std::string_view(l.text).substr(comma + 1))) +
                                "' is not a whole number");
                break;
            }
            case RollKeyword::Center:
            case RollKeyword::Reset:
            case RollKeyword::Hook:
                break;
        }
    }
    return out;
}

// Only a line exactly "}" closes the credits; "}\r" or " }" is kept as a credit line.
ScrollingCreditsText readScrollingCredits(std::string_view bytes)
{
    ScrollingCreditsText out;
    const std::vector<std::string_view> lines = entryLines(bytes);
    out.lines.reserve(lines.size());
    for (std::string_view line : lines) {
        if (line == "}") {
            out.closed = true;
            break;
        }
        out.lines.emplace_back(withoutCr(line));
    }
    return out;
}

// The first line is always taken as the step time, even a '*' line; entries follow until the first
// line starting with '*'.
EndingRollText readEndingRoll(std::string_view bytes)
{
    EndingRollText out;
    const std::vector<std::string_view> lines = entryLines(bytes);
    size_t i = 0;
    if (i < lines.size()) out.stepMs = rollNumber(lines[i++]);
    for (; i < lines.size(); ++i) {
        if (!lines[i].empty() && lines[i][0] == '*') {
            out.started = true;
            ++i;
            break;
        }
        out.entries.emplace_back(withoutCr(lines[i]));
    }
    // Without that '*' line nothing of the entry is shown, so the entries read so far are dropped.
    if (!out.started) {
        out.entries.clear();
        return out;
    }
    out.credits.reserve(lines.size() - i);
    // The credits run to the next line starting with '*', which sets closed.
    for (; i < lines.size(); ++i) {
        if (!lines[i].empty() && lines[i][0] == '*') {
            out.closed = true;
            break;
        }
        out.credits.emplace_back(withoutCr(lines[i]));
    }
    return out;
}

std::vector<DefinitionProblem> checkScrollingCredits(std::string_view bytes)
{
    std::vector<DefinitionProblem> out;
    const ScrollingCreditsText t = readScrollingCredits(bytes);
    if (!t.closed)
        out.push_back(DefinitionProblem{std::max(1, static_cast<int>(t.lines.size())), true,
                                        "no closing \"}\" line: the credits run to the end of the entry"});
    return out;
}

std::vector<DefinitionProblem> checkEndingRoll(std::string_view bytes)
{
    std::vector<DefinitionProblem> out;
    const std::vector<std::string_view> lines = entryLines(bytes);
    if (lines.empty() || !wholeNumber(lines[0]))
        out.push_back(DefinitionProblem{1, false, "the first line must be the milliseconds per step"});
    const EndingRollText t = readEndingRoll(bytes);
    // Returns early, so the entries of a roll with no '*' line are not checked.
    if (!t.started) {
        out.push_back(DefinitionProblem{std::max(1, static_cast<int>(lines.size())), false,
                                        "no \"*\" line before the credits: the ending roll shows nothing"});
        return out;
    }
    for (size_t k = 0; k < t.entries.size(); ++k) {
        const std::vector<std::string_view> f = fields(t.entries[k]);
        if (f.size() != 2 || trimmedLine(f[0]).empty() || !wholeNumber(f[1]))
            out.push_back(DefinitionProblem{static_cast<int>(k) + 2, false, "expected NAME,N"});
    }
    if (!t.closed)
        out.push_back(DefinitionProblem{std::max(1, static_cast<int>(lines.size())), true,
                                        "no closing \"*\" line: the credits run to the end of the entry"});
    return out;
}

}  // namespace varnel
