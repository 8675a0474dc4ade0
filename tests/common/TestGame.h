#pragma once
// Building small games in a temporary folder from text written in a test, and
// running the engine on them headless, in-process or as the real program.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "data/MemorySettingsBackend.h"
#include "engine/Engine.h"
#include "graphics/Surface.h"
#include "platform/headless/HeadlessPlatform.h"

namespace varnel::test {

// A fresh temporary folder, removed again when the object goes.
class TempDir {
public:
    explicit TempDir(const std::string& tag = "varnel");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class TestGame {
public:
    explicit TestGame(const std::string& tag = "game");

    // A script in UTF-8 (lines separated by newlines), stored like the content tool stores it.
    TestGame& script(const std::string& name, const std::string& utf8Text, bool secondArchive = false);
    // Any entry of a typed archive ("vn_gra.vrl", ...), stored as given.
    TestGame& entry(const std::string& archiveFile, const std::string& name, std::vector<uint8_t> bytes);
    // Writes the archives into the folder; without any script, no "vn_data.vrl" is written.
    void write();

    const std::filesystem::path& dir() const { return dir_.path(); }

private:
    TempDir dir_;
    std::map<std::string, std::vector<std::pair<std::string, std::vector<uint8_t>>>> archives_;
};

// The engine on the headless platform inside the test process. The constructor
// enters the game folder; the destructor goes back.
struct EngineHarness {
    explicit EngineHarness(const std::filesystem::path& gameDir, const std::string& input = {});
    ~EngineHarness();

    // Start-up and the event loop until the input script ends; returns the exit code.
    int run();

    std::filesystem::path previousDir;
    MemorySettingsBackend settings;
    std::unique_ptr<HeadlessPlatform> platform;
    std::unique_ptr<Engine> engine;
};

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    // The most memory the program held at once (its peak resident set), as last seen
    // while it ran; looked at every millisecond, so a peak just before its end may be missed.
    long peakKb = 0;
};

// Runs the built varnel program with the arguments, with its own runtime and
// config folders so runs never share a lock or settings by accident.
ProcessResult runVarnel(const std::vector<std::string>& args, const std::filesystem::path& runtimeDir,
                        const std::filesystem::path& configDir);
// Runs a program (argv[0] its path) with its output and errors caught in files and no
// standard input, with XDG_RUNTIME_DIR set to runtimeDir unless that is empty.
ProcessResult runCaptured(std::vector<std::string> argv, const std::filesystem::path& runtimeDir);
// Runs the built vrltool program with the arguments.
ProcessResult runVrltool(const std::vector<std::string>& args);
std::string binaryPath(const std::string& name);
// Writes the text to the file, making its folder first.
void writeText(const std::filesystem::path& path, const std::string& text);

// A driver input whose bare "state" and "shot" lines were given files of their own
// in a folder, in the order the lines come; the names never repeat within a test
// program, so one folder may serve several runs.
struct ObservedInput {
    std::string text;
    std::vector<std::filesystem::path> stateFiles, shotFiles;
};
ObservedInput numberObservations(const std::string& input, const std::filesystem::path& folder);
// What a run wrote for its "state" lines, in order. A file the run never wrote (it
// stopped early, say) gives a null value, so the test fails on the value, not on parsing.
std::vector<nlohmann::json> readObservedStates(const ObservedInput& observed);
// What a run wrote for its "shot" lines, in order; a file that is missing or cannot be
// read gives a 1x1 surface, which no test takes for a real screen.
std::vector<Surface> readObservedShots(const ObservedInput& observed);
std::string readFile(const std::filesystem::path& path);

}  // namespace varnel::test
