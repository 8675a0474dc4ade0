#pragma once
// What the commands that write freedesktop files (menu entries, metadata) share.

#include <string>

namespace varnel {

// A value of a menu entry's "string" or "localestring" type: the escapes the format
// defines.
inline std::string escapeDesktopValue(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c; break;
        }
    }
    return out;
}

}  // namespace varnel
