// Saving and loading in the real engine, headless: a game saved in the middle of a
// page with a sprite, music, a looped effect, two calls deep and a choice pending
// comes back in a fresh engine as it was; the global data only ever gains flags; a
// failed write keeps the old file; damaged slots are refused and listed as such.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "audio/Pcm.h"
#include "audio/ZereEncoder.h"
#include "common/TestGame.h"
#include "common/TestSurfaces.h"
#include "common/Trace.h"
#include "data/AtomicFile.h"
#include "data/SaveSlot.h"
#include "data/ShiftJis.h"
#include "data/SystemData.h"
#include "engine/SaveGame.h"
#include "engine/SaveLoadDialog.h"
#include "engine/StateFile.h"
#include "graphics/Canvas.h"
#include "graphics/PackedPictureEncoder.h"
#include "graphics/PngFile.h"
#include "text/TextTestGame.h"

namespace varnel {
namespace {

using test::solid;
using test::packed;
using test::EngineHarness;
using test::TempDir;
using test::TestGame;

PcmBuffer tone(double seconds)
{
    PcmBuffer p;
    p.format = PcmFormat{1, 22050};
    const size_t frames = static_cast<size_t>(22050 * seconds);
    p.data.resize(frames * 2);
    for (size_t f = 0; f < frames; ++f)
        storeSample(p.data.data() + 2 * f, (f / 10) % 2 ? int16_t{-9000} : int16_t{9000});
    return p;
}

// A page begins before the scene is set up, so a fresh engine can stop at its first
// click and load from there; the scene, music, looped effect, title and two calls
// follow; the second call shows half a page of text and offers a choice.
const char kMain[] =
    "!S000=0\n"
    "!S028=1\n"
    "はじめ\n"
    "\\\n"
    "*gra ABG1\n"
    "*spr BCHR1\n"
    "*music 1\n"
    "*seloop RAIN\n"
    "*title 第二章\n"
    "*call SUBA\n"
    "!V003=3\n"
    "戻りました\n"
    "\\\n";
const char kSubA[] = "*call SUBB\n!V004=4\n";
const char kSubB[] =
    "葵「こんにちは、世界。\n"
    "*select\n"
    "{はい\n"
    "!V001=1\n"
    "{いいえ\n"
    "!V001=2\n"
    "}\n"
    "!V002=V001+10\n";

// The text tests' game definition with the name plate inside the window, so every
// redraw of the window shows the same plate.
std::string saveConfig()
{
    std::string config = test::kTextConfig;
    const size_t at = config.find("NP_OFS_Y:384");
    config.replace(at, 12, "NP_OFS_Y:424");
    return config;
}

std::unique_ptr<TestGame> makeGame()
{
    auto game = std::make_unique<TestGame>("save");
    game->script("_config", saveConfig()).script("main", kMain).script("SUBA", kSubA).script("SUBB", kSubB);
    Surface mask = solid(40, 60, packColour(255, 255, 255));
    game->entry("vn_gra.vrl", "ABG1", packed(solid(800, 600, packColour(90, 120, 150))))
        .entry("vn_gra.vrl", "BCHR1", packed(solid(40, 60, packColour(200, 0, 0))))
        .entry("vn_gra.vrl", "MCHR1", packed(mask));
    game->entry("vn_bgm.vrl", "M01", encodeZereMusic(tone(1.0), 0));
    game->entry("vn_se2.vrl", "RAIN", encodeZereEffect(tone(0.5)));
    game->write();
    return game;
}

struct GameRun {
    std::unique_ptr<EngineHarness> harness;
    std::vector<nlohmann::json> states;
    std::vector<std::string> shots;  // PNG bytes
    int exitCode = -1;
    const EngineState& state() const { return harness->engine->state; }
    Engine& engine() { return *harness->engine; }
};

// Runs the input; "state" and "shot" lines without a file name are numbered here.
GameRun runGame(const TestGame& game, const std::string& input, const TempDir& out)
{
    GameRun run;
    const test::ObservedInput observed = test::numberObservations(input, out.path());
    run.harness = std::make_unique<EngineHarness>(game.dir(), observed.text);
    run.exitCode = run.harness->run();
    run.states = test::readObservedStates(observed);
    for (const auto& f : observed.shotFiles) run.shots.push_back(test::readFile(f));
    return run;
}

std::string setting(GameRun& run, const std::string& name)
{
    return run.harness->settings.values[MemorySettingsBackend::Key{"Software\\Testers\\Text", "TEXT", name}];
}

// What must match between the saved and the loaded game: everything but the clocks.
nlohmann::json comparable(nlohmann::json j)
{
    for (const char* key : {"timeMs", "idlePassCount", "tickCount"}) j.erase(key);
    j["audio"].erase("voicePlaying");
    return j;
}

TEST(SaveGame, RoundTripInAFreshEngine)
{
    auto game = makeGame();
    TempDir out("save-out");
    // Save at the pending choice through the save dialog the "s" key opens.
    GameRun saved = runGame(*game, "settle\nclick 400 300\nsettle\nstate\nshot\ntype s\ndialog save 3\nstate\n", out);
    ASSERT_EQ(saved.states.size(), 2u);
    const nlohmann::json& before = saved.states[0];
    ASSERT_EQ(before["choiceMode"], 1);
    ASSERT_EQ(before["script"]["callDepth"], 2);
    ASSERT_EQ(before["audio"]["track"], 1);
    ASSERT_EQ(before["audio"]["loop"], "RAIN");
    ASSERT_EQ(before["scene"]["background"], "ABG1");
    const std::filesystem::path slot = game->dir() / "save" / "save03.dat";
    ASSERT_TRUE(std::filesystem::exists(slot));
    EXPECT_EQ(std::filesystem::file_size(slot), kSlotFileSize);
    const nlohmann::json& listed = saved.states[1]["slots"];
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["slot"], 3);
    EXPECT_EQ(listed[0]["date"].get<std::string>().substr(0, 17), "2001/01/01 00:00:");
    EXPECT_EQ(listed[0]["title"], "第二章");
    EXPECT_EQ(listed[0]["damaged"], false);
    EXPECT_EQ(saved.states[1]["lastSaveSlot"], 3);

