// Text read aloud and the copy key in the real engine, headless: the recording speech
// service of the headless platform shows what a player would hear, in order.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/TestGame.h"
#include "data/ShiftJis.h"
#include "engine/EngineState.h"
#include "text/ReadAloud.h"
#include "text/TextTestGame.h"

namespace varnel {
namespace {

std::string demoScript(const std::string& name)
{
    return test::readFile(std::string(VARNEL_SOURCE_DIR) + "/demo/scripts/" + name);
}

using SettingsValues = std::map<MemorySettingsBackend::Key, std::string>;

struct SpokenRun {
    std::vector<nlohmann::json> states;
    std::vector<std::string> spoken;  // what reached the speech service
    SettingsValues settings;          // the store after the run
    int exitCode = -1;
};

// The demo's scripts named in `scripts` (main first runs `mainScript`) under the text
// tests' definition, played with `input`, on a settings store holding `settings`.
SpokenRun playDemo(const std::string& mainScript, const std::vector<std::string>& scripts, const std::string& input,
                   const SettingsValues& settings = {})
{
    test::TestGame game("speech");
    game.script("_config", test::kTextConfig).script("main", mainScript);
    for (const std::string& name : scripts) game.script(name, demoScript(name + ".txt"));
    game.write();
    test::TempDir out("speech-states");
    const test::ObservedInput observed = test::numberObservations(input, out.path());
    SpokenRun run;
    {
        test::EngineHarness h(game.dir(), observed.text);
        h.settings.values = settings;
        run.exitCode = h.run();
        run.spoken = h.platform->spoken();
        run.settings = h.settings.values;
    }
    run.states = test::readObservedStates(observed);
    return run;
}

const MemorySettingsBackend::Key kSelfVoice{"Software\\Testers\\Text", "TEXT", "SELF_VOICE"};

// Clicks through the demo's first scene up to its last line: eight pages, two of them
// with a wait inside.
std::string clickThroughTextDemo()
{
    std::string input;
    for (int page = 0; page < 10; ++page) input += "wait 200\nclick 400 300\nsettle\n";
    return input;
}

std::vector<std::string> strings(const nlohmann::json& array)
{
    std::vector<std::string> out;
    for (const auto& item : array) out.push_back(item.get<std::string>());
    return out;
}

// Every line of the demo's first scene, in order, each with the speaker a ">" line
// named before it, and nothing of the markup: no ruby readings, tags or waits.
TEST(ReadAloud, TheDemosFirstSceneIsReadLineByLineWithItsSpeakers)
{
    const SpokenRun run = playDemo("*call text_demo\n", {"text_demo"},
                                   "type r\nsettle\n" + clickThroughTextDemo() + "state\n");
    ASSERT_EQ(run.states.size(), 1u);
    const std::string hero = run.states[0]["strings"][0];
    const std::vector<std::string> expected = {
        "読み上げを始めます",
        "葵 「おはよう、" + hero + "くん。今日は寝坊しなかったんだね。」",
        "蓮 「……うん。目覚まし時計を三つも並べたからね。」",
        "窓の外では、桜の花びらがゆっくりと舞っている。",
        "春の光が、机の上の古い本を照らしていた。",
        "葵 「その本、なあに？ずいぶん古そうだけど。」",
        "蓮 「図書室の奥で見つけたんだ。誰かの日記みたい。」",
        "蓮 「表紙の裏には、こう書いてある。」",
        "* 続きは<秘密>の[鍵]で。100%本当。",
        "その日の放課後、二人は日記を開いてみることにした。",
        "表紙には、かすれた文字で「秘密」とだけ書かれている。",
        "最初のページをめくると、見覚えのある名前があった。",
        "葵 「これ、" + hero + "くんのおじいさんの字じゃない？」",
        "蓮 「まさか。……でも、確かにそっくりだ。」",
        "ナレーター こうして、春の小さな謎が始まった。",
    };
    EXPECT_EQ(run.spoken, expected);
    EXPECT_EQ(strings(run.states[0]["speech"]["utterances"]), expected) << "the state file lists the same";
    EXPECT_EQ(run.states[0]["speech"]["on"], true);
}

// The title's click map speaks the option under the pointer as it changes (once per
// change, not per move), and the yes/no prompt its question and the lit answer.
TEST(ReadAloud, OptionsAndThePromptAreSpokenWhenTheHighlightChanges)
{
    // "はじめから" is the area 280-520 x 190-230, "つづきから" 242-282.
    const SpokenRun run = playDemo("*chain STITLE\n", {"STITLE", "map"},
                                   "settle\ntype r\n"
                                   "move 400 210\nmove 410 212\nmove 400 262\nmove 100 100\nmove 400 262\n"
                                   "menu タイトルへ戻る\nmenu 終了\nsettle\n"
                                   "key Left\nkey Right\nkey Right\nkey Escape\nsettle\nstate\n");
    ASSERT_EQ(run.states.size(), 1u);
    const std::vector<std::string> expected = {
        "読み上げを始めます", "はじめから", "つづきから", "つづきから", "タイトルへ戻りますか？", "はい", "いいえ",
    };
    EXPECT_EQ(run.spoken, expected);
}

// The choice list speaks the row the arrow keys move to. It opens with its first row
// lit (unspoken here: self-voicing goes on after that), so Down lights the second.
TEST(ReadAloud, TheChoiceListSpeaksTheRowTheKeysMoveTo)
{
    // The title's "選択肢の場面だけ" (280-520 x 294-334), then the scene's first page.
    const SpokenRun run = playDemo("*chain STITLE\n", {"STITLE", "map", "choice_demo"},
                                   "settle\nwait 200\nclick 400 314\nsettle\nwait 200\nclick 400 500\nsettle\n"
                                   "type r\nkey Down\nkey Down\nkey Up\nstate\n");
    ASSERT_EQ(run.states.size(), 1u);
    EXPECT_EQ(run.states[0]["choice"]["highlighted"], 1);
    const std::vector<std::string> options = strings(run.states[0]["choice"]["options"]);
    ASSERT_GE(options.size(), 2u);
    const std::vector<std::string> expected = {"読み上げを始めます", options[1], options[0]};
    EXPECT_EQ(run.spoken, expected);
}

// R switches self-voicing on and off and the settings keep it: the next start reads
// aloud from its first line without a key. A store written before the setting existed
// reads as off.
TEST(ReadAloud, TheSwitchIsRememberedAcrossARestart)
{
    const std::string firstPage = "*call text_demo\n";
    const SpokenRun first = playDemo(firstPage, {"text_demo"}, "settle\ntype r\nstate\n");
    ASSERT_EQ(first.settings.count(kSelfVoice), 1u);
    EXPECT_EQ(first.settings.at(kSelfVoice), "1");
    EXPECT_EQ(first.spoken, std::vector<std::string>{"読み上げを始めます"}) << "nothing before the key";

    const SpokenRun second = playDemo(firstPage, {"text_demo"}, "settle\ntype R\nstate\n", first.settings);
    ASSERT_EQ(second.spoken.size(), 2u);
    EXPECT_EQ(second.spoken[0].rfind("葵 「おはよう、", 0), 0u) << second.spoken[0];
    EXPECT_EQ(second.spoken[1], "読み上げを終わります");
    EXPECT_EQ(second.settings.at(kSelfVoice), "0");
    EXPECT_EQ(second.states[0]["speech"]["on"], false);

    const SpokenRun third = playDemo(firstPage, {"text_demo"}, "settle\nstate\n", second.settings);
    EXPECT_TRUE(third.spoken.empty());
}

// No speech service: the key says so once (one notice however often it is pressed),
// self-voicing stays off and the settings are not touched; the game goes on.
TEST(ReadAloud, WithNoServiceTheKeySaysSoOnceAndChangesNothing)
{
    const SpokenRun run = playDemo("*call text_demo\n", {"text_demo"},
                                   "speech down\nsettle\ntype r\nsettle\ntype r\nsettle\n"
                                   "wait 200\nclick 400 300\nsettle\nstate\n");
    ASSERT_EQ(run.states.size(), 1u);
    EXPECT_EQ(run.states[0]["speech"]["noServiceNotices"], 1);
    EXPECT_EQ(run.states[0]["speech"]["on"], false);
    EXPECT_TRUE(run.states[0]["speech"]["utterances"].empty());
    EXPECT_TRUE(run.spoken.empty());
    EXPECT_EQ(run.settings.count(kSelfVoice), 0u);
    EXPECT_EQ(run.states[0]["textFlow"]["clickWait"], 1) << "the story went on to its second page";
    EXPECT_EQ(run.exitCode, 0);
}

// A service that dies under a running game: the game plays on silently, and speaks
// again when the service comes back.
TEST(ReadAloud, AServiceThatDiesLeavesTheGameRunning)
{
    const SpokenRun run = playDemo("*call text_demo\n", {"text_demo"},
                                   "type r\nsettle\nspeech down\nwait 200\nclick 400 300\nsettle\n"
                                   "speech up\nwait 200\nclick 400 300\nsettle\nstate\n");
    ASSERT_EQ(run.states.size(), 1u);
    const std::string hero = run.states[0]["strings"][0];
    const std::vector<std::string> expected = {
        "読み上げを始めます",
        "葵 「おはよう、" + hero + "くん。今日は寝坊しなかったんだね。」",
        // The second page went by while the service was gone.
        "窓の外では、桜の花びらがゆっくりと舞っている。",
    };
    EXPECT_EQ(run.spoken, expected);
    EXPECT_EQ(strings(run.states[0]["speech"]["utterances"]), expected);
    EXPECT_EQ(run.states[0]["speech"]["on"], true);
    EXPECT_EQ(run.exitCode, 0);
}

// T puts the page on show on the clipboard, speaker first; a new page replaces it, and
// a click at a wait inside the page adds the lines after it.
TEST(ReadAloud, TheCopyKeyTakesThePageOnShow)
{
    const SpokenRun run = playDemo("*call text_demo\n", {"text_demo"},
                                   "settle\ntype t\nstate\n"
                                   "wait 200\nclick 400 300\nsettle\nwait 200\nclick 400 300\nsettle\n"
                                   "wait 200\nclick 400 300\nsettle\ntype T\nstate\n");
    ASSERT_EQ(run.states.size(), 2u);
    const std::string hero = run.states[0]["strings"][0];
    EXPECT_EQ(run.states[0]["clipboard"], "葵 「おはよう、" + hero + "くん。今日は寝坊しなかったんだね。」");
    EXPECT_EQ(run.states[1]["clipboard"],
              "窓の外では、桜の花びらがゆっくりと舞っている。\n春の光が、机の上の古い本を照らしていた。");
    EXPECT_TRUE(run.spoken.empty()) << "copying speaks nothing";
}

// Two pages, the first with a speaker, played with `input`; the state files written.
std::vector<nlohmann::json> playTwoPages(const std::string& name, const std::string& input)
{
    test::TestGame game(name);
    game.script("_config", test::kTextConfig)
        .script("main", "!S000=0\n!S028=1\n>葵\n一ページ目です。\n\\\n二ページ目です。\n\\\n");
    game.write();
    test::TempDir out(name + "-states");
    const test::ObservedInput observed = test::numberObservations(input, out.path());
    test::EngineHarness h(game.dir(), observed.text);
    h.run();
    return test::readObservedStates(observed);
}

// A page a loaded game brings back was never typed: the copy key takes it as the
// window holds it, not the page before the load.
TEST(ReadAloud, TheCopyKeyTakesAPageALoadBroughtBack)
{
    const std::vector<nlohmann::json> states =
        playTwoPages("speech-load",
                     "settle\ntype q\nsettle\nwait 200\nclick 400 300\nsettle\n"  // saved on page one, on to page two
                     "menu クイックロード\nclick 400 300 right\nsettle\n"         // the menu's quick load asks...
                     "key Left\nkey Enter\nwait 2000\nsettle\ntype t\nstate\n");  // ...and yes loads
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0]["page"][1], "  一ページ目です。") << "the load brought page one back";
    EXPECT_EQ(states[0]["clipboard"], "葵\n一ページ目です。");
}

