#pragma once
// The message window: whether it is open, where the next character goes, the page
// of text on it, and the pictures it is drawn from. The layout (window or
// full-screen text) is S150, the default text colour S037 and the wrap flag S038
// of the variable bank, so saved games see them there.

#include <string>

#include "graphics/Surface.h"
#include "text/TextGrid.h"

namespace varnel {

struct MessageWindowState {
    bool open = false;
    int column = 0;          // next grid column, half-width units
    int row = 0;             // next grid row
    bool wideSpacing = false;  // [2] ... [1]: three columns per character
    int colourTag = 0;         // the last [col N]; changes no colour
    int charsOnPage = 0;       // placed since the page was cleared (automatic advance)
    bool pageEmpty = true;
    TextGrid grid;
    std::string speaker;       // Shift-JIS; the first 19 bytes are saved
    bool layerValid = false;   // the cached window layer matches the scene behind it

    // Click-wait icon.
    int iconCounter = 0;
    bool iconErased = true;
    int iconX = 0;
    int iconY = 0;

    // Pictures and work surfaces.
    Surface windowImage;     // "sys_tw": colour over mask, recoloured by the settings
    Surface windowRecolour;  // "sys_tw1": where the settings may recolour the image
    Surface layer;           // the window blended over the scene
    Surface layerCache;
    Surface namePlateBackground;
    Surface namePlate;
    Surface iconStrip;       // "sys_clickw": the frames side by side, colour over mask
    Surface iconComposite;
    Surface presentScratch;  // screen-sized: the icon composite is shown from here
    Surface hiddenFrame;     // the frame kept while the player hides the window
};

}  // namespace varnel
