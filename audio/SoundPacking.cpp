/*
 * Converts between WAV files and ZERE entries for the content tool, checks Ogg sounds, guesses
 * which coding an entry uses and reads loop-start sidecar text. Each check returns an empty
 * optional on success and an error message on failure. The conversions write into `out` only when
 * they succeed.
 */
#include "audio/SoundPacking.h"

#include "audio/OggSound.h"
#include "audio/Wav.h"
#include "audio/Zere.h"
#include "audio/ZereEncoder.h"

namespace varnel {

std::optional<std::string> wavToZere(std::span<const uint8_t> wav, ZereCoding coding, uint32_t loopStart,
                                     std::vector<uint8_t>& out)
{
    WavResult parsed = parseWav(wav);
    if (!parsed.pcm)
        return parsed.error;
    const PcmBuffer& pcm = *parsed.pcm;
    // Only whole frames count, so a trailing partial frame is ignored; for example, 10 bytes of
    // stereo make 2 frames.
    const uint64_t frames = pcm.data.size() / (2u * pcm.format.channels);
    // The header's sizes are 32-bit.
    if (pcm.data.size() > 0xFFFFFFFFull)
        return "sound too long for a ZERE entry";
    if (coding == ZereCoding::Effect) {
        out = encodeZereEffect(pcm);
        return std::nullopt;
    }
    // A loop start of 0 always passes, even for an empty sound; any other value must name a frame
    // that exists.
    if (loopStart != 0 && loopStart >= frames)
        return "loop start " + std::to_string(loopStart) + " lies beyond the end of the sound (" +
               std::to_string(frames) + " samples)";
    out = encodeZereMusic(pcm, loopStart);
    return std::nullopt;
}

std::optional<std::string> zereToWav(std::span<const uint8_t> entry, ZereCoding coding, std::vector<uint8_t>& out)
{
    if (!parseZereHeader(entry))
        return std::string("not a ZERE entry (no \"ZERE\" signature in a 48-byte header)");
    // Music is decoded with a play-once marker of 0, so no sample is silenced.
    const auto pcm = coding == ZereCoding::Effect ? decodeEffect(entry) : decodeMusicWhole(entry, 0);
    if (!pcm)
        return std::string("damaged ZERE entry (unsupported channel count or a block outside the entry)");
    out = writeWav(*pcm);
    return std::nullopt;
}

ZereCoding guessZereCoding(std::span<const uint8_t> entry)
{
    const auto header = parseZereHeader(entry);
    // The effect encoder writes a multiplier of 0, so a zero multiplier or an impossible channel
    // count settles the entry as effect.
    if (!header || header->multiplier == 0 || (header->channels != 1 && header->channels != 2))
        return ZereCoding::Effect;
    const uint64_t coded = static_cast<uint64_t>(header->frameCount) * header->channels;
    // For example, stereo music of 1000 frames has 2000 coded bytes, a data size of 2000 and an
    // entry of 2048 bytes; all three must agree.
    return coded == header->dataSize && coded == entry.size() - kZereHeaderSize ? ZereCoding::Music
                                                                                 : ZereCoding::Effect;
}

std::optional<uint32_t> parseLoopStart(std::string_view text)
{
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    // Ten digits cannot overflow the 64-bit accumulator, and the range check below then rejects
    // values such as 4294967296. Signs and inner spaces are refused; leading zeros are accepted.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

std::optional<std::string> checkOggSound(std::span<const uint8_t> bytes)
{
    const auto pcm = decodeOggEntry(bytes);
    if (!pcm)
        return std::string("not a playable Ogg Vorbis or Ogg Opus stream (mono or stereo)");
    if (pcm->data.empty())
        return std::string("Ogg stream without sound");
    return std::nullopt;
}

}  // namespace varnel
