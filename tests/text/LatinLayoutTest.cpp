// The Latin layout (LATIN_LAYOUT:1): word wrap measured in pixels against widths the
// test takes from the face itself through FreeType, rows without indentation, the
// backlog breaking where the rows do, text that must not overflow or go missing,
// the Latin face and its fallback, and a save in this layout loading back to the
// same picture.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>

#include "TextTestGame.h"
#include "common/FaceAdvances.h"
#include "common/Trace.h"
#include "graphics/PngFile.h"
#include "text/Backlog.h"
#include "text/FreeTypeGlyphSource.h"

namespace varnel {
namespace {

constexpr int kPixelSize = 19;  // the default "FONTSIZE"
constexpr int kPitch = 12;      // TX_PITCH_X of the test game

std::string latinConfig(int mojiMaxX = 40, const char* face = "DejaVu Sans")
{
    std::string config = test::kTextConfig;
    const std::string from = "MOJI_MAX_X:40\n";
    config.replace(config.find(from), from.size(), "MOJI_MAX_X:" + std::to_string(mojiMaxX) + "\n");
    config.replace(config.find("END\n"), 4, std::string("LATIN_LAYOUT:1\nLATIN_FONT_NAME:") + face + "\nEND\n");
    return config;
}

// A run of the engine kept alive after its input ends, for its backlog and frame.
struct LatinRun {
    std::unique_ptr<test::TestGame> game;
    std::unique_ptr<test::TempDir> out;
    std::unique_ptr<test::EngineHarness> harness;
    std::vector<nlohmann::json> states;
    std::vector<std::string> shots;
    const EngineState& state() const { return harness->engine->state; }
};

std::unique_ptr<test::TestGame> latinGame(const std::string& config, const std::string& mainUtf8)
{
    auto game = std::make_unique<test::TestGame>("latin");
    game->script("_config", config).script("main", mainUtf8);
    game->write();
    return game;
}

LatinRun runOn(std::unique_ptr<test::TestGame> game, const std::string& input)
{
    LatinRun run;
    run.game = std::move(game);
    run.out = std::make_unique<test::TempDir>("latin-states");
    const test::ObservedInput observed = test::numberObservations(input, run.out->path());
    run.harness = std::make_unique<test::EngineHarness>(run.game->dir(), observed.text);
    run.harness->run();
    run.states = test::readObservedStates(observed);
    for (const auto& f : observed.shotFiles) run.shots.push_back(test::readFile(f));
    return run;
}

LatinRun runLatin(const std::string& mainUtf8, const std::string& config = latinConfig())
{
    return runOn(latinGame(config, mainUtf8), "settle\nstate\n");
}

// The rows of the page after the name row, up to the first empty one.
std::vector<std::string> pageRows(const nlohmann::json& state)
{
    std::vector<std::string> rows;
    for (size_t i = 1; i < state["page"].size(); ++i) {
        const std::string row = state["page"][i];
        if (row.empty()) break;
        rows.push_back(row);
    }
    return rows;
}

// The face's own advances at the message window's size.
struct FaceAdvances : test::FaceAdvances {
    explicit FaceAdvances(const char* family) : test::FaceAdvances(family, kPixelSize) {}
};

// The rows a greedy word wrap makes of `text` in rows of `limit` pixels and at most
// 99 bytes (the grid's 100 columns keep the last for the end of the text).
std::vector<std::string> expectedRows(const FaceAdvances& face, const std::string& text, int limit)
{
    std::vector<std::string> rows;
    std::string current;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        const std::string candidate = current.empty() ? word : current + " " + word;
        if (current.empty() || (face.width(candidate) <= limit && candidate.size() <= 99)) {
            current = candidate;
        } else {
            rows.push_back(current);
            current = word;
        }
        start = end + 1;
    }
    rows.push_back(current);
    return rows;
}

const std::string kParagraph =
    "The rain had not stopped since morning, and the old station smelled of wet wool and "
    "coffee. \"Are you waiting for someone?\" she asked, without looking up from her book. "
    "I said I wasn't sure anymore, and she laughed as if that were the right answer.";

TEST(LatinLayout, WordWrapBreaksWhereTheFacesOwnAdvancesSay)
{
    const FaceAdvances face("DejaVu Sans");
    ASSERT_TRUE(face.ok());
    for (const int columns : {40, 25}) {
        const std::vector<std::string> expected = expectedRows(face, kParagraph, columns * kPitch);
        ASSERT_GE(expected.size(), 3u);
        LatinRun run = runLatin(kParagraph + "\n\\\n", latinConfig(columns));
        ASSERT_EQ(run.states.size(), 1u);
        EXPECT_EQ(pageRows(run.states[0]), expected) << columns;
        // The backlog's lines are the window's rows.
        const EngineState& s = run.state();
        ASSERT_EQ(s.saves.backlogLines, static_cast<int>(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(backlogLine(s, static_cast<int>(i)), expected[i]);
    }
    // Rows of up to 99 bytes, more than a backlog line holds: the backlog goes on in a
    // line of its own rather than leaving any character out.
    const std::vector<std::string> wide = expectedRows(face, kParagraph, 100 * kPitch);
    ASSERT_GT(wide[0].size(), 69u);
    LatinRun run = runLatin(kParagraph + "\n\\\n", latinConfig(100));
    EXPECT_EQ(pageRows(run.states[0]), wide);
    std::string rows, logged;
    for (const std::string& row : wide) rows += row;
    const EngineState& s = run.state();
    for (int i = 0; i < s.saves.backlogLines; ++i) {
        EXPECT_LE(backlogLine(s, i).size(), 69u);
        logged += backlogLine(s, i);
    }
    EXPECT_EQ(logged, rows);
}

// A character written in brackets ("[%]") is one character on the screen, and the
// look-ahead of the wrap gives it that character's room: the word holding it breaks
// before itself, never inside.
TEST(LatinLayout, ACharacterWrittenInBracketsTakesItsOwnRoomInTheWrap)
{
    const FaceAdvances face("DejaVu Sans");
    ASSERT_TRUE(face.ok());
    const std::string written =
        "Rents rose 15[%] in May, 30[%] by June and 45[%] by July; wages rose 2[%], then 3[%] "
        "and 4[%] in all, [[]sic[]] and [<]less[>] than 100[%] of what was asked for.";
    std::string shown = written;
    for (const char* literal : {"[%]", "[[]", "[]]", "[<]", "[>]"})
        for (size_t at = shown.find(literal); at != std::string::npos; at = shown.find(literal, at + 1))
            shown.replace(at, 3, std::string(1, literal[1]));
    for (int columns = 14; columns <= 32; columns += 2) {
        LatinRun run = runLatin(written + "\n\\\n", latinConfig(columns));
        ASSERT_EQ(run.states.size(), 1u);
        EXPECT_EQ(pageRows(run.states[0]), expectedRows(face, shown, columns * kPitch)) << columns << " columns";
    }
}

TEST(LatinLayout, CharactersAreDrawnAtTheSumOfTheAdvancesBeforeThem)
{
    const FaceAdvances face("DejaVu Sans");
    ASSERT_TRUE(face.ok());
    // "W" and "i" differ most in width: a "." after them is placed at their sum, so the
    // first column where the frames with and without it differ is a little right of it.
    LatinRun without = runLatin("WiWi\n\\\n");
    LatinRun with = runLatin("WiWi.\n\\\n");
    const Surface& a = without.state().surfaces.FrameSurface;
    const Surface& b = with.state().surfaces.FrameSurface;
    const int originX = 20 + 24, originY = 420 + 40 + 28;  // row 1
    int firstDiffering = -1;
    for (int x = originX; x < originX + 200 && firstDiffering < 0; ++x)
        for (int y = originY; y < originY + kGlyphCellHeight; ++y)
            if (a.at(x, y)[0] != b.at(x, y)[0]) firstDiffering = x;
    const int dotX = originX + face.width("WiWi");
    EXPECT_GE(firstDiffering, dotX);
    EXPECT_LT(firstDiffering, dotX + 5);
}

TEST(LatinLayout, IndentationIsOffOnlyWithTheKey)
{
    const std::string japanese = test::kTextConfig;
    std::string off = japanese;
    off.replace(off.find("END\n"), 4, "LATIN_LAYOUT:0\nEND\n");
    const struct { std::string config; std::string line; std::vector<std::string> rows; } table[] = {
        {latinConfig(), "Hello there.", {"Hello there."}},
        {latinConfig(), "「Hi」", {"「Hi」"}},
        // 40 columns of 12 pixels: 20 full-width characters of 24 fill a row.
        {latinConfig(), "あいうえおかきくけこさしすせそたちつてとなにぬね", {"あいうえおかきくけこさしすせそたちつてと", "なにぬね"}},
        {off, "Hello there.", {"  Hello there."}},
        {off, "「Hi」", {"「Hi」"}},
        {japanese, "Hello there.", {"  Hello there."}},
    };
    for (const auto& row : table) {
        LatinRun run = runLatin(row.line + "\n\\\n", row.config);
        EXPECT_EQ(pageRows(run.states[0]), row.rows) << row.line;
    }
}

// Text the layout must take without losing a character, overflowing the grid or a
// row's width, whatever the definition's MOJI_MAX_X.
TEST(LatinLayout, LongWordsSpacesAndMixedTextLoseNothing)
{
    const FaceAdvances face("DejaVu Sans");
    ASSERT_TRUE(face.ok());
    const std::string spaces(300, ' ');
    const std::string lines[] = {
        std::string(150, 'x'),
        std::string(150, 'i'),
        "short " + std::string(120, 'm') + " tail",
        spaces + "end",
        "a" + spaces + "b",
        "日本語とEnglishの混在 text, with 「quotes」 and　full-width　spaces 　 here.",
        "ＡＢＣ abc ＡＢＣ abc ＡＢＣ abc ＡＢＣ abc ＡＢＣ abc ＡＢＣ abc ＡＢＣ abc。",
    };
    auto withoutSpaces = [](std::string s) {
        std::string out;
        for (size_t i = 0; i < s.size();) {
            if (s[i] == ' ') {
                ++i;
            } else if (s.compare(i, 3, "　") == 0) {
                i += 3;
            } else {
                out.push_back(s[i++]);
            }
        }
        return out;
    };
    for (const int columns : {40, 500}) {
        const int limit = columns * kPitch;
        for (const std::string& line : lines) {
            LatinRun run = runLatin(line + "\n\\\n", latinConfig(columns));
            ASSERT_EQ(run.states.size(), 1u);
            const std::vector<std::string> rows = pageRows(run.states[0]);
            std::string joined;
            for (const std::string& r : rows) {
                joined += r;
                EXPECT_LE(utf8ToSjis(r)->size(), 100u) << line;
                if (r.find_first_not_of("abcdefghijklmnopqrstuvwxyz ,.") == std::string::npos && r.size() > 1)
                    EXPECT_LE(face.width(r), limit) << r;
            }
            EXPECT_EQ(withoutSpaces(joined), withoutSpaces(line)) << columns << ": " << line;
        }
    }
}

TEST(LatinFace, StraightQuotesFromTheLatinFaceAndOneTraceLineForAMissingFace)
{
    FreeTypeGlyphSource latin(FontScript::Latin);
    latin.setFont(*utf8ToSjis("DejaVu Sans"), kPixelSize, false);
    const FaceAdvances face("DejaVu Sans");
    ASSERT_TRUE(face.ok());
    GlyphBitmap quote;
    ASSERT_TRUE(latin.glyph('"', quote));
    EXPECT_EQ(latin.advance('"'), face.width("\""));
    EXPECT_EQ(latin.advance('W'), face.width("W"));
    EXPECT_FALSE(latin.glyph(0x8175, quote));  // 「 is not the Latin face's to draw
    EXPECT_EQ(latin.family(), "DejaVu Sans");

    // A face that is not installed falls back, saying so once.
    const bool wasTracing = g_traceEnabled;
    g_traceEnabled = true;
    testing::internal::CaptureStderr();
    FreeTypeGlyphSource missing(FontScript::Latin);
    missing.setFont("No Such Face 38", kPixelSize, false);
    GlyphBitmap a;
    EXPECT_TRUE(missing.glyph('a', a));
    EXPECT_GT(missing.advance('a'), 0);
    EXPECT_TRUE(missing.glyph('b', a));
    const std::string err = testing::internal::GetCapturedStderr();
    g_traceEnabled = wasTracing;
    size_t lines = 0;
    for (size_t at = err.find("No Such Face 38"); at != std::string::npos; at = err.find("No Such Face 38", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << err;
}

// Where two screens differ, as "x0,y0-x1,y1", empty when they do not.
std::string differingBox(const std::string& pngA, const std::string& pngB)
{
    Surface a, b;
    const auto bytes = [](const std::string& s) {
        return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    if (!decodePng(bytes(pngA), a).ok() || !decodePng(bytes(pngB), b).ok()) return "undecodable";
    if (a.width != b.width || a.height != b.height) return "sizes differ";
    int x0 = a.width, y0 = a.height, x1 = -1, y1 = -1;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (std::memcmp(a.at(x, y), b.at(x, y), 3) != 0) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    if (x1 < 0) return "";
    return std::to_string(x0) + "," + std::to_string(y0) + "-" + std::to_string(x1) + "," + std::to_string(y1);
}

TEST(LatinLayout, ASaveLoadsBackToTheSamePicture)
{
    // The Japanese layout beside it, as the reference the new one must match.
    std::string japanese = test::kTextConfig;
    // Three rows, all the window shows (MOJI_MAX_Y 4 with the name row).
    const std::string text = kParagraph.substr(0, kParagraph.find(" \"Are"));
    for (const std::string& base : {latinConfig(), japanese}) {
        const std::string script = "!S000=0\n!S028=1\n>葵\n" + text + "\n\\\n";
        // The name plate inside the window, so every redraw of the window shows it.
        std::string config = base;
        config.replace(config.find("NP_OFS_Y:384"), 12, "NP_OFS_Y:424");
        auto game = latinGame(config, script);
        const std::filesystem::path dir = game->dir();
        LatinRun saved = runOn(std::move(game), "settle\nshot\ntype s\ndialog save 3\n");
        ASSERT_EQ(saved.shots.size(), 1u);
        ASSERT_TRUE(std::filesystem::exists(dir / "save" / "save03.dat"));
        saved.harness.reset();
        // A fresh engine in the same game folder loads the slot.
        LatinRun loaded = runOn(std::move(saved.game), "settle\ntype l\ndialog load 3\nsettle\nshot\nstate\n");
        ASSERT_EQ(loaded.shots.size(), 1u);
        EXPECT_EQ(differingBox(saved.shots[0], loaded.shots[0]), "") << "the screen after loading differs";
        if (base != japanese)
            EXPECT_EQ(pageRows(loaded.states[0]), expectedRows(FaceAdvances("DejaVu Sans"), text, 40 * kPitch));
    }
}

// A page of the log view is drawn in the layout it was written in: a page of a Latin
// scene seen after the story went back to the Japanese layout shows as in a story that
// stayed Latin, and the reverse; so it does after a save and a load. Closing the view
// leaves the story in its own layout.
TEST(LatinLayout, TheLogViewShowsEachPageInTheLayoutItWasWrittenIn)
{
    const std::string text = kParagraph.substr(0, kParagraph.find(" \"Are"));
    auto script = [&](bool firstLatin, bool laterLatin) {
        return std::string("!S000=0\n!S028=1\n!S155=") + (firstLatin ? "1" : "0") + "\n" + text + "\n\\\n!S155=" +
               (laterLatin ? "1" : "0") + "\n二枚目。\n\\\n三枚目。\n\\\n";
    };
    const std::string toThirdPage = "settle\nclick 400 300\nsettle\nclick 400 300\nsettle\nwait 1000\n";
    const std::string firstPage = "key Left\nwheel 120\nsettle\nshot\nstate\n";
    const std::string config = test::kTextConfig;
    for (const bool firstLatin : {true, false}) {
        // The story that never leaves the first page's layout shows the reference.
        LatinRun same = runOn(latinGame(config, script(firstLatin, firstLatin)), toThirdPage + firstPage);
        LatinRun switched =
            runOn(latinGame(config, script(firstLatin, !firstLatin)), toThirdPage + firstPage + "key Escape\nsettle\nstate\n");
        ASSERT_EQ(same.shots.size(), 1u);
        ASSERT_EQ(switched.shots.size(), 1u);
        ASSERT_EQ(switched.states.size(), 2u);
        EXPECT_EQ(switched.states[0]["logView"]["page"], 3) << "the first page is shown";
        EXPECT_EQ(differingBox(same.shots[0], switched.shots[0]), "") << (firstLatin ? "Latin" : "Japanese") << " page";
        // Back in the story, its own layout again.
        EXPECT_EQ(switched.states[1]["runMode"], 0);
        EXPECT_EQ(switched.states[1]["S"][155], firstLatin ? 0 : 1);
        EXPECT_EQ(switched.state().glyphs.latinActive, !firstLatin);
        if (!firstLatin) continue;
        // Saved on the third page and loaded by a fresh engine: the record of which pages
        // were Latin comes back with the pages.
        auto game = latinGame(config, script(true, false));
        const std::filesystem::path dir = game->dir();
        LatinRun saved = runOn(std::move(game), toThirdPage + "type s\ndialog save 3\n");
        ASSERT_TRUE(std::filesystem::exists(dir / "save" / "save03.dat"));
        // The record: resume-snapshot entries 33 and 34 (at 17570 + 4 x 33), bit k for
        // page record k, little-endian; only the first page, record 0, was Latin.
        const std::string slot = test::readFile(dir / "save" / "save03.dat");
        ASSERT_EQ(slot.size(), 220738u);
        EXPECT_EQ(slot.substr(17570 + 4 * 33, 8), std::string("\x01\0\0\0\0\0\0\0", 8));
        saved.harness.reset();
        LatinRun loaded = runOn(std::move(saved.game), "settle\ntype l\ndialog load 3\nsettle\nwait 1000\n" + firstPage);
        ASSERT_EQ(loaded.shots.size(), 1u);
        EXPECT_EQ(differingBox(same.shots[0], loaded.shots[0]), "") << "after a load";
    }
}

std::string readSource(const std::string& relative)
{
    std::ifstream in(std::string(VARNEL_TEST_FIXTURES) + "/../../" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The demo's English scene, in the demo's own (Japanese) game with S155 turning the
// layout on: its first page wraps between words, keeps its straight quotes, and the
// layout is off again when the scene ends.
TEST(LatinLayout, TheDemosEnglishSceneWrapsBetweenWords)
{
    const std::string scene = readSource("demo/scripts/english_demo.txt");
    const std::string config = readSource("demo/scripts/_config.txt");
    ASSERT_FALSE(scene.empty());
    ASSERT_EQ(config.find("LATIN_LAYOUT"), std::string::npos) << "the demo is a Japanese game";
    // The first text line of the scene: the one after the first speaker line.
    const size_t name = scene.find("\n>");
    const size_t start = scene.find('\n', name + 1) + 1;
    const std::string line = scene.substr(start, scene.find('\n', start) - start);
    ASSERT_EQ(line.substr(0, 5), "\"Are ");
    LatinRun run = runOn(latinGame(config, scene), "settle\nstate\n");
    ASSERT_EQ(run.states.size(), 1u);
    const std::vector<std::string> rows = pageRows(run.states[0]);
    ASSERT_GE(rows.size(), 2u);
    std::string joined;
    for (const std::string& row : rows) {
        EXPECT_NE(row.front(), ' ') << row;
        EXPECT_NE(row.back(), ' ') << row;
        joined += (joined.empty() ? "" : " ") + row;
    }
    EXPECT_EQ(joined, line);  // every break was at a space, and only the space went
    EXPECT_EQ(run.states[0]["S"][155], 1);
    EXPECT_TRUE(run.state().glyphs.latinActive);
}

// The demo's English sample goes on to a choice of two options in straight quotes and,
// after either, a line that starts with "@" written in brackets: text in the window and
// in the backlog, with no voice mark.
TEST(LatinLayout, TheDemosEnglishSceneOffersAChoiceAndALineOpenedByAnAt)
{
    const std::string scene = readSource("demo/scripts/english_demo.txt");
    const std::string config = readSource("demo/scripts/_config.txt");
    ASSERT_FALSE(scene.empty());
    std::string pages;
    for (int page = 0; page < 4; ++page) pages += "settle\nclick 400 300\n";
    // Two options: the list's top is 234 - 2 x 25 = 184, the first row 184-234.
    LatinRun run = runOn(latinGame(config, scene),
                         pages + "settle\nstate\nwait 200\nclick 400 209\nsettle\nclick 400 300\nsettle\nstate\n");
    ASSERT_EQ(run.states.size(), 2u);
    const auto& list = run.states[0];
    EXPECT_EQ(list["choiceMode"], 1);
    EXPECT_EQ(list["choice"]["count"], 2);
    const std::vector<std::string> rows = pageRows(run.states[1]);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].substr(0, 15), "@home, 100% dry") << rows[0];
    const EngineState& s = run.state();
    bool found = false;
    for (int i = 0; i < s.saves.backlogLines; ++i)
        if (backlogLine(s, i).starts_with("@home")) {
            found = true;
            EXPECT_FALSE(backlogIsVoiceMark(s, i));
        }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace varnel
