/*
 * Builds a view of a game from its archives, either from build entries or from the archive files
 * in a folder, and checks its scripts without running them. The archive's file name prefix sorts
 * each entry into scripts, pictures, sounds or music. Script entries are decoded and split into
 * lines. Checker walks each scenario script line by line and sends it, by its first character, to
 * command, assignment, block or text checks. Text is laid out character by character against the
 * message window size from the game definition, with a row and column that reset on each page.
 * Expressions are run through the real evaluator on a shared scratch variable bank, and its first
 * complaint becomes an error. checkGame then adds whole-game findings and appends the extras and
 * roll checks.
 */
#include "tools/vrltool/GameCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "data/Archive.h"
#include "data/ArchiveDirectory.h"
#include "data/ContentPacking.h"
#include "data/DecimalInt.h"
#include "data/ScriptCoding.h"
#include "data/ShiftJis.h"
#include "script/CommandTable.h"
#include "script/ScriptText.h"
#include "script/Expression.h"
#include "script/SystemIntegers.h"
#include "script/VariableBank.h"
#include "text/MessageWindow.h"
#include "tools/vrltool/ExtrasCheck.h"
#include "tools/vrltool/RollCheck.h"

namespace varnel {

namespace {

// Entries of the data archives that the engine reads as definitions, not as scenario
// scripts: they are valid targets of nothing and are not checked line by line.
bool isDefinitionEntry(const std::string& upperName)
{
    // Compared exactly, so callers pass names already uppercased.
    static const char* const kDefinitions[] = {"_CONFIG", "MAP",     "VIEW",    "SYS_FLASHBAK", "_SPRSET",
                                               "SROLL",   "ENDROLL", "SELTREE", "EFFECT"};
    return std::any_of(std::begin(kDefinitions), std::end(kDefinitions), [&](const char* d) { return upperName == d; });
}

// Splits at each NUL. A trailing NUL adds no empty line, consecutive NULs give empty lines, and
// bytes after the last NUL still form a line. Example: "A\0\0B" gives "A", "", "B".
std::vector<std::string> splitLines(const std::vector<uint8_t>& plain)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        if (plain[i] != 0) continue;
        lines.emplace_back(reinterpret_cast<const char*>(plain.data()) + start, i - start);
        start = i + 1;
    }
    if (start < plain.size())
        lines.emplace_back(reinterpret_cast<const char*>(plain.data()) + start, plain.size() - start);
    return lines;
}

std::string lowerName(const std::string& file)
{
    std::string l = file;
    // Byte-wise ASCII lowercasing, used only on archive file names.
    std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return l;
}

bool startsWith(const std::string& text, const char* prefix)
{
    // rfind from position 0 can only match at the start, so this is a prefix test.
    return text.rfind(prefix, 0) == 0;
}

// Sorts one archive's entry into the families the engine looks names up in.
void addEntry(CheckedGame& game, const std::string& archiveFile, const std::string& name,
              const std::vector<uint8_t>* bytes, const std::string& displayFile)
{
    // Archive names are matched case-insensitively by prefix. "vn_data2.vrl" also matches
    // "vn_data".
    const std::string file = lowerName(archiveFile);
    const std::string upper = upperSjis(name);
    if (startsWith(file, "vn_data")) {
        // Only gameFromFolder passes null, and only for typed archives, so a data entry without
        // bytes is just skipped.
        if (!bytes) return;
        // The first archive that holds a script wins, as in the engine.
        if (std::any_of(game.scripts.begin(), game.scripts.end(),
                        [&](const CheckScript& s) { return s.name == upper; }))
            return;
        const std::vector<uint8_t> plain = decodeScriptEntry(*bytes);
        std::vector<std::string> lines = splitLines(plain);
        // Only the first _CONFIG is parsed, and its display file is kept for the error finding.
        if (upper == "_CONFIG" && !game.hasDefinition) {
            game.hasDefinition = true;
            game.definitionFile = displayFile;
            // A returned value means the parse failed.
            if (auto error = parseGameDefinition(plain.data(), plain.size(), game.definition)) {
                game.definitionError = *error;
                // The line that holds the malformed value: the first that fails alone.
                for (size_t i = 0; i < lines.size(); ++i) {
                    // Each line is parsed alone with its own NUL, and the first that fails gives a
                    // 1-based line number. If none fails alone, definitionErrorLine stays as it
                    // was.
                    GameDefinition scratch;
                    const std::string one = lines[i] + '\0';
                    if (parseGameDefinition(reinterpret_cast<const uint8_t*>(one.data()), one.size(), scratch)) {
                        game.definitionErrorLine = static_cast<int>(i) + 1;
                        break;
                    }
                }
            }
        }
        // Definition entries join the script list too, in the order archives are visited. That
        // order decides which duplicate wins.
        game.scripts.push_back(CheckScript{upper, displayFile, std::move(lines)});
    } else if (startsWith(file, "vn_gra") || startsWith(file, "vn_gjp")) {
        // The picture, sound and music archives contribute only names. Archives with other
        // prefixes contribute nothing.
        game.pictures.insert(upper);
    } else if (startsWith(file, "vn_se") || startsWith(file, "vn_ogg") || startsWith(file, "vn_wav")) {
        game.sounds.insert(upper);
    } else if (startsWith(file, "vn_bgm") || startsWith(file, "vn_ogm")) {
        game.music.insert(upper);
    }
}