// The platform's own dialogs under self-voicing, headless: the save dialog names the
// row the controller selects, name entry the box and the buttons the focus moves to.
// With self-voicing off they say nothing.
TEST(ReadAloud, TheDialogsNameWhatTheFocusMovesTo)
{
    const std::string script = "!S000=0\n*save\n*setname\n終わり\n\\\n";
    const std::string input = "settle\npad dpdown\npad dpdown\npad dpup\npad b\nsettle\n"
                              "pad dpdown\npad dpdown\npad dpdown\npad a\nsettle\nstate\n";
    const SpokenRun on = playDemo(script, {}, input, {{kSelfVoice, "1"}});
    // The box is empty (the game has given no name yet): its prompt alone.
    const std::string box = "主人公の名前を入力してください。（全角４文字以内）";
    const std::vector<std::string> expected = {
        "セーブ 01 未登録", "セーブ 02 未登録", "セーブ 03 未登録", "セーブ 02 未登録", box, "デフォルト", "ＯＫ", box,
    };
    ASSERT_GE(on.spoken.size(), expected.size());
    const auto heard = on.spoken.begin() + static_cast<std::ptrdiff_t>(expected.size());
    EXPECT_EQ(std::vector<std::string>(on.spoken.begin(), heard), expected);
    const SpokenRun off = playDemo(script, {}, input);
    EXPECT_TRUE(off.spoken.empty());
}

