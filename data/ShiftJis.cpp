#include "data/ShiftJis.h"

#include <algorithm>

#include <cerrno>
#include <iconv.h>

namespace varnel {
namespace {

// One cached conversion descriptor per direction. The engine converts text from one
// thread only, so sharing them is safe; each use starts by resetting the shift state.
iconv_t descriptor(const char* to, const char* from, iconv_t& slot)
{
    if (slot == reinterpret_cast<iconv_t>(-1))
        slot = iconv_open(to, from);
    return slot;
}

iconv_t sjisToUtf8Descriptor()
{
    static iconv_t slot = reinterpret_cast<iconv_t>(-1);
    return descriptor("UTF-8", "CP932", slot);
}

iconv_t utf8ToSjisDescriptor()
{
    static iconv_t slot = reinterpret_cast<iconv_t>(-1);
    return descriptor("CP932", "UTF-8", slot);
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

enum class Step { Done, BadInput, Failed };

// Converts as much of [in, in+inLeft) as possible, appending to `out`. Stops at the
// first byte sequence iconv rejects (BadInput) with `in` pointing at it.
Step convertRun(iconv_t cd, char*& in, size_t& inLeft, std::string& out)
{
    char buffer[1024];
    while (inLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        size_t result = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (result != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        if (errno == EILSEQ || errno == EINVAL)
            return Step::BadInput;
        return Step::Failed;
    }
    return Step::Done;
}

}  // namespace

std::string sjisToUtf8(std::string_view sjis)
{
    // Plain ASCII (setting names, numbers, most file names) is the same in both
    // encodings and needs no converter.
    if (std::all_of(sjis.begin(), sjis.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; }))
        return std::string(sjis);
    std::string out;
    out.reserve(sjis.size() + sjis.size() / 2);
    iconv_t cd = sjisToUtf8Descriptor();
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Without a converter only ASCII survives; everything else is replaced.
        for (char c : sjis) {
            if (static_cast<uint8_t>(c) < 0x80)
                out.push_back(c);
            else
                out.append(kReplacement);
        }
        return out;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv takes a non-const input pointer but never writes through it.
    char* in = const_cast<char*>(sjis.data());
    size_t inLeft = sjis.size();
    while (inLeft > 0) {
        Step step = convertRun(cd, in, inLeft, out);
        if (step == Step::Done)
            break;
        // Replace the offending byte alone, so a broken lead byte does not swallow the
        // valid character that may follow it.
        out.append(kReplacement);
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

std::optional<std::string> utf8ToSjis(std::string_view utf8, size_t* badOffset)
{
    iconv_t cd = utf8ToSjisDescriptor();
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        if (badOffset)
            *badOffset = 0;
        return std::nullopt;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    out.reserve(utf8.size());
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    if (convertRun(cd, in, inLeft, out) != Step::Done) {
        if (badOffset)
            *badOffset = static_cast<size_t>(in - utf8.data());
        return std::nullopt;
    }
    return out;
}

std::string utf8ToSjisLossy(std::string_view utf8)
{
    constexpr std::string_view kQuestion = "\x81\x48";  // ？
    std::string out;
    while (!utf8.empty()) {
        size_t bad = 0;
        if (std::optional<std::string> whole = utf8ToSjis(utf8, &bad)) {
            out += *whole;
            break;
        }
        // Everything before the bad character converts on its own.
        if (bad > 0) out += utf8ToSjis(utf8.substr(0, bad)).value_or(std::string());
        out += kQuestion;
        // Skip the whole character when its lead byte says how long it is.
        const auto lead = static_cast<uint8_t>(utf8[bad]);
        size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        for (size_t k = 1; k < length; ++k)
            if (bad + k >= utf8.size() || (static_cast<uint8_t>(utf8[bad + k]) & 0xC0) != 0x80) {
                length = k;
                break;
            }
        utf8.remove_prefix(std::min(utf8.size(), bad + length));
    }
    return out;
}

}  // namespace varnel
