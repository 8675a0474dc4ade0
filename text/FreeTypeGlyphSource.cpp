#include "text/FreeTypeGlyphSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include "common/Trace.h"
#include "data/ShiftJis.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// fontconfig loses a few hundred bytes while it parses its configuration files, once
// per process; that is not ours to fix and would fail every sanitised run that draws text.
// Weak, so a program with its own list (a fuzz target, say) keeps that one.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif
#endif

namespace varnel {

namespace {

// Characters a face must have to be any use for this engine's text.
constexpr FcChar32 kJapaneseProbe[] = {0x3042 /* あ */, 0x30A2 /* ア */, 0x65E5 /* 日 */};

// Characters a face for half-width text must have: letters, digits, the straight
// quotes and the punctuation English needs.
constexpr FcChar32 kLatinProbe[] = {'A', 'z', '0', '"', '\'', ',', '.', '?'};

template <size_t N>
bool coversAll(FcPattern* font, const FcChar32 (&probe)[N])
{
    FcCharSet* set = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &set) != FcResultMatch || set == nullptr) return false;
    for (FcChar32 c : probe)
        if (!FcCharSetHasChar(set, c)) return false;
    return true;
}

bool coversJapanese(FcPattern* font) { return coversAll(font, kJapaneseProbe); }
bool coversLatin(FcPattern* font) { return coversAll(font, kLatinProbe); }

bool takeFont(FcPattern* font, ResolvedFont& out)
{
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) return false;
    int index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    FcChar8* family = nullptr;
    FcPatternGetString(font, FC_FAMILY, 0, &family);
    out.file = reinterpret_cast<const char*>(file);
    out.index = index;
    out.family = family ? reinterpret_cast<const char*>(family) : "";
    return true;
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Decodes the first UTF-8 character of `s`; 0 when there is none.
uint32_t firstCodePoint(const std::string& s)
{
    if (s.empty()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    if (p[0] < 0x80) return p[0];
    if ((p[0] & 0xE0) == 0xC0 && n >= 2) return ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    if ((p[0] & 0xF0) == 0xE0 && n >= 3) return ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    if ((p[0] & 0xF8) == 0xF0 && n >= 4)
        return ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
    return 0;
}

// The Unicode character of a Shift-JIS code (lead x 256 + trail, or one byte).
uint32_t codeToUnicode(uint32_t code)
{
    std::string bytes;
    if (code > 0xFF) {
        bytes.push_back(static_cast<char>(code >> 8));
        bytes.push_back(static_cast<char>(code & 0xFF));
    } else {
        bytes.push_back(static_cast<char>(code));
    }
    const uint32_t u = firstCodePoint(sjisToUtf8(bytes));
    return u == 0xFFFD ? 0 : u;
}

// A face for half-width text takes the byte as the ASCII character it is: its
// quotes are the straight ones, its backslash a backslash.
uint32_t unicodeOf(FontScript script, uint32_t code)
{
    if (script == FontScript::Latin) return code >= 0x20 && code <= 0x7E ? code : 0;
    return codeToUnicode(code);
}

bool sameNameNoCase(const char* a, const std::string& b)
{
    if (std::strlen(a) != b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i) {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// Whether one of the family names of `font` is `name` (fontconfig lists a family in
// several languages).
bool hasFamily(FcPattern* font, const std::string& name)
{
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i)
        if (family != nullptr && sameNameNoCase(reinterpret_cast<const char*>(family), name)) return true;
    return false;
}

// Substitutes the defaults into `pattern` (which it destroys) and takes the best
// match that `covers` accepts, else the best sorted face that it accepts. `asked`,
// when not empty, is the family asked for: `out.exact` tells whether the face is it.
bool matchCovering(FcPattern* pattern, bool (*covers)(FcPattern*), const std::string& asked, ResolvedFont& out)
{
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    bool found = false;
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        if (covers(match)) found = takeFont(match, out);
        out.exact = found && !asked.empty() && hasFamily(match, asked);
        FcPatternDestroy(match);
    }
    if (!found) {
        // The best match lacks the glyphs: take the best sorted face that has them.
        if (FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result)) {
            for (int i = 0; i < set->nfont && !found; ++i) {
                FcPattern* candidate = FcFontRenderPrepare(nullptr, pattern, set->fonts[i]);
                if (candidate == nullptr) continue;
                if (covers(candidate)) found = takeFont(candidate, out);
                FcPatternDestroy(candidate);
            }
            FcFontSetDestroy(set);
        }
    }
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace

bool resolveJapaneseFont(const std::string& faceUtf8, ResolvedFont& out)
{
    if (!FcInit()) return false;
    // Windows Japanese faces are asked for by their own names; fontconfig knows
    // some of them as aliases. The generic family after the name keeps a Mincho
    // name on a serif face and everything else on a gothic one when the alias is
    // unknown, and the language makes the match a face with Japanese glyphs.
    const bool serif = contains(faceUtf8, "明朝") || contains(faceUtf8, "Mincho") || contains(faceUtf8, "mincho");
    FcPattern* pattern = FcPatternCreate();
    if (!faceUtf8.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(faceUtf8.c_str()));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(serif ? "IPAMincho" : "IPAGothic"));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(serif ? "serif" : "sans-serif"));
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    FcLangSetDestroy(langs);
    FcCharSet* chars = FcCharSetCreate();
    for (FcChar32 c : kJapaneseProbe) FcCharSetAddChar(chars, c);
    FcPatternAddCharSet(pattern, FC_CHARSET, chars);
    FcCharSetDestroy(chars);
    return matchCovering(pattern, coversJapanese, "", out);
}

