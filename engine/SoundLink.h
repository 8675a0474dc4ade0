#pragma once
// Where the engine meets the sound channels: the context each audio call needs, built
// from the engine state, and the engine's own moments for sound (the first idle pass,
// the timer tick, shutdown, loading a game).

#include "audio/Audio.h"

namespace varnel {

class Engine;

// The archives, the player's sound settings, the system integers, whether the window
// counts as active and whether text is being skipped, as they are now.
AudioContext audioContext(Engine& engine);

// Takes the platform's sound device on the first idle pass, with the group volumes
// from the settings. Without a device every sound call does nothing.
void openSoundOutput(Engine& engine);
// The sound part of the timer tick: master volume, music fade, stream refill.
void soundTimerStep(Engine& engine);
// The put-off music start, counted with the text flow's part of the tick.
void pendingMusicStep(Engine& engine);
// Stops every channel and the music stream (before a saved game replaces the state).
void stopAllSound(Engine& engine);

// The script commands that play sound.
void musicForScript(Engine& engine, int n);
void voiceForScript(Engine& engine, std::string_view name);
void effectForScript(Engine& engine, std::string_view name);
void loopedEffectForScript(Engine& engine, std::string_view name);
void stopLoopedEffectForScript(Engine& engine);

}  // namespace varnel
