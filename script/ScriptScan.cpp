#include "script/ScriptScan.h"

#include <cstring>

#include "data/ShiftJis.h"
#include "script/ScriptText.h"

namespace varnel {

namespace {

int imageSize(const ScriptImage& image)
{
    int size = image.size;
    int capacity = static_cast<int>(image.bytes.size()) - 1;
    return size < 0 ? 0 : size > capacity ? capacity : size;
}

// Compares the image bytes at `at` with `name`: ASCII letters without regard to case,
// the second byte of a two-byte character exactly. With `whole`, the image must have a
// NUL (or its end) right after the name.
bool matchesAt(const ScriptImage& image, int at, int size, std::string_view name, bool whole)
{
    const uint8_t* s = image.bytes.data();
    if (at < 0 || at > size || static_cast<size_t>(size - at) < name.size()) return false;
    bool trail = false;
    for (size_t i = 0; i < name.size(); ++i) {
        uint8_t a = s[static_cast<size_t>(at) + i];
        uint8_t b = static_cast<uint8_t>(name[i]);
        if (trail) {
            if (a != b) return false;
            trail = false;
            continue;
        }
        if (a == 0 || upperAscii(static_cast<char>(a)) != upperAscii(static_cast<char>(b))) return false;
        trail = isSjisLead(a);
    }
    if (!whole) return true;
    size_t after = static_cast<size_t>(at) + name.size();
    return after >= static_cast<size_t>(size) || s[after] == 0;
}

int findPair(const ScriptImage& image, int from, char first, std::string_view name, bool whole)
{
    int size = imageSize(image);
    if (from < 0) from = 0;
    const uint8_t* s = image.bytes.data();
    for (int i = from; i + 1 < size; ++i) {
        const void* hit = std::memchr(s + i, first, static_cast<size_t>(size - i));
        if (!hit) break;
        i = static_cast<int>(static_cast<const uint8_t*>(hit) - s);
        if (i + 1 < size && s[i + 1] == ':' && matchesAt(image, i + 2, size, name, whole)) return i;
    }
    return kNotFound;
}

}  // namespace

int findLineStartingWith(const ScriptImage& image, int from, char b)
{
    int size = imageSize(image);
    if (from < 0) from = 0;
    const uint8_t* s = image.bytes.data();
    for (int a = from; a < size; ++a) {
        const void* hit = std::memchr(s + a, b, static_cast<size_t>(size - a));
        if (!hit) break;
        a = static_cast<int>(static_cast<const uint8_t*>(hit) - s);
        if (a == 0 || s[a - 1] == 0) return a;
    }
    return kNotFound;
}

int findNamedBlockEnd(const ScriptImage& image, int from, std::string_view name)
{
    size_t paren = name.find('(');
    if (paren != std::string_view::npos) name = name.substr(0, paren);
    return findPair(image, from, '}', name, true);
}

int findNamedBlockStart(const ScriptImage& image, int from, std::string_view name)
{
    return findPair(image, from, '{', name, false);
}

int findByteAfter(const ScriptImage& image, int from, char b)
{
    int size = imageSize(image);
    int start = from < 0 ? 0 : from + 1;
    if (start >= size) return from;
    const uint8_t* s = image.bytes.data();
    const void* hit = std::memchr(s + start, b, static_cast<size_t>(size - start));
    return hit ? static_cast<int>(static_cast<const uint8_t*>(hit) - s) : from;
}

int nextLineStart(const ScriptImage& image, int from)
{
    int size = imageSize(image);
    if (from < 0) from = 0;
    if (from >= size) return size;
    const uint8_t* s = image.bytes.data();
    const void* nul = std::memchr(s + from, 0, static_cast<size_t>(size - from));
    return nul ? static_cast<int>(static_cast<const uint8_t*>(nul) - s) + 1 : size;
}

int findLabel(const ScriptImage& image, std::string_view label)
{
    int size = imageSize(image);
    const uint8_t* s = image.bytes.data();
    for (int p = 0; p < size; ++p) {
        const void* hit = std::memchr(s + p, ':', static_cast<size_t>(size - p));
        if (!hit) break;
        p = static_cast<int>(static_cast<const uint8_t*>(hit) - s);
        if (matchesAt(image, p + 1, size, label, true)) return p;
    }
    return kNotFound;
}

}  // namespace varnel
