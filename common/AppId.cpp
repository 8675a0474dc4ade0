/*
 * Builds a desktop id from the last part of a game folder path. ASCII letters are lower-cased,
 * each run of other characters becomes one dash, dashes are never left at either end, and
 * "varnel-" is added unless already there.
 */
#include "common/AppId.h"

#include <filesystem>

namespace varnel {

std::string gameAppId(const std::string& gameDir)
{
    std::filesystem::path dir(gameDir);
    // "games/mygame/" names the folder "mygame" too.
    if (dir.filename().empty()) dir = dir.parent_path();
    std::string stem;
    for (char c : dir.filename().string()) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (plain)
            stem += c;
        else if (!stem.empty() && stem.back() != '-')
            stem += '-';
    }
    while (!stem.empty() && stem.back() == '-') stem.pop_back();
    // rfind at position 0 only tests for the prefix.
    if (stem.rfind("varnel-", 0) == 0) return stem;
    return "varnel-" + (stem.empty() ? std::string("game") : stem);
}

}  // namespace varnel
