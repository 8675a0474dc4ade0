#include "platform/common/ModuleMoviePlayer.h"

#include "graphics/Trace.h"
#include "platform/common/MovieModule.h"

namespace varnel {

ModuleMoviePlayer::ModuleMoviePlayer(std::string modulePath, std::function<uint64_t()> virtualClock)
    : modulePath_(std::move(modulePath)), virtualClock_(std::move(virtualClock))
{
}

ModuleMoviePlayer::~ModuleMoviePlayer()
{
    if (player_) module_->api().destroy(player_);
}

bool ModuleMoviePlayer::ensurePlayer()
{
    if (player_) return true;
    if (tried_) return false;
    tried_ = true;
    std::string error;
    module_ = MovieModule::load(modulePath_, error);
    if (!module_) {
        failure_ = error;
        return false;
    }
    char message[512] = {};
    player_ = module_->api().create(virtualClock_ ? VARNEL_MOVIE_VIRTUAL_TIME : 0, message, sizeof message);
    if (!player_) {
        failure_ = message;
        return false;
    }
    return true;
}

int64_t ModuleMoviePlayer::position() const
{
    if (!virtualClock_) return -1;
    return static_cast<int64_t>(virtualClock_() - startedAt_);
}

bool ModuleMoviePlayer::open(const std::string& path)
{
    opened_ = false;
    if (!ensurePlayer()) {
        traceLog("movie: " + path + ": not played, " + failure_);
        return false;
    }
    char message[512] = {};
    if (!module_->api().open(player_, path.c_str(), message, sizeof message)) {
        traceLog("movie: " + path + ": not played, " + message);
        return false;
    }
    opened_ = true;
    if (virtualClock_) startedAt_ = virtualClock_();
    return true;
}

void ModuleMoviePlayer::play()
{
    if (!player_ || !opened_) return;
    if (virtualClock_) startedAt_ = virtualClock_();
    module_->api().play(player_);
}

bool ModuleMoviePlayer::isPlaying()
{
    return player_ && opened_ && module_->api().isPlaying(player_, position()) != 0;
}

bool ModuleMoviePlayer::frame(Surface& frame)
{
    if (!player_ || !opened_ || frame.empty()) return false;
    const size_t pixels = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
    if (buffer_.size() != pixels) buffer_.assign(pixels, 0);
    const size_t stride = static_cast<size_t>(frame.width) * 4;
    if (!module_->api().render(player_, position(), buffer_.data(), frame.width, frame.height, stride)) return false;
    // Blue, green, red, unused -> blue, green, red.
    for (int y = 0; y < frame.height; ++y) {
        const uint32_t* from = buffer_.data() + static_cast<size_t>(y) * static_cast<size_t>(frame.width);
        uint8_t* to = frame.row(y);
        for (int x = 0; x < frame.width; ++x) {
            const uint32_t p = from[x];
            to[0] = static_cast<uint8_t>(p);
            to[1] = static_cast<uint8_t>(p >> 8);
            to[2] = static_cast<uint8_t>(p >> 16);
            to += 3;
        }
    }
    return true;
}

void ModuleMoviePlayer::stop()
{
    if (player_ && opened_) module_->api().stop(player_);
}

void ModuleMoviePlayer::close()
{
    if (player_ && opened_) module_->api().close(player_);
    opened_ = false;
}

}  // namespace varnel
