// The installed IPA faces through fontconfig and FreeType: face resolution, and the
// exact cells of two characters at sizes 19 and 24, pinned in a fixture made with
// fonts-ipafont-gothic 00303-23 (see tests/fixtures/text/README.md).

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "data/ShiftJis.h"
#include "text/FreeTypeGlyphSource.h"
#include "text/GlyphRenderer.h"

namespace varnel {
namespace {

const std::string kFixture = std::string(VARNEL_TEST_FIXTURES) + "/text/ipagothic_cells.txt";

std::string sjis(const char* utf8) { return *utf8ToSjis(utf8); }

TEST(SystemFont, WindowsFaceNamesResolveToJapaneseFaces)
{
    const struct { const char* name; const char* family; } table[] = {
        {"ＭＳ ゴシック", "IPAGothic"},
        {"ＭＳ 明朝", "IPAMincho"},
        {"ＭＳ Ｐゴシック", "Gothic"},
        {"", "Gothic"},
        {"Arial", "Gothic"},
        {"Times New Roman Mincho", "Mincho"},
    };
    for (const auto& row : table) {
        ResolvedFont font;
        ASSERT_TRUE(resolveJapaneseFont(row.name, font)) << row.name;
        EXPECT_NE(font.family.find(row.family), std::string::npos) << row.name << " -> " << font.family;
    }
}

// The cell of one character as 1120 hex bytes.
std::string cellHex(const GlyphCell& cell)
{
    std::string out;
    char buf[3];
    for (uint8_t v : cell) {
        std::snprintf(buf, sizeof buf, "%02x", v);
        out += buf;
    }
    return out;
}

struct Pinned {
    int size = 0;
    std::string utf8;
    int ascent = 0;
    std::string hex;
};

std::vector<Pinned> readFixture()
{
    std::vector<Pinned> rows;
    std::ifstream in(kFixture);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Pinned p;
        fields >> p.size >> p.utf8 >> p.ascent >> p.hex;
        rows.push_back(p);
    }
    return rows;
}

TEST(SystemFont, IpaGothicCellsArePinned)
{
    const std::vector<Pinned> rows = readFixture();
    ASSERT_EQ(rows.size(), 4u) << "fixture " << kFixture;
    for (const Pinned& p : rows) {
        auto source = std::make_unique<FreeTypeGlyphSource>();
        FreeTypeGlyphSource* ft = source.get();
        GlyphRenderer r;
        initGlyphRenderer(r, std::move(source), sjis("ＭＳ ゴシック"), p.size, false);
        ASSERT_EQ(ft->family(), "IPAGothic");
        EXPECT_EQ(ft->ascent(), p.ascent) << p.size;
        renderGlyph(r, sjis(p.utf8.c_str()));
        EXPECT_EQ(cellHex(r.cell), p.hex) << p.size << " " << p.utf8;

        // Drawn at a known place on black in white: the glyph's fully covered pixels
        // read 254 exactly at (10 + column, 7 + row).
        Surface s(64, 64);
        blendGlyph(r, s, 10, 7);
        int full = 0;
        for (int y = 0; y < kGlyphCellHeight; ++y)
            for (int x = 0; x < kGlyphCellWidth; ++x)
                if (r.cell[static_cast<size_t>(y * kGlyphCellWidth + x)] == 255) {
                    ++full;
                    ASSERT_EQ(s.at(10 + x, 7 + y)[1], 254);
                }
        EXPECT_GT(full, 10);
    }
}

TEST(SystemFont, BlanksAndMissingCharactersDrawNothing)
{
    GlyphRenderer r;
    initGlyphRenderer(r, std::make_unique<FreeTypeGlyphSource>(), sjis("ＭＳ ゴシック"), 19, false);
    const size_t cached = r.cache.size();
    EXPECT_GT(cached, 180u);  // the kana, digits and punctuation
    EXPECT_EQ(r.cache.find(0x8140), nullptr);  // the full-width space is never stored
    for (const char* blank : {" ", "\x81\x40"}) {
        renderGlyph(r, blank);
        for (uint8_t v : r.cell) ASSERT_EQ(v, 0);
    }
    EXPECT_EQ(r.cache.size(), cached);
}

}  // namespace
}  // namespace varnel
