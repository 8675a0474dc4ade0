#pragma once
// Movie files played in the drawing area's place, through a movie module that
// is loaded the first time a movie is opened: a game that plays no movie never
// pays for the video libraries. The engine uses it like a media player: open,
// play, poll whether it still plays, stop, close; and it asks for the picture
// due now, which it presents as it presents its own frames.

#include <string>

#include "graphics/Surface.h"

namespace varnel {

class MoviePlayer {
public:
    virtual ~MoviePlayer() = default;

    // Opens a movie file (a path, relative to the current folder) ready to play.
    // False when it cannot be played at all (no movie module, the module
    // refuses, the file is no movie), after one line in the developer trace:
    // the movie then counts as not playing.
    virtual bool open(const std::string& path) = 0;
    virtual void play() = 0;
    // Whether the movie is still playing: false once it ended, was stopped or
    // was never opened.
    virtual bool isPlaying() = 0;
    // The picture due now, scaled into `frame` (its size is kept) with the
    // aspect kept and black around it. False when there is no new picture since
    // the last call; `frame` is then left as it was.
    virtual bool frame(Surface& frame) = 0;
    virtual void stop() = 0;
    // Lets go of the file.
    virtual void close() = 0;
};

}  // namespace varnel