// In the log view the copy key takes the page looked back at, and the page being read
// again once the view is left.
TEST(ReadAloud, TheCopyKeyTakesThePageTheLogViewShows)
{
    const std::vector<nlohmann::json> states =
        playTwoPages("speech-log-view",
                     "settle\nwait 200\nclick 400 300\nsettle\ntype t\nstate\n"  // on page two
                     "key Left\nsettle\ntype t\nstate\n"                          // one page back
                     "key Right\nsettle\ntype t\nstate\n");                       // back to the story
    ASSERT_EQ(states.size(), 3u);
    const struct {
        RunMode runMode;
        const char* clipboard;
    } expected[] = {{RunMode::Story, "二ページ目です。"},
                    {RunMode::LogView, "葵\n一ページ目です。"},
                    {RunMode::Story, "二ページ目です。"}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(states[i]["runMode"], static_cast<int>(expected[i].runMode));
        EXPECT_EQ(states[i]["clipboard"], expected[i].clipboard);
    }
}

// The real program: --speech-out writes each text spoken, one a line, in order; it is
// for headless runs only, and a file it cannot write is refused before the game starts.
TEST(ReadAloud, TheSpeechFileOfAHeadlessRun)
{
    test::TestGame game("speech-file");
    game.script("_config", test::kTextConfig).script("main", ">葵\n一行目です。\n二行目です。\n\\\n");
    game.write();
    test::TempDir work("speech-file-run"), runtime("speech-file-runtime"), config("speech-file-config");
    const auto input = work.path() / "input.txt";
    const auto spoken = work.path() / "spoken.txt";
    test::writeText(input, "type r\nsettle\n");
    const auto r = test::runVarnel({"--headless", "--input", input.string(), "--speech-out", spoken.string(),
                                    game.dir().string()},
                                   runtime.path(), config.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(test::readFile(spoken), "読み上げを始めます\n葵 一行目です。\n二行目です。\n");

    const struct {
        std::vector<std::string> args;
        const char* says;
    } refused[] = {
        {{"--speech-out", spoken.string(), game.dir().string()}, "--speech-out needs --headless"},
        {{"--headless", "--speech-out", work.path().string(), game.dir().string()}, "cannot write the speech file"},
    };
    for (const auto& c : refused) {
        const auto bad = test::runVarnel(c.args, runtime.path(), config.path());
        EXPECT_EQ(bad.exitCode, 2) << c.says;
        EXPECT_NE(bad.err.find(c.says), std::string::npos) << bad.err;
    }
}

TEST(ReadAloud, SpokenTextLosesTheBlanksAroundIt)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"　　その日", "その日"},
        {" a b ", "a b"},
        {"本当。　", "本当。"},
        // A character whose second byte is 0x40, as a half-width blank's is ("院" is
        // 0x89 0x40), stays whole at the end.
        {"病院", "病院"},
        {"病院　 ", "病院"},
        {"文 　 　", "文"},
    };
    for (const auto& c : cases) {
        const std::string in = utf8ToSjis(c.in).value_or("?");
        EXPECT_EQ(sjisToUtf8(trimSpokenText(in)), c.out) << c.in;
    }
}

}  // namespace
}  // namespace varnel
