// `vrltool desktop-entry GAME_DIR [--icon PNG] [--out FILE]`: a menu entry (a
// freedesktop .desktop file) that starts one game with the engine installed beside
// this tool, named after the game definition's title.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "data/Archive.h"
#include "data/GameDefinition.h"
#include "data/ShiftJis.h"
#include "tools/vrltool/DesktopFile.h"
#include "tools/vrltool/Tool.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

// One argument of the Exec key: quoted when it holds a character the format reserves,
// with ", `, $ and \ escaped inside the quotes, and "%" doubled (a field code otherwise).
// The result is still a string value, so escapeDesktopValue applies on top.
std::string execArgument(const std::string& arg)
{
    const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string body;
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') body += '\\';
        body += c;
        if (c == '%') body += '%';
    }
    if (arg.find_first_of(reserved) != std::string::npos || arg.empty()) body = "\"" + body + "\"";
    return escapeDesktopValue(body);
}

// A file name from the game folder's name: lower-case letters, digits and "-".
std::string fileStem(const fs::path& gameDir)
{
    std::string stem;
    for (char c : gameDir.filename().string()) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (plain)
            stem += c;
        else if (!stem.empty() && stem.back() != '-')
            stem += '-';
    }
    while (!stem.empty() && stem.back() == '-') stem.pop_back();
    return "varnel-" + (stem.empty() ? std::string("game") : stem);
}

int runDesktopEntry(const std::vector<std::string>& args)
{
    std::string gameArg, icon, out;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--icon" || args[i] == "--out") {
            if (i + 1 >= args.size()) return usageError("desktop-entry");
            std::string& value = args[i] == "--icon" ? icon : out;
            value = args[++i];
        } else if (gameArg.empty() && !args[i].empty() && args[i][0] != '-') {
            gameArg = args[i];
        } else {
            return usageError("desktop-entry");
        }
    }
    if (gameArg.empty()) return usageError("desktop-entry");

    std::error_code ec;
    const fs::path gameDir = fs::weakly_canonical(fs::absolute(gameArg, ec), ec);
    if (ec || !fs::exists(gameDir / "vn_data.vrl", ec)) {
        std::fprintf(stderr, "vrltool: no game in %s (it holds no \"vn_data.vrl\")\n", gameArg.c_str());
        return 1;
    }
    // A line break cannot be written in the Exec or Path keys at all.
    if (gameDir.string().find_first_of("\n\r") != std::string::npos) {
        std::fprintf(stderr, "vrltool: a folder name with a line break cannot go into a menu entry\n");
        return 1;
    }
    ArchiveSet archives;
    archives.openDataArchives(gameDir.string());
    GameDefinition definition;
    if (auto error = definition.read(archives)) {
        std::fprintf(stderr, "vrltool: %s: the game definition: %s\n", gameArg.c_str(), error->c_str());
        return 1;
    }
    std::string title = sjisToUtf8(definition.title);
    if (title.empty()) title = gameDir.filename().string();

    if (!icon.empty()) {
        const fs::path iconPath = fs::absolute(icon, ec);
        if (ec || !fs::is_regular_file(iconPath, ec)) {
            std::fprintf(stderr, "vrltool: no icon file %s\n", icon.c_str());
            return 1;
        }
        icon = iconPath.lexically_normal().string();
    } else {
        icon = "org.varnel.Varnel";
    }

    // The engine installed beside this tool; by name from the PATH when there is none.
    std::string engine = "varnel";
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && fs::exists(self.parent_path() / "varnel", ec)) engine = (self.parent_path() / "varnel").string();

    const fs::path outPath = out.empty() ? fs::path(fileStem(gameDir) + ".desktop") : fs::path(out);
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + escapeDesktopValue(title) + "\n";
    text += "Comment=" + escapeDesktopValue("A visual novel for the varnel engine") + "\n";
    text += "Exec=" + execArgument(engine) + " " + execArgument(gameDir.string()) + "\n";
    text += "Path=" + escapeDesktopValue(gameDir.string()) + "\n";
    text += "Icon=" + escapeDesktopValue(icon) + "\n";
    text += "Terminal=false\n";
    text += "Categories=Game;AdventureGame;\n";
    std::ofstream file(outPath, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        std::fprintf(stderr, "vrltool: cannot write %s\n", outPath.c_str());
        return 1;
    }
    std::printf("%s\n", outPath.c_str());
    return 0;
}

const CommandRegistrar reg({"desktop-entry",
                            "desktop-entry GAME_DIR [--icon PNG] [--out FILE]  (menu entry starting the game; "
                            "default FILE: varnel-FOLDER.desktop)",
                            runDesktopEntry});

}  // namespace
}  // namespace varnel