// ---------------------------------------------------------------------------------
// The checks.

struct Checker {
    const CheckedGame& game;
    std::vector<Finding> findings;
    // The script being checked, set by checkScript. report reads it, so no check may run before
    // checkScript.
    const CheckScript* script = nullptr;
    // The 1-based line of the current script that findings are reported at.
    int line = 0;
    bool fullScreen = false;  // "mode 1": the full-screen text layout
    // The page being typed: where the next character goes.
    int row = 0, column = 0;
    // Limits the overflow warning to one per page.
    bool pageOverflowReported = false;
    // Set by the "2" tag and cleared by "1". In the window layout each character then takes 3
    // columns.
    bool wideSpacing = false;
    bool wrapped = false;  // the row was begun by wrapping, not by a new line

    void report(bool error, const std::string& message)
    {
        findings.push_back(Finding{script->file, line, error, message});
    }
    void error(const std::string& message) { report(true, message); }
    void warning(const std::string& message) { report(false, message); }

    static std::string utf8(std::string_view sjis) { return sjisToUtf8(sjis); }

    const CheckScript* findScript(std::string_view name) const
    {
        // Unlike the free helper, this one uppercases the name itself.
        const std::string upper = upperSjis(name);
        for (const CheckScript& s : game.scripts)
            if (s.name == upper) return &s;
        return nullptr;
    }

    static bool hasLabel(const CheckScript& s, std::string_view label) { return scriptHasLabel(s, label); }

    // ---- names of pictures and sounds

    void needPicture(std::string_view name, const char* what)
    {
        if (name.empty()) return;
        if (game.pictures.count(upperSjis(name)) == 0)
            error(std::string(what) + " '" + utf8(name) + "' is in no picture archive");
    }

    void needSprite(std::string_view name)
    {
        // Names starting with '#' are not looked up.
        if (name.empty() || name[0] == '#') return;
        needPicture(name, "sprite");
        if (game.definition.tachiType == 1) return;  // image and mask side by side in one picture
        // The mask name is the sprite name with its first character replaced by 'M': "B01ABC"
        // needs "M01ABC". The mask is reported only when the sprite itself exists, so a missing
        // sprite gives one error, not two.
        std::string mask(name);
        mask[0] = 'M';
        if (game.pictures.count(upperSjis(name)) != 0 && game.pictures.count(upperSjis(mask)) == 0)
            error("sprite '" + utf8(name) + "' has no mask picture '" + utf8(mask) + "'");
    }

    void needSound(std::string_view name, const char* what)
    {
        if (name.empty()) return;
        if (game.sounds.count(upperSjis(name)) == 0)
            error(std::string(what) + " '" + utf8(name) + "' is in no sound archive");
    }

    // A name as "gra " reads it: up to " ", "," or "]".
    static std::string_view pictureName(std::string_view argument)
    {
        // With no terminator, find gives npos and the whole argument is the name. Example: "A01,3"
        // gives "A01".
        const size_t end = argument.find_first_of(" ,]");
        return argument.substr(0, std::min(end, argument.size()));
    }

