#pragma once
// Whether the picture is scaled on the graphics processor or in software. A
// full-screen picture on a 4K screen is 25 MB a frame: enlarging it and handing
// it to the window system costs more than a display refresh on many processors,
// while a graphics processor scales it for nothing. Smaller screens stay with
// software, which needs no OpenGL driver loaded at start.

#include <functional>
#include <string>
#include <string_view>

namespace varnel {

enum class Drawing { Software, OpenGl };

// What a trial OpenGL context tells of the machine.
struct GlProbe {
    bool usable = false;  // a desktop OpenGL context with framebuffer blits
    std::string renderer;
};

// Renderers that draw with the processor (Mesa's llvmpipe, softpipe and swrast,
// Windows' basic driver): scaling there costs what the software path does, and
// more with the window system's compositing on top.
bool isSoftwareRenderer(std::string_view renderer);

// Screens at least this many device pixels tall get the graphics processor.
inline constexpr int kGpuScreenHeight = 1600;

// The drawing to use. `wanted` is VARNEL_DRAWING: "software" never probes;
// "opengl" takes any usable context, even a software renderer; anything else
// takes a hardware context on a screen of kGpuScreenHeight or more. `probe` is
// called only when needed; an unusable context always means software.
Drawing chooseDrawing(std::string_view wanted, int screenHeight, const std::function<GlProbe()>& probe,
                      std::string* why = nullptr);

}  // namespace varnel
