/*
 * Drives the sound channels held in AudioState through a SoundDevice. Each voice, effect or Ogg
 * track is found by name in the archives and decoded whole. It then goes to a fresh device source
 * on its channel, replacing whatever that channel held. ZERE music runs instead as a stream that
 * onTimerTick refills, fades and sets in volume, while animation sounds share the music buffer
 * channel with Ogg music. Script commands read AudioContext settings and system integers 3, 5, 6
 * and 57 first, and every entry point returns quietly without a device, archive set or entry.
 */
#include "audio/Audio.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>

#include "audio/OggSound.h"
#include "audio/Zere.h"

namespace varnel {

namespace {

constexpr int kFadeFloor = -3000;  // a fade below this stops the music
constexpr int kFadeStepMax = 20000;  // wider than any volume, so a larger step acts the same

// Returns a reference so callers clear or store the channel's source in place; no shown call ever
// fills the MusicStream slot, since the stream keeps its source in stream.deviceSource.
int& sourceOf(AudioState& audio, SoundChannel channel) { return audio.sources[static_cast<size_t>(channel)]; }

// Safe to call on an empty channel or without a device: then only the slot is zeroed, so callers
// use it freely before starting a new sound.
void discard(AudioState& audio, SoundChannel channel)
{
    int& source = sourceOf(audio, channel);
    if (source != 0 && audio.device)
        audio.device->destroySource(source);
    source = 0;
}

// Replaces what the channel held with `pcm`; a device that refuses leaves it empty.
void startOnChannel(AudioState& audio, SoundChannel channel, const PcmBuffer& pcm, int volume, bool looping)
{
    // The old sound goes first, so any failure below leaves the channel empty rather than still
    // holding the previous sound.
    discard(audio, channel);
    // Dereferenced unchecked: each caller tests audio.device before getting here.
    SoundDevice& device = *audio.device;
    const int source = device.createSource();
    if (source == 0)
        return;
    // The source is destroyed on either failure, so a refused or empty buffer leaks no device
    // source.
    if (pcm.data.empty() || !device.queueBuffer(source, pcm.format, pcm.data)) {
        device.destroySource(source);
        return;
    }
    device.setLooping(source, looping);
    device.setGain(source, volumeToGain(volume));
    device.play(source);
    // Stored only after play, so the slot never names a half-prepared source.
    sourceOf(audio, channel) = source;
}

// A fade acts only while a music stream plays; Ogg music keeps the group volume.
int currentMusicVolume(const AudioState& audio)
{
    // A stream fading at -1500 reports -1500; with no fade (level 0) or no stream, the group
    // volume musicVolume applies.
    return audio.stream.active() && audio.fadeLevel != 0 ? audio.fadeLevel : audio.musicVolume;
}

// A reference, so callers both read and write integer n, which indexes ctx.S unchecked.
int32_t& systemInt(const AudioContext& ctx, int n)
{
    static int32_t scratch = 0;  // callers without system integers (tools, tests) write here
    if (!ctx.S) {
        // Reset on each call so a value written through an earlier reference never reads back;
        // without S every read sees 0.
        scratch = 0;
        return scratch;
    }
    return ctx.S[n];
}

// Searches every Ogg, WAV and effect archive regardless of settings, so a name can exist here yet
// not play through playByName.
bool soundExists(const AudioContext& ctx, std::string_view name)
{
    if (!ctx.archives)
        return false;
    return ctx.archives
        ->find({ArchiveId::Ogg1, ArchiveId::Ogg2, ArchiveId::Ogg3, ArchiveId::Wav1, ArchiveId::Wav2, ArchiveId::Wav3,
                ArchiveId::Wav4, ArchiveId::Wav5, ArchiveId::Se1, ArchiveId::Se2, ArchiveId::Se3},
               name)
        .has_value();
}

// For names "SEH<digit>...": whether that effect category is switched off.
bool categoryOff(const AudioContext& ctx, const std::string& upper)
{
    if (upper.size() < 4 || upper.compare(0, 3, "SEH") != 0)
        return false;
    const char digit = upper[3];
    if (digit < '0' || digit > '4')
        return false;
    // "SEH2..." reads effectCategories[2]; a setting of 0 suppresses the sound.
    return ctx.settings.effectCategories[static_cast<size_t>(digit - '0')] == 0;
}

}  // namespace

// Gain is 10^(volume/2000): -2000 gives 0.1, -600 about 0.5; positive volumes clamp to 1.0,
// kSilentVolume and below to exactly 0.
float volumeToGain(int volume)
{
    if (volume <= kSilentVolume)
        return 0.0f;
    if (volume >= 0)
        return 1.0f;
    return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

// Inverse of volumeToGain, rounded: 0.5 gives lround(-602.06) = -602; gains under 10^-5 would fall
// below -10000 and clamp there.
int gainToVolume(float gain)
{
    if (gain <= 0.0f)
        return kSilentVolume;
    if (gain >= 1.0f)
        return 0;
    const long v = std::lround(2000.0 * std::log10(static_cast<double>(gain)));
    return v < kSilentVolume ? kSilentVolume : static_cast<int>(v);
}

void openSound(AudioState& audio, SoundDevice* device, bool devicePresent)
{
    audio.devicePresent = devicePresent;
    audio.device = device;
    audio.soundAvailable = device != nullptr;
    // Read from the device so later master-gain writes keep its level, up to rounding.
    if (device)
        audio.masterVolume = gainToVolume(device->masterGain());
}

// False means a searched archive held the name, even if reading or decoding then failed; it also
// comes back when sound is unavailable or the window is inactive. True means no archives or no
// match.
bool playByName(AudioState& audio, const AudioContext& ctx, std::string_view name)
{
    // Uppercased first, so lookups and the "SAMPLECV" test ignore case.
    const std::string upper = upperSjis(name);
    if (!audio.soundAvailable || !audio.device)
        return false;
    // The voice test of the settings dialog plays even while that dialog has the focus.
    if (!ctx.soundWindowActive && upper != "SAMPLECV")
        return false;
    if (!ctx.archives)
        return true;
    const ArchiveSet& archives = *ctx.archives;

    // Voices are searched before effects, so a name in both plays only as a voice.
    if (ctx.settings.voicesEnabled == 1) {
        if (const auto where = archives.find({ArchiveId::Ogg3, ArchiveId::Ogg2, ArchiveId::Ogg1}, upper)) {
            // Cleared before the read, so a found but broken voice still silences the previous
            // one.
            discard(audio, SoundChannel::Voice);
            if (const auto bytes = archives.read(*where))
                if (const auto pcm = decodeOggEntry(*bytes))
                    startOnChannel(audio, SoundChannel::Voice, *pcm, audio.voiceVolume, false);
            return false;
        }
    }
    if (ctx.settings.effectsEnabled == 1) {
        if (const auto where = archives.find({ArchiveId::Se1, ArchiveId::Se2, ArchiveId::Se3}, upper)) {
            // Only third-archive effects loop, on their own channel; others replace the one-shot
            // effect.
            const bool looped = where->archive == ArchiveId::Se3;
            const SoundChannel channel = looped ? SoundChannel::LoopedEffect : SoundChannel::Effect;
            discard(audio, channel);
            if (looped)
                audio.loopedEffectName = upper.substr(0, kLoopedEffectNameMax);
            if (const auto bytes = archives.read(*where))
                if (const auto pcm = decodeEffect(*bytes))
                    startOnChannel(audio, channel, *pcm, audio.effectVolume, looped);
            return false;
        }
    }
    return true;
}

bool playVoice(AudioState& audio, const AudioContext& ctx, std::string_view name)
{
    // Skipped text returns false, the same value as a found name.
    if (ctx.skipping)
        return false;
    return playByName(audio, ctx, name);
}

void stopVoice(AudioState& audio) { discard(audio, SoundChannel::Voice); }

bool isVoicePlaying(const AudioState& audio)
{
    if (!audio.device)
        return false;
    // The effect channel counts too, so a voice wait also waits out a one-shot effect; looped
    // effects and music are ignored.
    for (SoundChannel channel : {SoundChannel::Voice, SoundChannel::Effect}) {
        const int source = audio.sources[static_cast<size_t>(channel)];
        if (source != 0 && audio.device->isPlaying(source))
            return true;
    }
    return false;
}

void stopLoopedEffect(AudioState& audio)
{
    discard(audio, SoundChannel::LoopedEffect);
    audio.loopedEffectName.clear();
}

std::string cvCommand(AudioState& audio, const AudioContext& ctx, std::string_view name)
{
    std::string used(name);
    // A line that speaks one of the default player names may have a variant named with a
    // trailing "X" for players who chose their own names; it is used only where it exists.
    if (systemInt(ctx, 6) != 0) {
        const std::string variant = used + "X";
        if (soundExists(ctx, variant))
            used = variant;
    }
    playVoice(audio, ctx, used);
    // Recorded even when playVoice skipped or failed, truncated to 31 bytes while the full name is
    // returned.
    audio.lastVoice = used.substr(0, kLastVoiceNameMax);
    return used;
}

void seCommand(AudioState& audio, const AudioContext& ctx, std::string_view name)
{
    // Cut only when the setting is exactly 1.
    if (ctx.skipping && ctx.settings.cutEffectsWhileSkipping == 1)
        return;
    const std::string upper = upperSjis(name);
    if (categoryOff(ctx, upper))
        return;
    playByName(audio, ctx, upper);
}

void seloopCommand(AudioState& audio, const AudioContext& ctx, std::string_view name)
{
    std::string upper = upperSjis(name);
    if (categoryOff(ctx, upper))
        return;
    // Category 4 loops come in level variants: the 11th character is raised by the level
    // the player chose for the sound named by the 9th ("1" selects "SE_LVL0"). Names too
    // short to carry both characters, or with no level digit there, are played as given.
    if (upper.size() >= 11 && upper.compare(0, 3, "SEH") == 0 && upper[3] == '4') {
        const char which = upper[8];
        if (which >= '1' && which <= '5') {
            const int level = ctx.settings.effectLevels[static_cast<size_t>(which - '1')];
            upper[10] = static_cast<char>(static_cast<uint8_t>(upper[10]) + level);
        }
    }
    playByName(audio, ctx, upper);
}

void replayLastVoice(AudioState& audio, const AudioContext& ctx)
{
    if (!audio.lastVoice.empty())
        playVoice(audio, ctx, audio.lastVoice);
}

void musicCommand(AudioState& audio, const AudioContext& ctx, int n)
{
    // Negative n fades with step -n and records 0 as requested. "music -50" while track 7 plays
    // calls fadeMusic(50) and sets playing to 0; with nothing playing it returns at once, since 0
    // equals 0.
    const int track = n >= 0 ? n : 0;
    int32_t& requested = systemInt(ctx, 3);
    int32_t& playing = systemInt(ctx, 5);
    requested = track;
    if (track == playing)
        return;  // a running track is not restarted
    if (ctx.settings.musicEnabled == 1) {
        if (track > 0)
            playTrack(audio, ctx, track);
        else if (n < 0)
            fadeMusic(audio, n == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -n);
        else
            stopMusic(audio);
        playing = track;
    } else {
        if (playing != 0)
            stopMusic(audio);
        // Zeroed so that once music is enabled again the same track is not taken as running.
        playing = 0;
    }
}

bool startMusicStream(AudioState& audio, const AudioContext& ctx, std::unique_ptr<ByteSource> source)
{
    if (!audio.soundAvailable || !audio.device)
        return false;
    // Cancels any fade and resets the applied volume, so a fade begun next starts from the group
    // volume.
    audio.fadeLevel = 0;
    audio.appliedMusicVolume = audio.musicVolume;
    return startStream(audio.stream, *audio.device, std::move(source), systemInt(ctx, 57),
                       volumeToGain(audio.musicVolume));
}

void playTrack(AudioState& audio, const AudioContext& ctx, int track)
{
    if (!audio.soundAvailable || !audio.device)
        return;
    if (!ctx.musicWindowActive) {
        // pendingTrackTick retries after three ticks.
        audio.pendingTrack = track;
        audio.pendingCountdown = 3;
        return;
    }
    if (!ctx.archives)
        return;
    char name[16];
    // Track 7 gives "M07", 123 gives "M123"; the stream archive is tried before the Ogg music
    // archive.
    std::snprintf(name, sizeof name, "M%02d", track);
    const ArchiveSet& archives = *ctx.archives;
    if (const auto where = archives.find({ArchiveId::Bgm}, name)) {
        const ArchiveEntry& entry = archives.entry(*where);
        startMusicStream(audio, ctx, FileByteSource::open(archives.archive(ArchiveId::Bgm).path, entry.offset, entry.size));
        return;
    }
    if (const auto where = archives.find({ArchiveId::Ogm}, name)) {
        discard(audio, SoundChannel::MusicBuffer);
        audio.fadeLevel = 0;
        if (const auto bytes = archives.read(*where))
            if (const auto pcm = decodeOggEntry(*bytes))
                startOnChannel(audio, SoundChannel::MusicBuffer, *pcm, audio.musicVolume, true);
    }
}

void stopMusic(AudioState& audio)
{
    if (audio.device)
        stopStream(audio.stream, *audio.device);
}

void fadeMusic(AudioState& audio, int step)
{
    // One below the last applied volume keeps the level non-zero even at volume 0. Applied -500,
    // step 300: -801, -1101 ... -2901, then -3201 stops the music. Step 0 holds it at -501.
    audio.fadeLevel = audio.appliedMusicVolume - 1;
    // A fade only ever lowers the level, and any step beyond the whole volume range ends
    // it at the next tick; keeping the step within that range keeps the level's
    // arithmetic far from overflow.
    audio.fadeStep = std::clamp(step, 0, kFadeStepMax);
}

void playAnimationSound(AudioState& audio, const AudioContext& ctx, std::span<const uint8_t> entry)
{
    if (!audio.soundAvailable || !audio.device)
        return;
    discard(audio, SoundChannel::MusicBuffer);
    // Played once at the effect volume, replacing any Ogg music on the buffer channel.
    if (const auto pcm = decodeMusicWhole(entry, systemInt(ctx, 57)))
        startOnChannel(audio, SoundChannel::MusicBuffer, *pcm, audio.effectVolume, false);
}

void stopAnimationSound(AudioState& audio)
{
    if (audio.device) discard(audio, SoundChannel::MusicBuffer);
}

void applyVolumes(AudioState& audio)
{
    if (!audio.device)
        return;
    SoundDevice& device = *audio.device;
    device.setMasterGain(volumeToGain(audio.muted ? kMutedVolume : audio.masterVolume));
    const int music = currentMusicVolume(audio);
    // Indexed in SoundChannel order and must match it: voice, effect, looped effect, stream,
    // buffer.
    const int volumes[] = {audio.voiceVolume, audio.effectVolume, audio.effectVolume, music, music};
    for (size_t i = 0; i < audio.sources.size(); ++i) {
        const int source = static_cast<SoundChannel>(i) == SoundChannel::MusicStream ? audio.stream.deviceSource
                                                                                     : audio.sources[i];
        if (source != 0)
            device.setGain(source, volumeToGain(volumes[i]));
    }
}

void muteAll(AudioState& audio)
{
    audio.muted = true;
    applyVolumes(audio);
}

void unmuteAll(AudioState& audio)
{
    audio.muted = false;
    applyVolumes(audio);
}

void stopAll(AudioState& audio)
{
    for (size_t i = 0; i < audio.sources.size(); ++i)
        discard(audio, static_cast<SoundChannel>(i));
    stopMusic(audio);
}

void onTimerTick(AudioState& audio, const AudioContext& ctx)
{
    if (!audio.soundAvailable || !audio.device)
        return;
    SoundDevice& device = *audio.device;
    // Rewritten every tick, so the device returns to masterVolume unless muted.
    if (!audio.muted)
        device.setMasterGain(volumeToGain(audio.masterVolume));
    if (!audio.stream.active())
        return;
    int volume = audio.musicVolume;
    if (audio.fadeLevel != 0) {
        audio.fadeLevel -= audio.fadeStep;
        // Stops before the refill, so a finished fade reads no more stream data.
        if (audio.fadeLevel < kFadeFloor) {
            stopMusic(audio);
            audio.fadeLevel = 0;
            return;
        }
        volume = audio.fadeLevel;
    }
    refillStream(audio.stream, device, systemInt(ctx, 57));
    // Where a fade reached, so a new fadeMusic continues from there instead of jumping.
    audio.appliedMusicVolume = volume;
    device.setGain(audio.stream.deviceSource, volumeToGain(volume));
    // Ogg music on the buffer channel follows the same volume only while a stream is active.
    if (const int buffer = sourceOf(audio, SoundChannel::MusicBuffer); buffer != 0)
        device.setGain(buffer, volumeToGain(volume));
}

void pendingTrackTick(AudioState& audio, const AudioContext& ctx)
{
    if (audio.pendingCountdown <= 0)
        return;
    // From 3 the track is tried on the third tick: 3 to 2, 2 to 1, then play.
    if (audio.pendingCountdown > 1) {
        --audio.pendingCountdown;
        return;
    }
    audio.pendingCountdown = 0;
    playTrack(audio, ctx, audio.pendingTrack);  // still inactive: put off again
}

}  // namespace varnel
