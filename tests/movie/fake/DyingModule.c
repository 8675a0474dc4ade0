/* A movie module whose player dies at its first picture, as a decoder that crashes
   would take it down: the movie must end with a trace line and the story go on. */
#include <signal.h>
#include <stddef.h>
#include <stdint.h>

#include "platform/movie/MovieModuleApi.h"

static int dummy;

static void* create(int flags, char* error, size_t errorSize) { return &dummy; }
static int open(void* player, const char* path, char* error, size_t errorSize) { return 1; }
static void play(void* player) {}
static int isPlaying(void* player, int64_t positionMs) { return 1; }
static int render(void* player, int64_t positionMs, void* pixels, int width, int height, size_t stride)
{
    raise(SIGKILL);
    return 0;
}
static void stop(void* player) {}
static void close(void* player) {}
static void destroy(void* player) {}

static const struct VarnelMovieModule kDying = {
    VARNEL_MOVIE_ABI_VERSION, create, open, play, isPlaying, render, stop, close, destroy,
};

__attribute__((visibility("default"))) const struct VarnelMovieModule* varnel_movie_module(void)
{
    return &kDying;
}
