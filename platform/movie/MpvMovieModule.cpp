// The movie module on libmpv. Built as its own shared module (varnel-movie.so)
// so that the program itself links no video library: the platform loads it the
// first time a movie is opened.
//
// libmpv draws through its software renderer into a buffer the platform hands
// in; the platform shows that buffer the way it shows every game frame, so a
// movie scales with the window, works under any window system and is captured
// like any other picture.

#include <mpv/client.h>
#include <mpv/render.h>

#include <dlfcn.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "platform/movie/MovieModuleApi.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long a virtual-time player waits for libmpv to load a file or to show the
// picture of a seek. Far beyond what a sound file takes; a file that needs more
// is treated as unplayable instead of hanging the game.
constexpr auto kLoadLimit = std::chrono::seconds(20);
constexpr auto kSeekLimit = std::chrono::seconds(10);
// How long a stopped file may take to report its end.
constexpr auto kStopLimit = std::chrono::seconds(2);
// After the restart of a seek, how long its picture may take to reach the renderer.
constexpr auto kPictureLimit = std::chrono::seconds(1);

struct Player {
    mpv_handle* mpv = nullptr;
    mpv_render_context* render = nullptr;
    bool virtualTime = false;
    bool opened = false;
    bool playing = false;
    // The playlist entry of the file opened last, from its start event; 0 until then.
    // The end of an earlier file can still be on its way when the next one opens:
    // only the end of this entry ends the movie.
    int64_t entry = 0;
    // Virtual time: the frame on show (by its number at the movie's frame rate)
    // and what is known of the file.
    double fps = 0;
    double durationMs = 0;
    int64_t shownFrame = -1;
    bool frameDrawn = false;
    // Set by libmpv's threads when the picture needs drawing again.
    std::mutex lock;
    bool updatePending = false;
};

void setError(char* error, size_t size, const std::string& text)
{
    if (!error || size == 0) return;
    std::snprintf(error, size, "%s", text.c_str());
}

void onRenderUpdate(void* context)
{
    auto* p = static_cast<Player*>(context);
    {
        std::lock_guard<std::mutex> guard(p->lock);
        p->updatePending = true;
    }
    // A wait for the player's events returns at once to draw it.
    mpv_wakeup(p->mpv);
}

bool takeUpdate(Player& p)
{
    std::lock_guard<std::mutex> guard(p.lock);
    const bool pending = p.updatePending;
    p.updatePending = false;
    return pending;
}

// ALSA's error handler, as libasound declares it; resolved at run time because the
// module links only libmpv (which brings libasound in).
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// The sound libraries libmpv plays through print every step of a failed device
// lookup on stderr ("ALSA lib confmisc.c:855:(parse_card) cannot find card '0'",
// "pw.conf ... can't load config client.conf"), once a movie. On a machine without
// a sound card that is no news to the player: the movie plays in silence.
void quietSoundLibraries()
{
    // Read by PipeWire each time libmpv starts a client; a level the user set is kept.
    ::setenv("PIPEWIRE_DEBUG", "0", 0);
    // The handler is one for the whole process and libasound is already loaded with
    // libmpv. The program's own sound output silences it the same way when it is
    // not tracing, so nothing of its is lost here.
    void* alsa = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!alsa) return;
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler"))) set(ignoreAlsaError);
    ::dlclose(alsa);
}

