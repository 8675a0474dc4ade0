// The settings dialog through the headless driver: which key each control writes,
// values a control cannot take, the colour default, and the apply step on close.

#include <gtest/gtest.h>

#include "config/ConfigTestGame.h"
#include "config/SettingsDialog.h"

namespace varnel {
namespace {

using test::configDefinition;
using test::runConfig;

// The dialog opens straight away when the player asked for it instead of the screen.
const std::map<std::string, std::string> kDialogFirst = {{"CONFIG_MODE", "1"}};

// Builds the input for one dialog run: open 設定, apply the given dialog lines, close the dialog,
// settle and take one state. Every run built with it therefore has exactly one state, states[0],
// taken after the close and its apply step. With kDialogFirst the 設定 menu opens the dialog rather
// than the screen.
std::string openDialog(const std::string& lines)
{
    return "settle\nmenu 設定\n" + lines + "dialog settings close\nsettle\nstate\n";
}

TEST(SettingsDialog, EveryControlWritesItsKey)
{
    // Each row gives the control fed to the dialog, the value typed, the key looked up in the
    // store and the text expected there. The two FONTSIZE rows at the end show the clamp, where 30
    // is stored as 24 and 3 as 18.
    const struct { const char* control; const char* value; const char* key; const char* stored; } rows[] = {
        {"SMode", "1", "SMode", "1"},          {"GMode", "1", "GMode", "1"},
        {"Delay", "1", "Delay", "1"},          {"MemorySaveMode", "1", "MemorySaveMode", "1"},
        {"Seen", "0", "Seen", "0"},            {"BreakonSelect", "0", "BreakonSelect", "0"},
        {"RC_MODE", "4", "RC_MODE", "4"},      {"WHEEL_MODE", "1", "WHEEL_MODE", "1"},
        {"CS_SWAP", "1", "CS_SWAP", "1"},      {"EFX_CUT", "0", "EFX_CUT", "0"},
        {"CONFIG_MODE", "0", "CONFIG_MODE", "0"},
        {"SE0", "0", "SE0", "0"},              {"SE4", "0", "SE4", "0"},
        {"Vol3", "-1200", "Vol3", "-1200"},    {"Vol1", "-1300", "Vol1", "-1300"},
        {"Vol2", "-3000", "Vol2", "-3000"},    {"CV1", "0", "CV1", "0"},
        {"CV2", "0", "CV2", "0"},              {"BGM_ENA", "0", "BGM_ENA", "0"},
        {"SE_ENA", "0", "SE_ENA", "0"},        {"CV_THROUGH", "1", "CV_THROUGH", "1"},
        {"FONTSIZE", "20", "FONTSIZE", "20"},  {"FONTBold", "1", "FONTBold", "1"},
        {"FONTAA", "1", "FONTAA", "1"},        {"TXBG_R", "10", "TXBG_R", "10"},
        {"TXBG_G", "20", "TXBG_G", "20"},      {"TXBG_B", "30", "TXBG_B", "30"},
        {"TXBG_A", "255", "TXBG_A", "255"},    {"TXBG_A2", "0", "TXBG_A2", "0"},
        // Typed sizes are clamped into the field's range.
        {"FONTSIZE", "30", "FONTSIZE", "24"},  {"FONTSIZE", "3", "FONTSIZE", "18"},
    };
    // One run for the controls of distinct keys, one for each repeated key's later rows.
    std::vector<std::vector<size_t>> runs(1);
    // Rows are split so that no run writes one key twice, since the later write would hide the
    // earlier. n counts the earlier rows with the same key, so FONTSIZE rows 21, 29 and 30 land in
    // runs 0, 1 and 2, and every other row lands in run 0.
    std::map<std::string, size_t> seen;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const size_t n = seen[rows[i].key]++;
        if (runs.size() <= n) runs.resize(n + 1);
        runs[n].push_back(i);
    }
    for (const auto& indices : runs) {
        std::string lines;
        for (size_t i : indices) lines += std::string("dialog settings ") + rows[i].control + " " + rows[i].value + "\n";
        auto run = runConfig(configDefinition(true), openDialog(lines), kDialogFirst);
        for (size_t i : indices) {
            const auto& row = rows[i];
            EXPECT_EQ(run.stored[row.key], row.stored) << row.control << " " << row.value;
            // The state's setting is dumped as JSON text, so the integer 20 must read as the
            // stored string "20".
            EXPECT_EQ(run.states[0]["settings"][row.key].dump(), row.stored) << row.control;
        }
    }
}

TEST(SettingsDialog, ValuesOutsideAControlsRangeAreRefused)
{
    const struct { const char* control; const char* value; const char* key; int kept; } rows[] = {
        {"Vol3", "5", "Vol3", -800},    {"Vol3", "-3001", "Vol3", -800}, {"RC_MODE", "5", "RC_MODE", 0},
        {"TXBG_R", "256", "TXBG_R", 0}, {"TXBG_A", "-1", "TXBG_A", 160},  {"SMode", "2", "SMode", 0},
        {"Seen", "x", "Seen", 1},       {"CV1", "2", "CV1", 1},
    };
    for (const auto& row : rows) {
        auto run = runConfig(configDefinition(true),
                             openDialog(std::string("dialog settings ") + row.control + " " + row.value + "\n"),
                             kDialogFirst);
        // Only CONFIG_MODE is seeded in the store, so a refused value leaves its key absent there.
        EXPECT_EQ(run.stored.count(row.key), 0u) << row.control << " " << row.value;
        // The kept value is the game's own starting value: Vol3 -800 from VOLUME3, TXBG_A 160 from
        // TXW_ALPHA, TXBG_R 0 from TXW_COLOR_R.
        EXPECT_EQ(run.states[0]["settings"][row.key], row.kept) << row.control << " " << row.value;
    }
}

TEST(SettingsDialog, DefaultRestoresTheWindowColourOfTheGame)
{
    auto run = runConfig(configDefinition(true),
                         openDialog("dialog settings TXBG_R 90\ndialog settings TXBG_B 200\ndialog settings TXBG_A 5\n"
                                    "dialog settings Default\n"),
                         kDialogFirst);
    // Default undoes the three typed values and writes the definition's TXW_COLOR_R/G/B (0, 0, 64)
    // and TXW_ALPHA (160) to the store.
    EXPECT_EQ(run.stored["TXBG_R"], "0");
    EXPECT_EQ(run.stored["TXBG_G"], "0");
    EXPECT_EQ(run.stored["TXBG_B"], "64");
    EXPECT_EQ(run.stored["TXBG_A"], "160");
}

TEST(SettingsDialog, FullScreenIsTakenOnceWhenTheDialogCloses)
{
    auto run = runConfig(configDefinition(true), "settle\nmenu 設定\ndialog settings SMode 1\nstate\n"
                                                 "dialog settings close\nsettle\nstate\n",
                         kDialogFirst);
    // The first state is taken with the dialog still open after SMode 1; the second is taken after
    // the close.
    ASSERT_EQ(run.states.size(), 2u);
    EXPECT_FALSE(run.states[0]["configScreen"]["fullScreen"]);  // nothing changes before the close
    EXPECT_TRUE(run.states[1]["configScreen"]["fullScreen"]);
    EXPECT_EQ(run.stored["SMode"], "1");
    // Into full screen at the close, and out again when the window closes at the end.
    EXPECT_EQ(run.fullScreenSwitches, 2);
}

TEST(SettingsDialog, OnlyTheTextLookRebuildsTheWindow)
{
    // Vol1 is stored and "Volume" only moves the overall volume; neither counts as a text-look
    // rebuild.
    auto volumes = runConfig(configDefinition(true),
                             openDialog("dialog settings Vol1 -2000\ndialog settings Volume -100\n"), kDialogFirst);
    EXPECT_EQ(volumes.states[0]["configScreen"]["textLookRebuilds"], 0);
    EXPECT_EQ(volumes.states[0]["configScreen"]["masterVolume"], -100);
    EXPECT_EQ(volumes.stored["Vol1"], "-2000");
    EXPECT_EQ(volumes.stored.count("Volume"), 0u);  // the overall volume is not stored
    // A single colour change counts exactly one rebuild.
    auto colour = runConfig(configDefinition(true), openDialog("dialog settings TXBG_R 200\n"), kDialogFirst);
    EXPECT_EQ(colour.states[0]["configScreen"]["textLookRebuilds"], 1);
}

TEST(SettingsDialog, WithoutConfigPicturesTheDialogOpens)
{
    // The definition has no CFG_ keys and no CONFIG_MODE is seeded, yet 設定 still leads to the
    // dialog.
    auto run = runConfig(configDefinition(false), openDialog("dialog settings GMode 1\n"));
    EXPECT_EQ(run.stored["GMode"], "1");
    EXPECT_FALSE(run.states[0]["configScreen"]["open"]);
}

TEST(SettingsDialog, AltEnterTogglesFullScreenAndRemembersIt)
{
    // AltEnter goes into full screen and F11 comes back out; the store keeps the last toggle, "0".
    auto run = runConfig(configDefinition(true), "settle\nkey AltEnter\nwait 200\nstate\nkey F11\nwait 200\nstate\n");
    EXPECT_TRUE(run.states[0]["configScreen"]["fullScreen"]);
    EXPECT_EQ(run.states[0]["settings"]["SMode"], 1);
    EXPECT_FALSE(run.states[1]["configScreen"]["fullScreen"]);
    EXPECT_EQ(run.stored["SMode"], "0");
}

TEST(SettingsDialog, FontListHoldsJapaneseNamesOnly)
{
    // The rows cover a Latin-only name, a leading "@", an empty name, a Latin family and a Hangul
    // name.
    const struct { const char* name; bool japanese; } rows[] = {
        {"IPAゴシック", true}, {"IPAGothic", false}, {"@IPAゴシック", false}, {"", false},
        {"DejaVu Sans", false}, {"한국어", false},  // no Shift-JIS form
    };
    for (const auto& row : rows) EXPECT_EQ(isJapaneseFontName(row.name), row.japanese) << row.name;
    // Every name the list offers must pass the same check, so the list and the predicate agree.
    for (const std::string& name : japaneseFontNames()) EXPECT_TRUE(isJapaneseFontName(name)) << name;
}

TEST(SettingsDialog, CreditsNameTheLibraries)
{
    std::string all;
    for (const std::string& line : creditLines()) all += line + "\n";
    // The test only searches for each library as a substring, so a name may appear anywhere in the
    // joined credit lines.
    for (const char* library : {"Ogg Vorbis", "Qt", "FreeType", "OpenAL Soft", "libjpeg-turbo", "libpng"})
        EXPECT_NE(all.find(library), std::string::npos) << library;
}

}  // namespace
}  // namespace varnel