bool resolveLatinFont(const std::string& faceUtf8, ResolvedFont& out)
{
    if (!FcInit()) return false;
    // The face asked for, then any sans-serif face: fontconfig's substitutes for a
    // name it does not know are its usual faces, and only a face with the Latin
    // letters and the straight quotes is taken.
    FcPattern* pattern = FcPatternCreate();
    if (!faceUtf8.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(faceUtf8.c_str()));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("en"));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    FcLangSetDestroy(langs);
    return matchCovering(pattern, coversLatin, faceUtf8, out);
}

namespace {

// The font file is read with pread rather than mapped: a Japanese face is several
// megabytes, and each glyph read through a mapping makes the kernel map the pages
// around it too, so a screen of text kept megabytes of the file resident. Read this
// way only the tables and glyphs in use are copied, into small buffers FreeType frees.
unsigned long readFontFile(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count)
{
    if (count == 0)
        return offset > stream->size ? 1 : 0;  // a seek: 0 means it succeeded
    const int fd = static_cast<int>(stream->descriptor.value);
    unsigned long done = 0;
    while (done < count) {
        const ssize_t n = pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<unsigned long>(n);
    }
    return done;
}

void closeFontFile(FT_Stream stream)
{
    if (stream->descriptor.value >= 0) close(static_cast<int>(stream->descriptor.value));
    stream->descriptor.value = -1;
}

}  // namespace

struct FreeTypeGlyphSource::Impl {
    FontScript script = FontScript::Japanese;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_StreamRec stream{};  // outlives the face that reads through it
    std::string faceSjis;
    bool haveFace = false;
    bool tried = false;
    int pointSize = 19;
    bool bold = false;
    std::string family;
    int sizeSet = -1;

    ~Impl()
    {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    void open()
    {
        if (tried) return;
        tried = true;
        if (face) {
            FT_Done_Face(face);
            face = nullptr;
        }
        haveFace = false;
        sizeSet = -1;
        if (!library && FT_Init_FreeType(&library) != 0) {
            library = nullptr;
            return;
        }
        ResolvedFont font;
        if (script == FontScript::Latin) {
            const std::string asked = sjisToUtf8(faceSjis);
            if (!resolveLatinFont(asked, font)) {
                traceLog("no font with Latin letters is installed; half-width text is not drawn");
                return;
            }
            if (!asked.empty() && !font.exact)
                traceLog("Latin font \"" + asked + "\" not found; using \"" + font.family + "\"");
        } else if (!resolveJapaneseFont(sjisToUtf8(faceSjis), font)) {
            return;
        }
        const int fd = ::open(font.file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd < 0) return;
        if (fstat(fd, &info) != 0 || info.st_size <= 0) {
            close(fd);
            return;
        }
        stream = FT_StreamRec{};
        stream.size = static_cast<unsigned long>(info.st_size);
        stream.descriptor.value = fd;
        stream.read = readFontFile;
        stream.close = closeFontFile;  // FreeType calls it when the face is done, or fails to open
        FT_Open_Args args{};
        args.flags = FT_OPEN_STREAM;
        args.stream = &stream;
        if (FT_Open_Face(library, &args, font.index, &face) != 0) {
            face = nullptr;
            return;
        }
        family = font.family;
        haveFace = true;
    }

    bool sized(int pixels)
    {
        open();
        if (!haveFace) return false;
        pixels = std::clamp(pixels, 1, 256);
        if (sizeSet != pixels) {
            if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0) return false;
            sizeSet = pixels;
        }
        return true;
    }

