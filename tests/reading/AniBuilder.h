#pragma once
// Hand-built animated cursor files for the tests: little-endian fields written one
// by one, so every byte of a test file is visible here.

#include <cstdint>
#include <string>
#include <vector>

namespace varnel::test {

inline void put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(std::vector<uint8_t>& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
inline void putTag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }
inline void putChunk(std::vector<uint8_t>& b, const char* tag, const std::vector<uint8_t>& body)
{
    putTag(b, tag);
    put32(b, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1) b.push_back(0);
}

// A cursor file with one 2 x 2 32-bit image: pixels given top row first as
// 0xAARRGGBB; `maskBits` the AND mask rows top first (bit 7 the left pixel).
inline std::vector<uint8_t> cursorFile32(const uint32_t (&pixels)[4], uint8_t maskTop, uint8_t maskBottom, int hotX,
                                         int hotY)
{
    std::vector<uint8_t> dib;
    put32(dib, 40);
    put32(dib, 2);      // width
    put32(dib, 4);      // height, doubled
    put16(dib, 1);      // planes
    put16(dib, 32);     // bits
    put32(dib, 0);      // compression
    put32(dib, 0);
    put32(dib, 0);
    put32(dib, 0);
    put32(dib, 0);      // colours used
    put32(dib, 0);
    // Colour rows, bottom first: B G R A.
    for (int y = 1; y >= 0; --y)
        for (int x = 0; x < 2; ++x) {
            const uint32_t p = pixels[y * 2 + x];
            dib.push_back(static_cast<uint8_t>(p));
            dib.push_back(static_cast<uint8_t>(p >> 8));
            dib.push_back(static_cast<uint8_t>(p >> 16));
            dib.push_back(static_cast<uint8_t>(p >> 24));
        }
    // Mask rows, bottom first, 4 bytes each.
    for (uint8_t m : {maskBottom, maskTop}) {
        dib.push_back(m);
        dib.push_back(0);
        dib.push_back(0);
        dib.push_back(0);
    }
    std::vector<uint8_t> f;
    put16(f, 0);
    put16(f, 2);  // cursor
    put16(f, 1);  // one image
    f.push_back(2);
    f.push_back(2);
    f.push_back(0);
    f.push_back(0);
    put16(f, static_cast<uint32_t>(hotX));
    put16(f, static_cast<uint32_t>(hotY));
    put32(f, static_cast<uint32_t>(dib.size()));
    put32(f, 6 + 16);
    f.insert(f.end(), dib.begin(), dib.end());
    return f;
}

struct AniParts {
    std::vector<std::vector<uint8_t>> icons;
    uint32_t frames = 0;  // as the header says (0: the number of icons)
    uint32_t steps = 0;
    uint32_t rate = 6;    // sixtieths of a second
    uint32_t flags = 1;
    std::vector<uint32_t> rates;  // "rate" chunk, when not empty
    std::vector<uint32_t> seq;    // "seq " chunk, when not empty
};

inline std::vector<uint8_t> aniFile(const AniParts& p)
{
    std::vector<uint8_t> body;
    putTag(body, "ACON");
    std::vector<uint8_t> anih;
    put32(anih, 36);
    put32(anih, p.frames ? p.frames : static_cast<uint32_t>(p.icons.size()));
    put32(anih, p.steps ? p.steps : static_cast<uint32_t>(p.icons.size()));
    put32(anih, 0);
    put32(anih, 0);
    put32(anih, 0);
    put32(anih, 1);
    put32(anih, p.rate);
    put32(anih, p.flags);
    putChunk(body, "anih", anih);
    if (!p.rates.empty()) {
        std::vector<uint8_t> r;
        for (uint32_t v : p.rates) put32(r, v);
        putChunk(body, "rate", r);
    }
    if (!p.seq.empty()) {
        std::vector<uint8_t> s;
        for (uint32_t v : p.seq) put32(s, v);
        putChunk(body, "seq ", s);
    }
    std::vector<uint8_t> list;
    putTag(list, "fram");
    for (const auto& icon : p.icons) putChunk(list, "icon", icon);
    putChunk(body, "LIST", list);
    std::vector<uint8_t> file;
    putTag(file, "RIFF");
    put32(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Two frames (red then blue with a clear corner), shown 100 ms then 50 ms.
inline std::vector<uint8_t> sampleAni()
{
    const uint32_t red[4] = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
    const uint32_t blue[4] = {0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF};
    AniParts p;
    p.icons = {cursorFile32(red, 0x00, 0x00, 1, 0), cursorFile32(blue, 0x80, 0x00, 0, 1)};
    p.flags = 3;
    p.steps = 3;
    p.rates = {6, 3, 6};
    p.seq = {0, 1, 0};
    return aniFile(p);
}

}  // namespace varnel::test