    // A fresh engine stops at the first click wait, before any of the scene exists,
    // and loads the slot from the load dialog.
    GameRun loaded = runGame(*game, "settle\ntype l\ndialog load 3\nsettle\nstate\nshot\n", out);
    ASSERT_EQ(loaded.states.size(), 1u);
    nlohmann::json after = comparable(loaded.states[0]);
    nlohmann::json expected = comparable(before);
    // The fresh engine has not saved anything: its last saved slot differs.
    after.erase("lastSaveSlot");
    expected.erase("lastSaveSlot");
    expected.erase("slots");
    after.erase("slots");
    EXPECT_EQ(after, expected) << "saved:\n" << expected.dump(1) << "\nloaded:\n" << after.dump(1);
    ASSERT_EQ(loaded.shots.size(), 1u);
    EXPECT_TRUE(saved.shots[0] == loaded.shots[0]) << "the screen after loading differs from the saved one";

    // The choice goes on where it stood, and the calls return through the stack.
    GameRun picked =
        runGame(*game, "settle\ntype l\ndialog load 3\nsettle\nwait 300\nclick 400 259\nsettle\nstate\n", out);
    ASSERT_EQ(picked.states.size(), 1u);
    EXPECT_EQ(picked.states[0]["V"]["2"], 12);
    EXPECT_EQ(picked.states[0]["V"]["4"], 4);
    EXPECT_EQ(picked.states[0]["V"]["3"], 3);
    EXPECT_EQ(picked.states[0]["script"]["callDepth"], 0);
}

TEST(SaveGame, QuickSaveAndTheLastSavedSlot)
{
    auto game = makeGame();
    TempDir out("save-out");
    // The quick save shows its notice before the comment is written: the settle waits for both.
    GameRun run = runGame(*game, "settle\nclick 400 300\nsettle\ntype q\nsettle\nstate\n", out);
    ASSERT_EQ(run.states.size(), 1u);
    const nlohmann::json& slots = run.states[0]["slots"];
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0]["slot"], 99);
    EXPECT_EQ(slots[0]["comment"], "Quick Save");
    EXPECT_EQ(run.states[0]["lastSaveSlot"], 0);

    Engine& e = run.engine();
    EXPECT_TRUE(SaveGame(e, 61, true));
    EXPECT_EQ(e.state.saves.lastSaveSlot, 0);
    EXPECT_TRUE(SaveGame(e, 60, true));
    EXPECT_EQ(e.state.saves.lastSaveSlot, 60);
    EXPECT_EQ(setting(run, "LastSaveSlot"), "60");
    EXPECT_TRUE(WriteSlotComment(e, 60, std::string(40, 'k')));
    const std::string bytes = test::readFile(game->dir() / "save" / "save60.dat");
    EXPECT_EQ(std::string(bytes.data() + 96), std::string(30, 'k'));
    EXPECT_FALSE(WriteSlotComment(e, 12, "no such slot"));
}

TEST(SaveGame, AFailedWriteKeepsTheOldSlotAndSaysSo)
{
    auto game = makeGame();
    TempDir out("save-out");
    GameRun run = runGame(*game, "settle\nclick 400 300\nsettle\n", out);
    Engine& e = run.engine();
    ASSERT_TRUE(SaveGame(e, 5, true));
    const std::string old = test::readFile(game->dir() / "save" / "save05.dat");
    const std::string oldGlobal = test::readFile(game->dir() / "save0.dat");
    e.state.vars.V[7] = 77;  // the next save would differ
    for (size_t failAfter : {size_t{0}, size_t{1000}, kSlotFileSize - 1}) {
        simulateFullDiskAfter(failAfter);
        e.state.saves.lastWriteError.clear();
        const bool ok = SaveGame(e, 5, true);
        simulateFullDiskAfter(std::nullopt);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(e.state.saves.lastWriteError.empty());
        EXPECT_EQ(test::readFile(game->dir() / "save" / "save05.dat"), old) << failAfter;
        EXPECT_EQ(test::readFile(game->dir() / "save0.dat"), oldGlobal) << failAfter;
        EXPECT_FALSE(e.state.modalBusy);
    }
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(game->dir() / "save"))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u) << "a temporary file was left behind";
}

