// `vrltool package GAME_DIR OUT_DIR --id ID --version VERSION [--title TITLE]
// [--maintainer "NAME <MAIL>"] [--icon PNG]`: a built game as a Debian package,
// OUT_DIR/ID_VERSION_all.deb, that players install beside the engine's own package.
//
//   /usr/share/games/ID/                       the game folder (saves stay out of it)
//   /usr/games/ID                              launcher: the installed engine on that folder
//   /usr/share/applications/APP.desktop        menu entry; APP is the name the engine
//                                              gives the game's window: "varnel-ID"
//                                              ("varnel-demo" stays as it is)
//   /usr/share/icons/hicolor/NxN/apps/APP.png  the icon in the usual sizes
//   /usr/share/metainfo/APP.metainfo.xml       AppStream metadata for software centres
//   /usr/share/doc/ID/copyright, changelog.gz  what Debian asks of every package
//
// The archive itself is dpkg-deb's work. Every input is checked before anything is
// written, and the package is assembled in a hidden folder inside OUT_DIR that is
// removed again whatever happens: OUT_DIR ends up with the whole package or nothing.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/AppId.h"
#include "common/MarkupEscape.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include "data/Archive.h"
#include "data/GameDefinition.h"
#include "data/ShiftJis.h"
#include "tools/vrltool/DesktopFile.h"
#include "tools/vrltool/Tool.h"

extern char** environ;

