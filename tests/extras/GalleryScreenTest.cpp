// The gallery viewer in the running engine, headless: automatic unlocking when a view
// has no "PLATE2", the percentage digits, page turning with NEXT and PREV, the menu
// button of the view itself, hover highlights that fade back, a replayed scene that
// comes back to its view, and pages whose images are missing.

#include <gtest/gtest.h>

#include "common/TestGame.h"
#include "common/TestSurfaces.h"
#include "data/SystemData.h"
#include "engine/SaveGame.h"
#include "extras/GalleryScreen.h"
#include "common/Trace.h"
#include "script/ScriptText.h"
#include "script/VariableBank.h"
#include "text/TextTestGame.h"

namespace varnel {
namespace {

using test::EngineHarness;
using test::TestGame;

constexpr uint32_t kNormal = packColour(10, 20, 30);
constexpr uint32_t kHighlight = packColour(200, 210, 220);
constexpr uint32_t kPlateColour = packColour(50, 60, 70);
constexpr int kDigitW = 8, kDigitH = 10;

// Digit d is grey 10 + 20 d, fully opaque.
Surface digitStrip()
{
    Surface s(2 * kDigitW, 10 * kDigitH);
    for (int d = 0; d < 10; ++d) {
        const uint8_t c = static_cast<uint8_t>(10 + 20 * d);
        FillRect(s, Rect{0, d * kDigitH, kDigitW, kDigitH}, packColour(c, c, c));
        FillRect(s, Rect{kDigitW, d * kDigitH, kDigitW, kDigitH}, packColour(255, 255, 255));
    }
    return s;
}

Surface sideBySide(int w, int h, uint32_t colour)
{
    Surface s(2 * w, h);
    FillRect(s, Rect{0, 0, w, h}, colour);
    FillRect(s, Rect{w, 0, w, h}, packColour(255, 255, 255));
    return s;
}

// The picture view: three sets, items 1-3 on the first (2 + 1 + 4 pictures).
std::string pictureView(bool plate2)
{
    return std::string(":VIEW_0\n{\nM1:700,0,750,50\nM2:750,0,800,50\n}\n") +
           ":VIEW_1\n{\nTYPE:0\nGRA:pg_n,pg_h\nPLATE:plate\n" + (plate2 ? "PLATE2:plate2\n" : "") +
           "PER_NUM:digits\nPER_POS:600,500\nSET:3\nTHM_SIZE:100,80\n"
           "NEXT:700,550,750,600\nPREV:600,550,650,600\nEXIT:750,550,800,600\n"
           "1:10,10\n2:200,10\n3:400,10\n}\n"
           "{\n1:aev1,aev2\n2:aev3\n3:aev4,aev5,aev6,aev7\n}\n"
           "{\n1:aev8\n}\n"
           "{\n1:aev9\n}\n"
           ":VIEW_2\n{\nTYPE:1\nGRA:pg_n,pg_h\nSET:2\nMUSIC:3\nTHM_SIZE:100,80\n"
           "NEXT:700,550,750,600\nEXIT:750,550,800,600\nCAPTION:0,500,400,550\n1:10,10\n}\n"
           "{\n1:20,s_other,other\n}\n"
           "{\n1:12,s_one:part,最初の夜\n}\n";
}

std::unique_ptr<TestGame> makeGame(const std::string& view, const std::string& main, bool images = true)
{
    auto game = std::make_unique<TestGame>("gallery");
    game->script("_config", test::kTextConfig).script("main", main).script("view", view);
    game->script("s_one", "*music 7\n*exit\n:PART\n*music 9\n*exit\n");
    if (images) {
        // Encoded once: packing full-screen pictures is the slow part of a game.
        static const std::vector<std::pair<std::string, std::vector<uint8_t>>> pictures = [] {
            std::vector<std::pair<std::string, std::vector<uint8_t>>> out = {
                {"pg_n", test::packed(test::solid(800, 600, kNormal))},
                {"pg_h", test::packed(test::solid(800, 600, kHighlight))},
                {"plate", test::packed(sideBySide(100, 80, kPlateColour))},
                {"plate2", test::packed(sideBySide(100, 80, packColour(90, 90, 90)))},
                {"digits", test::packed(digitStrip())},
            };
            const std::vector<uint8_t> story = test::packed(test::solid(800, 600, packColour(1, 2, 3)));
            for (const char* p : {"aev1", "aev2", "aev3", "aev4", "aev5", "aev6", "aev7", "aev8", "aev9"})
                out.emplace_back(p, story);
            return out;
        }();
        for (const auto& [name, bytes] : pictures) game->entry("vn_gra.vrl", name, bytes);
    }
    game->write();
    return game;
}

struct GameRun {
    explicit GameRun(const TestGame& game) : harness(game.dir(), "settle\n")
    {
        testing::internal::CaptureStderr();
        harness.run();
        err = testing::internal::GetCapturedStderr();
    }
    EngineState& state() { return harness.engine->state; }
    Engine& engine() { return *harness.engine; }
    GalleryState& gallery() { return harness.engine->state.extras.gallery; }
    EngineHarness harness;
    std::string err;
};

// B, G, R of a packed colour.
std::array<uint8_t, 3> bgr(uint32_t c)
{
    return {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
}
std::array<uint8_t, 3> pixel(const Surface& s, int x, int y)
{
    const uint8_t* p = s.at(x, y);
    return {p[0], p[1], p[2]};
}
// A masked blend with a fully opaque mask: s x 255 >> 8.
std::array<uint8_t, 3> opaque(uint32_t c)
{
    std::array<uint8_t, 3> out = bgr(c);
    for (auto& v : out) v = static_cast<uint8_t>((v * 255) >> 8);
    return out;
}

const char kStoryShowsOnePicture[] = "*gra aev1\n*viewer view_1\n";

TEST(GalleryViewer, WithoutPlate2OneSeenPictureUnlocksItsWholeItemAndTheFlagsStay)
{
    auto game = makeGame(pictureView(false), kStoryShowsOnePicture);
    GameRun run(*game);
    ASSERT_EQ(run.state().runMode, RunMode::GalleryViewer);
    EXPECT_EQ(run.gallery().name, "VIEW_1");
    // aev1 and aev2 (item 1), nothing else.
    EXPECT_TRUE(testFlag(run.state().vars.galleryFlags, 0));
    EXPECT_TRUE(testFlag(run.state().vars.galleryFlags, 1));
    EXPECT_FALSE(testFlag(run.state().vars.galleryFlags, 2));
    EXPECT_EQ(run.gallery().states[0][1], kItemComplete);
    EXPECT_EQ(run.gallery().states[0][2], kItemLocked);
    // The complete item shows the page; the locked one lies under its plate.
    const Surface& normal = run.state().surfaces.SceneSurface;
    EXPECT_EQ(pixel(normal, 50, 50), bgr(kNormal));
    EXPECT_EQ(pixel(normal, 250, 50), opaque(kPlateColour));
    EXPECT_EQ(pixel(run.state().surfaces.FrameSurface, 250, 50), opaque(kPlateColour));
    ASSERT_TRUE(SyncSystemData(run.engine(), false));
    SystemData d;
    const std::string bytes = test::readFile(game->dir() / "save0.dat");
    ASSERT_TRUE(readSystemData(std::vector<uint8_t>(bytes.begin(), bytes.end()), d));
    EXPECT_TRUE(testFlag(d.pictures, 1));
}

TEST(GalleryViewer, WithPlate2APartlySeenItemStaysPartly)
{
    auto game = makeGame(pictureView(true), kStoryShowsOnePicture);
    GameRun run(*game);
    ASSERT_EQ(run.state().runMode, RunMode::GalleryViewer);
    EXPECT_FALSE(testFlag(run.state().vars.galleryFlags, 1));
    EXPECT_EQ(run.gallery().states[0][1], kItemPartly);
    // PLATE2 goes into both looks.
    EXPECT_EQ(pixel(run.state().surfaces.SceneSurface, 50, 50), opaque(packColour(90, 90, 90)));
    EXPECT_EQ(pixel(run.gallery().highlighted, 50, 50), opaque(packColour(90, 90, 90)));
}

TEST(GalleryViewer, PercentageDigits)
{
    EXPECT_EQ(galleryPercent(5, 7), 71);
    EXPECT_EQ(galleryPercent(7, 7), 100);
    EXPECT_EQ(galleryPercent(0, 0), 0);  // a view without pictures divides by nothing
    struct Case {
        const char* shown;
        int percent;
        std::vector<int> digitsAt;  // digit drawn at PER_POS x + k digit widths, -1 none
    } cases[] = {
        // With PLATE2 nothing is unlocked for the player: 9 pictures in the view.
        {"*gra aev1\n", 11, {-1, 1, 1}},
        {"*gra aev1\n*gra aev2\n*gra aev3\n*gra aev4\n*gra aev5\n", 55, {-1, 5, 5}},
        {"*gra aev9\n", 11, {-1, 1, 1}},
        {"*cgfull\n", 100, {1, 0, 0}},
        {"", 0, {-1, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        auto game = makeGame(pictureView(true), std::string(c.shown) + "*viewer VIEW_1\n");
        GameRun run(*game);
        ASSERT_EQ(run.state().runMode, RunMode::GalleryViewer);
        EXPECT_EQ(galleryPercent(run.gallery().picturesSeen, run.gallery().pictures), c.percent);
        const Surface& normal = run.state().surfaces.SceneSurface;
        for (int k = 0; k < 3; ++k) {
            const int d = c.digitsAt[static_cast<size_t>(k)];
            const uint8_t grey = static_cast<uint8_t>(10 + 20 * d);
            const auto want = d < 0 ? bgr(kNormal) : opaque(packColour(grey, grey, grey));
            EXPECT_EQ(pixel(normal, 600 + k * kDigitW + 3, 500 + 4), want) << "digit " << k;
        }
    }
}

TEST(GalleryViewer, FiveOfSevenShowSeventyOne)
{
    // Seven pictures, five seen (PLATE2 keeps the rest locked).
    const std::string view =
        ":VIEW_1\n{\nTYPE:0\nGRA:pg_n,pg_h\nPLATE2:plate2\nPER_NUM:digits\nPER_POS:600,500\nSET:1\n"
        "THM_SIZE:100,80\n1:10,10\n2:200,10\n}\n{\n1:aev1,aev2,aev3\n2:aev4,aev5,aev6,aev7\n}\n";
    auto game = makeGame(view, "*gra aev1\n*gra aev2\n*gra aev4\n*gra aev5\n*gra aev6\n*viewer VIEW_1\n");
    GameRun run(*game);
    ASSERT_EQ(run.state().runMode, RunMode::GalleryViewer);
    EXPECT_EQ(run.gallery().pictures, 7);
    EXPECT_EQ(run.gallery().picturesSeen, 5);
    const Surface& normal = run.state().surfaces.SceneSurface;
    EXPECT_EQ(pixel(normal, 600 + kDigitW + 3, 504), opaque(packColour(150, 150, 150)));   // 7
    EXPECT_EQ(pixel(normal, 600 + 2 * kDigitW + 3, 504), opaque(packColour(30, 30, 30)));  // 1
    EXPECT_EQ(pixel(normal, 600 + 3, 504), bgr(kNormal));
}

TEST(GalleryViewer, NextAndPrevWrapAround)
{
    auto game = makeGame(pictureView(false), "*viewer VIEW_1\n");
    GameRun run(*game);
    ASSERT_EQ(run.state().runMode, RunMode::GalleryViewer);
    struct Step {
        int x, y;
        int set;
    } steps[] = {{610, 560, 2}, {610, 560, 1}, {710, 560, 2}, {710, 560, 0}, {710, 560, 1}};
    for (const Step& st : steps) {
        run.engine().onMouseDown(MouseButton::Left, st.x, st.y);
        run.engine().onMouseUp(MouseButton::Left, st.x, st.y);
        EXPECT_EQ(run.gallery().set, st.set) << st.x;
    }
}

// The controller's path through the same page: the D-pad moves the highlight onto PREV,
// NEXT and EXIT (the locked items are passed over), A presses what it is on.
TEST(GalleryViewer, TheControllerTurnsThePagesAndLeavesByExit)
{
    auto game = makeGame(pictureView(false), "*viewer VIEW_1\n");
    GameRun run(*game);
    ASSERT_EQ(run.state().runMode, RunMode::GalleryViewer);
    Engine& e = run.engine();
    e.onMouseMove(0, 0);
    const struct {
        PadButton button;
        int hovered;
        int set;
    } steps[] = {
        {PadButton::DpadDown, kGalleryPrev, 0},  // from the corner: the nearest below
        {PadButton::A, 0, 2},                    // the page drawn again lights nothing, as after a click
        {PadButton::DpadRight, kGalleryNext, 2},
        {PadButton::A, 0, 0},
        {PadButton::A, 0, 1},  // the pointer is still on NEXT
        {PadButton::DpadRight, kGalleryExit, 1},
    };
    for (const auto& st : steps) {
        e.onPadButton(st.button, true);
        e.onPadButton(st.button, false);
        EXPECT_EQ(run.gallery().hovered, st.hovered) << static_cast<int>(st.button);
        EXPECT_EQ(run.gallery().set, st.set) << static_cast<int>(st.button);
    }
    e.onPadButton(PadButton::A, true);
    e.onPadButton(PadButton::A, false);
    EXPECT_EQ(run.state().runMode, RunMode::Story) << "EXIT left the view";
    EXPECT_FALSE(run.gallery().open);
}

TEST(GalleryViewer, TheMenuButtonOfTheOpenViewIsInactive)
{
    auto game = makeGame(pictureView(false), "*viewer VIEW_1\n");
    GameRun run(*game);
    ASSERT_EQ(run.state().runMode, RunMode::GalleryViewer);
    Engine& e = run.engine();
    // M1 belongs to VIEW_1 itself: no highlight, and a click stays.
    e.onMouseMove(720, 20);
    EXPECT_EQ(run.gallery().hovered, 0);
    EXPECT_EQ(pixel(run.state().surfaces.FrameSurface, 720, 20), bgr(kNormal));
    e.onMouseDown(MouseButton::Left, 720, 20);
    EXPECT_EQ(run.gallery().name, "VIEW_1");
    // M2 lights up and opens VIEW_2, where M1 is a way back.
    e.onMouseMove(770, 20);
    EXPECT_EQ(run.gallery().hovered, kGalleryMenuBase + 2);
    EXPECT_EQ(pixel(run.state().surfaces.FrameSurface, 770, 20), bgr(kHighlight));
    e.onMouseDown(MouseButton::Left, 770, 20);
    EXPECT_EQ(run.gallery().name, "VIEW_2");
    e.onMouseMove(720, 20);
    EXPECT_EQ(run.gallery().hovered, kGalleryMenuBase + 1);
}

// Self-voicing names the button that comes under the pointer, once for each time it
// does; a menu button of the view itself, which never lights, says nothing.
TEST(GalleryViewer, SelfVoicingNamesTheButtonUnderThePointer)
{
    auto game = makeGame(pictureView(false), "*viewer VIEW_1\n");
    GameRun run(*game);
    Engine& e = run.engine();
    e.onText("r");
    for (const auto& [x, y] : {std::pair{760, 560}, {762, 561}, {400, 300}, {720, 20}, {710, 560}, {610, 560}})
        e.onMouseMove(x, y);
    const std::vector<std::string> expected = {"読み上げを始めます", "戻る", "次へ", "前へ"};
    EXPECT_EQ(run.harness.platform->spoken(), expected);
}

TEST(GalleryViewer, AHighlightFadesBackOverSixteenIdlePasses)
{
    auto game = makeGame(pictureView(false), "*viewer VIEW_1\n");
    GameRun run(*game);
    Engine& e = run.engine();
    e.onMouseMove(760, 560);  // EXIT
    ASSERT_EQ(run.gallery().hovered, kGalleryExit);
    const Surface& frame = run.state().surfaces.FrameSurface;
    EXPECT_EQ(pixel(frame, 760, 560), bgr(kHighlight));
    e.onMouseMove(400, 300);
    EXPECT_EQ(pixel(frame, 760, 560), bgr(kHighlight));  // the fade has not begun
    const auto h = bgr(kHighlight), n = bgr(kNormal);
    for (int pass = 1; pass <= 16; ++pass) {
        GalleryIdle(e);
        const unsigned w = static_cast<unsigned>((16 - pass) * 8);
        std::array<uint8_t, 3> want{};
        for (size_t i = 0; i < 3; ++i) want[i] = static_cast<uint8_t>((h[i] * w + n[i] * (256 - w)) >> 8);
        EXPECT_EQ(pixel(frame, 760, 560), want) << "pass " << pass;
    }
    EXPECT_EQ(pixel(frame, 760, 560), n);
}

TEST(GalleryViewer, ExitLeavesTheViewAndTheStoryGoesOn)
{
    auto game = makeGame(pictureView(false), "*viewer VIEW_1\n");
    GameRun run(*game);
    Engine& e = run.engine();
    EXPECT_EQ(run.state().vars.S[0], 2);
    EXPECT_FALSE(run.state().menus.popup[static_cast<size_t>(PopupEntry::Load)]);
    EXPECT_FALSE(run.state().menus.loadButton);
    e.onMouseDown(MouseButton::Left, 760, 560);
    EXPECT_EQ(run.state().runMode, RunMode::Story);
    EXPECT_EQ(run.state().extrasMode, 0);
    EXPECT_EQ(run.state().vars.S[0], 1);
    EXPECT_FALSE(run.gallery().open);
    EXPECT_TRUE(run.state().menus.popup[static_cast<size_t>(PopupEntry::Load)]);
}

TEST(GalleryViewer, AReplayedSceneReturnsToTheSameViewAndSetWithItsMusic)
{
    auto game = makeGame(pictureView(false), "*viewer VIEW_2\n");
    GameRun run(*game);
    Engine& e = run.engine();
    EngineState& s = run.state();
    ASSERT_EQ(s.runMode, RunMode::GalleryViewer);
    EXPECT_EQ(s.vars.S[3], 3);
    // Locked until the story has been through the scene's script.
    EXPECT_EQ(run.gallery().scenesUnlocked, 0);
    setFlag(s.vars.E, 12, true);
    OpenView(e, "VIEW_2");
    e.onMouseDown(MouseButton::Left, 710, 560);  // NEXT: the second set
    ASSERT_EQ(run.gallery().set, 1);
    e.onMouseMove(20, 20);
    EXPECT_EQ(run.gallery().hovered, 1);
    e.onMouseDown(MouseButton::Left, 20, 20);
    EXPECT_EQ(s.runMode, RunMode::Story);
    EXPECT_EQ(s.extrasMode, 1);
    EXPECT_EQ(fieldText(s.script.currentScript), "S_ONE");
    // The scene starts at its label, plays its music and ends with "exit". (The
    // driver's input has ended: the engine goes on by hand.)
    s.quitRequested = false;
    for (int i = 0; i < 50 && s.runMode == RunMode::Story; ++i) e.onIdle();
    EXPECT_EQ(s.runMode, RunMode::GalleryViewer);
    EXPECT_EQ(s.extrasMode, 0);
    EXPECT_EQ(run.gallery().name, "VIEW_2");
    EXPECT_EQ(run.gallery().set, 1);
    EXPECT_EQ(s.vars.S[3], 3);  // music 9 of the scene gave way to the view's
    EXPECT_EQ(fieldText(s.script.currentScript), "main");
    EXPECT_FALSE(s.menus.popup[static_cast<size_t>(PopupEntry::Save)]);
}

TEST(GalleryViewer, TheMenuEntryLeavesAReplayedScene)
{
    auto game = makeGame(pictureView(false), "*viewer VIEW_2\n");
    GameRun run(*game);
    Engine& e = run.engine();
    EngineState& s = run.state();
    setFlag(s.vars.E, 20, true);
    setFlag(s.vars.E, 12, true);
    OpenView(e, "VIEW_2");
    // S_OTHER is not in the game: the view stays.
    e.onMouseDown(MouseButton::Left, 20, 20);
    EXPECT_EQ(s.runMode, RunMode::GalleryViewer);
    EXPECT_EQ(s.extrasMode, 0);
    e.onMouseDown(MouseButton::Left, 710, 560);
    e.onMouseDown(MouseButton::Left, 20, 20);
    ASSERT_EQ(s.extrasMode, 1);
    s.quitRequested = false;
    e.onIdle();
    e.onMenu(static_cast<int>(MenuId::FirstPopup) + kQuitMenuIdBase +
             static_cast<int>(QuitMenuEntry::LeaveRecollection));
    EXPECT_EQ(s.runMode, RunMode::GalleryViewer);
    EXPECT_EQ(s.extrasMode, 0);
    EXPECT_EQ(run.gallery().set, 1);
}

TEST(GalleryViewer, MissingImagesLeaveTheirPartsOut)
{
    auto game = makeGame(pictureView(false), kStoryShowsOnePicture, false);
    GameRun run(*game);
    ASSERT_EQ(run.state().runMode, RunMode::GalleryViewer);
    EXPECT_FALSE(run.gallery().hasPlate);
    EXPECT_FALSE(run.gallery().hasDigits);
    const Surface& normal = run.state().surfaces.SceneSurface;
    for (int y = 0; y < 600; y += 37)
        for (int x = 0; x < 800; x += 41) ASSERT_EQ(pixel(normal, x, y), bgr(0)) << x << "," << y;
    // The page still works.
    run.engine().onMouseDown(MouseButton::Left, 710, 560);
    EXPECT_EQ(run.gallery().set, 1);
}

// A name with no view does nothing: the menus stay as they were (the S key, which
// opens the save dialog, and the greyed 記録 would disagree otherwise).
TEST(GalleryViewer, AViewNameWithoutASectionDoesNothing)
{
    auto game = makeGame(pictureView(false), "!S028=1\n*viewer VIEW_7\n待つ\n\\\n");
    g_traceEnabled = true;
    GameRun run(*game);
    g_traceEnabled = false;
    EXPECT_EQ(run.state().runMode, RunMode::Story);
    EXPECT_FALSE(run.gallery().open);
    EXPECT_NE(run.err.find("main:2: viewer: no view VIEW_7; nothing happens"), std::string::npos) << run.err;
    // The story's menus, with saving and loading allowed, are the same afterwards.
    Engine& e = run.engine();
    run.state().menuLock = false;
    run.state().vars.S[0] = 0;
    run.state().vars.S[28] = 1;
    e.refreshMenus();
    const MenuState want = run.state().menus;
    ASSERT_TRUE(want.saveButton && want.loadButton);
    EXPECT_FALSE(OpenView(e, "VIEW_7"));
    const MenuState& m = run.state().menus;
    EXPECT_EQ(m.popup, want.popup);
    EXPECT_EQ(m.loadButton, want.loadButton);
    EXPECT_EQ(m.saveButton, want.saveButton);
}

// A view of one set: NEXT and PREV do not light up, neither while hovered nor by a
// fade once the pointer leaves them.
TEST(GalleryViewer, InAOneSetViewNextAndPrevNeverLightUp)
{
    const std::string view = ":VIEW_1\n{\nTYPE:0\nGRA:pg_n,pg_h\nSET:1\nTHM_SIZE:100,80\n"
                             "NEXT:700,550,750,600\nPREV:600,550,650,600\nEXIT:750,550,800,600\n1:10,10\n}\n"
                             "{\n1:aev1\n}\n";
    auto game = makeGame(view, "*viewer VIEW_1\n");
    GameRun run(*game);
    ASSERT_EQ(run.state().runMode, RunMode::GalleryViewer);
    Engine& e = run.engine();
    const Surface& frame = run.state().surfaces.FrameSurface;
    for (const auto& [x, y] : {std::pair{710, 560}, std::pair{610, 560}}) {
        e.onMouseMove(x, y);
        EXPECT_EQ(pixel(frame, x, y), bgr(kNormal)) << x;
        e.onMouseMove(400, 300);
        for (int pass = 0; pass < 16; ++pass) {
            GalleryIdle(e);
            ASSERT_EQ(pixel(frame, x, y), bgr(kNormal)) << x << ", pass " << pass;
        }
    }
}

// Save and load are off in a view, so a view must always let the player out: Escape
// leaves one that has no EXIT on the screen, and only such a one.
TEST(GalleryViewer, EscapeLeavesAViewWithoutExit)
{
    const struct {
        const char* exit;
        bool leaves;
    } cases[] = {{"", true}, {"EXIT:900,0,950,50\n", true}, {"EXIT:750,550,800,600\n", false}};
    for (const auto& c : cases) {
        const std::string view = std::string(":VIEW_1\n{\nTYPE:0\nGRA:pg_n,pg_h\nSET:1\nTHM_SIZE:100,80\n") + c.exit +
                                 "1:10,10\n}\n{\n1:aev1\n}\n";
        auto game = makeGame(view, "*viewer VIEW_1\n!V001=1\n");
        GameRun run(*game);
        ASSERT_EQ(run.state().runMode, RunMode::GalleryViewer) << c.exit;
        run.engine().onKeyDown(Key::Escape, false);
        run.engine().onKeyUp(Key::Escape);
        EXPECT_EQ(run.state().runMode, c.leaves ? RunMode::Story : RunMode::GalleryViewer) << c.exit;
        EXPECT_EQ(run.gallery().open, !c.leaves) << c.exit;
        EXPECT_EQ(run.state().vars.S[0], c.leaves ? 1 : 2) << c.exit;
    }
}

// One bad line of a view block costs only itself: the view still counts its pictures,
// EXIT still works, and the start-up trace names the line.
TEST(GalleryViewer, ABadLineInAViewLeavesTheRestWorking)
{
    const std::string view = ":VIEW_1\n{\nTYPE:0\nGRA:pg_n,pg_h\nBGM_VOL:80\n// the first page\nSET:1\n"
                             "THM_SIZE:100,80\nEXIT:750,550,800,600\n1:10,10\n}\n{\n1:aev1\n}\n";
    auto game = makeGame(view, "*gra aev1\n*viewer VIEW_1\n");
    g_traceEnabled = true;
    GameRun run(*game);
    g_traceEnabled = false;
    ASSERT_EQ(run.state().runMode, RunMode::GalleryViewer);
    EXPECT_EQ(run.gallery().pictures, 1);
    EXPECT_EQ(run.gallery().picturesSeen, 1);
    EXPECT_NE(run.err.find("view:5: unknown key 'BGM_VOL'"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("view:6: "), std::string::npos) << run.err;
    run.engine().onMouseDown(MouseButton::Left, 760, 560);
    EXPECT_EQ(run.state().runMode, RunMode::Story);
}

// Places and sizes near the ends of the int range: clipped to the screen as the view
// is read (one trace line each), so the hit tests and the digits never overflow.
TEST(GalleryViewer, GeometryBeyondTheScreenIsClipped)
{
    const std::string huge = "-2147483648,-2147483648,2147483647,2147483647";
    const struct {
        const char* key;
        std::string line;
        int type;
    } cases[] = {
        {"THM_SIZE", "THM_SIZE:2147483647,2147483647", 0},
        {"1", "1:2147483647,2147483647", 0},
        {"NEXT", "NEXT:" + huge, 0},
        {"M2", "M2:" + huge, 0},
        {"P1", "P1:" + huge, 0},
        {"PER_POS", "PER_POS:2147483647,100", 0},
        {"CAPTION", "CAPTION:" + huge, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string view = ":VIEW_1\n{\nTYPE:" + std::to_string(c.type) +
                                 "\nGRA:pg_n,pg_h\nPER_NUM:digits\nPER_POS:600,500\nSET:2\nTHM_SIZE:100,80\n"
                                 "EXIT:750,550,800,600\n1:10,10\n" + c.line + "\n}\n{\n1:" +
                                 (c.type == 0 ? "aev1" : "12,s_one,cap") + "\n}\n{\n}\n";
        auto game = makeGame(view, "*gra aev1\n*viewer VIEW_1\n");
        g_traceEnabled = true;
        GameRun run(*game);
        g_traceEnabled = false;
        EXPECT_NE(run.err.find(std::string("view:11: ") + c.key + " is clipped to the screen"), std::string::npos)
            << run.err;
        Engine& e = run.engine();
        setFlag(run.state().vars.E, 12, true);
        ASSERT_TRUE(OpenView(e, "VIEW_1"));
        for (const auto& [x, y] : {std::pair{20, 20}, std::pair{799, 599}, std::pair{0, 0}, std::pair{400, 300}}) {
            e.onMouseMove(x, y);
            GalleryIdle(e);
        }
        e.onMouseDown(MouseButton::Left, 400, 300);
        EXPECT_EQ(run.state().runMode, RunMode::GalleryViewer);
    }
}

TEST(GalleryViewer, APictureItemShowsItsSeenPicturesInTurn)
{
    auto game = makeGame(pictureView(true), "*gra aev4\n*gra aev6\n*viewer VIEW_1\n");
    GameRun run(*game);
    Engine& e = run.engine();
    e.onMouseDown(MouseButton::Left, 450, 50);  // item 3: aev4 and aev6 seen
    EXPECT_TRUE(run.gallery().displaying);
    EXPECT_EQ(run.gallery().pictureIndex, 2);  // advanced past aev4
    EXPECT_EQ(pixel(run.state().surfaces.FrameSurface, 5, 5), bgr(packColour(1, 2, 3)));
    e.onMouseDown(MouseButton::Left, 450, 50);
    EXPECT_EQ(run.gallery().pictureIndex, 0);  // aev6 shown, then back to the first
    e.onMouseDown(MouseButton::Right, 450, 50);
    EXPECT_FALSE(run.gallery().displaying);
    EXPECT_EQ(run.state().runMode, RunMode::GalleryViewer);
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

// A tall picture: row y is grey y mod 251, so every offset shows in the first row.
Surface tallPicture()
{
    Surface s(800, 1000);
    for (int y = 0; y < 1000; ++y) {
        const uint8_t c = static_cast<uint8_t>(y % 251);
        FillRect(s, Rect{0, y, 800, 1}, packColour(c, c, c));
    }
    return s;
}

TEST(GalleryViewer, ATallPictureShowsItsBottomThenScrollsUpAndBack)
{
    auto game = std::make_unique<TestGame>("gallery-tall");
    game->script("_config", test::kTextConfig).script("main", "*gra atall\n*viewer VIEW_1\n");
    game->script("view", ":VIEW_1\n{\nTYPE:0\nSET:1\nTHM_SIZE:100,80\n1:10,10\n}\n{\n1:atall\n}\n");
    game->entry("vn_gra.vrl", "atall", test::packed(tallPicture()));
    game->write();
    GameRun run(*game);
    ASSERT_EQ(run.state().runMode, RunMode::GalleryViewer);
    Engine& e = run.engine();
    const Surface& frame = run.state().surfaces.FrameSurface;
    auto firstRowGrey = [&] { return static_cast<int>(frame.at(0, 0)[0]); };
    run.state().quitRequested = false;  // the driver's input has ended; a close would cut the scroll
    e.onMouseDown(MouseButton::Left, 20, 20);
    EXPECT_EQ(firstRowGrey(), 400 % 251);  // the bottom end: rows 400-999
    EXPECT_EQ(frame.at(0, 599)[0], 999 % 251);
    e.onMouseDown(MouseButton::Left, 20, 20);
    EXPECT_EQ(firstRowGrey(), 0);  // scrolled to the top
    e.onMouseDown(MouseButton::Left, 20, 20);
    EXPECT_EQ(firstRowGrey(), 400 % 251);  // and back down
    EXPECT_FALSE(run.state().modalBusy);
    e.onMouseDown(MouseButton::Left, 20, 20);
    EXPECT_EQ(firstRowGrey(), 400 % 251);  // the only picture again, from its bottom end
}

}  // namespace
}  // namespace varnel