// On a disk with room for one slot but not two, a save with its comment is one write:
// it succeeds whole and says nothing of a failure.
TEST(SaveGame, TheCommentIsPartOfTheOneWrite)
{
    auto game = makeGame();
    TempDir out("save-out");
    GameRun run = runGame(*game, "settle\nclick 400 300\nsettle\n", out);
    Engine& e = run.engine();
    ASSERT_TRUE(SyncSystemData(e, false));  // the global data is written before the disk fills
    const struct {
        const char* what;
        std::function<void()> save;
        int slot;
        const char* comment;
    } rows[] = {
        {"quick save", [&] { QuickSave(e); }, 99, "Quick Save"},
        {"save with a comment", [&] { EXPECT_TRUE(SaveGame(e, 5, true, "memo")); }, 5, "memo"},
        {"save with a comment longer than 30 bytes", [&] { EXPECT_TRUE(SaveGame(e, 6, true, std::string(40, 'c'))); },
         6, "cccccccccccccccccccccccccccccc"},
    };
    for (const auto& row : rows) {
        e.state.saves.lastWriteError.clear();
        simulateFreeSpace(kSlotFileSize + 20000);
        row.save();
        simulateFreeSpace(std::nullopt);
        EXPECT_EQ(e.state.saves.lastWriteError, "") << row.what;
        char name[16];
        std::snprintf(name, sizeof name, "save%02d.dat", row.slot);
        const std::string bytes = test::readFile(game->dir() / "save" / name);
        ASSERT_EQ(bytes.size(), kSlotFileSize) << row.what;
        EXPECT_EQ(std::string(bytes.data() + slot_offset::comment), row.comment) << row.what;
    }
}

TEST(SaveGame, DamagedSlotsAreNotLoaded)
{
    auto game = makeGame();
    TempDir out("save-out");
    GameRun run = runGame(*game, "settle\nclick 400 300\nsettle\n", out);
    Engine& e = run.engine();
    ASSERT_TRUE(SaveGame(e, 1, true));
    const std::string good = test::readFile(game->dir() / "save" / "save01.dat");
    auto withInt = [&](int index, int32_t value) {
        std::string b = good;
        const auto v = static_cast<uint32_t>(value);
        for (int k = 0; k < 4; ++k)
            b[17570 + static_cast<size_t>(index) * 4 + static_cast<size_t>(k)] = static_cast<char>(v >> (8 * k));
        return b;
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"short file", good.substr(0, 1000)},
        {"call depth 10", withInt(snap::callDepth, 10)},
        {"row 1000", withInt(snap::row, 1000)},
        {"position past the script", withInt(snap::resumePos, 200000)},
        {"position past the stored size", withInt(snap::scriptSize, 10)},
        {"page counter at the top of int", withInt(snap::pageCounter, 2147483647)},
        // What only the game can tell: the listing checks it as the loader does.
        {"all zero bytes", std::string(kSlotFileSize, '\0')},
        {"script not in the game",
         [&] {
             std::string b = good;
             b.replace(slot_offset::names + 300, 6, std::string("NOSUCH", 6));
             return b;
         }()},
        {"read position past the script's end",
         [&] {
             std::string b = withInt(snap::scriptSize, 200000);
             const auto v = static_cast<uint32_t>(199000);
             for (size_t k = 0; k < 4; ++k)
                 b[slot_offset::snapshot + snap::resumePos * 4 + k] = static_cast<char>(v >> (8 * k));
             return b;
         }()},
        {"page scene without a comma",
         [&] {
             std::string b = good;
             b.replace(slot_offset::historyScene, 5, std::string("ABG1\0", 5));
             return b;
         }()},
    };
    int slot = 10;
    for (const auto& c : cases) {
        std::ofstream(game->dir() / "save" / ("save" + std::to_string(slot) + ".dat"), std::ios::binary) << c.bytes;
        const nlohmann::json before = comparable(engineStateJson(e));
        EXPECT_FALSE(LoadGame(e, slot, false)) << c.what;
        EXPECT_EQ(comparable(engineStateJson(e)), before) << c.what;
        ++slot;
    }
    const nlohmann::json slots = engineStateJson(e)["slots"];
    ASSERT_EQ(slots.size(), 1u + std::size(cases));
    EXPECT_EQ(slots[0]["damaged"], false);
    for (size_t i = 1; i < slots.size(); ++i) EXPECT_EQ(slots[i]["damaged"], true) << slots[i].dump();
    // A missing slot is no load, and no message.
    EXPECT_FALSE(LoadGame(e, 40, false));
}

