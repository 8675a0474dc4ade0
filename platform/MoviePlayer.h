#pragma once
// Movie files played in the drawing area's place, through a movie module that
// is loaded the first time a movie is opened: a game that plays no movie never
// pays for the video libraries. The engine uses it like a media player: open,
// show the panel, play, poll whether it still plays, stop, close.

#include <string>

namespace varnel {

class MoviePlayer {
public:
    virtual ~MoviePlayer() = default;

    // Opens a movie file (a path, relative to the current folder) ready to play
    // in a panel over the drawing area; the panel stays hidden. False when it
    // cannot be played at all (no movie module, or the module refuses), after
    // one line in the developer trace: the movie then counts as ended at once.
    // A file the module accepts but cannot decode simply stops playing soon.
    virtual bool open(const std::string& path) = 0;
    // Shows the panel in place of the drawing area, or hides it again.
    virtual void showPanel(bool shown) = 0;
    virtual void play() = 0;
    // Whether the movie is still playing: false once it ended, was stopped or
    // was never opened.
    virtual bool isPlaying() = 0;
    virtual void stop() = 0;
    // Lets go of the file.
    virtual void close() = 0;
};

}  // namespace varnel