namespace varnel {
namespace {

namespace fs = std::filesystem;

// The hicolor sizes the icon is written in, as the engine's own.
constexpr int kPackageIconSizes[] = {16, 32, 48, 64, 128, 256};
// Extensions of the movie files a game plays from its folder.
constexpr const char* kMovieExtensions[] = {".mp4", ".m4v", ".mkv", ".webm", ".avi", ".mpg", ".mpeg",
                                            ".wmv", ".mov", ".ogv", ".flv"};

// Named in a package whose maker gave no name and mail.
constexpr const char* kPlaceholderMaintainer = "Unknown maker <maker@example.org>";

struct PackageRequest {
    fs::path gameDir, outDir, icon;
    std::string id, version, title, maintainer;
};

// A refusal of the input: one line, exit code 2.
int refuse(const std::string& message)
{
    std::fprintf(stderr, "vrltool: %s\n", message.c_str());
    return 2;
}

bool isPackageName(const std::string& id)
{
    static const std::regex name("[a-z0-9][a-z0-9+.-]+");
    return std::regex_match(id, name);
}

// [EPOCH:]UPSTREAM[-REVISION]: the upstream part starts with a digit; "-" belongs to
// it only when there is a revision (the last "-" starts that), ":" only after an epoch.
bool isDebianVersion(const std::string& version)
{
    static const std::regex form("(?:([0-9]+):)?([0-9][A-Za-z0-9.+~:-]*?)(?:-([A-Za-z0-9.+~]+))?");
    std::smatch m;
    if (!std::regex_match(version, m, form)) return false;
    const std::string upstream = m[2].str();
    if (!m[1].matched && upstream.find(':') != std::string::npos) return false;
    if (!m[3].matched && upstream.find('-') != std::string::npos) return false;
    return true;
}

bool isMaintainer(const std::string& maintainer)
{
    static const std::regex form("[^<>,\n]*[^<>,\n ] <[^<>@ \n]+@[^<>@ \n]+>");
    return std::regex_match(maintainer, form);
}

// The one who packages, as Debian's own tools find them when no --maintainer is given.
std::string defaultMaintainer()
{
    const char* name = std::getenv("DEBFULLNAME");
    const char* mail = std::getenv("DEBEMAIL");
    if (!mail || !*mail) mail = std::getenv("EMAIL");
    if (name && *name && mail && *mail) return std::string(name) + " <" + mail + ">";
    return {};
}

// The largest PNG of the game's own icon folder ("icon/"), if it has one.
fs::path gameIcon(const fs::path& gameDir)
{
    fs::path best;
    long long bestArea = 0;
    std::error_code ec;
    for (fs::directory_iterator it(gameDir / "icon", ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || lowerExtension(it->path()) != ".png") continue;
        const QSize size = QImageReader(QString::fromStdString(it->path().string())).size();
        const long long area = static_cast<long long>(size.width()) * size.height();
        if (area > bestArea || (area == bestArea && area > 0 && it->path() < best)) {
            best = it->path();
            bestArea = area;
        }
    }
    return best;
}

// The engine's own icon, installed beside this tool (or drawn into the build folder).
fs::path engineIcon()
{
    std::error_code ec;
    const fs::path bin = fs::read_symlink("/proc/self/exe", ec).parent_path();
    for (const fs::path& candidate : {bin / "../share/icons/hicolor/256x256/apps/org.varnel.Varnel.png",
                                      bin / "dist/icons/256x256.png"})
        if (fs::is_regular_file(candidate, ec)) return candidate.lexically_normal();
    return {};
}

// Files of the game folder that belong to one player, not to the game: the saves, the
// global data and their half-written temporaries, and hidden files.
bool isPlayerFile(const fs::path& relative)
{
    const std::string first = relative.begin()->string();
    if (first == "save" || first.rfind("save0.dat", 0) == 0 || first.rfind("kaiso.dat", 0) == 0) return true;
    for (const auto& part : relative)
        if (part.string().rfind('.', 0) == 0) return true;
    return false;
}

bool isMovieFile(const fs::path& path)
{
    const std::string ext = lowerExtension(path);
    return std::any_of(std::begin(kMovieExtensions), std::end(kMovieExtensions),
                       [&](const char* movie) { return ext == movie; });
}

// Runs a program found on the PATH with its standard output into `out` and its
// standard error into `err`; returns its exit code, or -1 when it could not be started.
int runProgram(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// What a program said, as one line for a message.
std::string readLog(const fs::path& log)
{
    std::ifstream in(log);
    std::string text, line;
    while (std::getline(in, line))
        if (!line.empty()) text += (text.empty() ? "" : " / ") + line;
    return text.empty() ? std::string("no message") : text;
}

bool haveProgramOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// The folder the package is assembled in; removed with everything in it when the
// object goes, whether the package was finished or not.
class Workshop {
public:
    explicit Workshop(const fs::path& outDir, const std::string& stem)
    {
        std::string pattern = (outDir / ("." + stem + ".XXXXXX")).string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~Workshop()
    {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    Workshop(const Workshop&) = delete;
    Workshop& operator=(const Workshop&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Writes a file of the package with the permissions Debian expects.
bool writePackageFile(const fs::path& path, const std::string& text, fs::perms perms = fs::perms(0644))
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) return false;
    fs::permissions(path, perms, ec);
    return !ec;
}

// The icon, made square (a transparent margin around a picture that is not) and
// scaled smoothly to each hicolor size.
std::optional<std::string> writeIcons(const fs::path& source, const fs::path& root, const std::string& id)
{
    QImage image(QString::fromStdString(source.string()), "PNG");
    if (image.isNull()) return source.string() + ": not a PNG picture";
    image = image.convertToFormat(QImage::Format_ARGB32);
    const int side = std::max(image.width(), image.height());
    // Outside the picture copy() fills with zeros, transparent in this format.
    image = image.copy(-(side - image.width()) / 2, -(side - image.height()) / 2, side, side);
    for (int size : kPackageIconSizes) {
        const std::string dims = std::to_string(size) + "x" + std::to_string(size);
        const fs::path file = root / "usr/share/icons/hicolor" / dims / "apps" / (id + ".png");
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        const QImage scaled = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!scaled.save(QString::fromStdString(file.string()), "PNG")) return "cannot write " + file.string();
        fs::permissions(file, fs::perms(0644), ec);
    }
    return std::nullopt;
}

// The time the package is dated: SOURCE_DATE_EPOCH when set, so a rebuild gives the
// same package, else now.
std::tm packageTime()
{
    std::time_t when = std::time(nullptr);
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) when = static_cast<std::time_t>(std::atoll(epoch));
    std::tm tm{};
    gmtime_r(&when, &tm);
    return tm;
}

// The changelog's date, as RFC 2822 writes it.
std::string changelogDate()
{
    const std::tm tm = packageTime();
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::string isoDate()
{
    const std::tm tm = packageTime();
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return text;
}

std::string launcherScript(const std::string& id)
{
    return "#!/bin/sh\n"
           "# Starts the game " + id + " with the installed varnel engine. The game lies beside\n"
           "# this launcher (../share/games/" + id + "), so the package unpacked anywhere runs the\n"
           "# same; VARNEL_ENGINE names another engine program to run it with.\n"
           "game=$(CDPATH= cd -- \"$(dirname -- \"$(readlink -f -- \"$0\")\")/../share/games/" + id +
           "\" && pwd -P) || exit 1\n"
           "exec \"${VARNEL_ENGINE:-/usr/bin/varnel}\" \"$@\" \"$game\"\n";
}

std::string menuEntry(const PackageRequest& r)
{
    // The engine names a game's window after its folder (/usr/share/games/ID); the
    // entry, its icon and the window class carry that same name, so docks and task
    // bars put the window under this entry.
    const std::string appId = gameAppId(r.id);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + escapeDesktopValue(r.title) + "\n"
           "Comment=" + escapeDesktopValue("A visual novel for the varnel engine") + "\n"
           "Exec=/usr/games/" + r.id + "\n"
           "Icon=" + appId + "\n"
           "Terminal=false\n"
           "Categories=Game;AdventureGame;\n"
           "Keywords=visual novel;novel;game;\n"
           "StartupWMClass=" + appId + "\n";
}

std::string metainfo(const PackageRequest& r)
{
    const std::string name = r.maintainer.substr(0, r.maintainer.find(" <"));
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<component type=\"desktop-application\">\n"
           "  <id>" + gameAppId(r.id) + "</id>\n"
           "  <metadata_license>CC0-1.0</metadata_license>\n"
           "  <name>" + escapeMarkup(r.title) + "</name>\n"
           "  <summary>A visual novel for the varnel engine</summary>\n"
           "  <description>\n"
           "    <p>\n"
           "      A visual novel for the varnel engine: " + escapeMarkup(r.title) + ". The story is told in\n"
           "      text over pictures, with music and sound; the player reads on with a click and\n"
           "      may save, load and read back the text at any time.\n"
           "    </p>\n"
           "  </description>\n"
           "  <developer_name>" + escapeMarkup(name) + "</developer_name>\n"
           "  <launchable type=\"desktop-id\">" + gameAppId(r.id) + ".desktop</launchable>\n"
           "  <categories>\n"
           "    <category>Game</category>\n"
           "    <category>AdventureGame</category>\n"
           "  </categories>\n"
           "  <provides>\n"
           "    <binary>" + r.id + "</binary>\n"
           "  </provides>\n"
           "  <content_rating type=\"oars-1.1\"/>\n"
           "  <releases>\n"
           "    <release version=\"" + escapeMarkup(r.version) + "\" date=\"" + isoDate() + "\"/>\n"
           "  </releases>\n"
           "</component>\n";
}

std::string copyrightText(const PackageRequest& r)
{
    return r.title + ", a visual novel for the varnel engine.\n"
           "\n"
           "Copyright (C) " + isoDate().substr(0, 4) + " the makers of " + r.title + ".\n"
           "\n"
           "Packaged by " + r.maintainer + " with vrltool.\n"
           "\n"
           "The game's scripts, pictures, sounds and music are the work of its makers, who\n"
           "hold their copyright; ask them for the terms under which it may be shared.\n";
}

// Reads the arguments; returns the exit code of a refusal, or 0.
int parseRequest(const std::vector<std::string>& args, PackageRequest& r, std::string& icon)
{
    std::vector<std::string> positional;
    bool haveTitle = false, haveMaintainer = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string* value = nullptr;
        if (a == "--id") {
            value = &r.id;
        } else if (a == "--version") {
            value = &r.version;
        } else if (a == "--title") {
            value = &r.title;
            haveTitle = true;
        } else if (a == "--maintainer") {
            value = &r.maintainer;
            haveMaintainer = true;
        } else if (a == "--icon") {
            value = &icon;
        }
        if (value) {
            if (i + 1 >= args.size()) return usageError("package");
            *value = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            return usageError("package");
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2 || r.id.empty() || r.version.empty()) return usageError("package");
    r.gameDir = positional[0];
    r.outDir = positional[1];
    if (haveTitle && (r.title.empty() || r.title.find_first_of("\r\n") != std::string::npos))
        return refuse("package: the title must be one line of text");
    if (haveMaintainer && r.maintainer.empty()) return refuse("package: --maintainer needs \"NAME <MAIL>\"");
    return 0;
}

// Checks everything the package is made from; returns the exit code of a refusal, or 0.
int checkRequest(PackageRequest& r, const std::string& icon)
{
    if (!isPackageName(r.id))
        return refuse("package: '" + r.id +
                      "' is not a Debian package name (two or more of a-z, 0-9, '+', '-', '.', starting with a "
                      "letter or digit)");
    if (r.id == "varnel" || r.id == "varnel-movie")
        return refuse("package: '" + r.id + "' is the name of the engine's own package");
    if (!isDebianVersion(r.version))
        return refuse("package: '" + r.version +
                      "' is not a Debian version ([EPOCH:]UPSTREAM[-REVISION], UPSTREAM starting with a digit)");
    if (r.maintainer.empty()) r.maintainer = defaultMaintainer();
    if (r.maintainer.empty()) r.maintainer = kPlaceholderMaintainer;
    if (!isMaintainer(r.maintainer))
        return refuse("package: maintainer '" + r.maintainer + "' is not of the form \"NAME <MAIL>\"");

    std::error_code ec;
    const std::string gameArg = r.gameDir.string();
    r.gameDir = fs::weakly_canonical(fs::absolute(r.gameDir, ec), ec);
    if (ec || !fs::is_regular_file(r.gameDir / "vn_data.vrl", ec)) {
        if (fs::is_directory(r.gameDir / "scripts", ec))
            return refuse("package: " + gameArg +
                          " is a game's source folder; build the game first (vrltool build-game SRC OUT)");
        return refuse("package: no game in " + gameArg + " (it holds no \"vn_data.vrl\")");
    }
    ArchiveSet archives;
    archives.openDataArchives(r.gameDir.string());
    GameDefinition definition;
    if (auto error = definition.read(archives))
        return refuse("package: " + gameArg + ": the game definition: " + *error);
    if (r.title.empty()) r.title = sjisToUtf8(definition.title);
    if (r.title.empty() || r.title.find_first_of("\r\n") != std::string::npos) r.title = r.id;

    if (!icon.empty()) {
        r.icon = fs::absolute(icon, ec);
        if (ec || !fs::is_regular_file(r.icon, ec)) return refuse("package: no icon file " + icon);
    } else {
        r.icon = gameIcon(r.gameDir);
        if (r.icon.empty()) r.icon = engineIcon();
        if (r.icon.empty()) return refuse("package: no icon: give one with --icon PNG");
    }
    if (QImage(QString::fromStdString(r.icon.string()), "PNG").isNull())
        return refuse("package: the icon " + r.icon.string() + " is not a PNG picture");

    const std::string outArg = r.outDir.string();
    r.outDir = fs::weakly_canonical(fs::absolute(r.outDir, ec), ec);
    if (ec) return refuse("package: cannot write into " + outArg);
    if (std::mismatch(r.gameDir.begin(), r.gameDir.end(), r.outDir.begin(), r.outDir.end()).first == r.gameDir.end())
        return refuse("package: the output folder " + outArg + " lies inside the game folder");
    // The folder that exists of OUT_DIR and its parents (the rest is made) must be one
    // this user may write.
    fs::path existing = r.outDir;
    while (!fs::exists(existing, ec) && existing != existing.parent_path()) existing = existing.parent_path();
    if (!fs::is_directory(existing, ec))
        return refuse("package: cannot write into " + outArg + ": " + existing.string() + " is not a folder");
    if (::access(existing.c_str(), W_OK | X_OK) != 0)
        return refuse("package: cannot write into " + outArg + ": " + std::strerror(errno));
    return 0;
}

int runPackage(const std::vector<std::string>& args)
{
    PackageRequest r;
    std::string icon;
    if (int refused = parseRequest(args, r, icon)) return refused;
    if (int refused = checkRequest(r, icon)) return refused;
    if (!haveProgramOnPath("dpkg-deb") || !haveProgramOnPath("gzip"))
        return fail("package: dpkg-deb and gzip are needed (Debian's dpkg and gzip packages)");

    // Files are named without the epoch, as Debian's archive does.
    const std::string fileVersion = r.version.substr(r.version.find(':') + 1);
    const std::string debName = r.id + "_" + fileVersion + "_all.deb";

    // A missing OUT_DIR is made; the folders made here go again if nothing is written.
    std::error_code ec;
    fs::path firstMade;
    for (fs::path p = r.outDir; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        firstMade = p;
        if (p == p.parent_path()) break;
    }
    if (!firstMade.empty() && !fs::create_directories(r.outDir, ec))
        return refuse("package: cannot write into " + r.outDir.string() + ": " + ec.message());
    bool done = false;
    struct Undo {
        const fs::path& made;
        const bool& done;
        ~Undo()
        {
            std::error_code e;
            if (!done && !made.empty()) fs::remove_all(made, e);
        }
    } undo{firstMade, done};

    Workshop workshop(r.outDir, debName);
    if (workshop.path().empty()) return refuse("package: cannot write into " + r.outDir.string());
    if (r.maintainer == kPlaceholderMaintainer)
        std::fprintf(stderr, "vrltool: package: warning: no --maintainer (nor DEBFULLNAME and DEBEMAIL): the package names %s\n",
                     r.maintainer.c_str());
    const fs::path root = workshop.path() / "root";
    const fs::path gameRoot = root / "usr/share/games" / r.id;
    const fs::path docDir = root / "usr/share/doc" / r.id;

    // The game folder, without what belongs to a player.
    bool movies = false;
    fs::create_directories(gameRoot, ec);
    for (fs::recursive_directory_iterator it(r.gameDir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path relative = it->path().lexically_relative(r.gameDir);
        if (isPlayerFile(relative)) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        const fs::path target = gameRoot / relative;
        if (it->is_directory()) {
            fs::create_directories(target, ec);
            fs::permissions(target, fs::perms(0755), ec);
        } else if (it->is_regular_file()) {
            movies = movies || isMovieFile(relative);
            fs::copy_file(it->path(), target, ec);
            if (!ec) fs::permissions(target, fs::perms(0644), ec);
        }
        if (ec) return fail("package: cannot copy " + it->path().string() + ": " + ec.message());
    }
    if (ec) return fail("package: cannot read " + r.gameDir.string() + ": " + ec.message());

    const std::string changelogName = r.version.find('-') == std::string::npos ? "changelog" : "changelog.Debian";
    const std::string changelog = r.id + " (" + r.version + ") unstable; urgency=medium\n\n  * Packaged with vrltool.\n\n -- " +
                                  r.maintainer + "  " + changelogDate() + "\n";
    const std::string appId = gameAppId(r.id);
    bool written = writePackageFile(root / "usr/games" / r.id, launcherScript(r.id), fs::perms(0755)) &&
                   writePackageFile(root / "usr/share/applications" / (appId + ".desktop"), menuEntry(r)) &&
                   writePackageFile(root / "usr/share/metainfo" / (appId + ".metainfo.xml"), metainfo(r)) &&
                   writePackageFile(docDir / "copyright", copyrightText(r)) &&
                   writePackageFile(workshop.path() / changelogName, changelog);
    if (!written) return fail("package: cannot write into " + workshop.path().string());
    if (auto error = writeIcons(r.icon, root, appId)) return fail("package: " + *error);
    const fs::path log = workshop.path() / "log";
    if (runProgram({"gzip", "-9", "-n", "-c", (workshop.path() / changelogName).string()}, docDir / (changelogName + ".gz"),
                   log) != 0)
        return fail("package: gzip failed: " + readLog(log));
    fs::permissions(docDir / (changelogName + ".gz"), fs::perms(0644), ec);

    // Every folder 0755 whatever the umask; the sums and size dpkg wants of the files.
    std::string md5sums;
    uintmax_t kib = 0;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory()) {
            fs::permissions(it->path(), fs::perms(0755), ec);
            ++kib;
        } else {
            files.push_back(it->path());
        }
    }
    fs::permissions(root, fs::perms(0755), ec);
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        QFile in(QString::fromStdString(file.string()));
        QCryptographicHash hash(QCryptographicHash::Md5);
        if (!in.open(QIODevice::ReadOnly) || !hash.addData(&in)) return fail("package: cannot read " + file.string());
        md5sums += hash.result().toHex().toStdString() + "  " + file.lexically_relative(root).string() + "\n";
        kib += (fs::file_size(file, ec) + 1023) / 1024;
    }

    std::string control = "Package: " + r.id + "\n"
                          "Version: " + r.version + "\n"
                          "Architecture: all\n"
                          "Maintainer: " + r.maintainer + "\n"
                          "Installed-Size: " + std::to_string(kib) + "\n"
                          "Depends: varnel (>= " VARNEL_VERSION ")\n";
    // The engine plays movies through its movie module, which comes in a package of its own.
    if (movies) control += "Recommends: varnel-movie\n";
    control += "Section: games\n"
               "Priority: optional\n"
               "Description: visual novel for the varnel engine: " + r.title + "\n"
               " A visual novel played with the varnel engine, installed with its own\n"
               " menu entry and the command " + r.id + ".\n";
    if (!writePackageFile(root / "DEBIAN/control", control) || !writePackageFile(root / "DEBIAN/md5sums", md5sums))
        return fail("package: cannot write into " + workshop.path().string());
    fs::permissions(root / "DEBIAN", fs::perms(0755), ec);

    const fs::path built = workshop.path() / debName;
    if (runProgram({"dpkg-deb", "--root-owner-group", "--build", root.string(), built.string()}, log, log) != 0)
        return fail("package: dpkg-deb failed: " + readLog(log));
    fs::rename(built, r.outDir / debName, ec);
    if (ec) return fail("package: cannot write " + (r.outDir / debName).string() + ": " + ec.message());
    done = true;
    std::printf("%s\n", (r.outDir / debName).c_str());
    return 0;
}

const CommandRegistrar packageCommand({"package",
                            "package GAME_DIR OUT_DIR --id ID --version VERSION [--title TITLE] "
                            "[--maintainer \"NAME <MAIL>\"] [--icon PNG]  (the game as a Debian package, "
                            "OUT_DIR/ID_VERSION_all.deb)",
                            runPackage});

}  // namespace
}  // namespace varnel