// A save at a click wait inside a line, once the backlog keeps 200 lines, records a
// write position past the 200 stored lines (the bytes typed so far of the current
// line); it loads again, and so do slots written that way before.
TEST(SaveGame, ASaveInsideALineWithAFullBacklogLoads)
{
    TestGame game("save-backlog");
    game.script("_config", test::kTextConfig)
        .script("main", "!S028=1\n:L\n行▽\n!V001=V001+1\n*if (V001<210) L\n前半の文〓後半\n\\\n");
    game.write();
    TempDir out("save-out");
    GameRun run = runGame(game, "settle\n", out);
    Engine& e = run.engine();
    EngineState& s = e.state;
    ASSERT_EQ(s.saves.backlogLines, 200);
    ASSERT_EQ(s.saves.backlogOffset, 200 * 70 + 8) << "the save is meant to stop after 前半の文";
    ASSERT_TRUE(SaveGame(e, 99, true));
    s.vars.V[1] = 0;
    s.backlog.spare[0] = 'x';  // typed after the save: not part of the loaded game
    EXPECT_TRUE(LoadGame(e, 99, true));
    EXPECT_EQ(s.vars.V[1], 210);
    EXPECT_EQ(s.saves.backlogOffset, 200 * 70 + 8);
    EXPECT_EQ(s.backlog.spare[0], '\0');

    const std::string good = test::readFile(game.dir() / "save" / "save99.dat");
    auto withOffset = [&](int32_t value) {
        std::string b = good;
        const auto v = static_cast<uint32_t>(value);
        for (size_t k = 0; k < 4; ++k)
            b[slot_offset::snapshot + snap::backlogOffset * 4 + k] = static_cast<char>(v >> (8 * k));
        return b;
    };
    const struct {
        int32_t offset;
        bool loads;
    } rows[] = {{0, true}, {14000, true}, {14008, true}, {14069, true}, {14070, false}, {-1, false}};
    for (const auto& row : rows) {
        std::ofstream(game.dir() / "save" / "save98.dat", std::ios::binary) << withOffset(row.offset);
        EXPECT_EQ(LoadGame(e, 98, true), row.loads) << row.offset;
    }
}

// A script may type more lines than the page's 20 rows before a page break. A save
// taken down there keeps the cursor row it had and loads again.
TEST(SaveGame, ASaveBelowTheLastRowOfThePageLoads)
{
    std::string text = "!S028=1\n";
    for (int i = 0; i < 24; ++i) text += "行\n";
    text += "最後〓\n\\\n";
    TestGame game("save-deep-row");
    game.script("_config", test::kTextConfig).script("main", text);
    game.write();
    TempDir out("save-out");
    GameRun run = runGame(game, "settle\n", out);
    Engine& e = run.engine();
    EngineState& s = e.state;
    const int row = s.messageWindow.row;
    ASSERT_GT(row, 19);
    ASSERT_TRUE(SaveGame(e, 7, true));
    s.messageWindow.row = 0;
    EXPECT_TRUE(LoadGame(e, 7, true));
    EXPECT_EQ(s.messageWindow.row, row);

    // A cursor beyond the bound is kept at the bound, so the save still loads.
    s.messageWindow.row = 5000;
    ASSERT_TRUE(SaveGame(e, 8, true));
    EXPECT_TRUE(LoadGame(e, 8, true));
    EXPECT_EQ(s.messageWindow.row, kMaxCursorRow);
}

// Music and a looping effect a slot asks to restart but the game lacks (a slot of an
// earlier build) are named in the trace with the place the loaded game resumes at, and
// its slot, as a script line asking for a missing sound is.
TEST(SaveGame, SoundsALoadCannotRestartNameThePlaceItResumesAt)
{
    TestGame game("save-sounds");
    game.script("_config", test::kTextConfig).script("main", "!S028=1\n*music 7\n一行目\n\\\n二行目\n\\\n");
    game.write();
    TempDir out("save-out");
    GameRun run = runGame(game, "settle\n", out);
    Engine& e = run.engine();
    ASSERT_EQ(e.state.vars.S[5], 7);
    ASSERT_TRUE(SaveGame(e, 5, true));
    const std::filesystem::path file = game.dir() / "save" / "save05.dat";
    const std::string bytes = test::readFile(file);
    SlotReadResult read = readSaveSlot(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(read.slot);
    read.slot->names.loopedEffect = {'S', 'E', 'G', 'O', 'N', 'E'};
    const std::vector<uint8_t> patched = writeSaveSlot(*read.slot);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(patched.data()), static_cast<std::streamsize>(patched.size()));

    g_traceEnabled = true;
    testing::internal::CaptureStderr();
    const bool loaded = LoadGame(e, 5, true);
    const std::string err = testing::internal::GetCapturedStderr();
    g_traceEnabled = false;
    EXPECT_TRUE(loaded);
    for (const char* line : {"main:4: load slot 5: music 'M07' not found", "main:4: load slot 5: sound 'SEGONE' not found"})
        EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
}

