/*
 * Checks the credit-roll scripts of a game. rollScriptNames scans the scenario scripts for roll
 * commands and collects the upper-cased names they run. checkRolls re-reads each named script as
 * roll lines, not as a scenario script. It reports definition problems, GRA pictures absent from
 * game.pictures and MUSIC tracks absent from game.music. Findings are sorted by line within each
 * script. The SROLL and ENDROLL entries, when present, then go through their own checkers.
 */
#include "tools/vrltool/RollCheck.h"

#include <algorithm>
#include <cstdio>

#include "data/Archive.h"
#include "data/ShiftJis.h"
#include "extras/RollScript.h"
#include "script/CommandTable.h"

namespace varnel {

namespace {

// The matchCommand result that rollScriptNames counts as a roll command.
constexpr int kRollCommand = 39;

// Joins the script's lines, each followed by a NUL, so lines "A" and "B" become "A\0B\0"; the roll
// readers and checkers below all take this form.
std::string rollEntryBytes(const CheckScript& script)
{
    std::string out;
    for (const std::string& line : script.lines) out += line + '\0';
    return out;
}

// Linear search by exact name, so callers must pass the upper-cased form; returns the first match,
// or nullptr when none matches.
const CheckScript* findRollScript(const CheckedGame& game, const std::string& upperName)
{
    for (const CheckScript& s : game.scripts)
        if (s.name == upperName) return &s;
    return nullptr;
}

void reportRoll(const CheckScript& script, const std::vector<DefinitionProblem>& problems,
                std::vector<Finding>& findings)
{
    // The third Finding field is the negation of p.cut, the same field the GRA and MUSIC findings
    // set to true; messages go from Shift-JIS to UTF-8.
    for (const DefinitionProblem& p : problems)
        findings.push_back(Finding{script.file, p.line, !p.cut, sjisToUtf8(p.message)});
}

}  // namespace

std::set<std::string> rollScriptNames(const CheckedGame& game)
{
    std::set<std::string> names;
    for (const CheckScript& s : game.scripts)
        for (const std::string& line : s.lines) {
            // Only lines opening with '*' or '@' can be commands; the empty test comes first so
            // line[0] is never read on an empty line.
            if (line.empty() || (line[0] != '*' && line[0] != '@')) continue;
            if (matchCommand(line) != kRollCommand) continue;
            std::string_view name = commandArgument(line, 6);
            // Trailing spaces, tabs and a CR are dropped so they do not end up in the name; a name
            // left empty is not collected, and the set merges repeats.
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r'))
                name.remove_suffix(1);
            if (!name.empty()) names.insert(upperSjis(name));
        }
    return names;
}

void checkRolls(const CheckedGame& game, const std::set<std::string>& rollScripts, std::vector<Finding>& findings)
{
    for (const std::string& name : rollScripts) {
        const CheckScript* script = findRollScript(game, name);
        if (!script) continue;  // the "roll " line itself reports it
        // The roll reader numbers its lines itself; l.number below is what the findings carry.
        const std::vector<RollLine> lines = readRollScript(rollEntryBytes(*script));
        // A per-script buffer, so the sort below reorders only this script's findings.
        std::vector<Finding> found;
        reportRoll(*script, checkRollScript(lines), found);
        for (const RollLine& l : lines) {
            if (!l.command) continue;
            if (l.keyword == RollKeyword::Gra) {
                const RollPicture p = rollPictureArgument(l.text);
                // An empty picture name is not checked; the lookup uses the upper-cased name.
                if (!p.name.empty() && game.pictures.count(upperSjis(p.name)) == 0)
                    found.push_back(Finding{script->file, l.number, true,
                                            "GRA: picture '" + sjisToUtf8(p.name) + "' is in no picture archive"});
            } else if (l.keyword == RollKeyword::Music) {
                const int n = rollNumber(l.text);
                char track[16];
                // n = 7 gives "M07" and n = 123 gives "M123"; 16 bytes hold any int. Values of 0
                // or below are never looked up.
                std::snprintf(track, sizeof track, "M%02d", n);
                if (n > 0 && game.music.count(track) == 0)
                    found.push_back(
                        Finding{script->file, l.number, true,
                                "MUSIC " + std::to_string(n) + ": track '" + track + "' is in no music archive"});
            }
        }
        // Stable, so problems from checkRollScript stay ahead of GRA and MUSIC findings on the
        // same line.
        std::stable_sort(found.begin(), found.end(),
                         [](const Finding& a, const Finding& b) { return a.line < b.line; });
        findings.insert(findings.end(), found.begin(), found.end());
    }
    // SROLL and ENDROLL are checked whether or not a roll command names them, and their findings
    // are appended unsorted after all roll scripts.
    if (const CheckScript* sroll = findRollScript(game, "SROLL"))
        reportRoll(*sroll, checkScrollingCredits(rollEntryBytes(*sroll)), findings);
    if (const CheckScript* ending = findRollScript(game, "ENDROLL"))
        reportRoll(*ending, checkEndingRoll(rollEntryBytes(*ending)), findings);
}

}  // namespace varnel
