/*
 * Loads the "_config" entry into a GameDefinition: read finds it in the archives, passes the
 * stored bytes through decodeScriptEntry and hands them to parseGameDefinition. That function
 * splits the bytes into NUL-ended lines, takes the text before the colon through upperSjis as the
 * key, and lets a Parser apply the value. Parser::apply finds the key in tables of member pointers
 * and converts the text, integer, rectangle, point or speaker value in place; unknown keys are
 * ignored. The first conversion error stops parsing and is returned with the entry and archive
 * file name in front, with earlier keys already applied.
 */
#include "data/GameDefinition.h"

#include <string_view>
#include <vector>

#include "data/Archive.h"
#include "data/DecimalInt.h"
#include "data/PlayerName.h"
#include "data/Saturating.h"
#include "data/ScriptCoding.h"

namespace varnel {
namespace {

// The value split at ",": field i is the text between comma i-1 and comma i; a field
// past the last comma is empty.
std::string_view field(std::string_view value, int index)
{
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        size_t comma = value.find(',', start);
        if (comma == std::string_view::npos)
            return {};
        start = comma + 1;
    }
    size_t end = value.find(',', start);
    // For example, index 1 of "10,20,30" starts after the first comma and ends before the second,
    // giving "20"; the last field runs to the end of the value.
    return value.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// The default range of toInt, so a plain integer key accepts any value parseDecimalInt accepts.
constexpr IntRange kAnyInt{INT32_MIN, INT32_MAX};
// Icon frames advance every 2^value ticks.
constexpr IntRange kShiftRange{0, 30};
// A key that turns something on or off.
constexpr IntRange kSwitchRange{0, 1};

// Holds the definition being filled and the first error; parseGameDefinition sets `key` before
// each apply and checks `error` after it.
struct Parser {
    GameDefinition& def;
    std::optional<std::string> error;
    std::string key;  // the key being read, named by every error

    // On failure `target` is left untouched and `error` is set; callers that ignore the result
    // rely on parseGameDefinition seeing `error`.
    bool toInt(std::string_view text, int32_t& target, IntRange range = kAnyInt)
    {
        std::optional<int32_t> v = parseDecimalInt(text);
        if (!v) {
            error = key + ": " + invalidIntegerMessage(text);
            return false;
        }
        // A value the engine would use as a size or position but cannot draw stops
        // start-up like a malformed one, instead of overflowing or exhausting memory later.
        if (!range.contains(*v)) {
            error = key + ": '" + std::string(text) + "' is out of range (" + std::to_string(range.min) + " to " +
                    std::to_string(range.max) + ")";
            return false;
        }
        target = *v;
        return true;
    }

    // Converts all fields first, so a malformed field leaves the target as it was.
    template <size_t K>
    void toInts(std::string_view value, const std::array<int32_t*, K>& targets, IntRange range = kAnyInt)
    {
        std::array<int32_t, K> parsed{};
        for (size_t i = 0; i < K; ++i) {
            // A missing field comes back empty and fails to parse, so "1,2,3" for a rectangle
            // stops start-up with "'' is not a valid integer value"; fields past K are ignored.
            if (!toInt(field(value, static_cast<int>(i)), parsed[i], range))
                return;
        }
        for (size_t i = 0; i < K; ++i)
            *targets[i] = parsed[i];
    }

    void rect(std::string_view value, CfgRect& r)
    {
        // The four numbers are stored in the order written, without sorting the corners.
        toInts<4>(value, {&r.x0, &r.y0, &r.x1, &r.y1}, kPositionRange);
    }

    void speaker(std::string_view value)
    {
        int32_t n = 0;
        // A malformed speaker number is an error that stops parsing, unlike an out-of-table number
        // below.
        if (!toInt(field(value, 0), n))
            return;
        // Numbers outside the table are dropped instead of written past its end.
        if (n < 0 || n >= kSpeakerCount)
            return;
        SpeakerEntry& s = def.names[static_cast<size_t>(n)];
        // The name is the text between the first and second commas, stored whole without
        // fittedName.
        s.name = std::string(field(value, 1));
        // A missing third field is empty and so gives white.
        speakerColour(field(value, 2), s.r, s.g, s.b);
        s.defined = true;
    }

