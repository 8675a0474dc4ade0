#pragma once
// The operations on the sound channels: the name lookup that picks archive, coding and
// channel, the script commands that play sound, music with its fade and the timer step.
// Everything fails silently: without a device, archive or entry nothing plays.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "audio/AudioState.h"
#include "audio/ByteSource.h"
#include "data/Archive.h"

namespace varnel {

// The player's sound settings, read from the settings store.
struct AudioSettings {
    int musicEnabled = 1;                                  // "BGM_ENA"
    int effectsEnabled = 1;                                // "SE_ENA"
    int voicesEnabled = 1;                                 // "CV1"
    std::array<int, 5> effectCategories = {1, 1, 1, 1, 1}; // "SE0" .. "SE4"
    std::array<int, 5> effectLevels = {0, 0, 0, 0, 0};     // "SE_LVL0" .. "SE_LVL4"
    int cutEffectsWhileSkipping = 0;                       // "EFX_CUT"
};

// What the channels need from the rest of the engine for one call.
struct AudioContext {
    const ArchiveSet* archives = nullptr;
    AudioSettings settings;
    int32_t* S = nullptr;              // the 200 system integers (S003, S005, S006, S057)
    bool soundWindowActive = true;     // the main window or the save and load dialog is active
    bool musicWindowActive = true;     // ... or the settings dialog
    bool skipping = false;             // text is being skipped
};

// Hundredths of a decibel to linear gain: 0 is 1.0, -10000 and below are silence.
float volumeToGain(int volume);
int gainToVolume(float gain);

// Takes the device for the life of the process (null or failing: sound stays off).
void openSound(AudioState& audio, SoundDevice* device, bool devicePresent);

// Looks `name` up in the voice archives (third, second, first) when voices are on, then
// in the effect archives (first, second, third) when effects are on, and plays it on the
// channel its archive decides. Returns true when the name was not found.
bool playByName(AudioState& audio, const AudioContext& ctx, std::string_view name);
// playByName unless text is being skipped.
bool playVoice(AudioState& audio, const AudioContext& ctx, std::string_view name);
void stopVoice(AudioState& audio);
// True while the voice or the effect channel plays.
bool isVoicePlaying(const AudioState& audio);
void stopLoopedEffect(AudioState& audio);

// "cv " NAME: the name variant with "X" when the player's names were changed (S006), then
// playVoice, and the name becomes the last voice. Returns the name used, which the caller
// adds to the page's voice list and, after "@", to the backlog.
std::string cvCommand(AudioState& audio, const AudioContext& ctx, std::string_view name);
// "se " NAME and "seloop " NAME, with their category settings.
void seCommand(AudioState& audio, const AudioContext& ctx, std::string_view name);
void seloopCommand(AudioState& audio, const AudioContext& ctx, std::string_view name);
// Plays the last voice again (menu and backlog).
void replayLastVoice(AudioState& audio, const AudioContext& ctx);

// "music " N.
void musicCommand(AudioState& audio, const AudioContext& ctx, int n);
void playTrack(AudioState& audio, const AudioContext& ctx, int track);
// Stops the music stream only; Ogg music on the music buffer channel plays on.
void stopMusic(AudioState& audio);
void fadeMusic(AudioState& audio, int step);
// Starts a ZERE music stream from any source (the music archive, or an animation file).
bool startMusicStream(AudioState& audio, const AudioContext& ctx, std::unique_ptr<ByteSource> source);
// An animation's ZERE sound (music coding, decoded whole): once on the music buffer channel at "Vol2".
void playAnimationSound(AudioState& audio, const AudioContext& ctx, std::span<const uint8_t> entry);
// Stops and releases an animation's sound on the music buffer channel.
void stopAnimationSound(AudioState& audio);

void applyVolumes(AudioState& audio);
void muteAll(AudioState& audio);
void unmuteAll(AudioState& audio);
void stopAll(AudioState& audio);

// The audio part of the 55 ms timer: master volume, music fade, stream refill, music volume.
void onTimerTick(AudioState& audio, const AudioContext& ctx);
// The pending track countdown, run by the text flow's part of the timer tick.
void pendingTrackTick(AudioState& audio, const AudioContext& ctx);

}  // namespace varnel