    void checkGra(std::string_view argument)
    {
        const std::string_view name = pictureName(argument);
        if (name.empty()) {
            error("no picture name");
            return;
        }
        // The first letter picks the kind. An S name is a colour, so there is nothing to look up.
        switch (name[0]) {
            case 'A':
            case 'a':
                needPicture(name, "picture");
                break;
            case 'B':
            case 'b':
                needSprite(name);
                break;
            case 'S':
            case 's':
                break;
            default:
                warning("'" + utf8(name) +
                        "' does nothing: the first letter must be A (background), B (sprite) or S (colour)");
        }
    }

    void checkBg(std::string_view argument)
    {
        const std::string_view name = pictureName(argument);
        if (name.empty())
            error("no picture name");
        else if (name[0] != 'S' && name[0] != 's')
            needPicture(name, "picture");
    }

    void checkSpr(std::string_view argument)
    {
        size_t start = 0;
        // Up to five comma-separated fields. Fields that are empty, "-" or start with a digit are
        // not sprites. Example: "B01,-,3,B02" checks B01 and B02. A trailing comma leaves start
        // equal to size, which reads one last empty field.
        for (int field = 0; field < 5 && start <= argument.size(); ++field) {
            const size_t comma = argument.find(',', start);
            const std::string_view name =
                argument.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
            if (!name.empty() && name != "-" && !std::isdigit(static_cast<unsigned char>(name[0]))) needSprite(name);
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
    }

    // ---- numbers and expressions

    struct ExprFault {
        Checker* checker = nullptr;
        // Only the first event of an expression is reported, so one bad line gives one error.
        bool faulted = false;
    };

    static void onExprEvent(void* user, ExprEvent event, std::string_view detail)
    {
        auto& fault = *static_cast<ExprFault*>(user);
        // Comparison and Clamped return before faulted is set, so they never hide a later real
        // fault.
        if (fault.faulted) return;
        switch (event) {
            case ExprEvent::Comparison:
            // A clamp happens to a value when the game runs, not to how the line is written.
            case ExprEvent::Clamped:
                return;
            case ExprEvent::InvalidExpression:
                fault.checker->error("malformed expression (a character no expression may hold)");
                break;
            case ExprEvent::AssignError:
                fault.checker->error("malformed assignment (a flag takes 0 or 1)");
                break;
            case ExprEvent::OutOfRange:
                fault.checker->error("index out of range: " + utf8(detail));
                break;
            case ExprEvent::MalformedNumber:
                fault.checker->error("malformed number '" + utf8(detail) + "'");
                break;
        }
        fault.faulted = true;
    }

    static VariableBank& scratch()
    {
        // One bank is shared by every Checker and every expression. Values assigned on one line
        // stay in it for the next.
        static VariableBank bank;
        return bank;
    }

    // Runs the evaluator on scratch variables, only to hear what it complains about.
    template <typename Run>
    void withExpression(Run run)
    {
        // A fixed seed keeps random expressions repeatable from one check to the next.
        uint32_t randomState = 1;
        ExprContext ctx(scratch(), randomState);
        ExprFault fault{this, false};
        ctx.report = onExprEvent;
        ctx.user = &fault;
        run(ctx);
    }

    void checkInteger(std::string_view text, const char* command)
    {
        // A missing argument counts as 0.
        if (text.empty()) return;
        // Only the text's form is judged, not its range.
        if (!parseDecimalInt(text)) error(std::string(command) + ": malformed number '" + utf8(text) + "'");
    }

    // An assignment line: checked, and watched for the one that lets the player save.
    bool setsSaving = false;
    // The saving variable is reset to 0 first, so a 1 afterwards can only come from this
    // assignment. Once any line sets it, setsSaving stays true for the whole game.
    void checkAssignment(std::string_view text)
    {
        scratch().S[kSSavingPossible] = 0;
        withExpression([&](ExprContext& ctx) { assign(ctx, text); });
        if (scratch().S[kSSavingPossible] == 1) setsSaving = true;
    }

    // ---- commands

    void checkCommand(std::string_view text)
    {
        // A negative index means no keyword of the table matched.
        const int index = matchCommand(text);
        if (index < 0) {
            error("unknown command '" + utf8(text) + "'");
            return;
        }
        // text still begins with its '*' or '@', which the offsets count. A 4-byte keyword ending
        // in a blank puts the argument at 5. A keyword without a trailing blank also skips one
        // separator byte.
        const size_t k = kCommandTable[static_cast<size_t>(index)].keyword.size();
        // The argument after a keyword that ends in a blank, else after one separator.
        const std::string_view argument =
            commandArgument(text, kCommandTable[static_cast<size_t>(index)].keyword.back() == ' ' ? k + 1 : k + 2);
        // The cases are positions in kCommandTable, so reordering that table means renumbering
        // them. Commands not listed are not checked.
        switch (index) {
            case 0:   // gra
            case 19:  // grb
                checkGra(argument);
                break;
            case 26:
                checkBg(argument);
                break;
            case 10:
                checkSpr(argument);
                break;
            case 1: {  // music
                checkInteger(argument, "music");
                // Only positive numbers name a track, formatted with at least two digits: 7 gives
                // "M07" and 123 gives "M123".
                if (const auto n = parseDecimalInt(argument); n && *n > 0) {
                    char name[16];
                    std::snprintf(name, sizeof name, "M%02d", *n);
                    if (game.music.count(name) == 0)
                        error(std::string("music ") + std::to_string(*n) + ": track '" + name +
                              "' is in no music archive");
                }
                break;
            }
            case 28:
                checkInteger(argument, "sleep");
                break;
            case 25:
                checkInteger(argument, "mark");
                break;
            case 16:
                checkInteger(argument, "mode");
                // A missing or malformed value counts as the window layout. Either way the page
                // starts over.
                fullScreen = parseDecimalInt(argument).value_or(0) == 1;
                newPage();
                break;
            case 51:
                checkInteger(argument, "tw_set");
                break;
            case 2:
                needSound(argument, "voice");
                break;
            case 46:
            case 47:
                needSound(argument, "sound");
                break;
            case 3:
                checkLabel(argument, "go");
                break;
            case 8:
                checkScriptTarget(argument, "chain");
                break;
            case 14:
                checkScriptTarget(argument, "call");
                break;
            case 11:
                checkAssignment(argument);
                break;
            case 12:
                checkIf(argument);
                break;
            case 44: {  // ovr NAME[,number[,x[,y]]]: "OFF" takes the overlay away
                // "OFF" is recognised in any case.
                const std::string_view name = argument.substr(0, std::min(argument.find(','), argument.size()));
                if (upperSjis(name) != "OFF") needPicture(name, "overlay");
                break;
            }
            case 23: {  // partsload NAME1[,NAME2]
                const size_t comma = argument.find(',');
                needPicture(argument.substr(0, std::min(comma, argument.size())), "parts sheet");
                if (comma != std::string_view::npos) needPicture(argument.substr(comma + 1), "parts sheet");
                break;
            }
            case 31:
                needPicture(argument.substr(0, std::min(argument.find(','), argument.size())), "picture");
                break;
            case 64:
                needPicture(argument, "wipe mask");
                break;
            case 39: {  // roll NAME: a staff-roll script, checked with the rolls
                std::string_view name = argument;
                // Trailing blanks and carriage returns are trimmed before the lookup.
                while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r'))
                    name.remove_suffix(1);
                if (name.empty())
                    error("roll: no roll script");
                else if (!findScript(name) && game.unreadableScripts.count(upperSjis(name)) == 0)
                    error("roll: script '" + utf8(name) + "' not found");
                break;
            }
            default:
                break;
        }
    }

    void checkLabel(std::string_view label, const char* command)
    {
        if (label.empty()) {
            error(std::string(command) + ": no label");
            return;
        }
        // Labels are searched for only in the current script.
        if (!hasLabel(*script, label)) error(std::string(command) + ": label '" + utf8(label) + "' not found");
    }

    void checkScriptTarget(std::string_view argument, const char* command)
    {
        // The target ends at the first space. The script name is the part before any colon, and
        // the label the part after it.
        const std::string_view target = argument.substr(0, std::min(argument.find(' '), argument.size()));
        const size_t colon = target.find(':');
        const std::string_view name = target.substr(0, std::min(colon, target.size()));
        if (name.empty()) {
            error(std::string(command) + ": no script name");
            return;
        }
        if (name[0] == '$') return;  // a name held in a string variable is known only at run time
        const CheckScript* called = findScript(name);
        if (!called && game.unreadableScripts.count(upperSjis(name)) != 0) return;  // its own error says why
        if (!called) {
            error(std::string(command) + ": script '" + utf8(name) + "' not found");
            return;
        }
        if (colon != std::string_view::npos && !hasLabel(*called, target.substr(colon + 1)))
            error(std::string(command) + ": label '" + utf8(target.substr(colon + 1)) + "' not found in script '" +
                  utf8(name) + "'");
    }

    void checkIf(std::string_view argument)
    {
        // Expression faults come first, then the lone-operand warning, then the check of what
        // follows ')'.
        withExpression([&](ExprContext& ctx) { testCondition(ctx, argument); });
        // "(F001)" reads as a flag but compares nothing: the engine counts such a part
        // as false, so the condition can never hold.
        if (const auto lone = conditionWithoutComparison(argument); lone && !lone->empty())
            warning("if: '" + utf8(*lone) + "' in the condition compares nothing (no =, !, < or >): it is never true; "
                    "write '" + utf8(*lone) + "=1'");
        // The first ')' ends the condition.
        const size_t close = argument.find(')');
        if (close == std::string_view::npos) {
            error("if: no ')' after the condition");
            return;
        }
        std::string_view rest = argument.substr(close + 1);
        while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
        if (rest.empty()) {
            error("if: nothing after the condition");
        } else if (rest[0] == '*' || rest[0] == '@') {
            checkCommand(rest);
        } else if (rest[0] == '!') {
            checkAssignment(rest.substr(1));
        } else if (!hasLabel(*script, rest)) {
            error("if: label '" + utf8(rest) + "' not found");
        }
    }

    // ---- blocks

    void checkBlock(size_t index)
    {
        const std::string& l = script->lines[index];
        // "{:NAME(...)" needs a later line equal to "}:NAME", compared case-insensitively:
        // "{:LOOP(3)" is closed by "}:loop". A plain '{' is closed by any later line starting with
        // '}'. Only lines after the opening one are searched.
        if (l.size() > 1 && l[1] == ':') {
            std::string name = l.substr(2);
            name = name.substr(0, std::min(name.find('('), name.size()));
            const std::string want = upperSjis("}:" + name);
            for (size_t i = index + 1; i < script->lines.size(); ++i)
                if (upperSjis(script->lines[i]) == want) return;
            error("block '" + utf8(name) + "' has no closing line '}:" + utf8(name) + "'");
            return;
        }
        for (size_t i = index + 1; i < script->lines.size(); ++i)
            if (!script->lines[i].empty() && script->lines[i][0] == '}') return;
        error("block without its closing '}' line");
    }

    // ---- text and the window it has to fit in

    void newPage()
    {
        row = 0;
        column = 0;
        wrapped = false;
        pageOverflowReported = false;
    }

    // The geometry comes from the game definition, with one size for each layout.
    int maxColumns() const { return fullScreen ? game.definition.mojiMax2X : game.definition.mojiMaxX; }
    int maxRows() const { return fullScreen ? game.definition.mojiMax2Y : game.definition.mojiMaxY; }

    void placeCharacter(std::string_view c)
    {
        const int columns = maxColumns(), rows = maxRows();
        if (columns <= 0 || rows <= 0) return;                // no geometry: nothing to hold the text against
        // Text always starts on row 1 in the window layout, so row 0 never holds text there.
        if (!fullScreen && column == 0 && row == 0) row = 1;  // the window layout keeps row 0 for the speaker's name
        // The row wraps as the message window wraps it: a character that may not start a
        // row (。、」 …) still goes at the end of a full one, two columns past it at most.
        if (column >= columns && !(isNoLineStart(c) && column < columns + 2)) {
            column = 0;
            ++row;
            wrapped = true;
        }
        if (!fullScreen) {
            // Rows are indented by one full-width character unless they open a quotation.
            const bool opening = c == "\x81\x75" || c == "\x81\x69" || c == "\x81\x77";  // 「（『
            // Every row after the first starts at column 2, unless its first character opens a
            // quotation.
            if (column == 0 && row != 0 && !opening) column = 2;
            // The dropped space returns before column advances, so it takes no room.
            if (column == 2 && wrapped && c == "\x81\x40") return;  // a full-width space is dropped after a wrap
        }
        // Rows count from 0. With 4 rows in the window layout, text fits on rows 1 to 3, and the
        // first character placed on row 4 warns.
        if (row >= rows && !pageOverflowReported) {
            pageOverflowReported = true;
            warning("text runs past the message window: the page needs more than its " + std::to_string(rows) +
                    " rows (" + (fullScreen ? "MOJI_MAX2_Y" : "MOJI_MAX_Y") + "); end the page with a \\ line");
        }
        // Columns count bytes: a two-byte Shift JIS character takes 2 and a single byte takes 1.
        // In the window layout, wide spacing makes every character take 3.
        column += (!fullScreen && wideSpacing) ? 3 : static_cast<int>(c.size());
    }

    // Empty lines come here too, so each one uses a row.
    void endOfTextLine()
    {
        column = 0;
        ++row;
        wrapped = false;
    }

    void checkTextLine(std::string_view text)
    {
        size_t i = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (c == '%') {
                // '%' and the digits after it take no room.
                ++i;
                while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
                continue;
            }
            if (literalEscape(text.substr(i))) {  // "[%]" and its kin: the character itself
                placeCharacter(text.substr(i + 1, 1));
                i += kLiteralEscapeLength;
                continue;
            }
            if (c == '[') {
                const size_t close = text.find(']', i);
                const std::string_view tag =
                    text.substr(i + 1, (close == std::string_view::npos ? text.size() : close) - i - 1);
                // A tag whose first character is one shown as itself is warned about, and then
                // still checked as a tag.
                if (!tag.empty() && kLiteralCharacters.find(tag[0]) != std::string_view::npos)
                    warning("'[" + utf8(tag) + (close == std::string_view::npos ? "" : "]") +
                            "' is dropped as a tag: a character shown as itself is written alone in its brackets, "
                            "like '[" + utf8(tag.substr(0, 1)) + "]'");
                checkTag(tag);
                // An unclosed tag or ruby ends the line without endOfTextLine, so the next line
                // continues on the same row.
                if (close == std::string_view::npos)
                    return;  // the line ends with the tag, without the step to the next row
                i = close + 1;
                continue;
            }
            if (c == '<') {  // ruby, drawn above the text
                const size_t close = text.find('>', i);
                if (close == std::string_view::npos) return;
                i = close + 1;
                continue;
            }
            // A lead byte that is the line's last byte is counted as a single byte.
            const size_t width = isSjisLead(static_cast<uint8_t>(c)) && i + 1 < text.size() ? 2 : 1;
            const std::string_view character = text.substr(i, width);
            // break, unlike the returns below, still steps to the next row.
            if (character == "\x81\xA5") {  // ▼: the rest of the line is dropped
                break;
            }
            // A new page at once: the row step is skipped, since the page has already been reset.
            if (character == "\x81\xA4") {  // ▽: a new page at once
                newPage();
                return;
            }
            if (character == "\x81\x90" && i + 2 < text.size()) {  // ＄ and a digit: a string variable
                // Skips the two bytes of ＄ and the two after it, which take no room. Only one byte
                // after ＄ is required, and i may pass the end, which ends the loop.
                i += 4;
                continue;
            }
            if (character != "\x81\xAC")  // 〓 waits for a click and takes no room
                placeCharacter(character);
            i += width;
        }
        endOfTextLine();
    }

