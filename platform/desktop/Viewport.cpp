/*
 * Fits the 4:3 picture into the widget, then maps between device pixels and picture pixels through
 * `Viewport::picture` alone. Callers compute a viewport whenever the widget size changes and pass
 * it to every mapping. Device-to-picture and picture-to-device both sample pixel centres, so a
 * round trip lands back on the same pixel.
 */
#include "platform/desktop/Viewport.h"

#include <algorithm>
#include <cstdint>

namespace varnel {

Viewport computeViewport(int width, int height)
{
    Viewport v;
    v.width = std::max(width, 0);
    v.height = std::max(height, 0);
    // Products in 64 bits: a widget can be large enough to overflow 32-bit
    // cross-multiplication on a multi-monitor desktop.
    const int64_t w = v.width;
    const int64_t h = v.height;
    int64_t pw = 0;
    int64_t ph = 0;
    // Compares the two aspect ratios without dividing. For 1920 x 1080, 1152000 > 864000, so the
    // height limits: the picture is 1440 x 1080 at x 240, y 0.
    if (w * kPictureHeight <= h * kPictureWidth) {
        pw = w;
        ph = w * kPictureHeight / kPictureWidth;
    } else {
        ph = h;
        pw = h * kPictureWidth / kPictureHeight;
    }
    v.picture.width = static_cast<int>(pw);
    v.picture.height = static_cast<int>(ph);
    v.picture.x = static_cast<int>((w - pw) / 2);
    v.picture.y = static_cast<int>((h - ph) / 2);
    return v;
}

namespace {

// Returns 0 for an empty picture or a point left of or above it. For a 1440-wide picture the last
// device pixel, 1439, gives 2879 * 800 / 2880 = 799, and the min keeps points past the right edge
// at 799.
int toPicture(int device, int origin, int extent, int size)
{
    if (extent <= 0 || device <= origin)
        return 0;
    // The picture pixel under the centre of the device pixel.
    const int64_t scaled = (2 * (static_cast<int64_t>(device) - origin) + 1) * size / (2 * static_cast<int64_t>(extent));
    return static_cast<int>(std::min<int64_t>(scaled, size - 1));
}

// Pixel 799 of 800 over 1440 device pixels gives 1599 * 1440 / 1600 = 1439, the last device pixel.
int fromPicture(int value, int origin, int extent, int size)
{
    const int64_t clamped = std::clamp(value, 0, size - 1);
    return origin + static_cast<int>((2 * clamped + 1) * extent / (2 * static_cast<int64_t>(size)));
}

int ceilDiv(int64_t a, int64_t b) { return static_cast<int>((a + b - 1) / b); }

}  // namespace

void viewportToDrawing(const Viewport& viewport, int deviceX, int deviceY, int& x, int& y)
{
    x = toPicture(deviceX, viewport.picture.x, viewport.picture.width, kPictureWidth);
    y = toPicture(deviceY, viewport.picture.y, viewport.picture.height, kPictureHeight);
}

void drawingToViewport(const Viewport& viewport, int x, int y, int& deviceX, int& deviceY)
{
    deviceX = fromPicture(x, viewport.picture.x, viewport.picture.width, kPictureWidth);
    deviceY = fromPicture(y, viewport.picture.y, viewport.picture.height, kPictureHeight);
}

void drawingPointToViewport(const Viewport& viewport, int x, int y, int& deviceX, int& deviceY)
{
    const Rect& p = viewport.picture;
    // Floor division, so negative positions round away from the picture too.
    auto scale = [](int64_t value, int64_t extent, int64_t size) {
        const int64_t n = value * extent;
        return static_cast<int>(n >= 0 ? n / size : -((-n + size - 1) / size));
    };
    deviceX = p.x + scale(x, p.width, kPictureWidth);
    deviceY = p.y + scale(y, p.height, kPictureHeight);
}

// Floors the start and ceils the end, so partly covered device pixels repaint too. Picture x 1,
// width 1 at 1440 wide covers device offsets 1 to 4, width 3.
Rect drawingRectToViewport(const Viewport& viewport, const Rect& rect)
{
    const Rect& p = viewport.picture;
    const int64_t x0 = std::clamp(rect.x, 0, kPictureWidth);
    const int64_t y0 = std::clamp(rect.y, 0, kPictureHeight);
    const int64_t x1 = std::clamp(static_cast<int64_t>(rect.x) + rect.width, x0, int64_t{kPictureWidth});
    const int64_t y1 = std::clamp(static_cast<int64_t>(rect.y) + rect.height, y0, int64_t{kPictureHeight});
    Rect out;
    out.x = p.x + static_cast<int>(x0 * p.width / kPictureWidth);
    out.y = p.y + static_cast<int>(y0 * p.height / kPictureHeight);
    out.width = p.x + ceilDiv(x1 * p.width, kPictureWidth) - out.x;
    out.height = p.y + ceilDiv(y1 * p.height, kPictureHeight) - out.y;
    return out;
}

}  // namespace varnel
