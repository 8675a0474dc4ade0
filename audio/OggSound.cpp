#include "audio/OggSound.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/OpusSound.h"

namespace varnel {

namespace {

// The copy of the entry the library reads from, with its read position.
struct MemorySource {
    std::span<const uint8_t> bytes;
    size_t position = 0;
};

size_t readCallback(void* out, size_t size, size_t count, void* data)
{
    auto* src = static_cast<MemorySource*>(data);
    if (size == 0 || count == 0)
        return 0;
    const size_t left = src->bytes.size() - src->position;
    // Whole items only, as fread does; size × count may not even fit in size_t.
    const size_t items = std::min(count, left / size);
    const size_t n = items * size;
    if (n == 0)
        return 0;
    std::memcpy(out, src->bytes.data() + src->position, n);
    src->position += n;
    return items;
}

int seekCallback(void* data, ogg_int64_t offset, int whence)
{
    auto* src = static_cast<MemorySource*>(data);
    ogg_int64_t base = 0;
    switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<ogg_int64_t>(src->position); break;
    case SEEK_END: base = static_cast<ogg_int64_t>(src->bytes.size()); break;
    default: return -1;
    }
    if (offset < -base || offset > static_cast<ogg_int64_t>(src->bytes.size()) - base)
        return -1;
    src->position = static_cast<size_t>(base + offset);
    return 0;
}

// The source belongs to decodeOggEntry, which outlives the library's use of it.
int closeCallback(void*) { return 0; }

long tellCallback(void* data) { return static_cast<long>(static_cast<MemorySource*>(data)->position); }

}  // namespace

size_t oggTrimmedLength(std::span<const uint8_t> pcm)
{
    const size_t d = pcm.size();
    if (d <= 30000)
        return d;
    size_t length = d - 4;
    auto silent = [&](size_t at) { return pcm[at] == 0 && pcm[at + 1] == 0 && pcm[at + 2] == 0 && pcm[at + 3] == 0; };
    while (length > d / 2 && silent(length))
        length -= 4;
    return length;
}

std::optional<PcmBuffer> decodeOggEntry(std::span<const uint8_t> entry)
{
    // Both codecs come in Ogg pages; the first packet tells them apart.
    if (isOpusEntry(entry))
        return decodeOpusEntry(entry);
    // The library may keep pointers into the source until ov_clear; it lives on this stack frame.
    MemorySource source{entry, 0};
    const ov_callbacks callbacks = {readCallback, seekCallback, closeCallback, tellCallback};
    OggVorbis_File file;
    if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) < 0)
        return std::nullopt;

    std::optional<PcmBuffer> result;
    const vorbis_info* info = ov_info(&file, -1);
    const ogg_int64_t frames = ov_pcm_total(&file, -1);
    if (info && frames >= 0 && (info->channels == 1 || info->channels == 2) && info->rate > 0) {
        PcmBuffer pcm;
        pcm.format.channels = static_cast<uint16_t>(info->channels);
        pcm.format.rate = static_cast<uint32_t>(info->rate);
        // Room for (channels + 2) bytes per frame: two bytes per sample leaves slack
        // for mono. Grown as decoding goes, so a forged total costs nothing up front.
        const uint64_t capacity =
            std::min<uint64_t>(static_cast<uint64_t>(info->channels + 2) * static_cast<uint64_t>(frames), kMaxDecodedSoundBytes);
        std::vector<uint8_t>& out = pcm.data;
        size_t decoded = 0;
        int bitstream = 0;
        constexpr size_t kChunk = 65536;
        while (decoded < capacity) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, capacity - decoded));
            if (out.size() < decoded + want)
                out.resize(decoded + want);
            const long got = ov_read(&file, reinterpret_cast<char*>(out.data() + decoded), static_cast<int>(want), 0, 2,
                                     1, &bitstream);
            if (got <= 0)
                break;
            decoded += static_cast<size_t>(got);
        }
        out.resize(oggTrimmedLength(std::span(out.data(), decoded)));
        // Whole frames only: the device takes nothing else.
        out.resize(out.size() - out.size() % (2u * pcm.format.channels));
        result = std::move(pcm);
    }
    ov_clear(&file);
    return result;
}

}  // namespace varnel
