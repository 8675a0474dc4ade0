// varnel: runs a game from the folder of its archives.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "common/AppId.h"
#include "engine/Engine.h"
#include "common/Trace.h"
#include "platform/common/InstanceLock.h"
#include "platform/common/QtSettingsBackend.h"
#include "platform/headless/HeadlessPlatform.h"
#include "tools/explore/Explore.h"
#ifdef VARNEL_HAVE_DESKTOP
#include "platform/desktop/DesktopPlatform.h"
#endif

namespace {

const char kUsage[] =
    "usage: varnel [--headless] [--input FILE] [--audio-out FILE.wav] [--speech-out FILE] [--epoch SECONDS]\n"
    "              [--trace] [--save-dir DIR] [--config-dir DIR] [--version] [--help] [GAME_DIR]\n"
    "       varnel --explore OUT_DIR [options] GAME_DIR    play every route of a game\n"
    "       varnel --list-routes [options] GAME_DIR\n"
    "       varnel --explore-merge OUT_DIR PART_DIR...     (the options: docs/exploring.md)\n"
    "\n"
    "  GAME_DIR          folder of the game's archives (default: the folder of this program)\n"
    "  --headless        run without a window: virtual clock, scripted input, frame capture\n"
    "  --input FILE      input script played in engine time (headless)\n"
    "  --audio-out FILE.wav  write everything mixed to a WAV file, 44.1 kHz stereo 16-bit (headless)\n"
    "  --speech-out FILE write each text read aloud to FILE, one a line (headless)\n"
    "  --epoch SECONDS   date and time the virtual clock starts at (headless; default 2001-01-01;\n                    from 1970 to the year 9999)\n"
    "  --trace           write the developer trace (script errors and the like) to stderr\n"
    "  --save-dir DIR    where save files and global data go (default: the game folder, or\n"
    "                    $XDG_DATA_HOME/varnel/GAME_ID when the game folder cannot be written)\n"
    "  --config-dir DIR  root of the settings store (default: $XDG_CONFIG_HOME or ~/.config)\n"
    "  --version         print the version and exit\n"
    "  --help            print this help and exit\n";

int usageError(const std::string& what)
{
    std::fprintf(stderr, "varnel: %s\n%s", what.c_str(), kUsage);
    return 2;
}

// Save files write the date in a field made for four-digit years, so the clock may not
// start beyond the year 9999 in local time (nor so far that its arithmetic overflows).
bool epochFitsSaveDate(long long seconds)
{
    if (seconds > 253402300799LL + 2 * 86400) return false;
    const time_t t = static_cast<time_t>(seconds);
    std::tm local{};
    return localtime_r(&t, &local) != nullptr && local.tm_year + 1900 <= 9999;
}

std::string executableDir()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return ".";
    return exe.parent_path().string();
}

bool haveDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// What the player started without a folder can try: the installed demo (its launcher
// and folder lie beside the engine's, PREFIX/games and PREFIX/share/games), else the
// demo of a source tree's build (built beside the program by `make demo`).
std::string gameToTry(const std::string& programDir)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path prefix = fs::path(programDir).parent_path();
    const fs::path installed = prefix / "share" / "games" / "varnel-demo";
    if (fs::exists(installed / "vn_data.vrl", ec)) {
        const std::string folder = "varnel " + installed.lexically_normal().string();
        if (fs::exists(prefix / "games" / "varnel-demo", ec)) return "e.g. the demo: varnel-demo (or " + folder + ")";
        return "e.g. the demo: " + folder;
    }
    const fs::path built = fs::path(programDir) / "game";
    if (fs::exists(built / "vn_data.vrl", ec)) return "e.g. the demo: varnel " + built.string();
    return "e.g. the demo: install the varnel-demo package, or run `make demo` in the source tree and then "
           "varnel build/game";
}

std::string defaultConfigDir()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg) return xdg;
    const char* home = std::getenv("HOME");
    if (home && *home) return (std::filesystem::path(home) / ".config").string();
    return ".config";
}

