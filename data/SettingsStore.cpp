/*
 * Loads and writes the per-user settings through a SettingsBackend. readAll sets the key path and
 * section from the game definition, then reads every value in turn with SequentialReader. For a
 * value that does not parse or lies outside its range, the reader falls back to the default and
 * notes the name. Player names get a further check after both have been read. The single-value
 * read and write helpers address the keyPath and section members that readAll sets. Integers go to
 * the backend as decimal text and come back through parseDecimalInt.
 */
#include "data/SettingsStore.h"

#include "data/DecimalInt.h"
#include "data/GameDefinition.h"
#include "data/PlayerName.h"
#include "data/Saturating.h"

namespace varnel {
namespace {

// Reads values in sequence. A value that is not decimal text, or lies outside what the
// engine can use, falls back to its default alone: the values around it are kept, and a
// note names it so the player can be told.
constexpr IntRange kAnySetting{INT32_MIN, INT32_MAX};
constexpr IntRange kSwitch{0, 1};
constexpr IntRange kByteRange{0, 255};
constexpr IntRange kVolumeRange{-10000, 0};

// Holds references only, so it must not outlive the backend, strings and note list that readAll
// gives it.
struct SequentialReader {
    SettingsBackend& backend;
    const std::string& keyPath;
    const std::string& section;
    std::vector<std::string>& rejected;

    void integer(const std::string& name, int32_t& target, int32_t fallback, IntRange range = kAnySetting)
    {
        // Defaults that come from the game definition obey the same range.
        target = range.clamp(fallback);
        // An absent value leaves the default in place with no note, so a first run reads as all
        // defaults.
        std::optional<std::string> stored = backend.value(keyPath, section, name);
        if (!stored)
            return;
        std::optional<int32_t> parsed = parseDecimalInt(*stored);
        if (!parsed) {
            // The note quotes the stored text and the default used, e.g. Delay 'yes' is not a
            // number; using 0.
            rejected.push_back(name + " '" + *stored + "' is not a number; using " + std::to_string(target));
            return;
        }
        // A parsed value outside the range is refused, not clamped: SMode 3 against 0 to 2 leaves
        // 0.
        if (!range.contains(*parsed)) {
            rejected.push_back(name + " " + *stored + " is outside " + std::to_string(range.min) + " to " +
                               std::to_string(range.max) + "; using " + std::to_string(target));
            return;
        }
        target = *parsed;
    }