    void checkTag(std::string_view tag)
    {
        auto is = [&](const char* keyword) {
            const size_t n = std::strlen(keyword);
            // Tags match by prefix, case-insensitively, so "10" also matches "1". Order matters:
            // "gra" is tested first, and its argument starts after "gra" and one separator byte.
            return tag.size() >= n && upperSjis(tag.substr(0, n)) == upperSjis(keyword);
        };
        if (is("gra"))
            checkGra(tag.size() > 4 ? tag.substr(4) : std::string_view());
        else if (is("1"))
            wideSpacing = false;
        else if (is("2"))
            wideSpacing = true;
        else if (is("cv "))
            needSound(tag.substr(3), "voice");
        else if (is("?"))
            withExpression([&](ExprContext& ctx) { evaluate(ctx, tag.substr(1)); });
    }

    // ---- one script

    void checkScript(const CheckScript& s)
    {
        // Layout and page state reset for each script. findings, setsSaving and the scratch bank
        // carry over between scripts.
        script = &s;
        fullScreen = false;
        wideSpacing = false;
        newPage();
        for (size_t i = 0; i < s.lines.size(); ++i) {
            line = static_cast<int>(i) + 1;
            const std::string& l = s.lines[i];
            // An empty line still uses a row of the page.
            if (l.empty()) {
                endOfTextLine();
                continue;
            }
            switch (l[0]) {
                case '!':
                    checkAssignment(std::string_view(l).substr(1));
                    break;
                case '*':
                case '@':
                    checkCommand(l);
                    break;
                case ':':
                // These lines produce no findings.
                case ';':
                case '}':
                case '=':
                    break;
                case '{':
                    checkBlock(i);
                    break;
                case '>':
                    // '>' lines are text only in the full-screen layout. Otherwise they are
                    // skipped.
                    if (fullScreen) checkTextLine(std::string_view(l).substr(1));
                    break;
                case '\\':
                case '~':
                case '+':
                    // These lines start a new page.
                    newPage();
                    break;
                default:
                    checkTextLine(l);
                    break;
            }
        }
    }
};

}  // namespace

