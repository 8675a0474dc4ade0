/*
 * Chooses software or OpenGL scaling by checking, in order, the VARNEL_DRAWING value, the screen
 * height, whether a probed OpenGL context is usable and whether its renderer draws on the
 * processor; the first check that decides also records its reason.
 */
#include "platform/desktop/DrawingSelection.h"

#include <algorithm>
#include <cctype>

namespace varnel {

bool isSoftwareRenderer(std::string_view renderer)
{
    std::string lower(renderer);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Matches substrings of the lowercased renderer name, so any letter case of these names counts
    // as a software renderer.
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "basic render driver"})
        if (lower.find(name) != std::string::npos) return true;
    return false;
}

Drawing chooseDrawing(std::string_view wanted, int screenHeight, const std::function<GlProbe()>& probe,
                      std::string* why)
{
    const auto say = [&](const std::string& text) {
        if (why) *why = text;
    };
    if (wanted == "software") {
        say("software (VARNEL_DRAWING=software)");
        return Drawing::Software;
    }
    const bool forced = wanted == "opengl";
    // Only a forced "opengl" skips this check: a 1080-pixel-tall screen is below 1600, so it gets
    // software without probing.
    if (!forced && screenHeight < kGpuScreenHeight) {
        say("software (screen " + std::to_string(screenHeight) + " pixels tall)");
        return Drawing::Software;
    }
    // An empty probe counts as an unusable context, so software.
    const GlProbe found = probe ? probe() : GlProbe{};
    if (!found.usable) {
        say("software (no usable OpenGL)");
        return Drawing::Software;
    }
    if (!forced && isSoftwareRenderer(found.renderer)) {
        say("software (OpenGL renderer " + found.renderer + " draws with the processor)");
        return Drawing::Software;
    }
    say("OpenGL (" + found.renderer + ")");
    return Drawing::OpenGl;
}

}  // namespace varnel