// A save folder that cannot be looked into (no permission; a loop of links, which
// fails the same way for any user) ends nothing: the dialog lists what it can and
// names the folder, saving says it failed, loading does nothing.
TEST(SaveLoadDialog, AFolderThatCannotBeReadIsNamedNotFatal)
{
    const struct {
        const char* what;
        bool needsPermissions;
        std::function<void(const std::filesystem::path&)> make;
    } rows[] = {
        {"a loop of links", false,
         [](const std::filesystem::path& save) { std::filesystem::create_directory_symlink("save", save); }},
        {"no permission", true,
         [](const std::filesystem::path& save) {
             std::filesystem::create_directory(save);
             std::filesystem::permissions(save, std::filesystem::perms::none);
         }},
    };
    for (const auto& row : rows) {
        if (row.needsPermissions && ::geteuid() == 0) continue;  // root enters any folder
        auto game = makeGame();
        TempDir out("save-out");
        row.make(game->dir() / "save");
        testing::internal::CaptureStderr();
        GameRun run = runGame(*game,
                              "settle\nclick 400 300\nsettle\ntype l\ndialog list\ndialog close\n"
                              "type s\ndialog save 3\ndialog close\nstate\n",
                              out);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(run.states.size(), 1u) << row.what;
        EXPECT_EQ(run.states[0]["slots"].size(), 0u) << row.what;
        EXPECT_NE(err.find("セーブデータのフォルダを読み取れません。\n" + (game->dir() / "save").string() + "\n"),
                  std::string::npos)
            << row.what << err;
        EXPECT_NE(err.find("dialog: 99\t 未登録"), std::string::npos) << row.what;
        EXPECT_NE(err.find("ゲームをセーブできませんでした。"), std::string::npos) << row.what;
        std::string problem;
        EXPECT_EQ(listSlotRows(run.engine(), true, &problem).size(), 98u) << row.what;
        EXPECT_NE(problem.find("save"), std::string::npos) << row.what;
        EXPECT_FALSE(LoadGame(run.engine(), 3, false)) << row.what;
        if (row.needsPermissions) std::filesystem::permissions(game->dir() / "save", std::filesystem::perms::owner_all);
    }
}

// Temporary files a crash left during a save go at the next start; nothing else does.
TEST(SaveGame, StartUpRemovesTheTemporariesACrashLeft)
{
    const struct {
        const char* path;
        bool removed;
    } rows[] = {
        {"save/save03.dat.tmpAb12Cd", true},  {"save/save99.dat.tmpzzzzzz", true}, {"save0.dat.tmpQ1w2E3", true},
        {"kaiso.dat.tmp000000", true},        {"save/save03.dat", false},  // a slot
        {"save/save03.dat.tmp", false},                                    // not a name the engine makes
        {"save/save03.dat.tmpAb12C", false},  {"save/save3.dat.tmpAb12Cd", false}, {"save/notes.txt.tmpAb12Cd", false},
        {"save/save0.dat.tmpAb12Cd", false},  // the global data lives beside "save/"
        {"save03.dat.tmpAb12Cd", false},      // slots live in "save/"
        {"save/save03.dat.tmpAb-2Cd", false},
    };
    auto game = makeGame();
    TempDir out("save-out");
    std::filesystem::create_directories(game->dir() / "save");
    for (const auto& row : rows) std::ofstream(game->dir() / row.path) << "x";
    GameRun run = runGame(*game, "settle\n", out);
    for (const auto& row : rows) EXPECT_EQ(!std::filesystem::exists(game->dir() / row.path), row.removed) << row.path;
}

TEST(SystemData, FirstRunWritesTheZeroFileAndGameClearReachesItAtOnce)
{
    TestGame game("sysdata");
    game.script("_config", test::kTextConfig).script("main", "はじめ\n\\\n*gameclr\nおわり\n\\\n");
    game.write();
    TempDir out("save-out");
    GameRun run = runGame(game, "settle\n", out);
    std::string file = test::readFile(game.dir() / "save0.dat");
    ASSERT_EQ(file.size(), kSystemDataSize);
    std::vector<uint8_t> zeros(kSystemDataBody, 0);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), writeSystemData(SystemData{}));
    EXPECT_EQ(test::readFile(game.dir() / "kaiso.dat"), std::string(kKaisoSize, '\0'));

    // "gameclr" sets E999 and writes it before the script goes on.
    Engine& e = run.engine();
    (void)e;
    GameRun cleared = runGame(game, "settle\nclick 400 300\nsettle\n", out);
    file = test::readFile(game.dir() / "save0.dat");
    SystemData d;
    ASSERT_TRUE(readSystemData(std::vector<uint8_t>(file.begin(), file.end()), d));
    EXPECT_TRUE(d.E[999 >> 3] & (1 << (999 & 7)));
}

