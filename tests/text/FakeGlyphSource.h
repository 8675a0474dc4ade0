#pragma once
// A font engine for tests: glyphs are whatever bitmap the test hands it, and
// every request is counted.

#include <map>
#include <string>

#include "text/GlyphSource.h"

namespace varnel::test {

class FakeGlyphSource : public GlyphSource {
public:
    // Bitmaps by character code; codes not listed get `fallback` when it is set.
    std::map<uint32_t, GlyphBitmap> glyphs;
    bool useFallback = false;
    GlyphBitmap fallback;
    std::map<int, int> ascentBySize;  // point size -> ascent; default 17
    int requests = 0;
    int lastSize = 0;
    std::string lastFace;

    void setFont(const std::string& face, int size, bool) override
    {
        lastFace = face;
        lastSize = size;
    }
    int ascent() override
    {
        auto it = ascentBySize.find(lastSize);
        return it == ascentBySize.end() ? 17 : it->second;
    }
    bool glyph(uint32_t code, GlyphBitmap& out) override
    {
        ++requests;
        auto it = glyphs.find(code);
        if (it != glyphs.end()) {
            out = it->second;
            return true;
        }
        if (useFallback) {
            out = fallback;
            return true;
        }
        out = GlyphBitmap{};
        return false;
    }
    void drawText(Surface&, int, int, std::string_view, int, uint32_t) override {}
};

// A bitmap of the given levels (row strings of level values), pitch rounded to 4.
inline GlyphBitmap makeBitmap(int width, int height, int originX, int originY, std::vector<uint8_t> rowMajor)
{
    GlyphBitmap b;
    b.width = width;
    b.height = height;
    b.pitch = (width + 3) & ~3;
    b.originX = originX;
    b.originY = originY;
    b.levels.assign(static_cast<size_t>(b.pitch * height), 0);
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j)
            b.levels[static_cast<size_t>(i * b.pitch + j)] = rowMajor[static_cast<size_t>(i * width + j)];
    return b;
}

}  // namespace varnel::test
