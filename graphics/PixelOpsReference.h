#pragma once
// Plain one-byte-at-a-time versions of the pixel operations, kept deliberately simple and
// frozen: the fast versions in PixelOps.h are tested against these byte for byte. Same
// contracts as there.

#include <cstdint>
#include <string_view>

#include "graphics/Surface.h"

namespace varnel::reference {

void MaskBlendRow(const uint8_t* d, const uint8_t* s, const uint8_t* m, uint8_t* o, int groups);
void CrossFadeRow(const uint8_t* p, const uint8_t* q, int weight, int groups, uint8_t* o);
void CrossFadeScreen(const Surface& a, const Surface& b, int weight, Surface& out);
void CrossFadeBlock(const Surface& previous, const Surface& frame, Surface& work, int x, int y, int weight);
void MaskBlendScreen(const Surface& a, const Surface& b, const Surface& mask, Surface& out);
void ScaleScreen(const Surface& source, Surface& destination, int factor);
void AddSurfaces(const Surface& a, const Surface& b, Surface& out);
void AddConstant(const Surface& source, Surface& destination, int v);
void SubtractConstant(const Surface& source, Surface& destination, int v);
void DrawMasked(Surface& destination, const Surface& image, const Surface& mask, int x, int y);
void DrawMaskedSideBySide(Surface& destination, const Surface& sprite, int x, int y);
bool DrawMaskedStacked(Surface& destination, const Surface& sprite, int x, int y,
                       std::string_view scriptName = {});
void Mosaic(const Surface& source, int n, Surface& work);
void DarkenFilter(Surface& surface, int k);
void SepiaFilter(Surface& surface);
void GreyFilter(Surface& surface);
void Rotate180Filter(Surface& surface);

}  // namespace varnel::reference