void* create(int flags, char* error, size_t errorSize)
{
    // libmpv refuses to start under a locale whose decimal point is not "."
    // (Qt has set the user's locale by now); numbers are all it affects here.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* mpv = mpv_create();
    if (!mpv) {
        setError(error, errorSize, "libmpv could not create a player");
        return nullptr;
    }
    const bool virtualTime = (flags & VARNEL_MOVIE_VIRTUAL_TIME) != 0;
    if ((flags & VARNEL_MOVIE_TRACE) == 0) quietSoundLibraries();
    // The player is part of the game: no user configuration, no on-screen
    // display, no key bindings, no terminal output, no subtitles found beside
    // the file, and no cover picture of a sound file taken for a video.
    const char* const options[][2] = {
        {"config", "no"},          {"terminal", "no"},       {"osc", "no"},
        {"osd-level", "0"},        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"}, {"idle", "yes"},        {"keep-open", "no"},
        {"keepaspect", "yes"},     {"sub-auto", "no"},       {"audio-display", "no"},
        {"hwdec", "no"},           {"vo", "libmpv"},         {"background", "color"},
        {"ytdl", "no"},            {"load-scripts", "no"},   {"resume-playback", "no"},
        // libmpv's built-in scripts each run a thread of their own (and one of them
        // outlives the player for a while): none is of use to a game.
        {"load-stats-overlay", "no"}, {"load-console", "no"},  {"load-auto-profiles", "no"},
        {"load-osd-console", "no"}, {"load-select", "no"},    {"load-positioning", "no"},
        {"load-commands", "no"},   {"load-context-menu", "no"},
    };
    for (const auto& option : options) mpv_set_option_string(mpv, option[0], option[1]);
    if (virtualTime) {
        // Nothing is heard, and the picture follows the caller's clock alone.
        mpv_set_option_string(mpv, "ao", "null");
        mpv_set_option_string(mpv, "hr-seek", "yes");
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
    player->virtualTime = virtualTime;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    const int made = mpv_render_context_create(&player->render, mpv, params);
    if (made < 0) {
        setError(error, errorSize, std::string("libmpv has no software renderer: ") + mpv_error_string(made));
        mpv_terminate_destroy(mpv);
        delete player;
        return nullptr;
    }
    mpv_render_context_set_update_callback(player->render, onRenderUpdate, player);
    return player;
}

// What an event means for the file being played.
enum class Seen { Nothing, Loaded, Restarted, Ended };

Seen handleEvent(Player& p, const mpv_event& event, std::string* reason)
{
    switch (event.event_id) {
    case MPV_EVENT_START_FILE: {
        const auto* start = static_cast<const mpv_event_start_file*>(event.data);
        if (start && p.opened) p.entry = start->playlist_entry_id;
        return Seen::Nothing;
    }
    case MPV_EVENT_FILE_LOADED: return p.entry != 0 ? Seen::Loaded : Seen::Nothing;
    case MPV_EVENT_PLAYBACK_RESTART: return p.entry != 0 ? Seen::Restarted : Seen::Nothing;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        if (!end || end->playlist_entry_id != p.entry) return Seen::Nothing;
        if (reason && end && end->reason == MPV_END_FILE_REASON_ERROR)
            *reason = std::string("libmpv cannot play it: ") + mpv_error_string(end->error);
        else if (reason)
            *reason = "libmpv cannot play it";
        p.playing = false;
        return Seen::Ended;
    }
    case MPV_EVENT_SHUTDOWN: p.playing = false; return Seen::Ended;
    default: return Seen::Nothing;
    }
}

// Takes every pending player event; the end of the file ends the movie.
void drainEvents(Player& p)
{
    for (;;) {
        const mpv_event* event = mpv_wait_event(p.mpv, 0);
        if (!event || event->event_id == MPV_EVENT_NONE) return;
        handleEvent(p, *event, nullptr);
    }
}

// Waits for `wanted` (or the end of the file) until the deadline.
Seen waitFor(Player& p, Seen wanted, Clock::time_point deadline, std::string* reason)
{
    while (Clock::now() < deadline) {
        const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
        const mpv_event* event = mpv_wait_event(p.mpv, left > 0.1 ? 0.1 : left);
        if (!event || event->event_id == MPV_EVENT_NONE) continue;
        const Seen seen = handleEvent(p, *event, reason);
        if (seen == wanted || seen == Seen::Ended) return seen;
    }
    return Seen::Nothing;
}

double numberProperty(Player& p, const char* name)
{
    double value = 0;
    if (mpv_get_property(p.mpv, name, MPV_FORMAT_DOUBLE, &value) < 0 || !std::isfinite(value)) return 0;
    return value;
}