bool scriptHasLabel(const CheckScript& script, std::string_view label)
{
    const std::string want = upperSjis(label);
    for (const std::string& l : script.lines) {
        // Every colon in every line is tried, and the rest of that line must equal the label,
        // compared case-insensitively. So ":START" and "}:LOOP" both give labels.
        for (size_t p = l.find(':'); p != std::string::npos; p = l.find(':', p + 1))
            if (upperSjis(std::string_view(l).substr(p + 1)) == want) return true;
    }
    return false;
}

// Returns the first part that has no comparison operator, or nullopt when every part compares.
// Trace: "(F001=1&F002)" reads as "F001=1&F002". The first part stops at '=', skips "1" to '&',
// and the next part "F002" reaches the end without an operator, so "F002" is returned. "()"
// returns an empty part, which callers ignore.
std::optional<std::string> conditionWithoutComparison(std::string_view condition)
{
    // Read as the engine's condition test reads it: spaces dropped, up to ")"; each
    // part is operand, operator, operand, and parts are joined by "&", "|" or ",".
    std::string text;
    for (size_t i = !condition.empty() && condition[0] == '(' ? 1 : 0; i < condition.size(); ++i) {
        if (condition[i] == ')' || condition[i] == '\0') break;
        if (condition[i] != ' ') text += condition[i];
    }
    auto isOperator = [](char c) { return c == '!' || c == '&' || c == ',' || c == '<' || c == '=' || c == '>' || c == '|'; };
    size_t p = 0;
    while (true) {
        const size_t partStart = p;
        while (p < text.size() && !isOperator(text[p])) ++p;
        const char op = p < text.size() ? text[p] : '\0';
        if (op != '=' && op != '!' && op != '<' && op != '>') {
            const size_t partEnd = p;
            return text.substr(partStart, partEnd - partStart);
        }
        // Two-character operators such as "==", "!=" and "<=" are stepped over whole.
        p += p + 1 < text.size() && text[p + 1] == '=' ? 2 : 1;
        while (p < text.size() && !isOperator(text[p])) ++p;
        // The text ended right after a comparison, so every part compared.
        if (p >= text.size()) return std::nullopt;
        ++p;
    }
}

