#include "audio/Zere.h"

#include <algorithm>
#include <cstring>

#include "data/LittleEndian.h"

// The ramps of the effect coding are defined by single-precision arithmetic step by
// step; a fused multiply-add or wider intermediates would change the rounding and
// with it the samples, so both are ruled out for this file.
#pragma STDC FP_CONTRACT OFF
#pragma clang fp contract(off)

namespace varnel {

namespace {

constexpr std::array<int16_t, 64> kMusicBase = {
    0,   2,   4,   6,   8,   10,  12,  15,  18,  21,  24,  28,  32,  36,  40,  44,
    49,  54,  59,  64,  70,  76,  82,  88,  95,  102, 109, 116, 124, 132, 140, 148,
    160, 170, 180, 190, 200, 210, 220, 230, 240, 255, 270, 285, 300, 320, 340, 360,
    380, 400, 425, 450, 475, 500, 525, 550, 580, 610, 650, 700, 750, 800, 900, 1000};

constexpr std::array<int16_t, 32> kEffectBase = {
    0,   4,   8,   12,  19,  24,  30,   38,   47,   59,   74,   92,   115,  144,  180,  225,
    281, 352, 440, 550, 687, 859, 1073, 1342, 1678, 2097, 2621, 3277, 4096, 5120, 6400, 8000};

constexpr std::array<int16_t, 128> makeMusicTable()
{
    std::array<int16_t, 128> t{};
    for (int i = 0; i < 64; ++i)
        t[static_cast<size_t>(i)] = kMusicBase[static_cast<size_t>(i)];
    t[64] = 0;
    for (int i = 1; i < 64; ++i)
        t[static_cast<size_t>(64 + i)] = static_cast<int16_t>(-kMusicBase[static_cast<size_t>(i)]);
    return t;
}

constexpr std::array<int16_t, 64> makeEffectTable()
{
    std::array<int16_t, 64> t{};
    for (int i = 0; i < 32; ++i) {
        t[static_cast<size_t>(i)] = kEffectBase[static_cast<size_t>(i)];
        t[static_cast<size_t>(32 + i)] = static_cast<int16_t>(-kEffectBase[static_cast<size_t>(i)]);
    }
    return t;
}

constexpr std::array<int16_t, 128> kMusicTable = makeMusicTable();
constexpr std::array<int16_t, 64> kEffectTable = makeEffectTable();
constexpr std::array<int, 8> kRampLengths = {3, 4, 5, 6, 8, 16, 32, 256};

// Writes one channel's samples every `stride` samples into `out`; writes past the end
// of the buffer are dropped, as the device buffer has the header's size and no more.
struct ChannelWriter {
    uint8_t* out = nullptr;
    size_t sampleCount = 0;  // samples in the whole buffer
    size_t next = 0;         // next sample index of this channel
    size_t stride = 1;
    void put(int16_t v)
    {
        if (next < sampleCount)
            storeSample(out + next * 2, v);
        next += stride;
    }
};

// One channel block of the effect coding, starting at `block` (4 unread bytes, the
// code count, the first sample, then the codes).
void decodeEffectBlock(std::span<const uint8_t> entry, size_t block, ChannelWriter& w)
{
    const uint8_t* base = entry.data();
    const int64_t count = readLe32(base + block + 4);
    int16_t s = static_cast<int16_t>(readLe16(base + block + 8));
    size_t pos = block + 10;
    w.put(s);
    for (int64_t i = 0; i < count; ++i) {
        // The last 300 codes start again from silence.
        if (i == count - 300)
            s = 0;
        if (pos >= entry.size())
            return;  // damaged: the codes end before their count
        const uint8_t c = base[pos++];
        if (c & 1) {
            const int v = (c >> 1) & 0x7F;
            if (v >= 64)
                s = wrap16(v * 1024);
            else
                s = wrap16(s + kEffectTable[static_cast<size_t>(v)]);
            w.put(s);
            continue;
        }
        if (pos >= entry.size())
            return;
        const int wcode = c | (base[pos++] << 8);
        const int n = kRampLengths[static_cast<size_t>((wcode >> 1) & 7)];
        const int16_t t = wrap16(wcode & 0xFFF0);
        const float step = static_cast<float>(t - s) / static_cast<float>(n);
        float acc = static_cast<float>(s);
        for (int k = 0; k < n; ++k) {
            acc = acc + step;
            // Truncation toward zero; the ramp never leaves the 16-bit range by more
            // than rounding, and the wrap keeps even that defined.
            w.put(wrap16(static_cast<int32_t>(acc)));
        }
        s = t;
    }
}

}  // namespace

const std::array<int16_t, 128>& zereMusicTable() { return kMusicTable; }
const std::array<int16_t, 64>& zereEffectTable() { return kEffectTable; }
const std::array<int, 8>& zereRampLengths() { return kRampLengths; }

std::optional<ZereHeader> parseZereHeader(std::span<const uint8_t> entry)
{
    if (entry.size() < kZereHeaderSize || std::memcmp(entry.data(), "ZERE", 4) != 0)
        return std::nullopt;
    const uint8_t* p = entry.data();
    ZereHeader h;
    h.multiplier = p[5];
    h.channels = readLe16(p + 6);
    h.rate = readLe32(p + 8);
    h.dataSize = readLe32(p + 12);
    h.frameCount = readLe32(p + 16);
    h.pcmSize = readLe32(p + 20);
    h.loopStart = readLe32(p + 24);
    h.loopLeft = static_cast<int16_t>(readLe16(p + 28));
    h.loopRight = static_cast<int16_t>(readLe16(p + 30));
    h.format.channels = readLe16(p + 34);
    h.format.rate = readLe32(p + 36);
    return h;
}

std::optional<PcmBuffer> decodeEffect(std::span<const uint8_t> entry)
{
    const auto header = parseZereHeader(entry);
    if (!header)
        return std::nullopt;
    const int channels = header->format.channels;
    if (channels != 1 && channels != 2)
        return std::nullopt;

    size_t blocks[2] = {kZereHeaderSize, 0};
    if (channels == 2) {
        if (entry.size() < kZereHeaderSize + 4)
            return std::nullopt;
        const uint64_t rightBlock = 56 + static_cast<uint64_t>(readLe32(entry.data() + kZereHeaderSize));
        if (rightBlock > entry.size())
            return std::nullopt;
        blocks[0] = 52;
        blocks[1] = static_cast<size_t>(rightBlock);
    }
    for (int ch = 0; ch < channels; ++ch)
        if (blocks[ch] + 10 > entry.size())
            return std::nullopt;

    // A forged PCM size must not make us allocate more than the codes can fill: each
    // code byte yields at most 128 samples (a two-byte ramp of 256), plus the first.
    const uint64_t frameBytes = 2 * static_cast<uint64_t>(channels);
    const uint64_t reachable = frameBytes * (1 + 128 * static_cast<uint64_t>(entry.size()));
    uint64_t size = std::min<uint64_t>(header->pcmSize, reachable);
    size -= size % frameBytes;

    PcmBuffer pcm;
    pcm.format = header->format;
    pcm.data.assign(static_cast<size_t>(size), 0);
    for (int ch = 0; ch < channels; ++ch) {
        ChannelWriter w{pcm.data.data(), pcm.data.size() / 2, static_cast<size_t>(ch), static_cast<size_t>(channels)};
        decodeEffectBlock(entry, blocks[ch], w);
    }
    return pcm;
}

void decodeMusicFrames(const uint8_t* coded, size_t frames, int channels, uint8_t multiplier,
                       std::array<int16_t, 2>& predictors, int32_t s057, uint8_t* out)
{
    const bool silent = s057 >= 2;
    for (size_t f = 0; f < frames; ++f) {
        for (int ch = 0; ch < channels; ++ch) {
            const uint8_t b = *coded++;
            int16_t& p = predictors[static_cast<size_t>(ch)];
            if (b >= 128)
                p = wrap16(b * 512);
            else
                p = wrap16(p + multiplier * kMusicTable[b]);
            storeSample(out, silent ? int16_t{0} : p);
            out += 2;
        }
    }
}

std::optional<PcmBuffer> decodeMusicWhole(std::span<const uint8_t> entry, int32_t s057)
{
    const auto header = parseZereHeader(entry);
    if (!header)
        return std::nullopt;
    const int channels = header->channels;
    if ((channels != 1 && channels != 2) || header->format.channels < 1 || header->format.channels > 2)
        return std::nullopt;

    const size_t codedBytes = entry.size() - kZereHeaderSize;
    // One coded byte is one sample: the buffer never needs more than twice the coded bytes.
    const uint64_t frameBytes = 2 * static_cast<uint64_t>(header->format.channels);
    uint64_t size = std::min<uint64_t>(header->pcmSize, 2 * static_cast<uint64_t>(codedBytes));
    size -= size % frameBytes;

    PcmBuffer pcm;
    pcm.format = header->format;
    pcm.data.assign(static_cast<size_t>(size), 0);

    // Frames beyond the coded bytes or beyond the buffer are not decoded.
    const size_t codedFrames = codedBytes / static_cast<size_t>(channels);
    const size_t bufferFrames = pcm.data.size() / (2 * static_cast<size_t>(channels));
    const size_t frames = std::min<size_t>({header->frameCount, codedFrames, bufferFrames});
    std::array<int16_t, 2> predictors{};
    decodeMusicFrames(entry.data() + kZereHeaderSize, frames, channels, header->multiplier, predictors, s057,
                      pcm.data.data());
    return pcm;
}

bool openStreamDecoder(ZereStream& stream, std::unique_ptr<ByteSource> source)
{
    if (!source)
        return false;
    uint8_t raw[kZereHeaderSize];
    if (source->readAt(0, raw) != kZereHeaderSize)
        return false;
    const auto header = parseZereHeader(raw);
    if (!header)
        return false;
    if (header->channels != 1 && header->channels != 2)
        return false;
    // The device plays the segments in the header's buffer format; a format whose
    // frames differ from the coded frames would split frames across segments.
    if (header->format.channels != header->channels)
        return false;
    if (header->rate == 0 || header->rate > 384000 || header->format.rate == 0)
        return false;

    stream.source = std::move(source);
    stream.format = header->format;
    stream.channels = header->channels;
    stream.rate = header->rate;
    stream.multiplier = header->multiplier;
    // The coded data ends where the header says or where the entry ends, whichever is first.
    stream.end = std::min<uint64_t>(kZereHeaderSize + static_cast<uint64_t>(header->dataSize), stream.source->size());
    stream.loop = kZereHeaderSize + static_cast<uint64_t>(header->loopStart);
    stream.position = kZereHeaderSize;
    stream.predictors = {0, 0};
    stream.loopPredictors = {header->loopLeft, header->loopRight};
    stream.nextSegment = 0;
    stream.coded.assign(stream.secondBytes() / 2, 0);
    stream.pcm.assign(stream.secondBytes(), 0);
    return true;
}

void decodeNextSecond(ZereStream& stream, int32_t& s057)
{
    const auto c = static_cast<uint64_t>(stream.channels);
    uint64_t needed = stream.rate;  // frames still to make
    uint8_t* out = stream.pcm.data();

    auto decodeAt = [&](uint64_t frames) {
        const size_t bytes = static_cast<size_t>(frames * c);
        const size_t got = stream.source->readAt(stream.position, std::span(stream.coded.data(), bytes));
        // A short read (the file shrank under us) decodes as zero steps: the level holds.
        std::fill(stream.coded.begin() + static_cast<std::ptrdiff_t>(got),
                  stream.coded.begin() + static_cast<std::ptrdiff_t>(bytes), uint8_t{0});
        decodeMusicFrames(stream.coded.data(), static_cast<size_t>(frames), stream.channels, stream.multiplier,
                          stream.predictors, s057, out);
        out += bytes * 2;
        needed -= frames;
        stream.position += bytes;
    };

    while (needed > 0) {
        if (stream.position + needed * c <= stream.end) {
            decodeAt(needed);
            break;
        }
        // The data ends within this second: decode the tail, then continue from the
        // loop position with the predictors recorded for it.
        const uint64_t tail = stream.end > stream.position ? (stream.end - stream.position) / c : 0;
        decodeAt(tail);
        stream.predictors = stream.loopPredictors;
        if (s057 == 1)
            s057 = 2;  // a track marked to play once goes on as silence
        stream.position = stream.loop;
        // A loop section without one whole frame cannot be repeated; the rest of the
        // second is silence rather than an endless search for data.
        if (stream.loop >= stream.end || stream.end - stream.loop < c) {
            std::fill(out, stream.pcm.data() + stream.pcm.size(), uint8_t{0});
            break;
        }
    }
}

}  // namespace varnel

