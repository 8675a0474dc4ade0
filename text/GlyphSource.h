#pragma once
// What the glyph renderer needs from a font engine: the font's ascent and, per
// character, an anti-aliased bitmap of the glyph's black box with coverage levels
// 0 to 64. Plain (non-cell) text output for ruby lives here too, because it uses
// the same face.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/Surface.h"

namespace varnel {

// A glyph's black box: `width` x `height` coverage levels (0-64), rows `pitch`
// bytes apart, where pitch is the width rounded up to a multiple of 4. The origin
// is the box's left edge right of the pen position and its top edge above the
// baseline.
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    int pitch = 0;
    int originX = 0;
    int originY = 0;
    std::vector<uint8_t> levels;
};

class GlyphSource {
public:
    virtual ~GlyphSource() = default;

    // Face name in Shift-JIS as the game and the settings name it, size in points,
    // bold weight. Called whenever one of them may have changed; cheap when none has.
    virtual void setFont(const std::string& faceSjis, int pointSize, bool bold) = 0;
    // Ascent of the current font in pixels.
    virtual int ascent() = 0;
    // The 65-level bitmap of a character code (Shift-JIS: lead byte x 256 + trail
    // byte, or the single byte). False, with `out` emptied, when the font has no
    // visible glyph for it (a space, a character the face lacks).
    virtual bool glyph(uint32_t code, GlyphBitmap& out) = 0;
    // How far the pen moves after the character, in whole pixels, at the current
    // font; negative when the font engine cannot tell (the caller keeps its grid).
    virtual int advance(uint32_t code)
    {
        (void)code;
        return -1;
    }
    // Draws Shift-JIS text in the current face at normal weight, `pixelHeight` pixels
    // high, with its top-left corner at (x, y), in a packed colour (red in the low
    // byte), leaving the background as it was. Clipped to the surface.
    virtual void drawText(Surface& surface, int x, int y, std::string_view sjis, int pixelHeight,
                          uint32_t colour) = 0;
    // How far drawText moves the pen over `sjis` at `pixelHeight`. A font engine that
    // cannot tell gives the fixed pitch of the faces games name: half the height a byte.
    virtual int textWidth(std::string_view sjis, int pixelHeight)
    {
        return static_cast<int>(sjis.size()) * pixelHeight / 2;
    }
    // The ascent drawText places its text with at `pixelHeight` (the baseline lies
    // that far below the y it is given); negative when the font engine cannot tell.
    virtual int textAscent(int pixelHeight)
    {
        (void)pixelHeight;
        return -1;
    }
};

}  // namespace varnel
