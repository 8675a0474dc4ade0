#include "graphics/Surfaces.h"

namespace varnel {

void CreateSurfaces(Surfaces& s)
{
    for (Surface* screen : {&s.BackgroundSurface, &s.LoadScratchSurface, &s.SceneSurface, &s.FrameSurface,
                            &s.OverlaySurface, &s.WipeMaskSurface, &s.NovelLayoutSurface, &s.PreviousFrameSurface,
                            &s.WorkSurface, &s.ChoiceSurface, &s.BlackSurface})
        screen->resize(kScreenWidth, kScreenHeight);
    s.PartsSheetSurface.resize(0, 0);
    for (SpriteSlotSurfaces& slot : s.SpriteSlots) {
        slot.image.resize(kSpriteSlotWidth, kSpriteSlotHeight);
        slot.mask.resize(kSpriteSlotWidth, kSpriteSlotHeight);
    }
}

}  // namespace varnel