namespace varnel {

void stopStream(ZereStream& stream, SoundDevice& device)
{
    if (stream.deviceSource != 0)
        device.destroySource(stream.deviceSource);
    stream.deviceSource = 0;
    stream.source.reset();
}

bool startStream(ZereStream& stream, SoundDevice& device, std::unique_ptr<ByteSource> source, int32_t& s057,
                 float gain)
{
    stopStream(stream, device);
    if (!openStreamDecoder(stream, std::move(source)))
        return false;
    const int id = device.createSource();
    if (id == 0) {
        stream.source.reset();
        return false;
    }
    // Four seconds ahead: the refill keeps three to four of them queued at all times.
    for (int segment = 0; segment < 4; ++segment) {
        decodeNextSecond(stream, s057);
        if (!device.queueBuffer(id, stream.format, stream.pcm)) {
            device.destroySource(id);
            stream.source.reset();
            return false;
        }
    }
    stream.deviceSource = id;
    stream.nextSegment = 0;
    device.setGain(id, gain);
    device.play(id);
    return true;
}

void refillStream(ZereStream& stream, SoundDevice& device, int32_t& s057)
{
    if (!stream.active())
        return;
    const int done = std::min(device.processedBuffers(stream.deviceSource), 4);
    for (int i = 0; i < done; ++i) {
        device.unqueueProcessed(stream.deviceSource, 1);
        decodeNextSecond(stream, s057);
        device.queueBuffer(stream.deviceSource, stream.format, stream.pcm);
        stream.nextSegment = (stream.nextSegment + 1) % 4;
    }
    // When the timer fell so far behind that the whole queue ran out, the device has
    // stopped the source; it goes on with the freshly queued seconds.
    if (done > 0 && !device.isPlaying(stream.deviceSource))
        device.play(stream.deviceSource);
}

}  // namespace varnel
