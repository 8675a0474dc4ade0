#include "text/VoiceLink.h"

#include "engine/Engine.h"
#include "engine/SoundLink.h"

namespace varnel {

// The text side of the voice channel: the timer's voice test, a click that cuts the
// voice short, voices named in text and the replay of the last one.

bool voicePlaying(Engine& engine) { return isVoicePlaying(engine.state.audio); }

void stopVoiceForText(Engine& engine) { stopVoice(engine.state.audio); }

void playTextVoice(Engine& engine, std::string_view name)
{
    EngineState& s = engine.state;
    playVoice(s.audio, audioContext(engine), name);
    s.textFlow.lastVoice.assign(name.data(), name.size());
    s.audio.lastVoice = s.textFlow.lastVoice.substr(0, kLastVoiceNameMax);
}

void replayLastVoiceForPlayer(Engine& engine)
{
    EngineState& s = engine.state;
    const std::string& name = s.textFlow.lastVoice.empty() ? s.audio.lastVoice : s.textFlow.lastVoice;
    if (!name.empty()) playVoice(s.audio, audioContext(engine), name);
}

}  // namespace varnel