TEST(SystemData, FlagsOnlyGrowAndADamagedFileClearsOnlyReadMarks)
{
    auto game = makeGame();
    TempDir out("save-out");
    GameRun run = runGame(*game, "settle\n", out);
    Engine& e = run.engine();
    EngineState& s = e.state;
    setFlag(s.textFlow.readMarks, 5, true);
    ASSERT_TRUE(SaveGame(e, 1, true));
    // Marks and global flags gained after the save survive loading the older slot.
    setFlag(s.textFlow.readMarks, 6, true);
    setFlag(s.vars.E, 12, true);
    ASSERT_TRUE(LoadGame(e, 1, true));
    EXPECT_TRUE(testFlag(s.textFlow.readMarks, 5));
    EXPECT_TRUE(testFlag(s.textFlow.readMarks, 6));
    EXPECT_TRUE(testFlag(s.vars.E, 12));

    // A damaged file: the read marks go, the flags the engine holds stay and are written.
    std::string file = test::readFile(game->dir() / "save0.dat");
    file[3000] ^= 1;
    std::ofstream(game->dir() / "save0.dat", std::ios::binary) << file;
    setFlag(s.vars.galleryFlags, 3, true);
    s.scene.spriteShowCounter = 41;
    ASSERT_TRUE(SyncSystemData(e, false));
    EXPECT_FALSE(testFlag(s.textFlow.readMarks, 5));
    EXPECT_TRUE(testFlag(s.vars.E, 12));
    file = test::readFile(game->dir() / "save0.dat");
    SystemData d;
    ASSERT_TRUE(readSystemData(std::vector<uint8_t>(file.begin(), file.end()), d));
    EXPECT_TRUE(d.E[1] & (1 << 4));
    EXPECT_TRUE(d.pictures[0] & (1 << 3));
    EXPECT_EQ(d.counter(), 41u);
    EXPECT_EQ(d.readMarks[0], 0);
    // Start-up takes the counter from the file.
    s.scene.spriteShowCounter = 0;
    ASSERT_TRUE(SyncSystemData(e, true));
    EXPECT_EQ(s.scene.spriteShowCounter, 41u);
    // The global integers go to the settings.
    s.vars.G[3] = 33;
    ASSERT_TRUE(SyncSystemData(e, false));
    EXPECT_EQ(setting(run, "GV03"), "33");
}

// A close attempt writes the global data first, also when a modal operation or an
// effect then refuses it.
TEST(SystemData, TheCloseQuerySyncsBeforeItRefuses)
{
    auto game = makeGame();
    TempDir out("save-out");
    GameRun run = runGame(*game, "settle\n", out);
    Engine& e = run.engine();
    // The run ended by closing the window; the engine is asked again as if it still ran.
    e.state.quitRequested = false;
    const struct {
        const char* what;
        bool modal, effect;
        int mark;
    } rows[] = {{"modal operation", true, false, 9}, {"effect", true, true, 10}};
    for (const auto& row : rows) {
        e.state.modalBusy = row.modal;
        e.state.effectBusy = row.effect;
        setFlag(e.state.textFlow.readMarks, row.mark, true);
        EXPECT_FALSE(e.onCloseQuery()) << row.what;
        const std::string file = test::readFile(game->dir() / "save0.dat");
        SystemData d;
        ASSERT_TRUE(readSystemData(std::vector<uint8_t>(file.begin(), file.end()), d)) << row.what;
        EXPECT_TRUE(testFlag(d.readMarks, row.mark)) << row.what;
    }
    e.state.modalBusy = e.state.effectBusy = false;
    e.state.interruptRequest = 0;
}

TEST(SaveLoadDialog, RolesCommentsDeleteAndAbsentSlots)
{
    auto game = makeGame();
    TempDir out("save-out");
    GameRun run = runGame(*game,
                          "settle\nclick 400 300\nsettle\n"
                          "type s\ndialog save 99\ndialog save 2\n"  // the save role has no slot 99
                          "type l\ndialog load 7\ndialog comment 2 xとても 長い コメントを書いておきます１２３\n"
                          "dialog close\nstate\n"
                          "type l\nanswer cancel\ndialog delete 2\ndialog close\nstate\n"
                          "type l\nanswer ok\ndialog delete 2\ndialog close\nstate\n",
                          out);
    ASSERT_EQ(run.states.size(), 3u);
    const nlohmann::json& first = run.states[0]["slots"];
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["slot"], 2);
    // 30 bytes of Shift-JIS: the comment is cut without splitting a character.
    EXPECT_EQ(first[0]["comment"], "xとても 長い コメントを書いて");
    EXPECT_EQ(run.states[1]["slots"].size(), 1u) << "cancelled delete";
    EXPECT_EQ(run.states[2]["slots"].size(), 0u);
    EXPECT_FALSE(run.state().saves.dialogOpen);
    EXPECT_TRUE(run.state().interpreterEnabled);
}

