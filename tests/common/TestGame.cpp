/*
 * Gathers named entries per archive file and writes them only when write() is called, so every
 * script() and entry() call must come before write(). EngineHarness runs the engine in-process
 * from inside the game folder. runCaptured forks the built programs, sends their output to files
 * in a temporary folder and polls /proc for peak memory. numberObservations gives each "state" and
 * "shot" line a file before a run, and readObservedStates and readObservedShots read those files
 * back afterwards.
 */
#include "common/TestGame.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "data/ArchiveWriter.h"
#include "data/ScriptCoding.h"
#include "graphics/PngFile.h"

namespace varnel::test {

TempDir::TempDir(const std::string& tag)
{
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    // create_directory returns false when the candidate already exists, so a name collision just
    // moves on to the next random number, up to 100 tries.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / (tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing, even when the folder is already
    // gone.
    std::filesystem::remove_all(path_, ec);
}

TestGame::TestGame(const std::string& tag) : dir_(tag) {}

TestGame& TestGame::script(const std::string& name, const std::string& utf8Text, bool secondArchive)
{
    ScriptTextError error;
    auto plain = scriptFromUtf8Text(utf8Text, &error);
    if (!plain) throw std::runtime_error("script " + name + ": line " + std::to_string(error.line) + ": " + error.message);
    // Entries keep their call order within each archive file.
    archives_[secondArchive ? "vn_data2.vrl" : "vn_data.vrl"].emplace_back(name, *plain);
    return *this;
}

TestGame& TestGame::entry(const std::string& archiveFile, const std::string& name, std::vector<uint8_t> bytes)
{
    archives_[archiveFile].emplace_back(name, std::move(bytes));
    return *this;
}

void TestGame::write()
{
    for (const auto& [file, entries] : archives_) {
        std::vector<PackEntry> pack;
        for (const auto& [name, bytes] : entries) pack.push_back(PackEntry{name, bytes});
        std::vector<uint8_t> out;
        // rfind at position 0 is a prefix test: "vn_data.vrl" and "vn_data2.vrl" get the
        // data-archive format, while a file such as "vn_gra.vrl" gets the typed format.
        bool data = file.rfind("vn_data", 0) == 0;
        auto error = data ? buildDataArchive(pack, out) : buildTypedArchive(pack, kDefaultTypedNameLength, out);
        if (error) throw std::runtime_error(file + ": " + *error);
        std::ofstream f(dir() / file, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    }
}

EngineHarness::EngineHarness(const std::filesystem::path& gameDir, const std::string& input)
{
    // The old folder is saved before the change so the destructor can return to it; it is also
    // handed to the input parser.
    previousDir = std::filesystem::current_path();
    std::filesystem::current_path(gameDir);
    HeadlessOptions options;
    if (!input.empty()) {
        std::string error;
        auto commands = parseInputScript(input, previousDir.string(), error);
        if (!commands) throw std::runtime_error("input: " + error);
        options.input = std::move(*commands);
        options.haveInput = true;
    }
    platform = std::make_unique<HeadlessPlatform>(std::move(options));
    EngineOptions engineOptions;
    engineOptions.gameDir = gameDir.string();
    engineOptions.saveDir = gameDir.string();
    engine = std::make_unique<Engine>(*platform, settings, engineOptions);
}

EngineHarness::~EngineHarness()
{
    // The engine is destroyed before the platform because it was built on *platform; the working
    // folder is restored only after both are gone.
    engine.reset();
    platform.reset();
    std::error_code ec;
    std::filesystem::current_path(previousDir, ec);
}

int EngineHarness::run()
{
    return engine->run();
}

std::string binaryPath(const std::string& name)
{
    return std::string(VARNEL_BINARY_DIR) + "/" + name;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

ObservedInput numberObservations(const std::string& input, const std::filesystem::path& folder)
{
    // The counter outlives each call, so names never repeat within the test program:
    // "state\nshot\n" gives state0.json and shot1.png, and the next call starts at state2.json.
    static int serial = 0;
    ObservedInput observed;
    std::istringstream lines(input);
    for (std::string line; std::getline(lines, line);) {
        if (line == "state" || line == "shot") {
            const bool state = line == "state";
            const auto file = folder / (line + std::to_string(serial++) + (state ? ".json" : ".png"));
            (state ? observed.stateFiles : observed.shotFiles).push_back(file);
            line += " " + file.string();
        }
        observed.text += line + "\n";
    }
    return observed;
}

std::vector<nlohmann::json> readObservedStates(const ObservedInput& observed)
{
    std::vector<nlohmann::json> states;
    for (const auto& f : observed.stateFiles) {
        // Checking that the file opens first turns a file the run never wrote into a null value
        // instead of a parse of empty text.
        std::ifstream probe(f);
        states.push_back(probe ? nlohmann::json::parse(readFile(f)) : nlohmann::json());
    }
    return states;
}

std::vector<Surface> readObservedShots(const ObservedInput& observed)
{
    std::vector<Surface> shots;
    for (const auto& f : observed.shotFiles) {
        Surface s;
        if (!readPng(f, s).ok()) s = Surface(1, 1);
        shots.push_back(std::move(s));
    }
    return shots;
}

namespace {

// The most memory the program `name` running as `pid` has held so far (VmHWM), or 0
// while `pid` is not (yet) that program. Its own high-water mark counts only what the
// program touched: a forked child's resource usage would also count the pages it shared
// with this test process before it started the program.
long programPeakKb(pid_t pid, const std::string& name)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // /proc stores the command name cut to 15 characters, so the comparison uses the same cut;
    // until execv the child still carries the test's name and the function returns 0.
    const std::string comm = "Name:\t" + name.substr(0, 15);
    bool program = false;
    for (std::string line; std::getline(status, line);) {
        // The flag is set on the Name line, which comes before VmHWM; strtol skips the spaces
        // after "VmHWM:" and reads the value in kB.
        if (line.rfind("Name:", 0) == 0) program = line == comm;
        if (program && line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

}  // namespace

ProcessResult runCaptured(std::vector<std::string> argv, const std::filesystem::path& runtimeDir)
{
    TempDir outputs("varnel-run");
    auto outPath = outputs.path() / "out";
    auto errPath = outputs.path() / "err";
    pid_t pid = ::fork();
    if (pid == 0) {
        // Still in the child: the environment is set before execv so that the program inherits it.
        if (!runtimeDir.empty()) ::setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        // Exit code 126 marks a failed redirect and 127 a failed execv; _exit skips exit handlers
        // and the flushing of stdio buffers copied from the parent.
        if (!std::freopen(outPath.c_str(), "w", stdout) || !std::freopen(errPath.c_str(), "w", stderr)) ::_exit(126);
        if (!std::freopen("/dev/null", "r", stdin)) ::_exit(126);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ProcessResult result;
    int status = 0;
    // Looked at every millisecond while it runs: its memory is gone once it has ended.
    const std::string name = std::filesystem::path(argv[0]).filename().string();
    pid_t ended = 0;
    // If fork failed, pid is -1 and the loop never runs, so exitCode stays -1.
    while (pid > 0 && (ended = ::waitpid(pid, &status, WNOHANG)) == 0) {
        result.peakKb = std::max(result.peakKb, programPeakKb(pid, name));
        ::usleep(1000);
    }
    // Only a normal exit sets exitCode; a program killed by a signal keeps -1.
    if (pid > 0 && ended == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

ProcessResult runVarnel(const std::vector<std::string>& args, const std::filesystem::path& runtimeDir,
                        const std::filesystem::path& configDir)
{
    // "--config-dir" goes before the caller's own arguments.
    std::vector<std::string> full{binaryPath("varnel"), "--config-dir", configDir.string()};
    full.insert(full.end(), args.begin(), args.end());
    return runCaptured(std::move(full), runtimeDir);
}

ProcessResult runVrltool(const std::vector<std::string>& args)
{
    std::vector<std::string> full{binaryPath("vrltool")};
    full.insert(full.end(), args.begin(), args.end());
    return runCaptured(std::move(full), {});
}

void writeText(const std::filesystem::path& path, const std::string& text)
{
    // The folders above the file are made first, so a path under a fresh subfolder works.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace varnel::test
