// The desktop's speech service, speech-dispatcher, through libspeechd: the player's
// own voice, language and rate settings apply to everything the game says.

#include <cstdlib>

#include <libspeechd.h>

#include "platform/desktop/SpeechChannel.h"

namespace varnel {

namespace {

class SpeechDispatcherBackend : public SpeechBackend {
public:
    ~SpeechDispatcherBackend() override { close(); }

    bool open() override
    {
        char* error = nullptr;
        // Single mode: no thread of libspeechd's own; the channel's thread makes every
        // call. The service is started when it is not running yet (autospawn).
        connection_ = spd_open2("varnel", "main", nullptr, SPD_MODE_SINGLE, nullptr, 1, &error);
        std::free(error);
        return connection_ != nullptr;
    }

    bool say(const std::string& utf8, bool interrupt) override
    {
        if (connection_ == nullptr) return false;
        if (interrupt && spd_cancel(connection_) != 0) return false;
        if (utf8.empty()) return true;
        // Lines of one page queue behind each other; the next page cancels them first.
        return spd_say(connection_, SPD_MESSAGE, utf8.c_str()) >= 0;
    }

    void close() override
    {
        if (connection_ != nullptr) spd_close(connection_);
        connection_ = nullptr;
    }

private:
    SPDConnection* connection_ = nullptr;
};

}  // namespace

std::unique_ptr<SpeechBackend> makeSpeechDispatcherBackend() { return std::make_unique<SpeechDispatcherBackend>(); }

}  // namespace varnel
