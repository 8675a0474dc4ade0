#include "audio/OpusSound.h"

#include <opusfile.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "audio/OggSound.h"

namespace varnel {

namespace {

// Samples per channel asked of the library at a time: 120 ms at 48 kHz, the longest
// Opus packet, as the library recommends.
constexpr int kOpusChunkFrames = 5760;

struct OpusFileCloser {
    void operator()(OggOpusFile* file) const { op_free(file); }
};

// 1 when every link is mono, 2 when every link has one or two channels, 0 otherwise.
int outputChannels(const OggOpusFile* file)
{
    int widest = 0;
    const int links = op_link_count(file);
    for (int link = 0; link < links; ++link)
        widest = std::max(widest, op_channel_count(file, link));
    return widest >= 1 && widest <= 2 ? widest : 0;
}

}  // namespace

bool isOpusEntry(std::span<const uint8_t> entry)
{
    // The identification header sits in the first page; 512 bytes also cover a stream
    // whose first page is another codec's, as the library's test advises.
    return op_test(nullptr, entry.data(), std::min<size_t>(entry.size(), 512)) == 0;
}

std::optional<PcmBuffer> decodeOpusEntry(std::span<const uint8_t> entry)
{
    if (entry.empty())
        return std::nullopt;
    // The library reads straight from the caller's bytes, which outlive the file.
    std::unique_ptr<OggOpusFile, OpusFileCloser> file(op_open_memory(entry.data(), entry.size(), nullptr));
    if (!file)
        return std::nullopt;
    const int channels = outputChannels(file.get());
    if (channels == 0)
        return std::nullopt;
    // Dithering adds noise of its own to every sample, silence included, and makes the
    // samples depend on more than the entry's bytes; without it a decode is repeatable.
    op_set_dither_enabled(file.get(), 0);

    PcmBuffer pcm;
    pcm.format.channels = static_cast<uint16_t>(channels);
    pcm.format.rate = kOpusRate;
    // The total comes from the last page's granule position, which a damaged entry may
    // forge: the buffer grows as decoding goes, up to the same bound as Vorbis.
    const ogg_int64_t total = op_pcm_total(file.get(), -1);
    const uint64_t expected = total > 0 ? static_cast<uint64_t>(total) * 2u * static_cast<uint64_t>(channels) : 0;
    std::vector<uint8_t>& out = pcm.data;
    out.reserve(static_cast<size_t>(std::min(expected, kMaxDecodedSoundBytes)));
    std::vector<opus_int16> chunk(static_cast<size_t>(kOpusChunkFrames * channels));
    for (;;) {
        const int frames = channels == 1 ? op_read(file.get(), chunk.data(), static_cast<int>(chunk.size()), nullptr)
                                         : op_read_stereo(file.get(), chunk.data(), static_cast<int>(chunk.size()));
        if (frames <= 0)
            break;
        const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(channels);
        if (out.size() + samples * 2 > kMaxDecodedSoundBytes)
            break;
        const size_t at = out.size();
        out.resize(at + samples * 2);
        for (size_t i = 0; i < samples; ++i)
            storeSample(out.data() + at + 2 * i, chunk[i]);
    }
    out.resize(oggTrimmedLength(out));
    // Whole frames only: the device takes nothing else.
    out.resize(out.size() - out.size() % (2u * pcm.format.channels));
    return pcm;
}

}  // namespace varnel
