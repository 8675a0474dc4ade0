#pragma once
// Advances of a Latin face, measured by the test itself with FreeType from the font
// file fontconfig picks: hinted as drawn, rounded to whole pixels. What the engine's
// widths are checked against, so they never come from the engine's own code.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "text/FreeTypeGlyphSource.h"

namespace varnel::test {

class FaceAdvances {
public:
    FaceAdvances(const char* family, int pixelSize)
    {
        ResolvedFont font;
        ok_ = resolveLatinFont(family, font) && FT_Init_FreeType(&library_) == 0 &&
              FT_New_Face(library_, font.file.c_str(), font.index, &face_) == 0 &&
              FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixelSize)) == 0;
    }
    ~FaceAdvances()
    {
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }
    FaceAdvances(const FaceAdvances&) = delete;
    FaceAdvances& operator=(const FaceAdvances&) = delete;
    bool ok() const { return ok_; }
    int width(const std::string& ascii) const
    {
        int w = 0;
        for (char c : ascii) {
            EXPECT_EQ(FT_Load_Char(face_, static_cast<unsigned char>(c), FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL), 0);
            w += static_cast<int>((face_->glyph->advance.x + 32) >> 6);
        }
        return w;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    bool ok_ = false;
};

}  // namespace varnel::test
