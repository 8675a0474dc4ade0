/*
 * Reads a RIFF WAVE file of 16-bit mono or stereo PCM into a PcmBuffer by walking its chunks, and
 * writes the canonical 44-byte form back. parseWav needs the format chunk to come before the data
 * chunk and stops at the first data chunk. wavHeader lays out the fields that writeWav puts in
 * front of the samples.
 */
#include "audio/Wav.h"

#include <algorithm>
#include <cstring>

#include "data/LittleEndian.h"

namespace varnel {

namespace {

WavResult fail(std::string why) { return WavResult{std::nullopt, std::move(why)}; }

}  // namespace

WavResult parseWav(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return fail("not a RIFF WAVE file");
    size_t pos = 12;
    std::optional<PcmFormat> format;
    // Each chunk is an 8-byte id and size followed by its body; a chunk header cut off by the end
    // of the file ends the walk.
    while (pos + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + pos;
        const uint64_t size = readLe32(chunk + 4);
        const size_t body = pos + 8;
        // A size that claims more than the file holds is reduced to the bytes actually present.
        const size_t available = static_cast<size_t>(std::min<uint64_t>(size, bytes.size() - body));
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (available < 16)
                return fail("format chunk too short");
            const uint8_t* f = bytes.data() + body;
            uint16_t tag = readLe16(f);
            // In the extensible layout the sub-format starts 24 bytes into the body. A shorter
            // extensible chunk keeps tag 0xFFFE and is refused below.
            if (tag == 0xFFFE && available >= 26)
                tag = readLe16(f + 24);  // the sub-format's first two bytes carry the plain tag
            const uint16_t channels = readLe16(f + 2);
            const uint32_t rate = readLe32(f + 4);
            const uint16_t bits = readLe16(f + 14);
            if (tag != 1)
                return fail("not PCM (format tag " + std::to_string(tag) + ")");
            if (bits != 16)
                return fail("not 16-bit PCM (" + std::to_string(bits) + " bits)");
            if (channels != 1 && channels != 2)
                return fail("only mono and stereo are supported (" + std::to_string(channels) + " channels)");
            if (rate == 0)
                return fail("sample rate 0");
            // A later format chunk replaces an earlier one, as long as it comes before the data
            // chunk.
            format = PcmFormat{channels, rate};
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!format)
                return fail("data chunk before the format chunk");
            PcmBuffer pcm;
            pcm.format = *format;
            const size_t frameBytes = 2u * format->channels;
            // A trailing partial frame is dropped: 10 bytes of stereo keep 8.
            const size_t usable = available - available % frameBytes;
            pcm.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(body),
                            bytes.begin() + static_cast<std::ptrdiff_t>(body + usable));
            // Any chunks after the first data chunk are never looked at.
            return WavResult{std::move(pcm), {}};
        }
        // Chunk bodies are padded to an even length, so a 5-byte body advances 6; the step never
        // passes the end of the file.
        pos = body + static_cast<size_t>(std::min<uint64_t>(size + (size & 1), bytes.size() - body));
        // A chunk that ran past the file leaves nothing after it to read.
        if (size > bytes.size() - body)
            break;
    }
    return fail(format ? "no data chunk" : "no format chunk");
}

std::vector<uint8_t> wavHeader(const PcmFormat& format, uint32_t dataBytes)
{
    std::vector<uint8_t> b;
    b.reserve(44);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after its own field: 4 for WAVE, 24 for the format chunk and
    // 8 for the data chunk header, plus the samples.
    appendLe32(b, 36 + dataBytes);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    appendLe32(b, 16);
    appendLe16(b, 1);
    appendLe16(b, format.channels);
    appendLe32(b, format.rate);
    // Byte rate and block align follow from 2 bytes per sample; stereo at 44100 gives 176400 and
    // 4.
    appendLe32(b, format.rate * 2u * format.channels);
    appendLe16(b, static_cast<uint16_t>(2 * format.channels));
    appendLe16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    appendLe32(b, dataBytes);
    return b;
}

std::vector<uint8_t> writeWav(const PcmBuffer& pcm)
{
    auto b = wavHeader(pcm.format, static_cast<uint32_t>(pcm.data.size()));
    b.insert(b.end(), pcm.data.begin(), pcm.data.end());
    return b;
}

}  // namespace varnel
