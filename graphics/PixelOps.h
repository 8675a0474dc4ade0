#pragma once
// The byte-exact pixel operations every picture change goes through: masked blends,
// crossfades, scaling, saturating adds, the masked sprite draws, mosaic and the scene's
// colour filters. All arithmetic is unsigned, sums are shifted right and never rounded,
// so a frame is identical on every machine. The functions here are the fast versions;
// PixelOpsReference.h holds the plain loops they must match byte for byte.
//
// Surface arguments of the whole-surface operations normally share one size (800 x 600
// in the engine); when they differ, the operation covers only the area they have in
// common, so a mismatched surface can never be read or written out of bounds.

#include <cstdint>
#include <string_view>

#include "graphics/Surface.h"

namespace varnel {

// Blends `groups` 8-byte groups: o = (d * (255 - m) + s * m) >> 8 per byte, except that a
// group whose 8 mask bytes are all 0 is copied from d unchanged. `d` and `o` may be the
// same buffer.
void MaskBlendRow(const uint8_t* d, const uint8_t* s, const uint8_t* m, uint8_t* o, int groups);

// o = (q * weight + p * (256 - weight)) >> 8 over `groups` 8-byte groups. `o` may be
// `p` or `q`. The weight is clamped to 0-256.
void CrossFadeRow(const uint8_t* p, const uint8_t* q, int weight, int groups, uint8_t* o);

// out = (a * weight + b * (256 - weight)) >> 8 for every byte; weight clamped to 0-256.
void CrossFadeScreen(const Surface& a, const Surface& b, int weight, Surface& out);

// The 80 x 60 tile at (x, y) of `work` = (previous * weight + frame * (256 - weight)) >> 8,
// clipped to the surfaces.
void CrossFadeBlock(const Surface& previous, const Surface& frame, Surface& work, int x, int y, int weight);

// out = (a * (255 - m) + b * m) >> 8 for every byte, m the byte of `mask` at the same
// place. `out` may be any of the inputs (the mask wipe blends into its own mask).
void MaskBlendScreen(const Surface& a, const Surface& b, const Surface& mask, Surface& out);

// destination = (source * factor) >> 8 for every byte; factor clamped to 0-256.
void ScaleScreen(const Surface& source, Surface& destination, int factor);
// ScaleScreen on rows [y0, y1) only, the same bytes there.
void ScaleRows(const Surface& source, Surface& destination, int factor, int y0, int y1);

// out = min(255, a + b) for every byte.
void AddSurfaces(const Surface& a, const Surface& b, Surface& out);

// destination = min(255, source + v); v clamped to 0-255.
void AddConstant(const Surface& source, Surface& destination, int v);

// destination = max(0, source - v); v clamped to 0-255.
void SubtractConstant(const Surface& source, Surface& destination, int v);

// Draws `image` through `mask` (same size as the image; a smaller mask limits the
// drawn area) at (x, y) of `destination`, clipped at every edge. Whole 8-pixel units
// go through MaskBlendRow; the remaining pixels of a row are blended byte by byte
// without the all-zero shortcut.
void DrawMasked(Surface& destination, const Surface& image, const Surface& mask, int x, int y);

// As DrawMasked with the image in the left half of `sprite` and its mask in the right
// half (half width rounded down).
void DrawMaskedSideBySide(Surface& destination, const Surface& sprite, int x, int y);

// Draws the top half of `sprite` through its bottom half at (x, y), whole 8-byte groups
// only, unclipped. A sprite that does not fit entirely (including at a negative x or y)
// is refused: nothing is drawn, "ILLEGAL BMP @ <scriptName>" goes to the developer
// trace, and the result is false.
bool DrawMaskedStacked(Surface& destination, const Surface& sprite, int x, int y,
                       std::string_view scriptName = {});

// Fills `work` with n x n blocks, each the colour of the source pixel at the block's top
// left corner. n below 1 is taken as 1.
void Mosaic(const Surface& source, int n, Surface& work);

// Colour filters, in place over the whole surface.
// Every byte b becomes (k * b) >> 4. Factors outside 0-16 are clamped into the byte range:
// below 0 gives black, above 16 saturates at 255 instead of wrapping.
void DarkenFilter(Surface& surface, int k);
// g = (B + G + R) / 3; B = g >> 2, G = (3 g) >> 2, R = g.
void SepiaFilter(Surface& surface);
// g = (B + G + R) / 3; B = G = R = g.
void GreyFilter(Surface& surface);
// Turns the picture upside down: pixel (x, y) swaps with (width-1-x, height-1-y).
void Rotate180Filter(Surface& surface);

// The scene's filter selector: 1 darken by `darkenFactor` sixteenths, 2 sepia, 3 grey,
// 4 rotate 180 degrees; any other value leaves the surface alone.
void ApplyColourFilter(Surface& surface, int filter, int darkenFactor);

}  // namespace varnel
