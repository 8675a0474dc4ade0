// `vrltool desktop-entry GAME_DIR [--icon PNG] [--out FILE]`: a menu entry (a
// freedesktop .desktop file) that starts one game with the engine installed beside
// this tool, named after the game definition's title; `--remove` takes it away again.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/AppId.h"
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

// The folder of the player's own menu entries: $XDG_DATA_HOME/applications, else
// ~/.local/share/applications ("" when neither is known).
fs::path userApplicationsDir()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return fs::path(xdg) / "applications";
    const char* home = std::getenv("HOME");
    if (home && *home) return fs::path(home) / ".local" / "share" / "applications";
    return {};
}

// `--remove`: the entries of this game that `desktop-entry` wrote (its file name in the
// current folder and among the player's menu entries, or the --out file), recognised by
// their Path key. The game folder may be gone already.
int removeEntries(const std::string& gameArg, const std::string& out)
{
    std::error_code ec;
    const fs::path gameDir = fs::weakly_canonical(fs::absolute(gameArg, ec), ec);
    const std::string pathLine = "\nPath=" + escapeDesktopValue(gameDir.string()) + "\n";
    std::vector<fs::path> candidates;
    if (!out.empty()) {
        candidates.push_back(out);
    } else {
        const std::string name = gameAppId(gameDir.string()) + ".desktop";
        candidates.push_back(name);
        if (const fs::path apps = userApplicationsDir(); !apps.empty()) candidates.push_back(apps / name);
    }
    int removed = 0;
    for (const fs::path& candidate : candidates) {
        if (!fs::is_regular_file(candidate, ec)) continue;
        std::ifstream in(candidate, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.rfind("[Desktop Entry]\n", 0) != 0 || text.find(pathLine) == std::string::npos) {
            std::fprintf(stderr, "vrltool: %s is no menu entry of %s; left alone\n", candidate.c_str(), gameDir.c_str());
            continue;
        }
        if (!fs::remove(candidate, ec)) {
            std::fprintf(stderr, "vrltool: cannot remove %s: %s\n", candidate.c_str(), ec.message().c_str());
            return 1;
        }
        std::printf("removed %s\n", candidate.c_str());
        ++removed;
    }
    if (removed == 0) {
        std::fprintf(stderr, "vrltool: no menu entry of %s found\n", gameDir.c_str());
        return 1;
    }
    return 0;
}

int runDesktopEntry(const std::vector<std::string>& args)
{
    std::string gameArg, icon, out;
    bool remove = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--remove") {
            remove = true;
        } else if (args[i] == "--icon" || args[i] == "--out") {
            if (i + 1 >= args.size()) return usageError("desktop-entry");
            std::string& value = args[i] == "--icon" ? icon : out;
            value = args[++i];
        } else if (gameArg.empty() && !args[i].empty() && args[i][0] != '-') {
            gameArg = args[i];
        } else {
            return usageError("desktop-entry");
        }
    }
    if (gameArg.empty() || (remove && !icon.empty())) return usageError("desktop-entry");
    if (remove) return removeEntries(gameArg, out);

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

    // The file is named like the window's class, which is also the game's Wayland
    // app_id: docks that match windows to entries by either find this one.
    const std::string appId = gameAppId(gameDir.string());
    const fs::path outPath = out.empty() ? fs::path(appId + ".desktop") : fs::path(out);
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + escapeDesktopValue(title) + "\n";
    text += "Comment=" + escapeDesktopValue("A visual novel for the varnel engine") + "\n";
    text += "Exec=" + execArgument(engine) + " " + execArgument(gameDir.string()) + "\n";
    text += "Path=" + escapeDesktopValue(gameDir.string()) + "\n";
    text += "Icon=" + escapeDesktopValue(icon) + "\n";
    text += "Terminal=false\n";
    text += "Categories=Game;AdventureGame;\n";
    text += "StartupWMClass=" + escapeDesktopValue(appId) + "\n";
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
                            "default FILE: varnel-FOLDER.desktop)\n"
                            "  desktop-entry --remove GAME_DIR [--out FILE]  (removes that entry again, and the one "
                            "among the menu entries)",
                            runDesktopEntry});

}  // namespace
}  // namespace varnel
