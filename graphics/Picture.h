#pragma once
// Pictures by name. The sources are searched in a fixed order and the first archive
// whose index holds the name wins: the JPEG archive "vn_gjp.vrl", then the packed-picture
// archives 3, 2 and 1 ("vn_gra3.vrl", "vn_gra2.vrl", "vn_gra.vrl"). So a later archive
// overrides an earlier one, and a JPEG overrides them all. Names compare without regard
// to ASCII case; nothing is added to the name.

#include <string_view>

#include "data/Archive.h"
#include "graphics/Surface.h"

namespace varnel {

// Decodes the picture `name` into `target`, which takes the picture's size. Returns false
// when no source holds the name, and also when the winning entry cannot be read or is
// damaged (one line on stderr says why); in both cases `target` is left exactly as it was.
bool LoadPicture(const ArchiveSet& archives, std::string_view name, Surface& target);

// Whether some source holds `name`; reads nothing.
bool PictureExists(const ArchiveSet& archives, std::string_view name);

}  // namespace varnel
