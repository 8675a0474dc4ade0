#pragma once
// The game definition: every per-game constant, read once at start-up from the data
// archive entry "_config" (NUL-ended Shift-JIS "KEY:value" lines, stored negated).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

struct ArchiveSet;

// One speaker of the name table ("NAME:n,name,colour").
struct SpeakerEntry {
    std::string name;  // Shift-JIS
    uint8_t r = 0, g = 0, b = 0;
    bool defined = false;
};

// A rectangle of the in-game configuration screen.
struct CfgRect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct CfgSize {
    int32_t width = 0, height = 0;
};

struct CfgPoint {
    int32_t x = 0, y = 0;
};

constexpr int kSpeakerCount = 60;
constexpr int kTachiDefaultCount = 10;

struct GameDefinition {
    // Texts are Shift-JIS, exactly as written after the ":".
    std::string title;
    std::string maker;
    std::string makerReg;
    std::string gameId;
    std::string defaultName;
    std::string defaultName2;
    std::string defaultName3;
    std::string defaultName4;

    int32_t txwOfsX = 0, txwOfsY = 0;
    int32_t txwSizeX = 0, txwSizeY = 0;
    int32_t txwColorR = 0, txwColorG = 0, txwColorB = 0;
    int32_t txwAlpha = 0, txwAlpha2 = 0;
    std::string fontName;
    int32_t fontSize = 0;
    // 1: text in a Latin-script language: rows wrap between words, no row is
    // indented, half-width characters come from `latinFontName` and advance by their
    // own width. 0 (the default) keeps the Japanese layout.
    int32_t latinLayout = 0;
    std::string latinFontName;  // the face for half-width text in the Latin layout

    int32_t clickWaitOfsX = 0, clickWaitOfsY = 0;
    int32_t clickWaitSizeX = 0, clickWaitSizeY = 0;
    int32_t clickWaitPat = 0;
    int32_t clickWaitTiming = 0;

    int32_t npOfsX = 0, npOfsY = 0;
    int32_t npSzX = 0, npSzY = 0;

    int32_t txOfsX = 0, txOfsY = 0;
    int32_t txPitchX = 0, txPitchY = 0;
    int32_t mojiMaxX = 0, mojiMaxY = 0;
    int32_t tx2OfsX = 0, tx2OfsY = 0;
    int32_t tx2PitchX = 0, tx2PitchY = 0;
    int32_t mojiMax2X = 0, mojiMax2Y = 0;

    int32_t vndGra = 0, vndGjp = 0, vndGdt = 0;
    int32_t vndWav = 0, vndOgg = 0, vndSe = 0;
    int32_t vndAnim = 0;

    int32_t volume1 = 0, volume2 = 0, volume3 = 0, volume4 = 0;

    int32_t tachiType = 0;
    // Sprite x centres for one, two, three and four sprites.
    std::array<int32_t, kTachiDefaultCount> tachiDefault = {400, 250, 550, 200, 400, 600, 100, 300, 500, 700};

    std::array<std::string, 2> cfgGra;  // normal, highlighted picture
    CfgRect cfgWmWin, cfgWmFull, cfgGmNormal, cfgGmFast, cfgTmNormal, cfgTmFast, cfgMsStop, cfgMsNone, cfgClose,
        cfgDetail, cfgVolCvtest, cfgVolDefault;
    CfgSize cfgVolBar;
    std::string cfgVolKnob;
    CfgPoint cfgVol1, cfgVol2, cfgVol3, cfgVol4;

    std::array<SpeakerEntry, kSpeakerCount> names;

    // Loads "_config" from the data archives ("vn_data2.vrl" first) and parses it over the
    // defaults. A missing entry leaves every default; returns the conversion error of a
    // malformed integer.
    std::optional<std::string> read(const ArchiveSet& archives);
};

// Parses decoded "_config" bytes into `out` (which keeps its values for keys not given).
// Returns the conversion error of the first malformed integer, e.g.
// "TXW_OFS_X: '12a' is not a valid integer value", or of a value outside what the engine can
// draw for its key, e.g. "TXW_SIZE_X: '99999' is out of range (0 to 4096)"; `out` then holds
// the lines before it.
std::optional<std::string> parseGameDefinition(const uint8_t* data, size_t size, GameDefinition& out);

// Colour of a speaker-table colour field: "0"-"9", "A"-"F" give 16 times their value,
// "G" gives 255, anything else 0; an empty field gives white.
void speakerColour(std::string_view field, uint8_t& r, uint8_t& g, uint8_t& b);

}  // namespace varnel