// A comment keeps every character Shift-JIS can hold; the others become "？", the cut
// at 30 bytes falls between characters, and the stored comment is never wiped.
TEST(SaveLoadDialog, CommentsKeepWhatShiftJisCanHold)
{
    const struct {
        const char* typed;
        const char* kept;
    } rows[] = {
        {"abc😀def", "abc？def"},
        {"①②Ⅻ", "①②？"},
        {"plain", "plain"},
        {"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", "？？？？？？？？？？？？？？？"},
        {"a😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", "a？？？？？？？？？？？？？？"},
    };
    auto game = makeGame();
    TempDir out("save-out");
    std::string input = "settle\nclick 400 300\nsettle\ntype q\n";
    for (const auto& row : rows)
        input += std::string("type l\ndialog comment 99 ") + row.typed + "\ndialog close\nstate\n";
    GameRun run = runGame(*game, input, out);
    ASSERT_EQ(run.states.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        ASSERT_EQ(run.states[i]["slots"].size(), 1u);
        EXPECT_EQ(run.states[i]["slots"][0]["comment"], rows[i].kept) << rows[i].typed;
    }
    // Bytes that are not UTF-8 at all count as characters that cannot be kept.
    EXPECT_EQ(utf8ToSjisLossy("a\xFF\xC3(b"), "a\x81\x48\x81\x48(b");
}

// Sorting compares the Shift-JIS bytes the slots hold (ASCII letters without case),
// not the UTF-8 the rows carry.
TEST(SaveLoadDialog, SortingFollowsShiftJisBytes)
{
    const struct {
        int column;
        std::vector<std::string> texts;  // in slot order
        std::vector<int> ascending;      // slots
    } rows[] = {
        {3, {"一", "亜", "あ", "Ａ"}, {4, 3, 2, 1}},
        {2, {" 漢", " かな", " カナ", " abc"}, {4, 2, 3, 1}},
        {3, {"b", "A", "a", "B"}, {2, 3, 1, 4}},
        {1, {"2001/01/02", " 未登録", "2000/12/31", " 未登録"}, {2, 4, 3, 1}},
    };
    for (const auto& row : rows) {
        std::vector<SaveSlotRow> list;
        for (size_t i = 0; i < row.texts.size(); ++i) {
            SaveSlotRow r;
            r.slot = static_cast<int>(i) + 1;
            r.number = "0" + std::to_string(r.slot);
            (row.column == 1 ? r.date : row.column == 2 ? r.detail : r.comment) = row.texts[i];
            list.push_back(r);
        }
        int toggle = -1;
        sortSlotRows(list, row.column, toggle);
        std::vector<int> order;
        for (const SaveSlotRow& r : list) order.push_back(r.slot);
        EXPECT_EQ(order, row.ascending) << row.texts[0];
        sortSlotRows(list, row.column, toggle);
        std::vector<int> reversed;
        for (const SaveSlotRow& r : list) reversed.push_back(r.slot);
        std::vector<int> expected(row.ascending.rbegin(), row.ascending.rend());
        // Equal keys keep their order in both directions, so only rows of distinct keys
        // come back exactly reversed.
        if (row.column == 2 || row.texts[0] == "一") EXPECT_EQ(reversed, expected) << row.texts[0];
    }
}

TEST(SaveLoadDialog, BarButtonsMenuEntriesAndQuickLoadLeadThere)
{
    auto game = makeGame();
    TempDir out("save-out");
    GameRun run = runGame(*game,
                          "settle\nclick 400 300\nsettle\n"
                          "menu 記録\ndialog save 4\n"
                          "menu セーブ\nclick 400 300 right\ndialog save 6\n"
                          "menu クイックセーブ\nclick 400 300 right\n"
                          "menu 読込\ndialog list\ndialog close\nstate\n"
                          "wait 300\nclick 400 259\nsettle\nstate\n"
                          "menu クイックロード\nclick 400 300 right\nwait 500\nkey Left\nkey Enter\nsettle\nstate\n",
                          out);
    ASSERT_EQ(run.states.size(), 3u);
    std::vector<int> slots;
    for (const auto& slot : run.states[0]["slots"]) slots.push_back(slot["slot"]);
    EXPECT_EQ(slots, (std::vector<int>{4, 6, 99}));
    for (const MenuItem& item : run.harness->platform->menuItems())
        if (item.caption == "記録" || item.caption == "読込") EXPECT_TRUE(item.enabled) << item.caption;
    // After a pick, the quick load (question answered yes) brings the choice back.
    EXPECT_EQ(run.states[1]["choiceMode"], 0);
    EXPECT_EQ(run.states[1]["V"]["2"], 12);
    EXPECT_EQ(run.states[2]["choiceMode"], 1);
    EXPECT_EQ(run.states[2]["promptKind"], 0);
    EXPECT_FALSE(run.states[2]["V"].contains("2"));
}