// Where the player's own data goes ($XDG_DATA_HOME, else ~/.local/share).
std::string defaultDataHome()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return xdg;
    const char* home = std::getenv("HOME");
    if (home && *home) return (std::filesystem::path(home) / ".local" / "share").string();
    return {};
}

std::string absolutePath(const std::string& p)
{
    std::error_code ec;
    auto abs = std::filesystem::absolute(p, ec);
    return ec ? p : abs.lexically_normal().string();
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace varnel;
    // The route explorer's commands have options of their own.
    if (const int code = explore::exploreCommand(argc, argv); code >= 0) return code;
    bool headless = false;
    std::string inputFile, audioOut, speechOut, gameDir, saveDir, configDir;
    int64_t epoch = 978307200;
    bool trace = false;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto needValue = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("varnel %s\n", VARNEL_VERSION);
            return 0;
        } else if (arg == "--headless") {
            headless = true;
        } else if (arg == "--trace") {
            trace = true;
        } else if (arg == "--input") {
            if (!needValue(inputFile)) return usageError("--input needs a file");
        } else if (arg == "--audio-out") {
            if (!needValue(audioOut) || audioOut.empty()) return usageError("--audio-out needs a file");
        } else if (arg == "--speech-out") {
            if (!needValue(speechOut) || speechOut.empty()) return usageError("--speech-out needs a file");
        } else if (arg == "--save-dir") {
            if (!needValue(saveDir)) return usageError("--save-dir needs a folder");
        } else if (arg == "--config-dir") {
            if (!needValue(configDir)) return usageError("--config-dir needs a folder");
        } else if (arg == "--epoch") {
            std::string value;
            if (!needValue(value)) return usageError("--epoch needs seconds");
            char* end = nullptr;
            errno = 0;
            long long v = std::strtoll(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || errno != 0 || v < 0 || !epochFitsSaveDate(v))
                return usageError("bad --epoch value: " + value + " (seconds from 1970 to a date before the year 10000)");
            epoch = v;
        } else if (!arg.empty() && arg[0] == '-') {
            return usageError("unknown option " + arg);
        } else if (gameDir.empty()) {
            gameDir = arg;
        } else {
            return usageError("more than one game folder given");
        }
    }
    if (!inputFile.empty() && !headless) return usageError("--input needs --headless");
    if (!audioOut.empty() && !headless) return usageError("--audio-out needs --headless");
    if (!speechOut.empty() && !headless) return usageError("--speech-out needs --headless");

    HeadlessOptions headlessOptions;
    headlessOptions.epoch = epoch;
    // Like the input script's file names, the recording is named from where the program
    // was started, not from the game folder it moves into.
    if (!audioOut.empty()) headlessOptions.audioOut = absolutePath(audioOut);
    if (!speechOut.empty()) headlessOptions.speechOut = absolutePath(speechOut);
    if (!inputFile.empty()) {
        std::error_code dirError;
        if (std::filesystem::is_directory(inputFile, dirError)) {
            std::fprintf(stderr, "varnel: the input file %s is a folder\n", inputFile.c_str());
            return 2;
        }
        std::ifstream in(inputFile, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "varnel: cannot read input file %s\n", inputFile.c_str());
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        std::error_code ec;
        auto commands = parseInputScript(text.str(), std::filesystem::current_path(ec).string(), error);
        if (!commands) {
            std::fprintf(stderr, "varnel: %s:%s\n", inputFile.c_str(), error.c_str());
            return 2;
        }
        headlessOptions.input = std::move(*commands);
        headlessOptions.haveInput = true;
    }

    // Started with no folder and no game beside the program: the player (or a game
    // maker trying the engine) gets the usage and a hint rather than an empty window.
    if (gameDir.empty()) {
        gameDir = executableDir();
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::path(gameDir) / "vn_data.vrl", ec)) {
            std::fprintf(stderr, "varnel: no game here: %s holds no \"vn_data.vrl\"; name the folder of a game's archives, %s\n%s",
                         gameDir.c_str(), gameToTry(gameDir).c_str(), kUsage);
            return 2;
        }
    }

    // One desktop copy per user session. A headless run has its own save and settings
    // folders and shows nothing, so it takes no lock: tests and tools never collide
    // with a game open on the desktop.
    InstanceLock lock;
    if (!headless) {
        switch (lock.acquire("VARNELENGINE")) {
        case InstanceLock::Result::Acquired:
            break;
        case InstanceLock::Result::Held:
            std::fprintf(stderr, "varnel: another copy is already running\n");
            return 1;
        case InstanceLock::Result::Failed:
            std::fprintf(stderr, "varnel: cannot create the instance lock %s: %s\n",
                         InstanceLock::lockPath("VARNELENGINE").c_str(), std::strerror(errno));
            return 1;
        }
    }

    // Without any display Qt would abort with a message about reinstalling; say what
    // is missing instead. A platform plugin chosen by hand (QT_QPA_PLATFORM) may need
    // neither variable.
    if (!headless && !haveDisplay()) {
        std::fprintf(stderr, "varnel: no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                             "to play without a window, use --headless\n");
        return 2;
    }

    gameDir = absolutePath(gameDir);
    if (!saveDir.empty()) {
        saveDir = absolutePath(saveDir);
        // A save folder named on the command line is made when it is missing (a fresh
        // test or a new player profile), so the first save does not fail in a box.
        std::error_code ec;
        std::filesystem::create_directories(saveDir, ec);
        if (ec || !std::filesystem::is_directory(saveDir, ec))
            return usageError("cannot use --save-dir " + saveDir + ": " +
                              (ec ? ec.message() : std::string("not a folder")));
    }
    // A game maker who runs the engine on the source folder gets the way to the game,
    // beside the engine's own message about the missing archive.
    {
        std::error_code ec;
        const std::filesystem::path dir(gameDir);
        if (!std::filesystem::exists(dir / "vn_data.vrl", ec) && std::filesystem::is_directory(dir / "scripts", ec))
            std::fprintf(stderr,
                         "varnel: %s holds no \"vn_data.vrl\" but a scripts/ folder: it looks like a game source "
                         "tree; make the game with: vrltool build-game %s OUT, then run: varnel OUT\n",
                         gameDir.c_str(), gameDir.c_str());
    }
    configDir = absolutePath(configDir.empty() ? defaultConfigDir() : configDir);
    if (::chdir(gameDir.c_str()) != 0) {
        std::fprintf(stderr, "varnel: cannot enter game folder %s: %s\n", gameDir.c_str(), std::strerror(errno));
        return 1;
    }

    g_traceEnabled = trace;
    QtSettingsBackend settings(configDir);
    EngineOptions options;
    options.gameDir = gameDir;
    // Without --save-dir the engine decides once it knows the game: the game folder,
    // or the player's data folder when the game folder cannot be written.
    options.saveDir = saveDir;
    if (const std::string dataHome = defaultDataHome(); !dataHome.empty()) options.dataHome = absolutePath(dataHome);
    else if (saveDir.empty()) options.saveDir = gameDir;
    options.configDir = configDir;
    options.trace = trace;

    std::unique_ptr<Platform> platform;
    if (headless) {
        auto headlessPlatform = std::make_unique<HeadlessPlatform>(std::move(headlessOptions));
        if (!headlessPlatform->recordingOk()) {
            std::fprintf(stderr, "varnel: cannot record the sound to %s\n", audioOut.c_str());
            return 2;
        }
        if (!headlessPlatform->speechFileOk()) {
            std::fprintf(stderr, "varnel: cannot write the speech file %s\n", speechOut.c_str());
            return 2;
        }
        platform = std::move(headlessPlatform);
    } else {
#ifdef VARNEL_HAVE_DESKTOP
        setDesktopIdentity(gameAppId(gameDir));
        platform = makeDesktopPlatform(argc, argv);
#else
        std::fprintf(stderr, "varnel: this build has no desktop platform; use --headless\n");
        return 2;
#endif
    }
    Engine engine(*platform, settings, options);
    return engine.run();
}