    // Loads and renders one character at the current size as an 8-bit coverage bitmap.
    const FT_Bitmap* render(uint32_t unicode, bool embolden, int& left, int& top)
    {
        const FT_UInt index = FT_Get_Char_Index(face, unicode);
        if (index == 0) return nullptr;  // the face lacks it: no substitute box
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0) return nullptr;
        if (embolden) FT_GlyphSlot_Embolden(face->glyph);
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return nullptr;
        const FT_Bitmap* bitmap = &face->glyph->bitmap;
        if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY || bitmap->width == 0 || bitmap->rows == 0) return nullptr;
        left = face->glyph->bitmap_left;
        top = face->glyph->bitmap_top;
        return bitmap;
    }

    // The same character with no anti-aliasing: one bit per pixel, hinted for it.
    const FT_Bitmap* renderMono(uint32_t unicode, int& left, int& top)
    {
        const FT_UInt index = FT_Get_Char_Index(face, unicode);
        if (index == 0) return nullptr;
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0) return nullptr;
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) return nullptr;
        const FT_Bitmap* bitmap = &face->glyph->bitmap;
        if (bitmap->pixel_mode != FT_PIXEL_MODE_MONO || bitmap->width == 0 || bitmap->rows == 0) return nullptr;
        left = face->glyph->bitmap_left;
        top = face->glyph->bitmap_top;
        return bitmap;
    }
};

FreeTypeGlyphSource::FreeTypeGlyphSource(FontScript script) : impl_(std::make_unique<Impl>())
{
    impl_->script = script;
}
FreeTypeGlyphSource::~FreeTypeGlyphSource() = default;

const std::string& FreeTypeGlyphSource::family() const { return impl_->family; }

void FreeTypeGlyphSource::setFont(const std::string& faceSjis, int pointSize, bool bold)
{
    if (faceSjis != impl_->faceSjis) {
        impl_->faceSjis = faceSjis;
        impl_->tried = false;
    }
    impl_->pointSize = pointSize;
    impl_->bold = bold;
}

int FreeTypeGlyphSource::ascent()
{
    // The size is the em height in pixels; the ascent is rounded up like a
    // text metric so that no glyph rises above it.
    if (!impl_->sized(impl_->pointSize)) return 0;
    return static_cast<int>((impl_->face->size->metrics.ascender + 63) >> 6);
}

bool FreeTypeGlyphSource::glyph(uint32_t code, GlyphBitmap& out)
{
    out = GlyphBitmap{};
    if (!impl_->sized(impl_->pointSize)) return false;
    const uint32_t unicode = unicodeOf(impl_->script, code);
    if (unicode == 0) return false;
    int left = 0, top = 0;
    const FT_Bitmap* bitmap = impl_->render(unicode, impl_->bold, left, top);
    if (bitmap == nullptr) return false;
    const int w = static_cast<int>(bitmap->width);
    const int h = static_cast<int>(bitmap->rows);
    bool any = false;
    out.width = w;
    out.height = h;
    out.pitch = (w + 3) & ~3;
    out.originX = left;
    out.originY = top;
    out.levels.assign(static_cast<size_t>(out.pitch) * static_cast<size_t>(h), 0);
    for (int i = 0; i < h; ++i) {
        const unsigned char* src = bitmap->buffer + static_cast<ptrdiff_t>(i) * bitmap->pitch;
        for (int j = 0; j < w; ++j) {
            // 256 coverage steps folded onto the 65 levels the cell mapping expects.
            const unsigned level = (static_cast<unsigned>(src[j]) * 64u + 127u) / 255u;
            out.levels[static_cast<size_t>(i) * static_cast<size_t>(out.pitch) + static_cast<size_t>(j)] =
                static_cast<uint8_t>(level);
            any = any || level != 0;
        }
    }
    if (!any) out = GlyphBitmap{};
    return any;
}