    void apply(std::string_view value)
    {
        // A name is cut to what a name can hold, at a character's end: longer, it would be
        // cut inside the variable that holds it and no longer equal the default.
        struct TextKey { const char* key; std::string GameDefinition::*field; bool name = false; };
        struct IntKey { const char* key; int32_t GameDefinition::*field; IntRange range = kAnyInt; };
        struct RectKey { const char* key; CfgRect GameDefinition::*field; };
        struct PointKey { const char* key; CfgPoint GameDefinition::*field; };
        // Each table lists distinct keys, and each key appears in only one table, so the first
        // match is the only one.
        static const TextKey texts[] = {
            {"TITLE", &GameDefinition::title}, {"MAKER", &GameDefinition::maker},
            {"MAKER_REG", &GameDefinition::makerReg}, {"GAME_ID", &GameDefinition::gameId},
            {"DEFAULT_NAME", &GameDefinition::defaultName, true},
            {"DEFAULT_NAME2", &GameDefinition::defaultName2, true},
            {"DEFAULT_NAME3", &GameDefinition::defaultName3, true},
            {"DEFAULT_NAME4", &GameDefinition::defaultName4, true},
            {"FONT_NAME", &GameDefinition::fontName}, {"CFG_VOL_KNOB", &GameDefinition::cfgVolKnob},
            {"LATIN_FONT_NAME", &GameDefinition::latinFontName},
        };
        static const IntKey ints[] = {
            {"TXW_OFS_X", &GameDefinition::txwOfsX, kPositionRange}, {"TXW_OFS_Y", &GameDefinition::txwOfsY, kPositionRange},
            {"TXW_SIZE_X", &GameDefinition::txwSizeX, kSurfaceSizeRange}, {"TXW_SIZE_Y", &GameDefinition::txwSizeY, kSurfaceSizeRange},
            {"TXW_COLOR_R", &GameDefinition::txwColorR}, {"TXW_COLOR_G", &GameDefinition::txwColorG},
            {"TXW_COLOR_B", &GameDefinition::txwColorB}, {"TXW_ALPHA", &GameDefinition::txwAlpha},
            {"TXW_ALPHA2", &GameDefinition::txwAlpha2}, {"FONT_SIZE", &GameDefinition::fontSize, kSurfaceSizeRange},
            {"CLICK_WAIT_OFS_X", &GameDefinition::clickWaitOfsX, kPositionRange}, {"CLICK_WAIT_OFS_Y", &GameDefinition::clickWaitOfsY, kPositionRange},
            {"CLICK_WAIT_SIZE_X", &GameDefinition::clickWaitSizeX, kSurfaceSizeRange},
            {"CLICK_WAIT_SIZE_Y", &GameDefinition::clickWaitSizeY, kSurfaceSizeRange},
            {"CLICK_WAIT_PAT", &GameDefinition::clickWaitPat, kCountRange}, {"CLICK_WAIT_TIMING", &GameDefinition::clickWaitTiming, kShiftRange},
            {"NP_OFS_X", &GameDefinition::npOfsX, kPositionRange}, {"NP_OFS_Y", &GameDefinition::npOfsY, kPositionRange},
            {"NP_SZ_X", &GameDefinition::npSzX, kSurfaceSizeRange}, {"NP_SZ_Y", &GameDefinition::npSzY, kSurfaceSizeRange},
            {"TX_OFS_X", &GameDefinition::txOfsX, kPositionRange}, {"TX_OFS_Y", &GameDefinition::txOfsY, kPositionRange},
            {"TX_PITCH_X", &GameDefinition::txPitchX, kPitchRange}, {"TX_PITCH_Y", &GameDefinition::txPitchY, kPitchRange},
            {"MOJI_MAX_X", &GameDefinition::mojiMaxX, kCountRange}, {"MOJI_MAX_Y", &GameDefinition::mojiMaxY, kCountRange},
            {"TX2_OFS_X", &GameDefinition::tx2OfsX, kPositionRange}, {"TX2_OFS_Y", &GameDefinition::tx2OfsY, kPositionRange},
            {"TX2_PITCH_X", &GameDefinition::tx2PitchX, kPitchRange}, {"TX2_PITCH_Y", &GameDefinition::tx2PitchY, kPitchRange},
            {"MOJI_MAX2_X", &GameDefinition::mojiMax2X, kCountRange}, {"MOJI_MAX2_Y", &GameDefinition::mojiMax2Y, kCountRange},
            {"VND_GRA", &GameDefinition::vndGra, kCountRange}, {"VND_GJP", &GameDefinition::vndGjp, kCountRange},
            {"VND_GDT", &GameDefinition::vndGdt, kCountRange}, {"VND_WAV", &GameDefinition::vndWav, kCountRange},
            {"VND_OGG", &GameDefinition::vndOgg, kCountRange}, {"VND_SE", &GameDefinition::vndSe, kCountRange},
            {"VND_ANIM", &GameDefinition::vndAnim, kCountRange},
            {"VOLUME1", &GameDefinition::volume1}, {"VOLUME2", &GameDefinition::volume2},
            {"VOLUME3", &GameDefinition::volume3}, {"VOLUME4", &GameDefinition::volume4},
            {"TACHI_TYPE", &GameDefinition::tachiType},
            {"LATIN_LAYOUT", &GameDefinition::latinLayout, kSwitchRange},
        };
        static const RectKey rects[] = {
            {"CFG_WM_WIN", &GameDefinition::cfgWmWin}, {"CFG_WM_FULL", &GameDefinition::cfgWmFull},
            {"CFG_GM_NORMAL", &GameDefinition::cfgGmNormal}, {"CFG_GM_FAST", &GameDefinition::cfgGmFast},
            {"CFG_TM_NORMAL", &GameDefinition::cfgTmNormal}, {"CFG_TM_FAST", &GameDefinition::cfgTmFast},
            {"CFG_MS_STOP", &GameDefinition::cfgMsStop}, {"CFG_MS_NONE", &GameDefinition::cfgMsNone},
            {"CFG_CLOSE", &GameDefinition::cfgClose}, {"CFG_DETAIL", &GameDefinition::cfgDetail},
            {"CFG_VOL_CVTEST", &GameDefinition::cfgVolCvtest}, {"CFG_VOL_DEFAULT", &GameDefinition::cfgVolDefault},
        };
        static const PointKey points[] = {
            {"CFG_VOL1", &GameDefinition::cfgVol1}, {"CFG_VOL2", &GameDefinition::cfgVol2},
            {"CFG_VOL3", &GameDefinition::cfgVol3}, {"CFG_VOL4", &GameDefinition::cfgVol4},
        };

        for (const TextKey& k : texts) {
            if (key == k.key) {
                // Default names go through fittedName so a default never exceeds kNameFieldBytes;
                // other texts are stored exactly as written.
                def.*k.field = std::string(k.name ? fittedName(value) : value);
                return;
            }
        }
        for (const IntKey& k : ints) {
            if (key == k.key) {
                // The result is not needed here: a failure leaves `error` set, which ends parsing.
                toInt(value, def.*k.field, k.range);
                return;
            }
        }
        for (const RectKey& k : rects) {
            if (key == k.key) {
                rect(value, def.*k.field);
                return;
            }
        }
        for (const PointKey& k : points) {
            if (key == k.key) {
                CfgPoint& p = def.*k.field;
                toInts<2>(value, {&p.x, &p.y}, kPositionRange);
                return;
            }
        }
        // Keys with their own layouts, checked only after no table matched.
        if (key == "CFG_VOL_BAR") {
            toInts<2>(value, {&def.cfgVolBar.width, &def.cfgVolBar.height}, kSurfaceSizeRange);
        } else if (key == "CFG_GRA") {
            // Picture names are taken as text without checks; with no comma the highlighted name
            // becomes empty.
            def.cfgGra[0] = std::string(field(value, 0));
            def.cfgGra[1] = std::string(field(value, 1));
        } else if (key == "TACHI_DEFAULT") {
            // Points each slot of tachiDefault at its element so all ten are replaced together or,
            // on any bad field, none are.
            std::array<int32_t*, kTachiDefaultCount> targets{};
            for (size_t i = 0; i < targets.size(); ++i)
                targets[i] = &def.tachiDefault[i];
            // Fewer than ten fields fail on the first missing one, leaving the built-in centres in
            // place.
            toInts<kTachiDefaultCount>(value, targets, kPositionRange);
        } else if (key == "NAME") {
            speaker(value);
        }
    }
};

}  // namespace

void speakerColour(std::string_view fieldText, uint8_t& r, uint8_t& g, uint8_t& b)
{
    if (fieldText.empty()) {
        r = g = b = 255;
        return;
    }
    // Reads one character of the field; a field shorter than three characters gives 0 for the
    // missing components, so "F" gives 240, 0, 0.
    auto component = [fieldText](size_t i) -> uint8_t {
        if (i >= fieldText.size())
            return 0;
        char c = fieldText[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c >= '0' && c <= '9')
            return static_cast<uint8_t>((c - '0') * 16);
        if (c >= 'A' && c <= 'F')
            return static_cast<uint8_t>((c - 'A' + 10) * 16);
        if (c == 'G')
            return 255;
        return 0;
    };
    // For example "F0G" gives r = 15 * 16 = 240, g = 0 and b = 255.
    r = component(0);
    g = component(1);
    b = component(2);
}

std::optional<std::string> parseGameDefinition(const uint8_t* data, size_t size, GameDefinition& out)
{
    // The parser writes straight into `out`, so keys already read stay set when a later line
    // fails.
    Parser parser{out, std::nullopt, {}};
    const char* text = reinterpret_cast<const char*>(data);
    size_t pos = 0;
    while (pos < size) {
        size_t end = pos;
        while (end < size && text[end] != '\0')
            ++end;
        // A last line without its NUL still counts; the entry size bounds it.
        std::string_view line(text + pos, end - pos);
        // After a last line without its NUL this passes `size`, which ends the loop.
        pos = end + 1;
        // "END" ends the definition; lines after it are never read.
        if (line == "END")
            break;
        // Empty lines and lines starting with ";" or "*" are skipped as comments.
        if (line.empty() || line[0] == ';' || line[0] == '*')
            continue;
        size_t colon = line.find(':');
        // A line without a colon or with nothing before it is skipped rather than treated as an
        // error.
        if (colon == std::string_view::npos || colon == 0)
            continue;
        std::string key = upperSjis(line.substr(0, colon));
        // Kept on the parser so every error message names the key it came from.
        parser.key = key;
        parser.apply(line.substr(colon + 1));
        // Stops at the first failing key; later lines are not applied.
        if (parser.error)
            return parser.error;
    }
    return std::nullopt;
}

std::optional<std::string> GameDefinition::read(const ArchiveSet& archives)
{
    // "_config" is looked for in Data2 before Data; the first archive holding it is used.
    std::optional<ArchiveLocation> where = archives.find({ArchiveId::Data2, ArchiveId::Data}, "_config");
    if (!where)
        return std::nullopt;
    std::optional<std::vector<uint8_t>> stored = archives.read(*where);
    const std::string origin = "\"_config\" (" + archives.archive(where->archive).fileName + ")";
    if (!stored)
        return origin + ": cannot be read";
    std::vector<uint8_t> plain = decodeScriptEntry(*stored);
    // Parses over the current values, so keys the entry does not give keep their defaults.
    std::optional<std::string> error = parseGameDefinition(plain.data(), plain.size(), *this);
    if (error)
        return origin + " " + *error;
    return std::nullopt;
}

}  // namespace varnel
