#pragma once
// Text put into HTML or XML (the explorer's report, a package's AppStream file): the
// four characters that would start markup or end a quoted attribute, as entities.

#include <string>

namespace varnel {

inline std::string escapeMarkup(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

}  // namespace varnel