std::string formatFinding(const Finding& finding)
{
    std::string where = finding.file + ":";
    if (finding.line > 0) where += std::to_string(finding.line) + ":";
    return where + " " + (finding.error ? "" : "warning: ") + finding.message;
}

// scriptFiles maps an uppercased entry name to the source file it came from, which findings name
// in place of the entry.
CheckedGame gameFromBuild(const std::map<std::string, std::vector<BuildEntry>>& archives,
                          const std::map<std::string, std::string>& scriptFiles,
                          const std::set<std::string>& unreadableScripts)
{
    CheckedGame game;
    game.unreadableScripts = unreadableScripts;
    // "vn_data2.vrl" before "vn_data.vrl", as the engine searches them.
    std::vector<std::string> order;
    for (const auto& [file, entries] : archives) order.push_back(file);
    // Only moves "vn_data2.vrl" to the front. The other archives keep the map's sorted key order.
    std::stable_sort(order.begin(), order.end(), [](const std::string& a, const std::string& b) {
        return lowerName(a) == "vn_data2.vrl" && lowerName(b) != "vn_data2.vrl";
    });
    for (const std::string& file : order) {
        for (const BuildEntry& e : archives.at(file)) {
            const auto source = scriptFiles.find(upperSjis(e.name));
            addEntry(game, file, e.name, &e.bytes, source != scriptFiles.end() ? source->second : e.name);
        }
    }
    return game;
}