bool settle(Player& p);

std::string stringProperty(Player& p, const std::string& name)
{
    char* value = mpv_get_property_string(p.mpv, name.c_str());
    if (!value) return {};
    std::string text = value;
    mpv_free(value);
    return text;
}

bool flagProperty(Player& p, const std::string& name)
{
    int value = 0;
    return mpv_get_property(p.mpv, name.c_str(), MPV_FORMAT_FLAG, &value) >= 0 && value != 0;
}

// Whether the file has a picture track chosen for playing. The track list comes
// from the demuxer and is complete when the file is loaded; the picture's size
// is known only once the decoder has made its first picture, which on a busy
// machine may be well after that, so the size cannot tell.
bool hasVideoTrack(Player& p)
{
    int64_t count = 0;
    if (mpv_get_property(p.mpv, "track-list/count", MPV_FORMAT_INT64, &count) < 0) return false;
    for (int64_t i = 0; i < count; ++i) {
        const std::string track = "track-list/" + std::to_string(i) + "/";
        if (stringProperty(p, track + "type") == "video" && flagProperty(p, track + "selected") &&
            !flagProperty(p, track + "albumart"))
            return true;
    }
    return false;
}

// Stops the file and waits (a little) for its end to come through, so that no event
// of it is left for the next file to take as its own.
void stopFile(Player& p)
{
    const char* command[] = {"stop", nullptr};
    mpv_command(p.mpv, command);
    if (p.entry != 0 && p.playing) waitFor(p, Seen::Ended, Clock::now() + kStopLimit, nullptr);
    drainEvents(p);
    p.playing = false;
    p.opened = false;
    p.entry = 0;
}

int open(void* handle, const char* path, char* error, size_t errorSize)
{
    auto& p = *static_cast<Player*>(handle);
    if (p.opened) stopFile(p);
    drainEvents(p);
    takeUpdate(p);
    p.shownFrame = -1;
    p.frameDrawn = false;
    p.entry = 0;
    mpv_set_property_string(p.mpv, "pause", "yes");
    const char* command[] = {"loadfile", path, "replace", nullptr};
    const int status = mpv_command(p.mpv, command);
    if (status < 0) {
        setError(error, errorSize, std::string("libmpv refused the file: ") + mpv_error_string(status));
        return 0;
    }
    p.opened = true;
    p.playing = true;
    std::string reason;
    const Seen seen = waitFor(p, Seen::Loaded, Clock::now() + kLoadLimit, &reason);
    if (seen != Seen::Loaded) {
        setError(error, errorSize, seen == Seen::Ended ? reason : "libmpv did not load it in time");
        stopFile(p);
        return 0;
    }
    // A file with sound only (or a cover picture beside the sound) is no movie.
    if (!hasVideoTrack(p)) {
        setError(error, errorSize, "it has no video track");
        stopFile(p);
        return 0;
    }
    p.fps = numberProperty(p, "container-fps");
    p.durationMs = numberProperty(p, "duration") * 1000.0;
    if (p.virtualTime) {
        // The first picture arrives with the restart of the paused playback.
        if (!settle(p)) {
            setError(error, errorSize, "libmpv showed no picture");
            stopFile(p);
            return 0;
        }
        p.shownFrame = 0;
    }
    return 1;
}

void play(void* handle)
{
    auto& p = *static_cast<Player*>(handle);
    // A virtual-time player stays paused: it seeks to the picture it is asked for.
    if (p.opened && !p.virtualTime) mpv_set_property_string(p.mpv, "pause", "no");
}

int isPlaying(void* handle, int64_t positionMs)
{
    auto& p = *static_cast<Player*>(handle);
    drainEvents(p);
    if (p.playing && p.virtualTime && p.durationMs > 0 && static_cast<double>(positionMs) >= p.durationMs)
        p.playing = false;
    return p.playing ? 1 : 0;
}

bool drawInto(Player& p, void* pixels, int width, int height, size_t stride)
{
    int size[2] = {width, height};
    char format[] = "bgr0";
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, pixels},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    return mpv_render_context_render(p.render, params) >= 0;
}

