// How the log window looks and answers: its lines in white whatever the story's text
// colour, and a pressed arrow of its scroll bar shown for a moment before the list
// moves. The whole engine runs headless.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <nlohmann/json.hpp>

#include "common/TestGame.h"
#include "common/TestSurfaces.h"
#include "graphics/Canvas.h"
#include "graphics/PackedPictureEncoder.h"
#include "graphics/PngFile.h"
#include "text/TextTestGame.h"

namespace varnel {
namespace {

using test::solid;
using test::packed;
using test::TempDir;
using test::TestGame;

// The headless platform, telling a test of every sleep with the screen as it is then.
class WatchedPlatform : public HeadlessPlatform {
public:
    using HeadlessPlatform::HeadlessPlatform;
    void sleep(int milliseconds) override
    {
        if (onSleep) onSleep(milliseconds, screen());
        HeadlessPlatform::sleep(milliseconds);
    }
    std::function<void(int, const Surface&)> onSleep;
};

// The engine over a game folder with an input script, as the headless driver runs it.
struct WatchedRun {
    WatchedRun(const std::filesystem::path& gameDir, const std::string& input)
    {
        previousDir = std::filesystem::current_path();
        std::filesystem::current_path(gameDir);
        HeadlessOptions options;
        std::string error;
        options.input = *parseInputScript(input, previousDir.string(), error);
        options.haveInput = true;
        platform = std::make_unique<WatchedPlatform>(std::move(options));
        EngineOptions engineOptions;
        engineOptions.gameDir = engineOptions.saveDir = gameDir.string();
        engine = std::make_unique<Engine>(*platform, settings, engineOptions);
    }
    ~WatchedRun()
    {
        engine.reset();
        platform.reset();
        std::error_code ec;
        std::filesystem::current_path(previousDir, ec);
    }
    void run()
    {
        testing::internal::CaptureStderr();
        engine->run();
        testing::internal::GetCapturedStderr();
    }
    std::filesystem::path previousDir;
    MemorySettingsBackend settings;
    std::unique_ptr<WatchedPlatform> platform;
    std::unique_ptr<Engine> engine;
};

std::string withSpeakerColour(const std::string& colour)
{
    std::string config = test::kTextConfig;
    const std::string entry = "NAME:1,葵,F8C";
    config.replace(config.find(entry), entry.size(), "NAME:1,葵" + colour);
    return config;
}

TEST(LogWindowLook, LinesAreWhiteWhateverColourTheSpeakerGaveTheText)
{
    // The same lines, typed after a speaker whose colour is pink, white, or none at all
    // (white): the log window must look the same each time.
    const char main[] = "!S028=1\n>葵\n「台詞の行」\n\\\n";
    const struct {
        const char* name;
        std::string colour;  // as written in the speaker table
    } rows[] = {{"pink", ",F8C"}, {"white by its letters", ",GGG"}, {"no colour", ""}};
    std::vector<Surface> windows;
    for (const auto& row : rows) {
        TestGame game("logwhite");
        game.script("_config", withSpeakerColour(row.colour)).script("main", main);
        game.write();
        WatchedRun run(game.dir(), "settle\nkey Backspace\n");
        run.run();
        ASSERT_TRUE(run.engine->state.logWindowOpen) << row.name;
        windows.push_back(run.platform->screen());
        // The story's own colour is the speaker's again once the list is drawn.
        if (row.colour == ",F8C") {
            EXPECT_NE(run.engine->state.glyphs.defaultColour, kWhite) << row.name;
            EXPECT_EQ(run.engine->state.glyphs.lastColour, run.engine->state.glyphs.defaultColour) << row.name;
        }
    }
    for (size_t i = 1; i < windows.size(); ++i)
        EXPECT_TRUE(windows[i].pixels == windows[0].pixels) << rows[i].name << " differs from " << rows[0].name;
}

TEST(LogWindowLook, APressedArrowShowsFor50msBeforeTheListScrolls)
{
    std::string main = "!S028=1\n";
    for (int i = 0; i < 40; ++i) main += "行" + std::to_string(i) + "。▽\n";
    main += "終。\n\\\n";
    // The bar in one colour, its lit arrows in another and its pressed arrows in a third,
    // over an opaque mask.
    const uint32_t pressedColour = packColour(40, 240, 40);
    Surface bar = solid(128, 574, packColour(90, 140, 200));
    FillRect(bar, Rect{32, 0, 32, 574}, packColour(240, 40, 40));
    FillRect(bar, Rect{64, 0, 32, 574}, pressedColour);
    FillRect(bar, Rect{96, 0, 32, 574}, packColour(255, 255, 255));
    const Surface pressed = solid(1, 1, pressedColour);
    const struct {
        const char* name;
        int y;       // of the click
        int scroll;  // after it, from the oldest lines
    } rows[] = {{"up arrow", 15, 2}, {"down arrow", 570, -2}};
    for (const auto& row : rows) {
        TestGame game("logarrow");
        game.script("_config", test::kTextConfig).script("main", main);
        game.entry("vn_gra.vrl", "sys_bl_bar", packed(bar));
        game.write();
        // The down arrow is tried from 10 lines up.
        const std::string start = row.scroll < 0 ? "key Up\nkey Up\nkey Up\nkey Up\nkey Up\n" : "";
        WatchedRun run(game.dir(), "settle\nkey Backspace\n" + start + "wait 100\nclick 690 " +
                                       std::to_string(row.y) + "\n");
        std::vector<int> pressedSleeps;
        int scrollDuring = -1;
        run.platform->onSleep = [&](int ms, const Surface& screen) {
            if (std::memcmp(screen.at(690, row.y), pressed.at(0, 0), 3) == 0) {
                pressedSleeps.push_back(ms);
                scrollDuring = run.engine->state.backlog.scroll;
            }
        };
        run.run();
        EXPECT_EQ(pressedSleeps, std::vector<int>{50}) << row.name;
        const int before = row.scroll < 0 ? 5 : 0;
        EXPECT_EQ(scrollDuring, before) << row.name << ": the list waits for the arrow";
        EXPECT_EQ(run.engine->state.backlog.scroll, before + row.scroll) << row.name;
        // The pressed arrow is put out again by the redraw.
        EXPECT_NE(std::memcmp(run.platform->screen().at(690, row.y), pressed.at(0, 0), 3), 0) << row.name;
    }
}

// The status meter's blink lasts about a second; the window must go on answering
// meanwhile: input and timer ticks are handled while it blinks, not after it.
TEST(StatusMeter, TheBlinkLetsTheWindowAnswer)
{
    TestGame game("meterblink");
    game.script("_config", test::kTextConfig)
        .script("main", "!S028=1\n!S004=1\n!V800=1\n!V801=0\n文。\n\\\n!V801=7\n*chgprm\n終。\n\\\n");
    game.write();
    TempDir out("meterblink-states");
    const auto path = [&](const char* name) { return (out.path() / name).string(); };
    WatchedRun run(game.dir(), "settle\nstate " + path("0.json") + "\nclick 400 300\nwait 300\nstate " +
                                   path("1.json") + "\nwait 1500\nstate " + path("2.json") + "\n");
    run.run();
    const auto read = [&](const char* name) { return nlohmann::json::parse(test::readFile(out.path() / name)); };
    const auto before = read("0.json"), during = read("1.json"), after = read("2.json");
    // The second state file was written 300 ms after the click, in the middle of the blink.
    EXPECT_LT(during["timeMs"].get<int>() - before["timeMs"].get<int>(), 500);
    EXPECT_GT(during["tickCount"].get<int>(), before["tickCount"].get<int>() + 1);
    EXPECT_NE(during["page"][1], "  終。");
    EXPECT_EQ(after["page"][1], "  終。");
    EXPECT_EQ(after["V"]["801"], 7);
}

}  // namespace
}  // namespace varnel
