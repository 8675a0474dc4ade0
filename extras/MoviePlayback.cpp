#include "extras/MoviePlayback.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "data/ShiftJis.h"
#include "engine/Engine.h"
#include "common/Trace.h"
#include "platform/MoviePlayer.h"

namespace varnel {

namespace {

constexpr int kMovieCountdown = 20;
// After the frame comes back, the player is given this long before it is stopped.
constexpr int kStopDelayMs = 50;
// The player is closed again after this many pumps while it still reports playing,
// and given up after the last of them: a player that never stops must not hold
// the game.
constexpr int kPumpsPerClose = 1000;
constexpr int kCloseAttempts = 5;

// The game folder file a script names: its own separators become "/", and when
// the exact name is not there a name that differs only in case is taken (the
// games were made on a file system that ignores case). Nullopt for a name that
// leaves the game folder (an absolute path, a ".." above it): a script plays its
// own movies, never another file of the player's machine.
std::optional<std::filesystem::path> movieFile(const Engine& e, std::string_view name)
{
    std::string utf8 = sjisToUtf8(name);
    while (!utf8.empty() && (utf8.back() == ' ' || utf8.back() == '\r' || utf8.back() == '\t')) utf8.pop_back();
    for (char& c : utf8)
        if (c == '\\') c = '/';
    const std::filesystem::path relative = std::filesystem::path(utf8).lexically_normal();
    if (relative.has_root_path() || (!relative.empty() && *relative.begin() == "..")) return std::nullopt;
    const std::filesystem::path dir(e.options.gameDir.empty() ? "." : e.options.gameDir);
    std::filesystem::path path = dir / utf8;
    std::error_code ec;
    if (utf8.empty() || std::filesystem::is_regular_file(path, ec)) return path;
    const std::filesystem::path folder = path.parent_path();
    const std::string wanted = path.filename().string();
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string found = entry.path().filename().string();
        if (found.size() != wanted.size()) continue;
        bool same = true;
        for (size_t i = 0; i < found.size() && same; ++i) {
            auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
            same = lower(found[i]) == lower(wanted[i]);
        }
        if (same && entry.is_regular_file(ec)) return entry.path();
    }
    return path;
}

void presentWhole(Engine& e, const Surface& surface)
{
    if (!surface.empty()) e.platform.present(surface, Rect{0, 0, surface.width, surface.height});
}

void finishMovie(Engine& e)
{
    EngineState& s = e.state;
    s.movie.countdown = 0;
    s.movie.ending = false;
    s.modalBusy = false;
    s.menuLock = false;
    e.refreshMenus();
}

}  // namespace

bool movieActive(const Engine& engine) { return engine.state.movie.countdown != 0; }

bool playMovie(Engine& e, std::string_view name)
{
    EngineState& s = e.state;
    if (movieActive(e)) return false;
    const std::optional<std::filesystem::path> found = movieFile(e, name);
    if (!found) {
        traceHere("movie: " + sjisToUtf8(name) + ": outside the game folder, not played");
        return false;
    }
    const std::filesystem::path& path = *found;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        traceHere("movie: " + sjisToUtf8(name) + ": no such file in the game folder");
        return false;
    }
    MoviePlayer* player = e.platform.moviePlayer();
    // A file the player cannot open still takes the grace period: the movie then
    // ends at the first look after it, as one that stopped by itself.
    // Named in the trace as the script names it, below the game folder.
    std::filesystem::path shown = path.lexically_relative(std::filesystem::current_path(ec));
    if (ec || shown.empty() || *shown.begin() == "..") shown = path;
    if (player) player->open(shown.string());
    s.movie.name = std::string(name);
    s.movie.countdown = kMovieCountdown;
    s.movie.ending = false;
    // The movie takes the drawing area's place: black until its first picture.
    if (s.movie.picture.width != kScreenWidth || s.movie.picture.height != kScreenHeight)
        s.movie.picture.resize(kScreenWidth, kScreenHeight);
    else
        std::fill(s.movie.picture.pixels.begin(), s.movie.picture.pixels.end(), uint8_t{0});
    presentWhole(e, s.movie.picture);
    if (player) player->play();
    s.modalBusy = true;
    // The button bar and the menus that save, load or configure stay shut while it
    // plays, so nothing can open over the movie.
    s.menuLock = true;
    e.refreshMenus();
    movieIdleStep(e);
    return true;
}

void movieIdleStep(Engine& e)
{
    EngineState& s = e.state;
    if (!movieActive(e) || s.movie.ending) return;
    MoviePlayer* player = e.platform.moviePlayer();
    if (player && player->frame(s.movie.picture)) presentWhole(e, s.movie.picture);
}

void repaintMovie(Engine& e)
{
    if (movieActive(e) && !e.state.movie.ending) presentWhole(e, e.state.movie.picture);
}

void movieTimerStep(Engine& e)
{
    MovieState& m = e.state.movie;
    if (m.countdown >= 2) {
        --m.countdown;
        return;
    }
    if (m.countdown != 1 || m.ending) return;
    MoviePlayer* player = e.platform.moviePlayer();
    if (!player || !player->isPlaying()) endMovie(e);
}

void onMovieClick(Engine& e)
{
    endMovie(e);
}

void endMovie(Engine& e)
{
    EngineState& s = e.state;
    // Clicks during the grace period do nothing, and so does a second end.
    if (s.movie.countdown != 1 || s.movie.ending) return;
    s.movie.ending = true;
    // The drawing area comes back with the frame it showed before the movie. (No
    // display mode was changed for full screen, so none is restored.)
    presentWhole(e, s.surfaces.FrameSurface);
    MoviePlayer* player = e.platform.moviePlayer();
    e.platform.sleep(kStopDelayMs);
    if (player) player->stop();
    if (player) {
        for (int attempt = 0; attempt < kCloseAttempts && player->isPlaying(); ++attempt) {
            for (int pump = 0; pump < kPumpsPerClose && player->isPlaying(); ++pump) e.platform.pumpEvents();
            if (player->isPlaying()) player->close();
        }
        player->close();
    }
    finishMovie(e);
}

}  // namespace varnel
