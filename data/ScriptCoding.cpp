/*
 * Converts script entries between their stored form and UTF-8 source text. Storing splits the text
 * into lines, converts each with utf8ToSjis, ends each with a NUL and negates the whole buffer.
 * Reading negates back, splits at the NULs and converts each line with sjisToUtf8. The UTF-8 and
 * Shift-JIS probes run only after a conversion fails, to tell the caller which kind of failure it
 * was.
 */
#include "data/ScriptCoding.h"

#include "data/ShiftJis.h"

namespace varnel {

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<uint8_t>(text[i]);
        size_t extra = 0;
        uint32_t min = 0, cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            min = 0x80;
            cp = b & 0x1Fu;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            min = 0x800;
            cp = b & 0x0Fu;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            min = 0x10000;
            cp = b & 0x07u;
        } else {
            return false;
        }
        if (i + extra >= text.size()) return false;  // cut short by the end of the text
        for (size_t k = 1; k <= extra; ++k) {
            const auto c = static_cast<uint8_t>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        // Overlong forms fail the per-length minimum: C0 80 decodes to 0, but a two-byte form
        // needs 0x80 or more.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// Every byte outside ASCII is a half-width katakana or a lead byte with its trail byte:
// text that reads as Shift-JIS from start to end.
bool readsAsShiftJis(std::string_view text)
{
    bool nonAscii = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b < 0x80) continue;
        nonAscii = true;
        if (b >= 0xA1 && b <= 0xDF) continue;
        if (!isSjisLead(b) || i + 1 >= text.size()) return false;
        const auto trail = static_cast<uint8_t>(text[++i]);
        if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return false;
    }
    // Pure ASCII returns false, since it reads as UTF-8 just as well and gives no hint of
    // Shift-JIS.
    return nonAscii;
}

}  // namespace

void negateBytes(uint8_t* bytes, size_t size)
{
    // 0u - b wraps modulo 2^32 and the cast keeps the low byte: 0x41 becomes 0xBF, while 0x80 and
    // 0 map to themselves.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(0u - bytes[i]);
}

std::vector<uint8_t> decodeScriptEntry(const std::vector<uint8_t>& stored)
{
    std::vector<uint8_t> plain = stored;
    negateBytes(plain.data(), plain.size());
    return plain;
}

std::vector<uint8_t> encodeScriptEntry(const std::vector<uint8_t>& plain)
{
    // Relies on negation being its own inverse.
    return decodeScriptEntry(plain);
}

std::optional<std::vector<uint8_t>> scriptFromUtf8Text(std::string_view text, ScriptTextError* error)
{
    // Editors on some systems start UTF-8 files with a byte-order mark; it is no text.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::vector<uint8_t> plain;
    plain.reserve(text.size());
    int lineNumber = 0;
    size_t pos = 0;
    // A final LF ends the last line without starting an empty one, so a\nb\n and a\nb both give
    // two lines; empty text gives an empty entry.
    while (pos < text.size()) {
        ++lineNumber;
        size_t end = text.find('\n', pos);
        size_t next = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(pos, (end == std::string_view::npos ? text.size() : end) - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        size_t nul = line.find('\0');
        if (nul != std::string_view::npos) {
            if (error)
                *error = {lineNumber, nul + 1, "NUL byte inside a line"};
            return std::nullopt;
        }
        size_t bad = 0;
        std::optional<std::string> sjis = utf8ToSjis(line, &bad);
        if (!sjis) {
            if (error) {
                // The column is the character a text editor shows, not the UTF-8 byte.
                size_t column = 1;
                // Counts lead bytes before the failing offset: for a line of a followed by a
                // character that fails at byte 1, the column is 2.
                for (size_t i = 0; i < bad && i < line.size(); ++i)
                    if ((static_cast<uint8_t>(line[i]) & 0xC0) != 0x80)
                        ++column;
                if (isUtf8(line))
                    *error = {lineNumber, column, "text cannot be encoded in Shift-JIS", false};
                else
                    *error = {lineNumber, column, "not UTF-8 text", readsAsShiftJis(text)};
            }
            return std::nullopt;
        }
        plain.insert(plain.end(), sjis->begin(), sjis->end());
        // Every line, the last included, ends with a NUL; scriptToUtf8Text relies on this to split
        // lines again.
        plain.push_back(0);
        pos = next;
    }
    negateBytes(plain.data(), plain.size());
    return plain;
}

std::string scriptToUtf8Text(const std::vector<uint8_t>& stored)
{
    std::vector<uint8_t> plain = decodeScriptEntry(stored);
    std::string out;
    out.reserve(plain.size() + plain.size() / 2);
    size_t start = 0;
    // Runs one step past the end so bytes after the last NUL still form a line; a trailing NUL
    // ends the loop without adding an empty line.
    for (size_t i = 0; i <= plain.size(); ++i) {
        bool atEnd = i == plain.size();
        if (!atEnd && plain[i] != 0)
            continue;
        if (atEnd && start == plain.size())
            break;  // the entry ended with its last line's NUL
        std::string_view line(reinterpret_cast<const char*>(plain.data()) + start, i - start);
        out += sjisToUtf8(line);
        out.push_back('\n');
        start = i + 1;
    }
    return out;
}

}  // namespace varnel
