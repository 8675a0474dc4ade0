#pragma once
// The glyph source of the desktop and headless engine: faces found through
// fontconfig, rasterised by FreeType.

#include <memory>
#include <string>

#include "text/GlyphSource.h"

namespace varnel {

// The font file that stands in for a face name (UTF-8). Game data names Windows
// faces ("ＭＳ ゴシック", "ＭＳ 明朝"); the match is always a face that covers
// Japanese text, preferring a serif one for Mincho names. False when no face with
// Japanese glyphs is installed at all.
struct ResolvedFont {
    std::string file;
    int index = 0;
    std::string family;  // UTF-8, for diagnostics
    bool exact = false;  // the face asked for itself, not a stand-in
};
bool resolveJapaneseFont(const std::string& faceUtf8, ResolvedFont& out);
// The font file for half-width text in the Latin layout: the face of that name when
// it is installed and has the Latin letters, else the system's sans-serif face (or
// the best one that has them). False when no such face is installed.
bool resolveLatinFont(const std::string& faceUtf8, ResolvedFont& out);

// What a glyph source draws: Shift-JIS text in a Japanese face, or the printable
// ASCII bytes in a face for Latin text (other codes have no glyph there).
enum class FontScript { Japanese, Latin };

class FreeTypeGlyphSource : public GlyphSource {
public:
    explicit FreeTypeGlyphSource(FontScript script = FontScript::Japanese);
    ~FreeTypeGlyphSource() override;
    FreeTypeGlyphSource(const FreeTypeGlyphSource&) = delete;
    FreeTypeGlyphSource& operator=(const FreeTypeGlyphSource&) = delete;

    void setFont(const std::string& faceSjis, int pointSize, bool bold) override;
    int ascent() override;
    bool glyph(uint32_t code, GlyphBitmap& out) override;
    int advance(uint32_t code) override;
    void drawText(Surface& surface, int x, int y, std::string_view sjis, int pixelHeight, uint32_t colour) override;
    // drawText with a choice of rendering: `oneBit` draws every pixel fully lit or not at
    // all (no anti-aliasing), as the ending roll's credits are drawn.
    void drawPlainText(Surface& surface, int x, int y, std::string_view sjis, int pixelHeight, uint32_t colour,
                       bool oneBit);
    int textWidth(std::string_view sjis, int pixelHeight) override;
    int textAscent(int pixelHeight) override;

    // The family actually in use (UTF-8); empty when no face could be opened.
    const std::string& family() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace varnel
