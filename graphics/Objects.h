#pragma once
// Script-driven objects: up to 32 small masked pictures drawn straight onto the
// screen, into FrameSurface or into an 800 x 600 back buffer, outside the scene
// layers. The next screen update rebuilds the frame and the objects are gone from it.

#include <string_view>

namespace varnel {

class Engine;

// "obj_" with the text after the keyword: load, del, set, era, b_make, b_end,
// b_reset, b_set, b_show, fix.
void ObjectCommand(Engine& engine, std::string_view argument);

}  // namespace varnel