std::optional<std::string> gameFromFolder(const std::filesystem::path& folder, CheckedGame& out)
{
    CheckedGame game;
    bool haveData = false;
    // Data archives in the engine's search order first, then the typed ones.
    std::vector<ArchiveId> ids = {ArchiveId::Data2, ArchiveId::Data};
    // Relies on the typed archive ids being contiguous from Gra1 up to Count.
    for (int i = static_cast<int>(ArchiveId::Gra1); i < static_cast<int>(ArchiveId::Count); ++i)
        ids.push_back(static_cast<ArchiveId>(i));
    for (ArchiveId id : ids) {
        const std::filesystem::path path = folder / archiveFileName(id);
        std::error_code ec;
        // A missing archive is skipped. Only the absence of vn_data.vrl is an error, checked after
        // the loop.
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        std::vector<uint8_t> bytes;
        if (auto error = readWholeFile(path, bytes)) return error;
        const bool data = id == ArchiveId::Data || id == ArchiveId::Data2;
        std::vector<ArchiveEntry> entries;
        const auto error =
            data ? parseDataDirectory(bytes, bytes.size(), entries) : parseTypedDirectory(bytes, bytes.size(), entries);
        if (error) return path.string() + ": " + *error;
        // Only the main data archive makes a folder count as a game. vn_data2.vrl alone does not.
        haveData = haveData || id == ArchiveId::Data;
        for (const ArchiveEntry& e : entries) {
            if (!data) {
                // Typed archives give only names, so no entry bytes are copied for them.
                addEntry(game, archiveFileName(id), e.name, nullptr, e.name);
                continue;
            }
            // Each data entry is copied out of the archive bytes at the offset and size its
            // directory gives.
            const std::vector<uint8_t> entry(bytes.begin() + e.offset, bytes.begin() + e.offset + e.size);
            addEntry(game, archiveFileName(id), e.name, &entry, e.name);
        }
    }
    if (!haveData)
        return folder.string() + ": no vn_data.vrl (not a game folder, and no scripts/ folder of a game source)";
    // out is written only on success, so on failure the caller's game stays as it was.
    out = std::move(game);
    return std::nullopt;
}

