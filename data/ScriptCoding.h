#pragma once
// The stored form of script entries: NUL-ended Shift-JIS lines with every byte negated
// modulo 256 (byte b is stored as (256 - b) mod 256, so NUL stays NUL).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

// What the engine can run: a script entry fills at most its 262,144-byte image, and a
// line longer than 2047 bytes is cut at run time.
constexpr size_t kMaxScriptEntrySize = 262144;
constexpr size_t kMaxScriptLineLength = 2047;

// Negates every byte in place. The negation is its own inverse, so this both encodes
// and decodes.
void negateBytes(uint8_t* bytes, size_t size);

// Stored form -> plain NUL-ended lines.
std::vector<uint8_t> decodeScriptEntry(const std::vector<uint8_t>& stored);
// Plain NUL-ended lines -> stored form.
std::vector<uint8_t> encodeScriptEntry(const std::vector<uint8_t>& plain);

struct ScriptTextError {
    int line = 0;        // 1-based line of the source text
    size_t column = 0;   // 1-based byte column within that line
    std::string message;
    // The text is not UTF-8 but reads as Shift-JIS throughout: a script saved by an
    // editor set to the Japanese code page, which wants converting rather than fixing.
    bool looksShiftJis = false;
};

// A UTF-8 script source (lines ended by LF or CRLF; a last line without an ending is
// kept; a leading byte-order mark is dropped) -> the stored entry: Shift-JIS lines each ended by NUL, every byte negated.
// Fails on text that is not UTF-8 ("not UTF-8 text"), a character Shift-JIS cannot hold
// ("text cannot be encoded in Shift-JIS"), or a NUL byte.
std::optional<std::vector<uint8_t>> scriptFromUtf8Text(std::string_view text, ScriptTextError* error = nullptr);

// A stored entry -> UTF-8 source text with one LF after every line.
std::string scriptToUtf8Text(const std::vector<uint8_t>& stored);

}  // namespace varnel
