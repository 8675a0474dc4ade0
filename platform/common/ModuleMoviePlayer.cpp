#include "platform/common/ModuleMoviePlayer.h"

#include <cstdlib>
#include <cstring>

#include "graphics/FrameConvert.h"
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
        traceHere("movie: " + path + ": not played, " + failure_);
        return false;
    }
    char message[512] = {};
    if (!module_->api().open(player_, path.c_str(), message, sizeof message)) {
        traceHere("movie: " + path + ": not played, " + message);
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

void ModuleMoviePlayer::FreeAligned::operator()(uint32_t* p) const
{
    std::free(p);
}

bool ModuleMoviePlayer::frame(Surface& frame)
{
    if (!player_ || !opened_ || frame.empty()) return false;
    const size_t pixels = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
    if (bufferPixels_ != pixels) {
        constexpr size_t kAlign = 64;
        const size_t bytes = (pixels * 4 + kAlign - 1) / kAlign * kAlign;
        buffer_.reset(static_cast<uint32_t*>(std::aligned_alloc(kAlign, bytes)));
        bufferPixels_ = buffer_ ? pixels : 0;
        if (!buffer_) return false;
        std::memset(buffer_.get(), 0, bytes);
    }
    const size_t stride = static_cast<size_t>(frame.width) * 4;
    if (!module_->api().render(player_, position(), buffer_.get(), frame.width, frame.height, stride)) return false;
    for (int y = 0; y < frame.height; ++y)
        ConvertRowFromXrgb32(buffer_.get() + static_cast<size_t>(y) * static_cast<size_t>(frame.width), frame.row(y),
                             frame.width);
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
