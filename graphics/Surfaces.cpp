#include "graphics/Surfaces.h"

#include <algorithm>

namespace varnel {

namespace {

// Black at the given size. A surface that already has it (an engine started again in
// the same process) is cleared where it stands instead of being allocated anew.
void blackAt(Surface& surface, int width, int height)
{
    if (surface.width == width && surface.height == height && !surface.pixels.empty())
        std::fill(surface.pixels.begin(), surface.pixels.end(), uint8_t{0});
    else
        surface.resize(width, height);
}

}  // namespace

void CreateSurfaces(Surfaces& s)
{
    for (Surface* screen : {&s.BackgroundSurface, &s.LoadScratchSurface, &s.SceneSurface, &s.FrameSurface,
                            &s.OverlaySurface, &s.WipeMaskSurface, &s.NovelLayoutSurface, &s.PreviousFrameSurface,
                            &s.WorkSurface, &s.ChoiceSurface, &s.BlackSurface})
        blackAt(*screen, kScreenWidth, kScreenHeight);
    s.PartsSheetSurface.resize(0, 0);
    for (SpriteSlotSurfaces& slot : s.SpriteSlots) {
        blackAt(slot.image, kSpriteSlotWidth, kSpriteSlotHeight);
        blackAt(slot.mask, kSpriteSlotWidth, kSpriteSlotHeight);
    }
}

}  // namespace varnel