// The demo's save scene: saving on its second page and loading in a fresh engine
// stopped on the first brings back the same text, picture and state; the "save" and
// "load" commands open the dialog and the story goes on after it.
TEST(DemoSave, SaveAnywhereAndComeBack)
{
    const std::filesystem::path demo = std::filesystem::path(VARNEL_SOURCE_DIR) / "demo";
    TestGame game("demo-save");
    game.script("_config", test::readFile(demo / "scripts" / "_config.txt"))
        .script("main", test::readFile(demo / "scripts" / "save_demo.txt"));
    for (const char* name : {"A_PARK", "BAOI", "MAOI", "sys_tw", "sys_tw1", "sys_clickw"}) {
        Surface picture;
        ASSERT_TRUE(readPng((demo / "pictures" / (std::string(name) + ".png")).string(), picture).ok()) << name;
        game.entry("vn_gra.vrl", name, *EncodePackedPictureSmallest(picture));
    }
    game.write();
    TempDir out("save-out");
    GameRun saved = runGame(game, "settle\nwait 200\nclick 400 300\nsettle\nstate\nshot\ntype s\ndialog save 1\n", out);
    ASSERT_EQ(saved.states.size(), 1u);
    EXPECT_EQ(saved.states[0]["scene"]["background"], "A_PARK");
    GameRun loaded = runGame(game, "settle\ntype l\ndialog load 1\nsettle\nstate\nshot\n", out);
    ASSERT_EQ(loaded.states.size(), 1u);
    nlohmann::json a = comparable(saved.states[0]), b = comparable(loaded.states[0]);
    for (auto* j : {&a, &b}) {
        j->erase("slots");
        j->erase("lastSaveSlot");
    }
    EXPECT_EQ(a, b) << a.dump(1) << "\n" << b.dump(1);
    EXPECT_TRUE(saved.shots[0] == loaded.shots[0]) << "the screen after loading differs";

    // Through the script's own "save" and "load": the dialogs open and close, the
    // story reaches its end.
    GameRun tour = runGame(game,
                           "settle\nwait 200\nclick 400 300\nsettle\nwait 200\nclick 400 300\nsettle\n"
                           "wait 200\nclick 400 300\nsettle\ndialog save 2\nsettle\nwait 200\nclick 400 300\nsettle\n"
                           "dialog close\nsettle\nstate\n",
                           out);
    ASSERT_EQ(tour.states.size(), 1u);
    ASSERT_EQ(tour.states[0]["slots"].size(), 2u);
    EXPECT_EQ(tour.states[0]["slots"][1]["slot"], 2);
    EXPECT_EQ(tour.states[0]["slots"][1]["title"], "セーブとロードの見本");
    EXPECT_EQ(tour.states[0]["audio"]["loop"], "");
    EXPECT_EQ(tour.states[0]["scene"]["spriteList"], "");
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

// Tells whether anyone opened a FIFO for reading: while a reader has it open, a
// non-blocking open for writing succeeds, and closing it again lets the reader go on
// (it reads an end of file), so a faulty reader cannot hang the test either.
class FifoWatch {
public:
    explicit FifoWatch(std::filesystem::path path) : path_(std::move(path))
    {
        EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0) << path_;
        thread_ = std::thread([this] {
            while (!stop_) {
                const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
                struct stat st {};
                if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) opened_ = true;
                if (fd >= 0) ::close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~FifoWatch()
    {
        stop_ = true;
        thread_.join();
    }
    bool opened() const { return opened_; }

private:
    std::filesystem::path path_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    std::thread thread_;
};

// A FIFO under the name of the global data or the play lists is refused like a damaged
// file, without being opened, and start-up goes on.
TEST(SystemData, FilesThatAreNotRegularFilesAreRefusedUnopened)
{
    auto game = makeGame();
    TempDir out("save-out");
    FifoWatch save0(game->dir() / "save0.dat");
    FifoWatch kaiso(game->dir() / "kaiso.dat");
    testing::internal::CaptureStderr();
    GameRun run = runGame(*game, "settle\n", out);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(save0.opened());
    EXPECT_FALSE(kaiso.opened());
    EXPECT_NE(err.find("kaiso.dat: not a play-list file of"), std::string::npos) << err;
    // The sync put the global data in a file of its own in the FIFO's place.
    EXPECT_TRUE(std::filesystem::is_regular_file(game->dir() / "save0.dat"));

    // Anything else that is no regular file reads as no bytes, unopened.
    std::optional<std::vector<uint8_t>> bytes = readWholeFile((game->dir() / "kaiso.dat").string());
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->empty());
    EXPECT_FALSE(kaiso.opened());
}

}  // namespace
}  // namespace varnel
