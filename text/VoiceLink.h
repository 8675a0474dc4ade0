#pragma once
// The few voice services the text flow and the input handlers use. They reach the
// sound channels through the engine; a build or a run without sound answers
// "nothing is playing".

#include <string_view>

namespace varnel {

class Engine;

bool voicePlaying(Engine& engine);
void stopVoiceForText(Engine& engine);
// A voice named in text ([cv NAME]): played unless skipping, remembered as the last voice.
void playTextVoice(Engine& engine, std::string_view name);
void replayLastVoiceForPlayer(Engine& engine);

}  // namespace varnel
