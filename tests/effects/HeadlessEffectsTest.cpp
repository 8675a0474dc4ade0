// The whole engine headless: what the state file shows of effects, objects and the
// background animation, and the typed text over every animation frame.

#include <gtest/gtest.h>

#include <set>

#include "EffectsFixture.h"
#include "graphics/PngFile.h"
#include "text/TextTestGame.h"

namespace varnel::test {
namespace {

Surface windowArea(const Surface& s)
{
    Surface w(760, 170);
    CopyRect(w, 0, 0, s, Rect{20, 420, 760, 170});
    return w;
}

TEST(HeadlessEffects, StateFileAndShotsFollowTheEffects)
{
    TestGame game("effects-run");
    Surface object(10, 8);
    FillRect(object, Rect{0, 0, 10, 4}, packColour(255, 0, 0));
    FillRect(object, Rect{0, 4, 10, 4}, packColour(255, 255, 255));
    game.script("_config", kTextConfig)
        .script("main",
                "*gra AF0,4\n*obj_load 3,OBJ\n*bg_anim 1,AF0,AF1,AF2\n葵「動く背景の上の文字」\n\\\n"
                "*bg_anim END\n*shake 0,20,50\n*effect nope\n")
        .entry("vn_gra.vrl", "OBJ", packed(object));
    for (int i = 0; i < 3; ++i)
        game.entry("vn_gra.vrl", "AF" + std::to_string(i),
                   packed(solid(800, 600, packColour(static_cast<uint8_t>(60 * (i + 1)), 90, 30))));
    game.write();
    TempDir out("effects-run-out");
    const auto p = [&](const char* name) { return (out.path() / name).string(); };
    const std::string input = "settle 5000\nstate " + p("typed.json") + "\nshot " + p("a.png") + "\nwait 20\nshot " +
                              p("b.png") + "\nwait 20\nshot " + p("c.png") + "\nclick 400 300\nwait 30\nstate " +
                              p("shaking.json") + "\nwait 1000\nstate " + p("after.json") + "\n";
    testing::internal::CaptureStderr();
    {
        EngineHarness h(game.dir(), input);
        EXPECT_EQ(h.run(), 0);
    }
    testing::internal::GetCapturedStderr();
    const auto typed = nlohmann::json::parse(readFile(out.path() / "typed.json"));
    EXPECT_EQ(typed["backgroundAnimation"]["mode"], "loop");
    EXPECT_TRUE(typed["backgroundAnimation"]["running"].get<bool>());
    ASSERT_EQ(typed["objects"].size(), 1u);
    EXPECT_EQ(typed["objects"][0]["index"], 3);
    EXPECT_EQ(typed["objects"][0]["picture"], "OBJ");
    EXPECT_EQ(typed["objects"][0]["width"], 10);
    EXPECT_EQ(typed["objects"][0]["height"], 4);
    EXPECT_FALSE(typed["animation"]["playing"].get<bool>());

    // Three consecutive frames: the picture changes, the window with its text does not.
    Surface shots[3];
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(readPng(p(i == 0 ? "a.png" : i == 1 ? "b.png" : "c.png"), shots[i]).ok());
    std::set<int> reds;
    for (const Surface& s : shots) reds.insert(s.at(400, 100)[2]);
    EXPECT_GE(reds.size(), 2u) << "the background moves";
    // The typed text (white: the frames have little blue) sits at the same pixels in
    // every frame, while the picture under the window moves with the frames.
    auto textPixels = [](const Surface& shot) {
        const Surface w = windowArea(shot);
        std::vector<int> at;
        for (int y = 0; y < w.height; ++y)
            for (int x = 0; x < w.width; ++x)
                if (w.at(x, y)[0] > 200) at.push_back(y * w.width + x);
        return at;
    };
    EXPECT_GT(textPixels(shots[0]).size(), 20u) << "typed text shows over the animation";
    EXPECT_EQ(textPixels(shots[0]), textPixels(shots[1]));
    EXPECT_EQ(textPixels(shots[1]), textPixels(shots[2]));
    std::set<int> underWindow;
    for (const Surface& s : shots) underWindow.insert(s.at(600, 580)[2]);
    EXPECT_GE(underWindow.size(), 2u) << "the frames move under the window too";

    const auto shaking = nlohmann::json::parse(readFile(out.path() / "shaking.json"));
    EXPECT_EQ(shaking["effects"]["active"], "shake");
    EXPECT_NE(shaking["effects"]["shakeY"], 0);
    EXPECT_EQ(shaking["effects"]["shakeX"], 0);
    EXPECT_FALSE(shaking["backgroundAnimation"]["running"].get<bool>());
    // The frame on show when the animation stopped became the background, by its name.
    EXPECT_EQ(shaking["scene"]["background"].get<std::string>().substr(0, 2), "AF");
    const auto after = nlohmann::json::parse(readFile(out.path() / "after.json"));
    EXPECT_EQ(after["effects"]["active"], "");
    EXPECT_EQ(after["effects"]["shakeY"], 0);
    // The whole shake: 20, 18, ... 2 alternating about the place, then back at rest.
    std::vector<std::array<int, 2>> offsets;
    for (int e = 20; e >= 1; e -= 2) offsets.push_back({0, (e & 2) ? e : -e});
    offsets.push_back({0, 0});
    using Offsets = std::vector<std::array<int, 2>>;
    EXPECT_EQ(after["effects"]["lastOffsets"].get<Offsets>(), offsets);
}

}  // namespace
}  // namespace varnel::test