int FreeTypeGlyphSource::advance(uint32_t code)
{
    if (!impl_->sized(impl_->pointSize)) return -1;
    const uint32_t unicode = unicodeOf(impl_->script, code);
    const FT_UInt index = unicode == 0 ? 0 : FT_Get_Char_Index(impl_->face, unicode);
    if (index == 0) return -1;
    // Loaded as the glyph is for drawing, emboldening included, so the pen moves by
    // the width of what is drawn.
    if (FT_Load_Glyph(impl_->face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0) return -1;
    if (impl_->bold) FT_GlyphSlot_Embolden(impl_->face->glyph);
    return static_cast<int>((impl_->face->glyph->advance.x + 32) >> 6);
}

void FreeTypeGlyphSource::drawText(Surface& surface, int x, int y, std::string_view sjis, int pixelHeight,
                                   uint32_t colour)
{
    drawPlainText(surface, x, y, sjis, pixelHeight, colour, false);
}

int FreeTypeGlyphSource::textWidth(std::string_view sjis, int pixelHeight)
{
    if (!impl_->sized(pixelHeight)) return 0;
    const std::string utf8 = sjisToUtf8(sjis);
    int width = 0;
    size_t pos = 0;
    while (pos < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[pos]);
        const size_t len = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
        const uint32_t u = firstCodePoint(utf8.substr(pos, len));
        pos += len;
        const FT_UInt index = FT_Get_Char_Index(impl_->face, u);
        if (index != 0 && FT_Load_Glyph(impl_->face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) == 0)
            width += static_cast<int>((impl_->face->glyph->advance.x + 32) >> 6);
        else
            width += pixelHeight / 2;
    }
    return width;
}

int FreeTypeGlyphSource::textAscent(int pixelHeight)
{
    if (!impl_->sized(pixelHeight)) return -1;
    return static_cast<int>((impl_->face->size->metrics.ascender + 63) >> 6);
}

void FreeTypeGlyphSource::drawPlainText(Surface& surface, int x, int y, std::string_view sjis, int pixelHeight,
                                        uint32_t colour, bool oneBit)
{
    const int ascent = textAscent(pixelHeight);
    if (ascent < 0) return;
    const std::string utf8 = sjisToUtf8(sjis);
    const uint8_t channel[3] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                                static_cast<uint8_t>(colour)};
    int penX = x;
    size_t pos = 0;
    while (pos < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[pos]);
        const size_t len = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
        const uint32_t u = firstCodePoint(utf8.substr(pos, len));
        pos += len;
        int left = 0, top = 0;
        const FT_Bitmap* bitmap = oneBit ? impl_->renderMono(u, left, top) : impl_->render(u, false, left, top);
        if (bitmap != nullptr) {
            const int ox = penX + left;
            const int oy = y + ascent - top;
            for (int i = 0; i < static_cast<int>(bitmap->rows); ++i) {
                const int py = oy + i;
                if (py < 0 || py >= surface.height) continue;
                const unsigned char* src = bitmap->buffer + static_cast<ptrdiff_t>(i) * bitmap->pitch;
                for (int j = 0; j < static_cast<int>(bitmap->width); ++j) {
                    const int px = ox + j;
                    if (px < 0 || px >= surface.width) continue;
                    // A one-bit glyph has its pixels packed eight to the byte, leftmost in the top bit.
                    const unsigned a = oneBit ? ((src[j >> 3] >> (7 - (j & 7))) & 1u) * 255u : src[j];
                    if (a == 0) continue;
                    uint8_t* d = surface.at(px, py);
                    for (int c = 0; c < 3; ++c)
                        d[c] = static_cast<uint8_t>((d[c] * (255u - a) + channel[c] * a) / 255u);
                }
            }
        }
        if (FT_Get_Char_Index(impl_->face, u) != 0) penX += static_cast<int>((impl_->face->glyph->advance.x + 32) >> 6);
        else penX += pixelHeight / 2;
    }
}

}  // namespace varnel
