#include "text/VoiceLink.h"

#include "engine/Engine.h"

namespace varnel {

// The sound channels are not part of the engine state yet; when they join, these
// four forward to isVoicePlaying, stopVoice, cvCommand and replayLastVoice. Until
// then no voice ever plays, which is also what a machine without a sound device sees.

bool voicePlaying(Engine&) { return false; }

void stopVoiceForText(Engine&) {}

void playTextVoice(Engine& engine, std::string_view name)
{
    engine.state.textFlow.lastVoice.assign(name.data(), name.size());
}

void replayLastVoiceForPlayer(Engine&) {}

}  // namespace varnel
