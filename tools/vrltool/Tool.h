#pragma once
// The content tool's extension points. Each subcommand and each build-game step lives
// in its own .cpp file of this folder and registers itself with a static registrar, so
// adding one never touches main.cpp:
//
//     static int runMyCommand(const std::vector<std::string>& args) { ... }
//     static const varnel::CommandRegistrar reg({"my-command", "my-command IN OUT", runMyCommand});
//
//     static int buildPictures(varnel::BuildContext& ctx) { ... ctx.add("vn_gra.vrl", name, bytes); ... }
//     static const varnel::BuildStepRegistrar step({"pictures", buildPictures});
//
// Exit codes: 0 success, 1 failure (message on stderr), 2 bad usage.

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace varnel {

struct ToolCommand {
    const char* name = nullptr;   // word on the command line, e.g. "pack"
    const char* usage = nullptr;  // one line: name and arguments
    // `args` holds the arguments after the command name. Return 2 (after printing the
    // usage) when they are malformed.
    int (*run)(const std::vector<std::string>& args) = nullptr;
};

struct CommandRegistrar {
    explicit CommandRegistrar(ToolCommand command);
};

// All registered commands, sorted by name.
const std::vector<ToolCommand>& toolCommands();
// Prints "usage: vrltool <usage>" of one command to stderr and returns 2.
int usageError(const ToolCommand& command);
int usageError(const char* commandName);
// Prints "vrltool: MESSAGE" to stderr and returns 1.
int fail(const std::string& message);
// The file's extension in lower case, with its dot (".png").
std::string lowerExtension(const std::filesystem::path& path);

// One pending entry of an archive that build-game is assembling.
struct BuildEntry {
    std::string name;
    std::vector<uint8_t> bytes;
};

struct BuildContext {
    std::filesystem::path source;  // game source folder (SRC of build-game)
    std::filesystem::path out;     // output folder, created before the steps run

    // Queues an entry for the archive file `archiveFile` (e.g. "vn_gra.vrl"). Files whose
    // name starts with "vn_data" get the data layout, every other file the typed layout
    // with a 32-byte name field. Entries keep the order in which they were added.
    void add(const std::string& archiveFile, const std::string& entryName, std::vector<uint8_t> bytes);

    // Archive file name -> its entries, filled by the steps and written after all ran.
    std::map<std::string, std::vector<BuildEntry>> archives;

    // A source file the build skips or changes: "FILE: warning: message" on stderr, so
    // nothing is dropped or altered without a word.
    void warn(const std::filesystem::path& file, const std::string& message);
    int warnings = 0;
    // A source file the build cannot take: "vrltool: message" on stderr. The step goes on
    // with its other files, so one run names every such file, and fails at its end.
    void error(const std::string& message);
    int errors = 0;
    // Upper-cased entry names of the scripts that could not be read: they exist, so the
    // game check does not report calls into them as calls of a missing script.
    std::set<std::string> unreadableScripts;
    // Entry name (upper-cased) -> the source file it came from, so the game check can
    // name the file a game maker edits.
    std::map<std::string, std::string> scriptFiles;
};

struct BuildStep {
    const char* name = nullptr;  // e.g. "scripts", "pictures"
    // Returns 0 on success; on failure prints a message naming the file to stderr and
    // returns non-zero, which stops build-game with exit code 1.
    int (*run)(BuildContext& context) = nullptr;
};

struct BuildStepRegistrar {
    explicit BuildStepRegistrar(BuildStep step);
};

// All registered build steps, sorted by name so the output never depends on link order.
const std::vector<BuildStep>& buildSteps();

}  // namespace varnel
