#pragma once
// The per-user settings: every value the engine reads at start-up, with its default,
// and single-value reads and writes for the screens that change them. The values live
// in a SettingsBackend under the game definition's MAKER_REG (key path) and GAME_ID
// (section); integers are stored as decimal text.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/SettingsBackend.h"

namespace varnel {

struct GameDefinition;

// The game-clear counter written by "gameclr" lives under a fixed key of its own.
inline constexpr const char* kClearCounterKeyPath = "Software\\Corvenda";
inline constexpr const char* kClearCounterSection = "vosk";
inline constexpr const char* kClearCounterName = "Clear";

struct SettingsStore {
    std::string keyPath;  // MAKER_REG
    std::string section;  // GAME_ID

    // Fields in the order readAll reads them; the comment names the stored value.
    std::string cdDir = "NULL";   // "CDDir": alternative archive directory, verbatim prefix
    int32_t left = 0;             // "Left": default centres the window on the screen
    int32_t top = 0;              // "Top"
    int32_t bgmEna = 1;           // "BGM_ENA"
    int32_t seEna = 1;            // "SE_ENA"
    int32_t delay = 0;            // "Delay": 1 = a line is shown at once
    int32_t gMode = 0;            // "GMode": 1 = transitions shown at once
    int32_t sMode = 0;            // "SMode": 0 window, 1 full screen, 2 borderless
    int32_t clear = 0;            // "Clear"
    int32_t seen = 1;             // "Seen": stop skipping at unread text
    int32_t skipMode = 0;         // "SkipMode"
    int32_t breakOnSelect = 1;    // "BreakonSelect"
    int32_t memorySaveMode = 0;   // "MemorySaveMode"
    std::string fontName;         // "FontName": default FONT_NAME
    int32_t directSoundGlobal = 0;  // "DirectSoundGlobal"
    int32_t animQuality = 0;      // "AnimQuality"
    int32_t rcMode = 0;           // "RC_MODE"
    int32_t wheelMode = 0;        // "WHEEL_MODE"
    int32_t csSwap = 0;           // "CS_SWAP"
    int32_t efxCut = 1;           // "EFX_CUT"
    int32_t configMode = 0;       // "CONFIG_MODE"
    int32_t datePanel = 1;        // "DatePanel"
    int32_t txwStyle = 1;         // "TXWStyle"
    int32_t cvThrough = 0;        // "CV_THROUGH"
    int32_t cv1 = 1;              // "CV1"
    int32_t cv2 = 1;              // "CV2"
    std::array<int32_t, 5> se = {1, 1, 1, 1, 1};     // "SE0" - "SE4"
    std::array<int32_t, 5> seLvl = {0, 0, 0, 0, 0};  // "SE_LVL0" - "SE_LVL4"
    std::array<int32_t, 4> vol = {0, 0, 0, 0};       // "Vol1" - "Vol4": default VOLUME1 - VOLUME4
    int32_t fontAa = 0;           // "FONTAA"
    int32_t fontSize = 19;        // "FONTSIZE"
    int32_t fontBold = 0;         // "FONTBold"
    std::string playerName;       // "PlayerName": default DEFAULT_NAME
    std::string playerName2;      // "PlayerName2": default DEFAULT_NAME2
    int32_t lastSaveSlot = 0;     // "LastSaveSlot"
    std::array<int32_t, 10> gv = {};  // "GV00" - "GV09"
    int32_t txbgR = 0, txbgG = 0, txbgB = 0;  // "TXBG_R", "TXBG_G", "TXBG_B": default TXW_COLOR_*
    int32_t txbgA = 0;            // "TXBG_A": default TXW_ALPHA
    int32_t txbgA2 = 0;           // "TXBG_A2": default TXW_ALPHA2
    int32_t selfVoice = 0;        // "SELF_VOICE": 1 = text read aloud through the speech service

    // Filled by readAll: one note per stored value that was not decimal text or lay
    // outside what the engine can use ("FONTSIZE 100000 is outside 1 to 256; using 19").
    std::vector<std::string> rejectedValues;

    // Takes the key path and section from `def` and reads every value above in order.
    // Missing values take their defaults; so does each value noted in rejectedValues,
    // alone. Returns an error message for a store that cannot be read at all (none today).
    std::optional<std::string> readAll(SettingsBackend& backend, const GameDefinition& def, int screenW, int screenH,
                                       int windowW, int windowH);

    // Single values under this store's key path and section. readInt returns `fallback`
    // when the value does not exist or is not decimal text; in the latter case `error`
    // (when given) receives the conversion message.
    int32_t readInt(SettingsBackend& backend, const std::string& name, int32_t fallback,
                    std::optional<std::string>* error = nullptr) const;
    std::string readText(SettingsBackend& backend, const std::string& name, const std::string& fallback) const;
    void writeInt(SettingsBackend& backend, const std::string& name, int32_t value) const;
    void writeText(SettingsBackend& backend, const std::string& name, const std::string& value) const;
    // Several integers at once: one write of the store instead of one a value.
    void writeInts(SettingsBackend& backend, const std::vector<std::pair<std::string, int32_t>>& values) const;
};

// The same operations under any key path and section (the game-clear counter).
int32_t readSettingInt(SettingsBackend& backend, const std::string& keyPath, const std::string& section,
                       const std::string& name, int32_t fallback, std::optional<std::string>* error = nullptr);
void writeSettingInt(SettingsBackend& backend, const std::string& keyPath, const std::string& section,
                     const std::string& name, int32_t value);

}  // namespace varnel
