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
#define VARNEL_MOVIE_ABI_VERSION 1

/* The module's one exported symbol: returns its function table. */
#define VARNEL_MOVIE_ENTRY "varnel_movie_module"

struct VarnelMovieModule {
    int abiVersion;
    /* A player showing its picture in the native window `window` (an X11
       window id), scaled to fill it. Window 0: nothing is shown or heard (the
       movie still runs its course). Null on failure, with a message in `error`
       (NUL-terminated, at most errorSize bytes). */
    void* (*create)(uint64_t window, char* error, size_t errorSize);
    /* Loads a file, paused. 0 when the player refuses it at once (message in
       `error`); a file that turns out unplayable ends by itself instead. */
    int (*open)(void* player, const char* path, char* error, size_t errorSize);
    void (*play)(void* player);
    /* 1 while the opened file plays (or waits paused to start), 0 once it
       ended, failed or was stopped. */
    int (*isPlaying)(void* player);
    void (*stop)(void* player);
    void (*close)(void* player);
    void (*destroy)(void* player);
};

typedef const struct VarnelMovieModule* (*VarnelMovieEntryFunction)(void);

#ifdef __cplusplus
}
#endif
