// The notice banner.

#include "script/NoticeBanner.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/FramePacer.h"
#include "graphics/Canvas.h"
#include "graphics/PixelOps.h"
#include "script/Choice.h"
#include "text/MessageWindow.h"

namespace varnel {

namespace {

constexpr int kBannerTextHeight = 48;
constexpr int kFadeStep = 16;  // weight per 20 ms interval
constexpr int kInterval = 20;

void showStrip(Engine& e, const Surface& strip)
{
    // The strip goes to the screen only: FrameSurface keeps the picture under it.
    Surface& work = e.state.surfaces.WorkSurface;
    CopyRect(work, 0, kNoticeTop, strip, Rect{0, 0, strip.width, strip.height});
    presentRect(e, work, 0, kNoticeTop, kScreenWidth, kNoticeHeight);
}

}  // namespace

void tintNoticeStrip(Surface& strip)
{
    constexpr uint8_t kBlue[3] = {128, 64, 0};  // blue, green, red as stored
    for (int y = 0; y < strip.height; ++y) {
        const int fromEdge = std::min(y, strip.height - 1 - y);
        const int weight = fromEdge < 8 ? 20 * fromEdge : 160;
        uint8_t* row = strip.row(y);
        for (int x = 0; x < strip.width; ++x)
            for (int c = 0; c < 3; ++c) {
                uint8_t& v = row[x * 3 + c];
                v = static_cast<uint8_t>((kBlue[c] * weight + v * (256 - weight)) >> 8);
            }
    }
}

void showNotice(Engine& e, std::string_view text, int holdMs)
{
    EngineState& s = e.state;
    s.menuLock = true;
    e.refreshMenus();
    // What the screen shows now: the platform's copy when it keeps one, else our frame.
    Surface screen;
    if (!e.platform.readScreen(screen) || screen.width != kScreenWidth || screen.height != kScreenHeight)
        screen = s.surfaces.FrameSurface;
    Surface kept(kScreenWidth, kNoticeHeight);
    CopyRect(kept, 0, 0, screen, Rect{0, kNoticeTop, kScreenWidth, kNoticeHeight});
    Surface banner = kept;
    tintNoticeStrip(banner);
    const int width = choice_detail::plainTextWidth(text, kBannerTextHeight);
    const int x = (kScreenWidth - width) / 2;
    choice_detail::drawPlainText(e, banner, x + 3, 6, text, kBannerTextHeight, packColour(0, 0, 0));
    choice_detail::drawPlainText(e, banner, x, 3, text, kBannerTextHeight, packColour(255, 255, 255));

    // The work surface is borrowed for presenting; what it held comes back at the end.
    Surface workBand(kScreenWidth, kNoticeHeight);
    CopyRect(workBand, 0, 0, s.surfaces.WorkSurface, Rect{0, kNoticeTop, kScreenWidth, kNoticeHeight});
    Surface mixed(kScreenWidth, kNoticeHeight);
    FramePacer pacer;
    pacer.start(e.platform);
    for (int a = 0; a < 256;) {
        CrossFadeScreen(banner, kept, a, mixed);
        showStrip(e, mixed);
        a += kFadeStep * pacer.wait(e.platform, kInterval);
    }
    showStrip(e, banner);
    waitUntil(e.platform, e.platform.tickCount() + static_cast<uint32_t>(std::max(holdMs, 0)));
    pacer.start(e.platform);
    for (int a = 240; a >= 0;) {
        CrossFadeScreen(banner, kept, a, mixed);
        showStrip(e, mixed);
        a -= kFadeStep * pacer.wait(e.platform, kInterval);
    }
    showStrip(e, kept);
    CopyRect(s.surfaces.WorkSurface, 0, kNoticeTop, workBand, Rect{0, 0, kScreenWidth, kNoticeHeight});
    s.menuLock = false;
    e.refreshMenus();
}

}  // namespace varnel
