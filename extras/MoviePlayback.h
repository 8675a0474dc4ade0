#pragma once
// "movie ": a movie file from the game folder plays in place of the drawing area
// while the script waits. The movie ends by itself, noticed by the timer, or by
// a click once the grace period of 19 ticks (about a second) has passed.

#include <string_view>

namespace varnel {

class Engine;

// The command: starts the movie and returns true when the script must wait for
// it; false when no file of that name exists (the script goes on at once).
bool playMovie(Engine& engine, std::string_view name);

// A movie has started and not yet ended.
bool movieActive(const Engine& engine);

// The timer's first step while a movie is active: counts the grace period down,
// then ends the movie once the player stops.
void movieTimerStep(Engine& engine);

// Every idle pass while a movie is active: presents the movie's new picture.
void movieIdleStep(Engine& engine);

// A click on the movie: ends it once the grace period is over.
void onMovieClick(Engine& engine);

// Ends the movie (only when the grace period is over): the frame on show before
// it comes back, the player stops, and the script goes on.
void endMovie(Engine& engine);

// The drawing area must be painted again while a movie is active.
void repaintMovie(Engine& engine);

}  // namespace varnel
