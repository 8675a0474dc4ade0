/*
 * Encodes 16-bit PCM into the two ZERE codings and mirrors each decoder step, so the encoder knows
 * exactly what the decoder will produce. Both encoders quantise each sample against the running
 * decoded value rather than the source, then put a header built from HeaderValues in front of the
 * codes. The effect coder searches every one-byte code. The music coder picks a step multiplier
 * from the steepest sample change and uses MusicQuantiser to find the nearest code quickly.
 */
#include "audio/ZereEncoder.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>
#include <cstdlib>
#include <cstring>

#include "audio/Zere.h"
#include "data/LittleEndian.h"

namespace varnel {

namespace {

// Overwrites two little-endian bytes in place; the header vector is already sized, unlike with the
// append helpers.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Header fields that differ per coding; the rest come from the PCM format.
struct HeaderValues {
    uint8_t multiplier = 0;
    uint32_t dataSize = 0;
    uint32_t frameCount = 0;
    uint32_t pcmSize = 0;
    uint32_t loopStart = 0;
    int16_t loopLeft = 0;
    int16_t loopRight = 0;
};

// Offsets match parseZereHeader. Byte 4 stays 0, and the music channel count and rate at 6 and 8
// always equal the buffer format's.
std::vector<uint8_t> header(const PcmFormat& format, const HeaderValues& v)
{
    std::vector<uint8_t> b(kZereHeaderSize, 0);
    std::memcpy(b.data(), "ZERE", 4);
    b[5] = v.multiplier;
    put16(b, 6, format.channels);
    put32(b, 8, format.rate);
    put32(b, 12, v.dataSize);
    put32(b, 16, v.frameCount);
    put32(b, 20, v.pcmSize);
    put32(b, 24, v.loopStart);
    put16(b, 28, static_cast<uint16_t>(v.loopLeft));
    put16(b, 30, static_cast<uint16_t>(v.loopRight));
    // The buffer format record the device receives.
    put16(b, 32, 1);
    put16(b, 34, format.channels);
    put32(b, 36, format.rate);
    // Byte rate and block align as in a WAV format chunk, so bytes 32 to 47 hold tag, channels,
    // rate, byte rate, block align and bits.
    put32(b, 40, format.rate * 2u * format.channels);
    put16(b, 44, static_cast<uint16_t>(2 * format.channels));
    put16(b, 46, 16);
    return b;
}

// Deinterleaves one channel; a trailing partial frame is skipped.
std::vector<int16_t> channelSamples(const PcmBuffer& pcm, int channel)
{
    const size_t c = pcm.format.channels;
    const size_t frames = pcm.data.size() / (2 * c);
    std::vector<int16_t> x(frames);
    for (size_t f = 0; f < frames; ++f)
        x[f] = loadSample(pcm.data.data() + 2 * (f * c + static_cast<size_t>(channel)));
    return x;
}

// Mirrors the decoder's one-byte effect code. Values of 64 and up are absolute levels whose
// product wraps, so 65 gives 1024 and 96 gives -32768; lower values add a table step to the
// current sample.
int16_t effectValue(int v, int16_t s)
{
    return v >= 64 ? wrap16(v * 1024) : wrap16(s + zereEffectTable()[static_cast<size_t>(v)]);
}

// Builds one channel block as decodeEffectBlock reads it: 4 unused bytes, the count of codes after
// the first sample, the first sample raw, then one-byte codes only and never ramps. An empty
// channel gets a count of 0 and a first sample of 0.
std::vector<uint8_t> effectBlock(const std::vector<int16_t>& x)
{
    std::vector<uint8_t> b(4, 0);
    const uint32_t count = x.empty() ? 0 : static_cast<uint32_t>(x.size() - 1);
    appendLe32(b, count);
    const int16_t first = x.empty() ? int16_t{0} : x[0];
    b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(first)));
    b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(first) >> 8));
    int16_t s = first;
    for (int64_t i = 0; i < static_cast<int64_t>(count); ++i) {
        // The decoder drops to silence here; quantise from where it will really be.
        if (i == static_cast<int64_t>(count) - 300)
            s = 0;
        // With fewer than 300 codes the reset index is negative and never reached, as in the
        // decoder.
        const int target = x[static_cast<size_t>(i + 1)];
        int best = 0;
        int bestError = 1 << 30;
        // Searches all 128 codes; the strict comparison keeps the lowest code on ties.
        for (int v = 0; v < 128; ++v) {
            const int error = std::abs(target - effectValue(v, s));
            if (error < bestError) {
                bestError = error;
                best = v;
            }
        }
        // Continues from the decoded value, not the source, so quantisation errors do not build
        // up.
        s = effectValue(best, s);
        // A low bit of 1 marks a one-byte code; the decoder recovers `best` from the upper seven
        // bits.
        b.push_back(static_cast<uint8_t>((best << 1) | 1));
    }
    return b;
}

