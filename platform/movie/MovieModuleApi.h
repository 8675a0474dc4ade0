#pragma once
/* The interface between the engine and its movie module, a shared module the
   platform loads with dlopen the first time a movie is opened. Plain C, so the
   module and the program need not agree on anything but this header. Every
   function is called on the engine's one thread. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Raised whenever a function below changes; the platform refuses a module of
   another version. */
#define VARNEL_MOVIE_ABI_VERSION 2

/* The module's one exported symbol: returns its function table. */
#define VARNEL_MOVIE_ENTRY "varnel_movie_module"

/* create() flags. */
/* Virtual time: no sound output, and the picture shown is always the one at the
   position the caller names, so runs on a virtual clock repeat exactly. Without
   it the movie plays in real time with sound through the system's output. */
#define VARNEL_MOVIE_VIRTUAL_TIME 1
/* The developer trace is on: the sound libraries may report on stderr (where
   the trace goes) what they find missing, a sound card for one. Without it they
   are kept quiet: a machine without sound is an ordinary place to play. */
#define VARNEL_MOVIE_TRACE 2

struct VarnelMovieModule {
    int abiVersion;
    /* A player; null on failure, with a message in `error` (NUL-terminated, at
       most errorSize bytes). */
    void* (*create)(int flags, char* error, size_t errorSize);
    /* Loads a file, paused, and waits until it is known to play: 0 when it
       cannot (no such file, not a movie, no video track; message in `error`). */
    int (*open)(void* player, const char* path, char* error, size_t errorSize);
    void (*play)(void* player);
    /* 1 while the opened file plays, 0 once it ended, failed or was stopped.
       positionMs: the virtual time since play() for virtual-time players,
       ignored (pass -1) in real time. */
    int (*isPlaying)(void* player, int64_t positionMs);
    /* Draws the movie picture into a buffer of width x height pixels, 4 bytes
       each (blue, green, red, unused), `stride` bytes from one row to the next
       (a multiple of 4): the video scaled to fit with its aspect kept, black
       around it. Nothing is written outside the buffer. positionMs as for
       isPlaying. Returns 1 when it drew a new picture, 0 when there was none to
       draw (the buffer is left as it was). */
    int (*render)(void* player, int64_t positionMs, void* pixels, int width, int height, size_t stride);
    void (*stop)(void* player);
    void (*close)(void* player);
    void (*destroy)(void* player);
};

typedef const struct VarnelMovieModule* (*VarnelMovieEntryFunction)(void);

#ifdef __cplusplus
}
#endif
