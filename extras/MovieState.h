#pragma once
// The engine's record of the movie that plays in the drawing area's place.

#include <string>

#include "graphics/Surface.h"

namespace varnel {

struct MovieState {
    // 0: no movie. 20 when one starts; the timer counts it down to 1 (the grace
    // period, about one second) and then watches for the movie's end.
    int countdown = 0;
    // The file name as the script gave it (Shift-JIS).
    std::string name;
    // The movie's picture, presented in place of the frame while it plays; made
    // on the first movie.
    Surface picture;
    // endMovie has begun: no more pictures are presented over the restored frame.
    bool ending = false;
};

}  // namespace varnel