// Mirrors decodeMusicFrames: codes 128 to 191 give levels 0 to 32256, codes 192 to 255 wrap to
// -32768 to -512, and lower codes add the multiplier times the table step.
int16_t musicValue(int b, int16_t p, int multiplier)
{
    return b >= 128 ? wrap16(b * 512) : wrap16(p + multiplier * zereMusicTable()[static_cast<size_t>(b)]);
}

// The music quantiser: the code whose decoded value is closest to the target, lowest
// code on ties, exactly as a search of all 256 codes would find it, but looking only at
// the few codes that can win: the neighbours of the wanted step among the sorted steps
// and the two nearest absolute levels.
class MusicQuantiser {
public:
    // Sorting the pairs orders them by step value, then by code, so equal steps sit together with
    // the lowest code first.
    explicit MusicQuantiser(int multiplier) : multiplier_(multiplier)
    {
        for (int b = 0; b < 128; ++b)
            steps_[static_cast<size_t>(b)] = {multiplier * zereMusicTable()[static_cast<size_t>(b)], b};
        std::sort(steps_.begin(), steps_.end());
    }

    int best(int target, int16_t p) const
    {
        // 256 is no code, so the first candidate always replaces it.
        int bestCode = 256;
        int bestError = 1 << 30;
        auto consider = [&](int code) {
            const int error = std::abs(target - musicValue(code, p, multiplier_));
            if (error < bestError || (error == bestError && code < bestCode)) {
                bestError = error;
                bestCode = code;
            }
        };
        // Absolute levels: multiples of 512 from -32768 to 32256.
        const int below = std::clamp(floorDiv(target, 512), -64, 63);
        // below and below+1 bracket the target. For example, a target of 1000 gives 512 (code 129)
        // and 1024 (code 130), and 256 + k maps a negative k onto codes 192 to 255.
        for (int k : {below, std::min(below + 1, 63)})
            consider(k >= 0 ? 128 + k : 256 + k);
        // Steps: without a wrap past the 16-bit range the values keep the steps' order.
        if (p + steps_.back().first > 32767 || p + steps_.front().first < -32768) {
            // Some step would wrap here, so step order no longer matches value order, and every
            // step code is tried instead.
            for (int b = 0; b < 128; ++b)
                consider(b);
        } else {
            const int wanted = target - p;
            // Pairing with -1 finds the first step not below the wanted one, whatever its code.
            // That step and the one just below it are the nearest from each side.
            auto it = std::lower_bound(steps_.begin(), steps_.end(), std::pair{wanted, -1});
            if (it != steps_.end())
                considerRun(it, consider);
            if (it != steps_.begin())
                considerRun(std::prev(it), consider);
        }
        return bestCode;
    }

private:
    // Division rounding toward minus infinity. C++ truncates, so -1 / 512 gives 0 and the
    // correction makes it -1.
    static int floorDiv(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

    // Every code with the same step as `it` (the two zeros), so the lowest one wins.
    template <typename F>
    void considerRun(std::array<std::pair<int, int>, 128>::const_iterator it, F& consider) const
    {
        const int value = it->first;
        auto first = it;
        // Walks back to the first equal step so that every code sharing it is considered.
        while (first != steps_.begin() && std::prev(first)->first == value)
            --first;
        for (auto i = first; i != steps_.end() && i->first == value; ++i)
            consider(i->second);
    }

    int multiplier_;
    std::array<std::pair<int, int>, 128> steps_{};  // (multiplier × table entry, code), sorted
};

}  // namespace

