// Name entry ("setname"), headless: the validation of both boxes, the hidden second
// box that never keeps the dialog from closing, "デフォルト" then "ＯＫ", the settings
// written, S006, names in the settings store checked when read, and a name given after
// a save surviving the load of that save.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/TestGame.h"
#include "data/PlayerName.h"
#include "data/ShiftJis.h"
#include "extras/NameEntry.h"
#include "script/VariableBank.h"
#include "text/TextTestGame.h"

namespace varnel {
namespace {

using test::EngineHarness;
using test::TestGame;

const std::string kKey = "Software\\Testers\\Text", kSection = "TEXT";

std::string config()
{
    std::string c = test::kTextConfig;
    return c.insert(c.find("END"), "DEFAULT_NAME:山田\nDEFAULT_NAME2:太郎\n");
}

std::unique_ptr<TestGame> makeGame(const std::string& main)
{
    auto game = std::make_unique<TestGame>("names");
    game->script("_config", config()).script("main", main);
    game->write();
    return game;
}

std::string utf8(std::string_view sjis) { return sjisToUtf8(sjis); }

TEST(NameEntry, FullWidthNamesOfOneToFourCharacters)
{
    struct Case {
        std::string name;  // UTF-8 unless raw
        bool raw;
        bool valid;
    } cases[] = {
        {"", false, false},
        {"山", false, true},
        {"鈴木花子", false, true},
        {"あいうえお", false, false},  // five characters
        {"山a", false, false},
        {"ｱｲ", false, false},          // half-width kana are single bytes
        {"a", false, false},
        {"\x82", true, false},          // a lead byte without its trail
        {"\x82\x20", true, false},      // no trail byte
        {"\x41\x82", true, false},
    };
    for (const Case& c : cases) {
        const std::string sjis = c.raw ? c.name : *utf8ToSjis(c.name);
        EXPECT_EQ(isFullWidthName(sjis), c.valid) << c.name;
    }
}

TEST(NameEntry, TheBoxesAreCheckedAndTheHiddenOneNeverBlocksTheDialog)
{
    struct Case {
        const char* first;
        const char* second;
        bool closes;
        const char* firstAfter;   // $0 and what the first box shows
        const char* secondAfter;  // $1 and what the second box shows
    } cases[] = {
        {"", "花子", false, "山田", "太郎"},
        {"あいうえお", "花子", false, "山田", "太郎"},
        {"鈴木a", "花子", false, "山田", "太郎"},
        {"鈴木", "花子", true, "鈴木", "花子"},
        // The second box is hidden: a name refused there keeps the one before.
        {"鈴木", "hana", true, "鈴木", "太郎"},
        {"鈴木", "", true, "鈴木", "太郎"},
        {"鈴木", "あいうえお", true, "鈴木", "太郎"},
    };
    auto game = makeGame("\\\n");
    for (const Case& c : cases) {
        EngineHarness h(game->dir(), "settle\n");
        testing::internal::CaptureStderr();
        h.run();
        testing::internal::GetCapturedStderr();
        EngineNameEntry entry(*h.engine);
        std::string first = c.first, second = c.second, reason;
        EXPECT_EQ(entry.confirm(first, second, reason), c.closes) << c.first << " " << c.second;
        EXPECT_EQ(reason.empty(), c.closes);
        EXPECT_EQ(first, c.firstAfter);
        if (c.closes) EXPECT_EQ(second, c.secondAfter);
        const VariableBank& v = h.engine->state.vars;
        EXPECT_EQ(utf8(getString(v, 0)), c.firstAfter);
        EXPECT_EQ(utf8(getString(v, 1)), c.secondAfter);
        const auto stored = h.settings.value(kKey, kSection, "PlayerName2");
        EXPECT_EQ(stored.has_value(), c.closes);
        if (stored) EXPECT_EQ(utf8(*stored), c.secondAfter);
    }
}

std::vector<nlohmann::json> runStates(const TestGame& game, const std::string& input, std::string* err = nullptr,
                                      EngineHarness** keep = nullptr)
{
    test::TempDir out("name-states");
    const test::ObservedInput observed = test::numberObservations(input, out.path());
    auto h = std::make_unique<EngineHarness>(game.dir(), observed.text);
    testing::internal::CaptureStderr();
    h->run();
    const std::string e = testing::internal::GetCapturedStderr();
    if (err) *err = e;
    (void)keep;
    return test::readObservedStates(observed);
}

TEST(NameEntry, DriverFillsTheDialogAndSetsS006)
{
    auto game = makeGame("*setname\n!V001=1\n\\\n");
    struct Case {
        const char* input;
        const char* first;
        const char* second;
        int s006;
        bool refused;
    } cases[] = {
        {"dialog name 鈴木 花子", "鈴木", "花子", 1, false},
        {"dialog name 鈴木", "鈴木", "太郎", 1, false},
        {"dialog name abc\ndialog name 鈴木", "鈴木", "太郎", 1, true},
        {"dialog name 鈴木 花子x\n", "鈴木", "太郎", 1, false},
        {"dialog name 鈴木 花子\n", "鈴木", "花子", 1, false},
        {"dialog name default\ndialog name ok", "山田", "太郎", 0, false},
    };
    for (const Case& c : cases) {
        std::string err;
        const auto states = runStates(*game, std::string("settle\n") + c.input + "\nsettle\nstate\n", &err);
        ASSERT_EQ(states.size(), 1u) << c.input;
        EXPECT_EQ(states[0]["names"]["first"], c.first) << c.input;
        EXPECT_EQ(states[0]["names"]["second"], c.second) << c.input;
        EXPECT_EQ(states[0]["S"][6], c.s006) << c.input;
        EXPECT_EQ(states[0]["V"].value("1", 0), 1) << c.input;
        EXPECT_EQ(err.find("dialog: name refused") != std::string::npos, c.refused) << c.input << err;
    }
}

// A default name longer than a string variable holds is cut at a character's end: the
// box shows it whole-charactered and ＯＫ takes it, as it takes any default name.
TEST(NameEntry, TheLongestDefaultNamesAreCutWholeAndAccepted)
{
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    struct Case {
        std::string name;      // UTF-8, as written in the game definition
        std::string expected;  // what $0 holds and the box shows
    } cases[] = {
        {repeat("あ", 5000), repeat("あ", 31)},
        {"a" + repeat("あ", 5000), "a" + repeat("あ", 31)},
        {repeat("a", 5000), repeat("a", 63)},
    };
    for (const Case& c : cases) {
        std::string config = test::kTextConfig;
        config.insert(config.find("END"), "DEFAULT_NAME:" + c.name + "\nDEFAULT_NAME2:太郎\n");
        TestGame game("long-default");
        game.script("_config", config).script("main", "*setname\n!V001=1\n\\\n");
        game.write();
        for (const char* answer : {"dialog name ok", "dialog name default\ndialog name ok"}) {
            SCOPED_TRACE(answer);
            std::string err;
            const auto states = runStates(game, std::string("settle\n") + answer + "\nsettle\nstate\n", &err);
            ASSERT_EQ(states.size(), 1u);
            EXPECT_EQ(states[0]["names"]["first"], c.expected);
            EXPECT_EQ(states[0]["V"].value("1", 0), 1) << "the dialog closed";
            EXPECT_EQ(states[0]["S"][6], 0) << "the names are the defaults";
            EXPECT_EQ(err.find("dialog: name refused"), std::string::npos) << err;
        }
    }
}

TEST(NameEntry, NamesInTheSettingsStoreAreCheckedWhenRead)
{
    auto game = makeGame("\\\n");
    struct Case {
        std::string stored;
        const char* expect;
    } cases[] = {
        {*utf8ToSjis("鈴木"), "鈴木"},
        {"A", "山田"},
        {std::string("\x82", 1), "山田"},
        {*utf8ToSjis("あいうえお"), "山田"},
        {std::string("\x82\x60\0\x82", 4), "山田"},
    };
    for (const Case& c : cases) {
        EngineHarness h(game->dir(), "settle\n");
        h.settings.setValue(kKey, kSection, "PlayerName", c.stored);
        testing::internal::CaptureStderr();
        h.run();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(utf8(getString(h.engine->state.vars, 0)), c.expect);
        EXPECT_EQ(h.engine->state.vars.S[6], std::string(c.expect) == "山田" ? 0 : 1);
    }
}

TEST(NameEntry, ANameGivenAfterASaveSurvivesItsLoad)
{
    auto game = makeGame("!S028=1\n*save\nはじめ\n\\\n*setname\n!V009=1\n*load\nあと\n\\\n");
    auto states = runStates(*game,
                                  "settle\ndialog save 1\nsettle\nclick 400 300\nsettle\n"
                                  "dialog name 鈴木 花子\nsettle\nstate\ndialog load 1\nsettle\nstate\n");
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0]["V"].value("9", 0), 1);
    // The save from before the name: its variables come back, its names do not.
    EXPECT_EQ(states[1]["V"].value("9", 0), 0);
    EXPECT_EQ(states[1]["slots"].size(), 1u);
    states.erase(states.begin());
    EXPECT_EQ(states[0]["names"]["first"], "鈴木");
    EXPECT_EQ(states[0]["names"]["second"], "花子");
    EXPECT_EQ(states[0]["S"][6], 1);
}

}  // namespace
}  // namespace varnel
