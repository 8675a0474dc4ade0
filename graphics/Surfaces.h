#pragma once
// The long-lived surfaces the engine creates at start-up and keeps until exit.

#include <array>

#include "graphics/Surface.h"

namespace varnel {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
constexpr Rect kWholeScreen{0, 0, kScreenWidth, kScreenHeight};

// Keeps a surface at the screen size: scene composition and every transition work
// on 800 x 600 pictures.
inline void ensureScreenSized(Surface& s)
{
    if (s.width != kScreenWidth || s.height != kScreenHeight) s.resize(kScreenWidth, kScreenHeight);
}
constexpr int kSpriteSlotCount = 5;
constexpr int kSpriteSlotWidth = 200;
constexpr int kSpriteSlotHeight = 600;

// One slot of the sprite cache: the picture and its grey mask.
struct SpriteSlotSurfaces {
    Surface image;
    Surface mask;
};

struct Surfaces {
    Surface BackgroundSurface;    // background or event picture, or a plain colour
    Surface LoadScratchSurface;   // side-by-side sprite files before they are split
    Surface SceneSurface;         // background, overlay and sprites, filter applied
    Surface FrameSurface;         // what the screen shows: scene plus message window
    Surface OverlaySurface;       // the overlay picture; takes the loaded picture's size
    Surface WipeMaskSurface;      // mask picture of the mask wipe
    Surface NovelLayoutSurface;   // background of the full-screen text layout
    Surface PreviousFrameSurface; // the frame shown before the current change
    Surface WorkSurface;          // output of transition steps and effects
    Surface ChoiceSurface;        // work area of the choice windows
    Surface BlackSurface;         // stays black
    Surface PartsSheetSurface;    // picture of "partsload " and "direct "; empty at start
    std::array<SpriteSlotSurfaces, kSpriteSlotCount> SpriteSlots;
};

// Gives every surface its start-up size, all black: the screen-sized ones 800 x 600, the
// sprite slots 200 x 600 each, the parts sheet empty.
void CreateSurfaces(Surfaces& surfaces);

// Gives back what pictures loaded since start-up grew the surfaces to (sprite slots,
// the parts sheet), leaving the others, pixels and all, for the next CreateSurfaces.
void RestoreSurfaceSizes(Surfaces& surfaces);

}  // namespace varnel
