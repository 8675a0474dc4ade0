// The extras in the running engine, headless: the picture list of "VIEW_1" continued by
// "2_VIEW_1" and the gallery flags the picture commands and "cgfull" set; the E flags of
// the scene scripts of "VIEW_2"; recollection scenes unlocked with their heading; all of
// it kept in "save0.dat"; and the play lists kept in "kaiso.dat" across a restart, with
// a damaged file starting empty lists and left alone until a list changes.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "common/TestGame.h"
#include "data/SystemData.h"
#include "engine/SaveGame.h"
#include "common/Trace.h"
#include "script/VariableBank.h"
#include "text/TextTestGame.h"

namespace varnel {
namespace {

using test::EngineHarness;
using test::TestGame;

// Pictures: AEV1 0, AEV2 1, AEV3 2, AEV5 3 from VIEW_1, then AEV4 4 from 2_VIEW_1.
const char kView[] =
    ":VIEW_0\n{\nM1:0,0,10,10\n}\n"
    ":VIEW_1\n{\nTYPE:0\nSET:2\n1:10,10\n2:100,10\n}\n"
    "{\n1:aev1,aev2\n2:aev3\n}\n"
    "{\n1:aev5\n}\n"
    ":2_VIEW_1\n{\nTYPE:0\nSET:1\n}\n{\n1:aev4\n}\n"
    ":VIEW_2\n{\nTYPE:1\nSET:1\n}\n{\n1:12,s_one:part,最初の夜\n2:13,s_two,二日目\n}\n";

// Entries: 0 ":HARU", 1 "*DAY ONE", 2 S_WALK, 3 "*", 4 S_TALK, 5 ":NATSU", 6 S_SEA, 7 ":END".
const char kStartUpFlashback[] =
    "haru,natsu\n"
    ":haru\n*Day one\n散歩,s_walk\n*\n会話,s_talk\n"
    ":natsu\n海,s_sea\n"
    ":END\n";

const char kPlain[] = "はじめ\n\\\n";

std::unique_ptr<TestGame> makeStartUpGame(const std::string& main)
{
    auto game = std::make_unique<TestGame>("extras");
    game->script("_config", test::kTextConfig).script("main", main).script("view", kView);
    game->script("sys_flashbak", kStartUpFlashback);
    game->script("s_one", "*label part\n", false).script("s_two", "").script("s_talk", "").script("s_sea", "");
    game->write();
    return game;
}

struct StartUpRun {
    explicit StartUpRun(const TestGame& game, const std::string& input = "settle\n") : harness(game.dir(), input)
    {
        testing::internal::CaptureStderr();
        harness.run();
        err = testing::internal::GetCapturedStderr();
    }
    EngineState& state() { return harness.engine->state; }
    Engine& engine() { return *harness.engine; }
    EngineHarness harness;
    std::string err;
};

std::vector<uint8_t> fileBytes(const std::filesystem::path& path)
{
    const std::string s = test::readFile(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

SystemData savedGlobals(const TestGame& game)
{
    SystemData d;
    EXPECT_TRUE(readSystemData(fileBytes(game.dir() / "save0.dat"), d));
    return d;
}

std::vector<int> setBits(const std::array<uint8_t, 256>& bank)
{
    std::vector<int> out;
    for (int n = 0; n < 2000; ++n)
        if (testFlag(bank, n)) out.push_back(n);
    return out;
}

TEST(GalleryFlags, StoryPicturesAndCgfullUnlockAndStayInTheGlobalData)
{
    // The picture, background and scroll commands, each in another spelling; a picture
    // outside the list counts for nothing.
    auto game = makeStartUpGame("*gra aev2\n*bg AEV4\n*scroll aEv3,0,10,0\n*gra AOTHER\n" + std::string(kPlain));
    {
        StartUpRun run(*game);
        EXPECT_EQ(run.state().extras.pictures,
                  (std::vector<std::string>{"AEV1", "AEV2", "AEV3", "AEV5", "AEV4"}));
        EXPECT_EQ(setBits(run.state().vars.galleryFlags), (std::vector<int>{1, 2, 4}));
        ASSERT_TRUE(SyncSystemData(run.engine(), false));
        EXPECT_EQ(setBits(savedGlobals(*game).pictures), (std::vector<int>{1, 2, 4}));
    }
    // A new session starts with them from the file, and "cgfull" adds the rest, no more.
    auto full = makeStartUpGame("*cgfull\n" + std::string(kPlain));
    std::filesystem::copy_file(game->dir() / "save0.dat", full->dir() / "save0.dat");
    StartUpRun run(*full);
    EXPECT_EQ(setBits(run.state().vars.galleryFlags), (std::vector<int>{0, 1, 2, 3, 4}));
    ASSERT_TRUE(SyncSystemData(run.engine(), false));
    EXPECT_EQ(setBits(savedGlobals(*full).pictures), (std::vector<int>{0, 1, 2, 3, 4}));
}

// A window that goes without the close question (the session logging out, Ctrl+C in
// the terminal) still keeps what the player unlocked since the last write.
TEST(GalleryFlags, AWindowClosedWithoutTheQuestionKeepsThem)
{
    auto game = makeStartUpGame("*gra aev2\n" + std::string(kPlain));
    StartUpRun run(*game);
    ASSERT_EQ(setBits(savedGlobals(*game).pictures), (std::vector<int>{1}));
    // Unlocked after the last write, and no close question comes to write it.
    setFlag(run.state().vars.galleryFlags, 3, true);
    run.engine().onClosed();
    EXPECT_EQ(setBits(savedGlobals(*game).pictures), (std::vector<int>{1, 3}));
}

TEST(GalleryFlags, LoadingAMappedSceneScriptSetsItsEFlag)
{
    auto game = makeStartUpGame("*call s_one\n" + std::string(kPlain));
    StartUpRun run(*game);
    EXPECT_EQ(run.state().extras.mappedScenes, 2);
    // The map holds the script without its label, so the load finds it.
    EXPECT_TRUE(testFlag(run.state().vars.E, 12));
    EXPECT_FALSE(testFlag(run.state().vars.E, 13));
    ASSERT_TRUE(SyncSystemData(run.engine(), false));
    EXPECT_TRUE(testFlag(savedGlobals(*game).E, 12));
}

TEST(Recollection, LoadingASceneUnlocksItAndItsNamedHeading)
{
    auto game = makeStartUpGame("*call s_talk\n*call s_sea\n" + std::string(kPlain));
    StartUpRun run(*game);
    ASSERT_TRUE(run.state().extras.recollection.present);
    // S_TALK and "*DAY ONE" over the bare "*"; S_SEA, whose label has no heading.
    EXPECT_EQ(setBits(run.state().vars.sceneFlags), (std::vector<int>{1, 4, 6}));
    ASSERT_TRUE(SyncSystemData(run.engine(), false));
    SystemData d = savedGlobals(*game);
    EXPECT_EQ(setBits(d.scenes), (std::vector<int>{1, 4, 6}));
}

TEST(ExtrasDefinitions, BadLinesAreTracedWithTheirPlace)
{
    auto game = std::make_unique<TestGame>("extras-bad");
    game->script("_config", test::kTextConfig).script("main", kPlain);
    game->script("view", ":VIEW_1\n{\nTYPE:0\nSET:1\nBOGUS:1\n}\n{\n1:AEV1\n}\n");
    game->script("sys_flashbak", "haru\n:haru\n散歩\n:END\n");
    game->write();
    g_traceEnabled = true;
    StartUpRun run(*game);
    g_traceEnabled = false;
    EXPECT_NE(run.err.find("view:5: unknown key 'BOGUS'\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("sys_flashbak:3: "), std::string::npos) << run.err;
    // The bad line is passed over: the view's sets still give the picture list.
    EXPECT_EQ(run.state().extras.pictures, std::vector<std::string>{"AEV1"});
}

RecollectionSlots someLists()
{
    RecollectionSlots slots;
    slots.scenes[2][0] = 4;
    slots.scenes[2][1] = 2;
    slots.scenes[9][0] = 6;
    std::strcpy(slots.names[2].data(), "fav");
    return slots;
}

TEST(PlayLists, SurviveARestartThroughKaisoDat)
{
    auto game = makeStartUpGame(kPlain);
    {
        StartUpRun run(*game);
        EXPECT_EQ(run.state().saves.recollection, RecollectionSlots{});
        run.state().saves.recollection = someLists();
        ASSERT_TRUE(SyncSystemData(run.engine(), false));
    }
    EXPECT_EQ(fileBytes(game->dir() / "kaiso.dat"), writeKaiso(someLists()));
    StartUpRun again(*game);
    EXPECT_EQ(again.state().saves.recollection, someLists());
    EXPECT_FALSE(again.state().extras.kaisoHeld);
    EXPECT_EQ(again.err.find("kaiso.dat"), std::string::npos);
}

TEST(PlayLists, ADamagedKaisoDatStartsEmptyListsAndIsKeptUntilOneChanges)
{
    std::vector<uint8_t> good = writeKaiso(someLists());
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> b = good;
        b[at] = value;
        return b;
    };
    std::vector<uint8_t> unnamed = good;
    std::fill(unnamed.begin() + 2000, unnamed.begin() + 2064, uint8_t{'x'});
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"short", std::vector<uint8_t>(good.begin(), good.begin() + 2639)},
        {"long", [&] { auto b = good; b.push_back(0); return b; }()},
        {"entry past the lists", with(8 * 200, 99)},
        {"entry naming a label", with(0, 5)},
        {"negative entry", with(3, 0x80)},
        {"name without its end", unnamed},
    };
    for (const auto& c : cases) {
        auto game = makeStartUpGame(kPlain);
        std::ofstream(game->dir() / "kaiso.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        StartUpRun run(*game);
        EXPECT_EQ(run.state().saves.recollection, RecollectionSlots{}) << c.what;
        EXPECT_TRUE(run.state().extras.kaisoHeld) << c.what;
        // One line on stderr, naming the file.
        size_t lines = 0;
        for (size_t at = run.err.find("kaiso.dat"); at != std::string::npos; at = run.err.find("kaiso.dat", at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << c.what << ": " << run.err;
        // Start-up and later syncs leave the file as it was...
        ASSERT_TRUE(SyncSystemData(run.engine(), false));
        EXPECT_EQ(fileBytes(game->dir() / "kaiso.dat"), c.bytes) << c.what;
        // ...until the player changes a list.
        run.state().saves.recollection.scenes[0][0] = 2;
        ASSERT_TRUE(SyncSystemData(run.engine(), false));
        RecollectionSlots changed;
        changed.scenes[0][0] = 2;
        EXPECT_EQ(fileBytes(game->dir() / "kaiso.dat"), writeKaiso(changed)) << c.what;
        EXPECT_FALSE(run.state().extras.kaisoHeld) << c.what;
    }
}

}  // namespace
}  // namespace varnel