// Waits until a paused seek (or the start of a file) has shown its picture: the
// restart event, and the picture handed to the renderer. libmpv holds its video
// thread until that picture is drawn, so it is drawn here at once (into a small
// scratch buffer; the caller draws it again at its own size).
bool settle(Player& p)
{
    const auto deadline = Clock::now() + kSeekLimit;
    Clock::time_point restartedAt{};
    bool restarted = false, drawn = false;
    while (Clock::now() < deadline) {
        if (takeUpdate(p) && (mpv_render_context_update(p.render) & MPV_RENDER_UPDATE_FRAME) != 0) {
            alignas(64) uint32_t scratch[16 * 16];
            drawInto(p, scratch, 16, 16, 16 * 4);
            drawn = true;
        }
        if (restarted && (drawn || Clock::now() - restartedAt > kPictureLimit)) return true;
        const mpv_event* event = mpv_wait_event(p.mpv, 0.05);
        if (!event || event->event_id == MPV_EVENT_NONE) continue;
        const Seen seen = handleEvent(p, *event, nullptr);
        if (seen == Seen::Ended) return false;
        if (seen == Seen::Restarted && !restarted) {
            restarted = true;
            restartedAt = Clock::now();
        }
    }
    return false;
}

// Draws when libmpv has a picture to draw.
int drawPending(Player& p, void* pixels, int width, int height, size_t stride)
{
    if (!takeUpdate(p)) return 0;
    if ((mpv_render_context_update(p.render) & MPV_RENDER_UPDATE_FRAME) == 0) return 0;
    return drawInto(p, pixels, width, height, stride) ? 1 : 0;
}

int render(void* handle, int64_t positionMs, void* pixels, int width, int height, size_t stride)
{
    auto& p = *static_cast<Player*>(handle);
    if (!pixels || width <= 0 || height <= 0 || stride < static_cast<size_t>(width) * 4 || stride % 4 != 0) return 0;
    if (!p.opened) return 0;
    if (!p.virtualTime) {
        drainEvents(p);
        return drawPending(p, pixels, width, height, stride);
    }
    drainEvents(p);
    if (!p.playing) return 0;
    // The picture due at this position, by its number at the movie's rate; a seek
    // only when that changes, so a position between two pictures costs nothing.
    double at = positionMs < 0 ? 0 : static_cast<double>(positionMs);
    if (p.durationMs > 0 && at > p.durationMs) at = p.durationMs;
    const int64_t frame = p.fps > 0 ? static_cast<int64_t>(std::floor(at * p.fps / 1000.0))
                                    : static_cast<int64_t>(at);
    if (frame != p.shownFrame) {
        takeUpdate(p);
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.6f", p.fps > 0 ? static_cast<double>(frame) / p.fps : at / 1000.0);
        const char* command[] = {"seek", seconds, "absolute+exact", nullptr};
        if (mpv_command(p.mpv, command) < 0) return 0;
        if (!settle(p)) {
            p.playing = false;
            return 0;
        }
        p.shownFrame = frame;
        p.frameDrawn = false;
    }
    if (p.frameDrawn) return drawPending(p, pixels, width, height, stride);
    // The picture of the seek is the one the renderer holds now.
    takeUpdate(p);
    mpv_render_context_update(p.render);
    if (!drawInto(p, pixels, width, height, stride)) return 0;
    p.frameDrawn = true;
    return 1;
}

void stop(void* handle)
{
    auto& p = *static_cast<Player*>(handle);
    if (p.opened) stopFile(p);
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
    // The render context goes before the core it belongs to.
    mpv_render_context_free(p->render);
    mpv_terminate_destroy(p->mpv);
    delete p;
}

const VarnelMovieModule kModule = {
    VARNEL_MOVIE_ABI_VERSION, create, open, play, isPlaying, render, stop, close, destroy,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const VarnelMovieModule* varnel_movie_module(void)
{
    return &kModule;
}
