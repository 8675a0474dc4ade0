#include "graphics/Surfaces.h"

#include "graphics/PixelStorage.h"

namespace varnel {

namespace {

// Black at the given size. A surface that already has it (an engine started again in
// the same process) is cleared where it stands instead of being allocated anew; its
// pages go back to the system rather than being written, since most of these
// surfaces are not drawn on again before the next start.
void blackAt(Surface& surface, int width, int height)
{
    if (surface.width == width && surface.height == height && !surface.pixels.empty())
        pixel_storage::zero(surface.pixels.data(), surface.pixels.size(), surface.pixels.capacity());
    else
        surface.resize(width, height);
}

// Every surface with its start-up size; `clear` says whether one that has it already is
// cleared too.
void sizeSurfaces(Surfaces& s, bool clear)
{
    const auto size = [clear](Surface& surface, int width, int height) {
        if (clear)
            blackAt(surface, width, height);
        else if (surface.width != width || surface.height != height || surface.pixels.empty())
            surface.resize(width, height);
    };
    for (Surface* screen : {&s.BackgroundSurface, &s.LoadScratchSurface, &s.SceneSurface, &s.FrameSurface,
                            &s.OverlaySurface, &s.WipeMaskSurface, &s.NovelLayoutSurface, &s.PreviousFrameSurface,
                            &s.WorkSurface, &s.ChoiceSurface, &s.BlackSurface})
        size(*screen, kScreenWidth, kScreenHeight);
    s.PartsSheetSurface.resize(0, 0);
    for (SpriteSlotSurfaces& slot : s.SpriteSlots) {
        size(slot.image, kSpriteSlotWidth, kSpriteSlotHeight);
        size(slot.mask, kSpriteSlotWidth, kSpriteSlotHeight);
    }
}

}  // namespace

void CreateSurfaces(Surfaces& s)
{
    sizeSurfaces(s, true);
}

void RestoreSurfaceSizes(Surfaces& s)
{
    sizeSurfaces(s, false);
}

}  // namespace varnel