std::vector<uint8_t> encodeZereEffect(const PcmBuffer& pcm)
{
    const PcmFormat& format = pcm.format;
    const size_t frames = pcm.data.size() / (2u * format.channels);
    HeaderValues v;
    // The multiplier stays 0, which guessZereCoding reads as the mark of the effect coding; the
    // sizes count whole frames only.
    v.frameCount = static_cast<uint32_t>(frames);
    v.pcmSize = static_cast<uint32_t>(frames * 2 * format.channels);
    std::vector<uint8_t> out;
    if (format.channels == 2) {
        const auto left = effectBlock(channelSamples(pcm, 0));
        const auto right = effectBlock(channelSamples(pcm, 1));
        // The data size covers the left length word, the left block, the 4 padding bytes and the
        // right block.
        v.dataSize = static_cast<uint32_t>(4 + left.size() + 4 + right.size());
        out = header(format, v);
        // The right block starts 8 bytes past the left one's length: 4 for the length
        // itself and 4 that the decoder skips.
        appendLe32(out, static_cast<uint32_t>(left.size()));
        out.insert(out.end(), left.begin(), left.end());
        out.insert(out.end(), 4, 0);
        out.insert(out.end(), right.begin(), right.end());
    } else {
        const auto mono = effectBlock(channelSamples(pcm, 0));
        v.dataSize = static_cast<uint32_t>(mono.size());
        out = header(format, v);
        out.insert(out.end(), mono.begin(), mono.end());
    }
    return out;
}

// The largest table step is 1000, so the multiplier is the steepest change between neighbouring
// samples in thousands, rounded up. A change of 2500 gives 3, which covers it in one step; silence
// gives the minimum of 1.
uint8_t chooseMusicMultiplier(const PcmBuffer& pcm)
{
    const size_t c = pcm.format.channels;
    int maxDiff = 0;
    for (size_t ch = 0; ch < c; ++ch) {
        const auto x = channelSamples(pcm, static_cast<int>(ch));
        for (size_t i = 1; i < x.size(); ++i)
            maxDiff = std::max(maxDiff, std::abs(x[i] - x[i - 1]));
    }
    return static_cast<uint8_t>(std::clamp((maxDiff + 999) / 1000, 1, 255));
}

std::vector<uint8_t> encodeZereMusic(const PcmBuffer& pcm, uint32_t loopStartFrame, uint8_t multiplier)
{
    const PcmFormat& format = pcm.format;
    const size_t c = format.channels;
    const size_t frames = pcm.data.size() / (2 * c);
    // A multiplier of 0 asks for the automatic choice.
    if (multiplier == 0)
        multiplier = chooseMusicMultiplier(pcm);
    // A loop start past the end falls back to the beginning.
    if (loopStartFrame >= frames)
        loopStartFrame = 0;

    HeaderValues v;
    v.multiplier = multiplier;
    v.dataSize = static_cast<uint32_t>(frames * c);
    v.frameCount = static_cast<uint32_t>(frames);
    v.pcmSize = static_cast<uint32_t>(frames * 2 * c);
    // The header's loop start is a coded byte offset with one byte per sample, so frame 100 of
    // stereo is byte 200.
    v.loopStart = static_cast<uint32_t>(loopStartFrame * c);

    std::vector<uint8_t> coded;
    coded.reserve(frames * c);
    const MusicQuantiser quantiser(multiplier);
    int16_t p[2] = {0, 0};
    for (size_t f = 0; f < frames; ++f) {
        // Records the predictors before the loop frame is coded, because these are the values the
        // stream decoder restores before reading that frame again. A loop at frame 0 records
        // zeros, matching the start of decoding.
        if (f == loopStartFrame) {
            v.loopLeft = p[0];
            v.loopRight = p[1];
        }
        for (size_t ch = 0; ch < c; ++ch) {
            const int target = loadSample(pcm.data.data() + 2 * (f * c + ch));
            // Quantises against the running predictor so that the decoded stream tracks the
            // source.
            const int best = quantiser.best(target, p[ch]);
            p[ch] = musicValue(best, p[ch], multiplier);
            coded.push_back(static_cast<uint8_t>(best));
        }
    }
    auto out = header(format, v);
    out.insert(out.end(), coded.begin(), coded.end());
    return out;
}

}  // namespace varnel
