/* A movie module whose player dies at its first picture, as a decoder that crashes
   would take it down, or (built with VARNEL_FAKE_HANG) never answers whether the
   movie still plays, as a deadlocked one would: either way the movie must end with
   a trace line and the story go on. */
#include <signal.h>
#include <unistd.h>
#include <stddef.h>
#include <stdint.h>

#include "platform/movie/MovieModuleApi.h"

static int dummy;

static void* fake_create(int flags, char* error, size_t errorSize) { return &dummy; }
static int fake_open(void* player, const char* path, char* error, size_t errorSize) { return 1; }
static void fake_play(void* player) {}
static int fake_isPlaying(void* player, int64_t positionMs)
{
#ifdef VARNEL_FAKE_HANG
    for (;;) pause();
#endif
    return 1;
}
static int fake_render(void* player, int64_t positionMs, void* pixels, int width, int height, size_t stride)
{
#ifndef VARNEL_FAKE_HANG
    raise(SIGKILL);
#endif
    return 0;
}
static void fake_stop(void* player) {}
static void fake_close(void* player) {}
static void fake_destroy(void* player) {}

static const struct VarnelMovieModule kDying = {
    VARNEL_MOVIE_ABI_VERSION, fake_create, fake_open, fake_play, fake_isPlaying, fake_render, fake_stop, fake_close,
    fake_destroy,
};

__attribute__((visibility("default"))) const struct VarnelMovieModule* varnel_movie_module(void)
{
    return &kDying;
}
