// The movie module on libmpv. Built as its own shared module (varnel-movie.so)
// so that the program itself links no video library: the platform loads it the
// first time a movie is opened.

#include <mpv/client.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/movie/MovieModuleApi.h"

namespace {

struct Player {
    mpv_handle* mpv = nullptr;
    bool playing = false;
};

void setError(char* error, size_t size, const std::string& text)
{
    if (!error || size == 0) return;
    std::snprintf(error, size, "%s", text.c_str());
}

void* create(uint64_t window, char* error, size_t errorSize)
{
    // libmpv refuses to start under a locale whose decimal point is not "."
    // (Qt has set the user's locale by now); numbers are all it affects here.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* mpv = mpv_create();
    if (!mpv) {
        setError(error, errorSize, "libmpv could not create a player");
        return nullptr;
    }
    // The player is part of the game: no user configuration, no on-screen
    // controls, no key bindings, no terminal output.
    mpv_set_option_string(mpv, "config", "no");
    mpv_set_option_string(mpv, "terminal", "no");
    mpv_set_option_string(mpv, "osc", "no");
    mpv_set_option_string(mpv, "input-default-bindings", "no");
    mpv_set_option_string(mpv, "input-vo-keyboard", "no");
    mpv_set_option_string(mpv, "input-cursor", "no");
    mpv_set_option_string(mpv, "cursor-autohide", "no");
    mpv_set_option_string(mpv, "idle", "yes");
    mpv_set_option_string(mpv, "keep-open", "no");
    mpv_set_option_string(mpv, "keepaspect", "yes");
    if (window != 0) {
        const std::string id = std::to_string(window);
        mpv_set_option_string(mpv, "wid", id.c_str());
    } else {
        mpv_set_option_string(mpv, "vo", "null");
        mpv_set_option_string(mpv, "ao", "null");
    }
    const int status = mpv_initialize(mpv);
    if (status < 0) {
        setError(error, errorSize, std::string("libmpv could not start: ") + mpv_error_string(status));
        mpv_terminate_destroy(mpv);
        return nullptr;
    }
    auto* player = new (std::nothrow) Player;
    if (!player) {
        mpv_terminate_destroy(mpv);
        setError(error, errorSize, "out of memory");
        return nullptr;
    }
    player->mpv = mpv;
    return player;
}

// Takes every pending player event; the end of the file ends the movie.
void drainEvents(Player& p)
{
    for (;;) {
        const mpv_event* event = mpv_wait_event(p.mpv, 0);
        if (!event || event->event_id == MPV_EVENT_NONE) return;
        if (event->event_id == MPV_EVENT_END_FILE || event->event_id == MPV_EVENT_SHUTDOWN) p.playing = false;
    }
}

int open(void* handle, const char* path, char* error, size_t errorSize)
{
    auto& p = *static_cast<Player*>(handle);
    drainEvents(p);
    mpv_set_property_string(p.mpv, "pause", "yes");
    const char* command[] = {"loadfile", path, "replace", nullptr};
    const int status = mpv_command(p.mpv, command);
    if (status < 0) {
        setError(error, errorSize, std::string("the movie player refused the file: ") + mpv_error_string(status));
        p.playing = false;
        return 0;
    }
    p.playing = true;
    return 1;
}

void play(void* handle)
{
    auto& p = *static_cast<Player*>(handle);
    mpv_set_property_string(p.mpv, "pause", "no");
}

int isPlaying(void* handle)
{
    auto& p = *static_cast<Player*>(handle);
    drainEvents(p);
    return p.playing ? 1 : 0;
}

void stop(void* handle)
{
    auto& p = *static_cast<Player*>(handle);
    const char* command[] = {"stop", nullptr};
    mpv_command(p.mpv, command);
    drainEvents(p);
    p.playing = false;
}

void close(void* handle)
{
    stop(handle);
}

void destroy(void* handle)
{
    auto* p = static_cast<Player*>(handle);
    if (!p) return;
    mpv_terminate_destroy(p->mpv);
    delete p;
}

const VarnelMovieModule kModule = {
    VARNEL_MOVIE_ABI_VERSION, create, open, play, isPlaying, stop, close, destroy,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const VarnelMovieModule* varnel_movie_module(void)
{
    return &kModule;
}
