#pragma once
// The sound channels and their volumes: the audio record of the engine state.

#include <array>
#include <cstdint>
#include <string>

#include "audio/SoundDevice.h"
#include "audio/Zere.h"

namespace varnel {

// The five channels; each holds one sound at a time.
enum class SoundChannel : int {
    Voice = 0,     // one voice, played once ("Vol1")
    Effect,        // one effect, played once ("Vol2")
    LoopedEffect,  // one effect from the third effect archive, looped ("Vol2")
    MusicStream,   // ZERE music, streamed and looped ("Vol3", with fade); lives in AudioState::stream
    MusicBuffer,   // Ogg music looped, or an animation's one-shot sound ("Vol3")
    Count
};

inline constexpr size_t kLoopedEffectNameMax = 29;  // bytes kept of the looped effect's name
inline constexpr size_t kLastVoiceNameMax = 31;     // bytes kept of the last voice's name
inline constexpr int kSilentVolume = -10000;        // hundredths of a decibel
inline constexpr int kMutedVolume = -9999;

struct AudioState {
    SoundDevice* device = nullptr;  // not owned; null without sound
    bool soundAvailable = false;    // the device was opened
    bool devicePresent = false;     // the system has a sound output at all (the voice wait needs one)

    // Device source of each channel, 0 when empty. The music stream's source is stream.deviceSource.
    std::array<int, static_cast<size_t>(SoundChannel::Count)> sources{};

    int masterVolume = 0;  // hundredths of a decibel, read from the device when it opens
    int voiceVolume = 0;   // "Vol1"
    int effectVolume = 0;  // "Vol2"
    int musicVolume = 0;   // "Vol3"
    int volume4 = 0;       // "Vol4": kept and saved, no sound uses it
    bool muted = false;    // everything at -9999 while the panic screen shows

    std::string loopedEffectName;  // the effect on the looped channel, empty when none (saved)
    std::string lastVoice;         // last voice started from text or "cv " (saved)

    int fadeLevel = 0;             // hundredths of a decibel; 0 = no fade running
    int fadeStep = 0;              // subtracted from the level each timer tick
    int appliedMusicVolume = 0;    // the music volume last applied

    int pendingTrack = 0;          // track put off while the window was inactive
    int pendingCountdown = 0;      // timer ticks until it is tried again; 0 = none

    ZereStream stream;             // the music stream channel
};

}  // namespace varnel
