#pragma once
// The click-map definitions of the "map" entry: a line ":" + map name, a line with
// the area count N, then N comma-separated area lines. Read from the decoded entry's
// bytes (NUL-ended Shift-JIS lines); nothing here reads past the bytes given.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

constexpr int kMaxMapAreas = 32;
constexpr int kMapAreaTextSize = 65;  // 64 bytes and a NUL

enum class MapAreaKind : uint8_t {
    Rectangle,  // text, x0, y0, x1, y1 (and, after a "#" text, a highlight rectangle)
    ColourKey,  // "$" rgb, cursor: the parts sheet's pixel under the pointer picks the area
    Invalid,    // a malformed line: the area exists (so later areas keep their numbers) but is never hit
};

struct MapRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x0 <= x1, y0 <= y1
};

struct MapArea {
    MapAreaKind kind = MapAreaKind::Invalid;
    std::array<char, kMapAreaTextSize> text{};  // Shift-JIS, cut at 64 bytes
    MapRect rect;
    bool hasHighlight = false;  // "#" areas: `highlight` of the parts sheet drawn at `destination`
    MapRect highlight;
    int destinationX = 0, destinationY = 0;
    uint8_t keyR = 0, keyG = 0, keyB = 0;  // four-bit components of a colour key
    int cursor = 0;                        // cursor number of a colour-keyed area
};

struct MapDefinition {
    std::vector<MapArea> areas;  // at most kMaxMapAreas
    // Problems met while reading, one sentence each; empty when the map was read cleanly.
    std::vector<std::string> warnings;
};

// Finds the map called `name` (compared without ASCII case over the name's length) in
// `bytes` and reads its areas. False (with `error` set) when there is no such map or
// its count line is not a number; malformed area lines, counts above 32 and counts
// larger than the lines present are read as far as they go and named in `warnings`.
bool readMapDefinition(std::string_view bytes, std::string_view name, MapDefinition& out, std::string& error);

// One area line on its own (without its NUL). False, with the reason, when malformed;
// `area` is then left Invalid.
bool readMapArea(std::string_view line, MapArea& area, std::string& error);

}  // namespace varnel
