#pragma once
// A platform with a virtual clock and a screen for driving transitions and scene
// commands directly, and the pictures and hashes the scene tests share.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/MemorySettingsBackend.h"
#include "engine/Engine.h"
#include "graphics/Canvas.h"
#include "graphics/PixelOps.h"
#include "graphics/Scene.h"
#include "graphics/Surfaces.h"
#include "platform/Platform.h"

namespace varnel::test {

// FNV-1a over the meaningful bytes of each row, 64 bits.
inline uint64_t frameHash(const Surface& s)
{
    uint64_t h = 14695981039346656037ull;
    for (int y = 0; y < s.height; ++y) {
        const uint8_t* row = s.row(y);
        for (int i = 0; i < s.width * 3; ++i) {
            h ^= row[i];
            h *= 1099511628211ull;
        }
    }
    return h;
}

inline bool samePixels(const Surface& a, const Surface& b)
{
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.row(y), b.row(y), static_cast<size_t>(a.width) * 3) != 0) return false;
    return true;
}

class ClockPlatform : public Platform {
public:
    void setCaption(const std::string&) override {}
    void moveWindow(int, int) override {}
    void screenSize(int& w, int& h) override
    {
        w = 1920;
        h = 1080;
    }
    void windowSize(int& w, int& h) override
    {
        w = 808;
        h = 651;
    }
    void setFullScreen(bool) override {}
    bool isActiveWindow() override { return true; }
    void present(const Surface& surface, const Rect& rect) override
    {
        CopyRect(screen, rect.x, rect.y, surface, rect);
        ++presents;
        if (onPresent) onPresent();
    }
    // With blendsCrossFades set, takes cross-fades as a window system platform does:
    // blended as shown, the weights kept in fadeWeights.
    bool presentCrossFade(const Surface& a, const Surface& b, int weight) override
    {
        if (!blendsCrossFades) return false;
        CrossFadeScreen(a, b, weight, screen);
        fadeWeights.push_back(weight);
        ++presents;
        if (onPresent) onPresent();
        return true;
    }
    bool readScreen(Surface& out) override
    {
        out = screen;
        return true;
    }
    uint32_t tickCount() override { return now; }
    // Time moves only here; `onTime` sees every millisecond the clock passes, with the
    // screen as it was at that moment.
    void sleep(int ms) override
    {
        for (int i = 0; i < ms; ++i) {
            if (onTime) onTime(now);
            ++now;
        }
    }
    void pumpEvents() override
    {
        ++pumps;
        if (onPump) onPump();
    }
    int64_t currentTime() override { return 0; }
    void pointerPosition(int& x, int& y) override { x = y = 0; }
    void setPointerPosition(int, int) override {}
    void setCursorShape(int) override {}
    bool messageBox(const std::string& text, const std::string&, MessageIcon, bool) override
    {
        messages.push_back(text);
        return answer;
    }
    bool runDialog(DialogSpec&) override { return false; }
    void setMenuItem(const MenuItem&) override {}
    int popupMenu(const std::vector<MenuItem>&, int, int) override { return -1; }
    SoundDevice* soundDevice() override { return nullptr; }
    int run(PlatformClient&) override { return 0; }
    void requestClose() override {}

    Surface screen{800, 600};
    uint32_t now = 1000;
    int presents = 0;
    bool blendsCrossFades = false;
    std::vector<int> fadeWeights;
    int pumps = 0;
    bool answer = true;
    std::vector<std::string> messages;
    std::function<void(uint32_t)> onTime;
    std::function<void()> onPump;
    std::function<void()> onPresent;
};

// An engine over the game in `gameDir` as start-up leaves it for the scene commands:
// its archives open, the surfaces made and the scene ready; no script has run.
inline std::unique_ptr<Engine> startSceneEngine(Platform& platform, SettingsBackend& settings,
                                                const std::string& gameDir)
{
    // Global data and play lists go to the game's folder, never the folder the test
    // program was started from.
    EngineOptions options;
    options.saveDir = gameDir;
    auto engine = std::make_unique<Engine>(platform, settings, options);
    EngineState& s = engine->state;
    s.archives.openDataArchives(gameDir);
    s.archives.openTypedArchives("NULL", AlternativeDirCounts{}, gameDir);
    CreateSurfaces(s.surfaces);
    InitScene(*engine);
    return engine;
}

// Two frames with structure a person can recognise in a written-out picture: the old one
// a colour ramp, the new one a checkerboard of four colours.
inline Surface oldTestFrame()
{
    Surface s(800, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            uint8_t* p = s.at(x, y);
            p[0] = 64;
            p[1] = static_cast<uint8_t>(y * 255 / 599);
            p[2] = static_cast<uint8_t>(x * 255 / 799);
        }
    return s;
}

inline Surface newTestFrame()
{
    static const uint32_t colours[4] = {packColour(240, 200, 40), packColour(30, 90, 200), packColour(250, 250, 250),
                                        packColour(20, 140, 60)};
    Surface s(800, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const uint32_t c = colours[((x / 40) + (y / 40) * 2) % 4];
            uint8_t* p = s.at(x, y);
            p[0] = static_cast<uint8_t>(c >> 16);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c);
        }
    return s;
}

// A diagonal grey ramp for the mask wipe.
inline Surface wipeMaskFrame()
{
    Surface s(800, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const auto v = static_cast<uint8_t>((x + y) * 255 / 1398);
            uint8_t* p = s.at(x, y);
            p[0] = p[1] = p[2] = v;
        }
    return s;
}

}  // namespace varnel::test
