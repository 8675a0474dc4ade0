// Which drawing a machine gets: the graphics processor only where it is real
// and the screen large, software everywhere else.

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include "platform/desktop/DesktopPlatform.h"
#include "platform/desktop/DrawingArea.h"
#include "platform/desktop/DrawingSelection.h"
#include "platform/desktop/MainWindow.h"

namespace varnel {
namespace {

TEST(DrawingSelection, RenderersThatDrawWithTheProcessorAreKnown)
{
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa X11 swrast", true},
        {"Software Rasterizer", true},
        {"Microsoft Basic Render Driver", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.7, DRM 3.49)", false},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSoftwareRenderer(c.renderer), c.software) << c.renderer;
}

TEST(DrawingSelection, FallsBackToSoftwareUnlessARealContextIsThere)
{
    const GlProbe hardware{true, "Mesa Intel(R) UHD Graphics 620"};
    const GlProbe llvmpipe{true, "llvmpipe (LLVM 15.0.6, 256 bits)"};
    const GlProbe none{};
    const struct {
        const char* wanted;
        int screenHeight;
        GlProbe probe;
        Drawing want;
        bool probed;
    } cases[] = {
        // A large screen with a graphics processor, unless software is asked for.
        {"", 2160, hardware, Drawing::OpenGl, true},
        {"software", 2160, hardware, Drawing::Software, false},
        // No context, or one drawing with the processor: software.
        {"", 2160, none, Drawing::Software, true},
        {"", 2160, llvmpipe, Drawing::Software, true},
        // Screens software keeps up with do not even load a driver.
        {"", 1080, hardware, Drawing::Software, false},
        {"", kGpuScreenHeight - 1, hardware, Drawing::Software, false},
        {"", kGpuScreenHeight, hardware, Drawing::OpenGl, true},
        // Asked for: any usable context, on any screen; none still means software.
        {"opengl", 600, llvmpipe, Drawing::OpenGl, true},
        {"opengl", 2160, none, Drawing::Software, true},
        {"something else", 1080, hardware, Drawing::Software, false},
    };
    for (const auto& c : cases) {
        bool probed = false;
        std::string why;
        const Drawing got = chooseDrawing(
            c.wanted, c.screenHeight,
            [&] {
                probed = true;
                return c.probe;
            },
            &why);
        EXPECT_EQ(got, c.want) << c.wanted << " " << c.screenHeight << " " << c.probe.renderer;
        EXPECT_EQ(probed, c.probed) << c.wanted << " " << c.screenHeight;
        EXPECT_FALSE(why.empty());
    }
}

TEST(DrawingSelection, TheOffscreenPlatformDrawsInSoftware)
{
    // A screen of ordinary size never probes: the window paints with the software
    // path, which the other desktop tests check pixel by pixel.
    int argc = 1;
    char arg0[] = "test_desktop";
    char* argv[] = {arg0, nullptr};
    DesktopPlatform platform(argc, argv);
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    if (screen->size().height() * screen->devicePixelRatio() >= kGpuScreenHeight ||
        qEnvironmentVariableIsSet("VARNEL_DRAWING"))
        GTEST_SKIP() << "a large screen or a chosen drawing";
    EXPECT_EQ(platform.mainWindow()->drawingArea()->drawing(), Drawing::Software);
}

}  // namespace
}  // namespace varnel