size_t checkedScriptCount(const CheckedGame& game)
{
    // Definition entries are not counted, but roll scripts are.
    return static_cast<size_t>(std::count_if(game.scripts.begin(), game.scripts.end(),
                                             [](const CheckScript& s) { return !isDefinitionEntry(s.name); }));
}

std::vector<Finding> checkGame(const CheckedGame& game)
{
    // Findings keep this order: the definition error, a missing main, each script's own findings,
    // the saving warning, then the extras and rolls.
    Checker checker{game, {}};
    if (!game.definitionError.empty())
        checker.findings.push_back(
            Finding{game.definitionFile, game.definitionErrorLine, true, sjisToUtf8(game.definitionError)});
    // A main that could not be read has its own error, so it is not also reported missing.
    if (std::none_of(game.scripts.begin(), game.scripts.end(), [](const CheckScript& s) { return s.name == "MAIN"; }) &&
        game.unreadableScripts.count("MAIN") == 0)
        checker.findings.push_back(Finding{"main", 0, true, "no script 'main': the engine starts there"});
    // Staff-roll scripts have their own keywords: they are read as rolls, not as scenes.
    const std::set<std::string> rolls = rollScriptNames(game);
    for (const CheckScript& s : game.scripts)
        if (!isDefinitionEntry(s.name) && rolls.count(s.name) == 0) checker.checkScript(s);
    // S028 starts at 0 and only a script sets it: a game that never does keeps 記録,
    // セーブ and quick save greyed for good. (An unreadable script may hold the line.)
    const auto main =
        std::find_if(game.scripts.begin(), game.scripts.end(), [](const CheckScript& s) { return s.name == "MAIN"; });
    if (!checker.setsSaving && main != game.scripts.end() && game.unreadableScripts.empty())
        checker.findings.push_back(Finding{main->file, 0, false,
                                           "no script sets S028 to 1, so the player can never save (記録 and "
                                           "セーブ stay greyed); open the game with !S000=0 and !S028=1"});
    checkExtrasDefinitions(game, checker.findings);
    checkRolls(game, rolls, checker.findings);
    return checker.findings;
}

}  // namespace varnel
