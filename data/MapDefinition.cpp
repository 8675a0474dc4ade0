/*
 * Reads click-map definitions from NUL-ended lines: readMapDefinition finds the line of ":" and
 * the map name, reads the next line as the area count, then passes up to 32 following lines to
 * readMapArea. An area line is either "$rgb,cursor", a colour key, or "text,x0,y0,x1,y1", a
 * rectangle, to which a text starting with "#" adds a highlight rectangle and an optional
 * destination. A malformed area still adds an Invalid area and a warning so later areas keep their
 * numbers; only a missing map or a bad count line makes reading fail.
 */
#include "data/MapDefinition.h"

#include <algorithm>
#include <cstring>

#include "data/DecimalInt.h"

namespace varnel {

namespace {

// ASCII letters only; every other byte, including Shift-JIS bytes, is returned unchanged.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Strips spaces and tabs at the front, and spaces, tabs and carriage returns at the back, so lines
// ending in CR still parse.
std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Always returns at least one field: an empty line gives one empty field and "a,,b" gives three,
// the middle one empty.
std::vector<std::string_view> splitFields(std::string_view line)
{
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            out.push_back(line.substr(start));
            return out;
        }
        out.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}

// Blanks around the number are allowed, so " 12 " reads as 12; anything else parseDecimalInt
// refuses fails.
bool number(std::string_view field, int& value)
{
    auto v = parseDecimalInt(trimBlanks(field));
    if (!v) return false;
    value = *v;
    return true;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads four numbers from fields[at..at+3] into an ordered rectangle.
bool rectangle(const std::vector<std::string_view>& fields, size_t at, MapRect& r)
{
    // The caller has checked that fields at..at+3 exist; the corners may come in either order.
    int v[4];
    for (size_t i = 0; i < 4; ++i)
        if (!number(fields[at + i], v[i])) return false;
    // For example 10,50,0,20 gives x0 = 0, x1 = 10, y0 = 20, y1 = 50.
    r.x0 = std::min(v[0], v[2]);
    r.x1 = std::max(v[0], v[2]);
    r.y0 = std::min(v[1], v[3]);
    r.y1 = std::max(v[1], v[3]);
    return true;
}

// The line starting at `pos` (up to its NUL or the end of the bytes) and where the next begins.
std::string_view lineAt(std::string_view bytes, size_t pos, size_t& next)
{
    size_t nul = bytes.find('\0', pos);
    // A last line without its NUL ends at the end of the bytes, and `next` then stops the caller's
    // loop.
    if (nul == std::string_view::npos) {
        next = bytes.size();
        return bytes.substr(pos);
    }
    next = nul + 1;
    return bytes.substr(pos, nul - pos);
}

}  // namespace

bool readMapArea(std::string_view line, MapArea& area, std::string& error)
{
    // Reset first so that every failure below leaves the area Invalid.
    area = MapArea{};
    std::vector<std::string_view> fields = splitFields(line);
    if (!line.empty() && line[0] == '$') {
        // The key is the first field without its "$", blanks trimmed; "$F80,3" gives components
        // 15, 8 and 0 with cursor 3.
        std::string_view key = trimBlanks(fields[0].substr(1));
        if (key.size() != 3) {
            error = "colour key '" + std::string(fields[0]) + "' is not three hexadecimal digits";
            return false;
        }
        int d[3];
        for (size_t i = 0; i < 3; ++i) {
            d[i] = hexDigit(key[i]);
            if (d[i] < 0) {
                error = "colour key '" + std::string(fields[0]) + "' has a digit that is not hexadecimal";
                return false;
            }
        }
        int cursor = 0;
        if (fields.size() < 2 || !number(fields[1], cursor)) {
            error = "colour-keyed area without a cursor number";
            return false;
        }
        area.kind = MapAreaKind::ColourKey;
        area.keyR = static_cast<uint8_t>(d[0]);
        area.keyG = static_cast<uint8_t>(d[1]);
        area.keyB = static_cast<uint8_t>(d[2]);
        area.cursor = cursor;
        return true;
    }
    if (fields.size() < 5) {
        error = "area line needs a text and four numbers";
        return false;
    }
    // Built in a copy so a failing rectangle does not leave a half-filled area behind.
    MapArea a;
    // At most 64 bytes are copied into the zeroed array, so the text always keeps a NUL; a "#"
    // area keeps its "#" in the text.
    std::string_view text = fields[0].substr(0, kMapAreaTextSize - 1);
    std::memcpy(a.text.data(), text.data(), text.size());
    if (!rectangle(fields, 1, a.rect)) {
        error = "area rectangle is not four numbers";
        return false;
    }
    if (!fields[0].empty() && fields[0][0] == '#') {
        if (fields.size() < 9 || !rectangle(fields, 5, a.highlight)) {
            error = "\"#\" area needs four more numbers for its highlight";
            return false;
        }
        a.hasHighlight = true;
        // Without its own destination the highlight is drawn at the highlight's own top-left
        // corner.
        a.destinationX = a.highlight.x0;
        a.destinationY = a.highlight.y0;
        // Both destination numbers must be present; with exactly ten fields the tenth is ignored.
        if (fields.size() >= 11) {
            if (!number(fields[9], a.destinationX) || !number(fields[10], a.destinationY)) {
                error = "\"#\" area destination is not two numbers";
                return false;
            }
        }
    }
    a.kind = MapAreaKind::Rectangle;
    area = a;
    return true;
}

bool readMapDefinition(std::string_view bytes, std::string_view name, MapDefinition& out, std::string& error)
{
    // Reset so a failed read leaves no areas or warnings from an earlier map.
    out = MapDefinition{};
    // Find ":" + name at the start of a line.
    size_t pos = 0, next = 0;
    bool found = false;
    while (pos < bytes.size()) {
        std::string_view line = lineAt(bytes, pos, next);
        pos = next;
        if (line.size() < 1 + name.size() || line[0] != ':') continue;
        bool same = true;
        for (size_t i = 0; i < name.size(); ++i)
            if (upper(line[1 + i]) != upper(name[i])) {
                same = false;
                break;
            }
        if (same) {
            found = true;
            break;
        }
    }
    // An empty name would match the first ":" line, so it is refused here.
    if (!found || name.empty()) {
        error = "map '" + std::string(name) + "' is not in the map definitions";
        return false;
    }
    // The name line was the last line, so there is no count line to read.
    if (pos >= bytes.size()) {
        error = "map '" + std::string(name) + "' has no area count";
        return false;
    }
    int count = 0;
    std::string_view countLine = lineAt(bytes, pos, next);
    pos = next;
    if (!number(countLine, count) || count < 0) {
        error = "map '" + std::string(name) + "': area count '" + std::string(countLine) + "' is not a number";
        return false;
    }
    // A count above 32 is kept as a warning and cut to 32.
    if (count > kMaxMapAreas) {
        out.warnings.push_back("map '" + std::string(name) + "' has " + std::to_string(count) +
                               " areas; only the first 32 are used");
        count = kMaxMapAreas;
    }
    for (int k = 0; k < count; ++k) {
        // A count larger than the lines present ends at the end of the entry or at the
        // next map's name line.
        if (pos >= bytes.size() || bytes[pos] == ':') {
            out.warnings.push_back("map '" + std::string(name) + "' announces " + std::to_string(count) +
                                   " areas but has " + std::to_string(k));
            break;
        }
        std::string_view line = lineAt(bytes, pos, next);
        pos = next;
        MapArea area;
        std::string why;
        // A failed line still adds its Invalid area below, so area k+1 stays area k+1.
        if (!readMapArea(line, area, why))
            out.warnings.push_back("map '" + std::string(name) + "' area " + std::to_string(k + 1) + ": " + why);
        out.areas.push_back(area);
    }
    return true;
}

}  // namespace varnel
