/*
 * Replaces the shown frame with a picture from the game folder, silences the audio and locks the
 * menus, then undoes all of it on close. showPanic keeps a copy of FrameSurface in the backlog
 * state, and closePanic puts that copy back and presents it, so the two calls must alternate; the
 * panicShown flag makes a repeated call to either one return at once.
 */
#include "text/PanicScreen.h"

#include <filesystem>

#include "audio/Audio.h"
#include "data/AtomicFile.h"
#include "engine/Engine.h"
#include "graphics/BmpFile.h"
#include "common/Trace.h"
#include "text/MessageWindow.h"
#include "text/QuickButtons.h"

namespace varnel {

namespace {

// The size limit handed to readWholeFile: 16 << 20 bytes, that is 16 MiB.
constexpr size_t kPanicFileLimit = 16u << 20;

// The picture stretched (nearest pixel) to the screen's size.
void stretchToScreen(const Surface& picture, Surface& frame)
{
    // Nearest-pixel scaling: each screen pixel takes the source pixel at the same proportional
    // position, so on a screen twice the picture's width sx = x / 2 and each source column fills
    // two; only the first three bytes of each pixel are copied.
    frame.resize(kScreenWidth, kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y) {
        const int sy = y * picture.height / kScreenHeight;
        for (int x = 0; x < kScreenWidth; ++x) {
            const int sx = x * picture.width / kScreenWidth;
            const uint8_t* p = picture.at(sx, sy);
            uint8_t* d = frame.at(x, y);
            d[0] = p[0];
            d[1] = p[1];
            d[2] = p[2];
        }
    }
}

bool loadPanicPicture(const Engine& e, Surface& out)
{
    // An empty game folder setting means the current directory.
    const std::string path = (std::filesystem::path(e.options.gameDir.empty() ? "." : e.options.gameDir) /
                              "panic.bmp")
                                 .string();
    const auto bytes = readWholeFile(path, kPanicFileLimit);
    if (!bytes) {
        traceLog("panic screen: panic.bmp is missing from the game folder");
        return false;
    }
    Surface picture;
    const DecodeStatus status = decodeBmp(*bytes, picture);
    if (!status || picture.empty()) {
        traceLog("panic screen: panic.bmp does not decode: " + status.error);
        return false;
    }
    stretchToScreen(picture, out);
    return true;
}

}  // namespace

bool panicShown(const Engine& e) { return e.state.backlog.panicShown; }

void showPanic(Engine& e)
{
    EngineState& s = e.state;
    // Without this check a second call would keep the panic picture itself as the frame to
    // restore.
    if (s.backlog.panicShown) return;
    stopVoice(s.audio);
    muteAll(s.audio);
    s.backlog.panicKept = s.surfaces.FrameSurface;
    // A missing or damaged picture leaves the frame as it was; the sound is still
    // off and the next click still brings the game back.
    Surface picture;
    if (loadPanicPicture(e, picture)) s.surfaces.FrameSurface = std::move(picture);
    s.backlog.panicShown = true;
    s.menuLock = true;
    e.refreshMenus();
    const Surface& frame = s.surfaces.FrameSurface;
    presentRect(e, frame, 0, 0, frame.width, frame.height);
}

void closePanic(Engine& e)
{
    EngineState& s = e.state;
    if (!s.backlog.panicShown) return;
    unmuteAll(s.audio);
    s.surfaces.FrameSurface = s.backlog.panicKept;
    s.backlog.panicKept = Surface();
    s.backlog.panicShown = false;
    const Surface& frame = s.surfaces.FrameSurface;
    presentRect(e, frame, 0, 0, frame.width, frame.height);
    // The menus unlock only after the restored frame is on the screen.
    s.menuLock = false;
    e.refreshMenus();
}

}  // namespace varnel