    void text(const std::string& name, std::string& target, const std::string& fallback)
    {
        // Any stored string is taken, an empty one included; only an absent value gives the
        // fallback.
        target = fallback;
        if (std::optional<std::string> stored = backend.value(keyPath, section, name))
            target = std::move(*stored);
    }
};

// A player name is shown in the text and compared for the voices: bytes that are not
// a full-width name of at most four characters (a hand-edited or damaged store) give
// way to the game's default name, with a note.
void checkName(const std::string& name, std::string& target, const std::string& fallback,
               std::vector<std::string>& notes)
{
    // The default name is accepted without the check, so the game definition's own name never
    // draws a note.
    if (target == fallback || isFullWidthName(target)) return;
    notes.push_back(name + " is not a name of one to four full-width characters; the default name is used");
    target = fallback;
}

std::string numbered(const char* prefix, int n, bool twoDigits)
{
    std::string digits = std::to_string(n);
    if (twoDigits && digits.size() < 2)
        digits.insert(0, "0");
    return prefix + digits;
}

}  // namespace

std::optional<std::string> SettingsStore::readAll(SettingsBackend& backend, const GameDefinition& def, int screenW,
                                                  int screenH, int windowW, int windowH)
{
    keyPath = def.makerReg;
    section = def.gameId;
    // Notes from an earlier call are dropped, so the list describes this read only.
    rejectedValues.clear();
    SequentialReader r{backend, keyPath, section, rejectedValues};
    r.text("CDDir", cdDir, "NULL");
    // The default position centres the window: a screen 1024 wide and a window 640 wide give (1024
    // - 640) / 2 = 192.
    r.integer("Left", left, (screenW - windowW) / 2, kPositionRange);
    r.integer("Top", top, (screenH - windowH) / 2, kPositionRange);
    r.integer("BGM_ENA", bgmEna, 1, kSwitch);
    r.integer("SE_ENA", seEna, 1, kSwitch);
    r.integer("Delay", delay, 0, kSwitch);
    r.integer("GMode", gMode, 0, kSwitch);
    r.integer("SMode", sMode, 0, IntRange{0, 2});
    r.integer("Clear", clear, 0);
    r.integer("Seen", seen, 1, kSwitch);
    r.integer("SkipMode", skipMode, 0);
    r.integer("BreakonSelect", breakOnSelect, 1, kSwitch);
    r.integer("MemorySaveMode", memorySaveMode, 0, kSwitch);
    r.text("FontName", fontName, def.fontName);
    r.integer("DirectSoundGlobal", directSoundGlobal, 0, kSwitch);
    r.integer("AnimQuality", animQuality, 0, kSwitch);
    r.integer("RC_MODE", rcMode, 0, IntRange{0, 4});
    r.integer("WHEEL_MODE", wheelMode, 0, kSwitch);
    r.integer("CS_SWAP", csSwap, 0, kSwitch);
    r.integer("EFX_CUT", efxCut, 1, kSwitch);
    r.integer("CONFIG_MODE", configMode, 0, kSwitch);
    r.integer("DatePanel", datePanel, 1);
    r.integer("TXWStyle", txwStyle, 1);
    r.integer("CV_THROUGH", cvThrough, 0, kSwitch);
    r.integer("CV1", cv1, 1, kSwitch);
    r.integer("CV2", cv2, 1, kSwitch);
    // The SE and SE_LVL names run from 0, giving SE0 to SE4, while the volume names below run from
    // 1, giving Vol1 to Vol4.
    for (int i = 0; i < 5; ++i)
        r.integer(numbered("SE", i, false), se[static_cast<size_t>(i)], 1, kSwitch);
    for (int i = 0; i < 5; ++i)
        r.integer(numbered("SE_LVL", i, false), seLvl[static_cast<size_t>(i)], 0);
    const int32_t volumes[4] = {def.volume1, def.volume2, def.volume3, def.volume4};
    for (int i = 0; i < 4; ++i)
        r.integer(numbered("Vol", i + 1, false), vol[static_cast<size_t>(i)], volumes[i], kVolumeRange);
    r.integer("FONTAA", fontAa, 0, kSwitch);
    r.integer("FONTSIZE", fontSize, 19, IntRange{1, 256});
    r.integer("FONTBold", fontBold, 0, kSwitch);
    r.text("PlayerName", playerName, def.defaultName);
    r.text("PlayerName2", playerName2, def.defaultName2);
    // The names are checked after both text reads; a rejected name reverts to the game's default,
    // and its note follows any integer notes already recorded.
    checkName("PlayerName", playerName, def.defaultName, rejectedValues);
    checkName("PlayerName2", playerName2, def.defaultName2, rejectedValues);
    r.integer("LastSaveSlot", lastSaveSlot, 0, IntRange{0, 99});
    for (int i = 0; i < 10; ++i)
        r.integer(numbered("GV", i, true), gv[static_cast<size_t>(i)], 0);
    r.integer("TXBG_R", txbgR, def.txwColorR, kByteRange);
    r.integer("TXBG_G", txbgG, def.txwColorG, kByteRange);
    r.integer("TXBG_B", txbgB, def.txwColorB, kByteRange);
    r.integer("TXBG_A", txbgA, def.txwAlpha, kByteRange);
    r.integer("TXBG_A2", txbgA2, def.txwAlpha2, kByteRange);
    // Newer than the rest: a settings file written before it has none and reads as off.
    r.integer("SELF_VOICE", selfVoice, 0, kSwitch);
    // Problems are reported only through rejectedValues; this path returns no message.
    return std::nullopt;
}

int32_t readSettingInt(SettingsBackend& backend, const std::string& keyPath, const std::string& section,
                       const std::string& name, int32_t fallback, std::optional<std::string>* error)
{
    // Unlike readAll, no range is applied: any int32 that parses is returned. An absent value
    // gives the fallback silently; an unparsable one gives the fallback, plus a message when error
    // is non-null.
    std::optional<std::string> stored = backend.value(keyPath, section, name);
    if (!stored)
        return fallback;
    std::optional<int32_t> parsed = parseDecimalInt(*stored);
    if (!parsed) {
        if (error)
            *error = invalidIntegerMessage(*stored);
        return fallback;
    }
    return *parsed;
}

void writeSettingInt(SettingsBackend& backend, const std::string& keyPath, const std::string& section,
                     const std::string& name, int32_t value)
{
    // Decimal text, the same form parseDecimalInt reads back.
    backend.setValue(keyPath, section, name, std::to_string(value));
}

int32_t SettingsStore::readInt(SettingsBackend& backend, const std::string& name, int32_t fallback,
                               std::optional<std::string>* error) const
{
    return readSettingInt(backend, keyPath, section, name, fallback, error);
}

std::string SettingsStore::readText(SettingsBackend& backend, const std::string& name,
                                    const std::string& fallback) const
{
    std::optional<std::string> stored = backend.value(keyPath, section, name);
    // Unlike the integer reads, no check is applied: any stored text, even empty, is returned as
    // is.
    return stored ? *stored : fallback;
}

void SettingsStore::writeInt(SettingsBackend& backend, const std::string& name, int32_t value) const
{
    writeSettingInt(backend, keyPath, section, name, value);
}

void SettingsStore::writeInts(SettingsBackend& backend,
                              const std::vector<std::pair<std::string, int32_t>>& values) const
{
    std::vector<std::pair<std::string, std::string>> texts;
    texts.reserve(values.size());
    // All values become text first, so the backend gets a single setValues call, which a disk
    // backend may turn into one write.
    for (const auto& [name, value] : values) texts.emplace_back(name, std::to_string(value));
    backend.setValues(keyPath, section, texts);
}

void SettingsStore::writeText(SettingsBackend& backend, const std::string& name, const std::string& value) const
{
    backend.setValue(keyPath, section, name, value);
}

}  // namespace varnel
