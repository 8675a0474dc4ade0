/*
 * Holds the registries for subcommands and build steps, and BuildContext's reporting. Registrars
 * in other files append during static initialization into function-local lists kept in name order,
 * so toolCommands and buildSteps never depend on link order. usageError and fail print to stderr
 * and return the exit codes 2 and 1. BuildContext::add queues entries per archive file, and warn
 * and error count and print.
 */
#include "tools/vrltool/Tool.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace varnel {
namespace {

// Function-local so registrars in other files may run before anything here.
std::vector<ToolCommand>& commandList()
{
    static std::vector<ToolCommand> list;
    return list;
}

// Function-local for the same reason as commandList.
std::vector<BuildStep>& stepList()
{
    static std::vector<BuildStep> list;
    return list;
}

}  // namespace

CommandRegistrar::CommandRegistrar(ToolCommand command)
{
    std::vector<ToolCommand>& list = commandList();
    // lower_bound keeps the list sorted by strcmp; a second command with an equal name is kept too
    // and lands before the first.
    auto at = std::lower_bound(list.begin(), list.end(), command,
                               [](const ToolCommand& a, const ToolCommand& b) { return std::strcmp(a.name, b.name) < 0; });
    list.insert(at, command);
}

const std::vector<ToolCommand>& toolCommands()
{
    return commandList();
}

int usageError(const ToolCommand& command)
{
    std::fprintf(stderr, "usage: vrltool %s\n", command.usage);
    return 2;
}

// An unregistered name still yields exit code 2, with a generic usage line.
int usageError(const char* commandName)
{
    for (const ToolCommand& c : commandList()) {
        if (std::strcmp(c.name, commandName) == 0)
            return usageError(c);
    }
    std::fprintf(stderr, "usage: vrltool %s ...\n", commandName);
    return 2;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "vrltool: %s\n", message.c_str());
    return 1;
}

std::string lowerExtension(const std::filesystem::path& path)
{
    std::string e = path.extension().string();
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e;
}

BuildStepRegistrar::BuildStepRegistrar(BuildStep step)
{
    std::vector<BuildStep>& list = stepList();
    auto at = std::lower_bound(list.begin(), list.end(), step,
                               [](const BuildStep& a, const BuildStep& b) { return std::strcmp(a.name, b.name) < 0; });
    list.insert(at, step);
}

const std::vector<BuildStep>& buildSteps()
{
    return stepList();
}

void BuildContext::add(const std::string& archiveFile, const std::string& entryName, std::vector<uint8_t> bytes)
{
    // operator[] creates an archive's entry list on its first add.
    archives[archiveFile].push_back(BuildEntry{entryName, std::move(bytes)});
}

void BuildContext::warn(const std::filesystem::path& file, const std::string& message)
{
    ++warnings;
    std::fprintf(stderr, "%s: warning: %s\n", file.string().c_str(), message.c_str());
}

void BuildContext::error(const std::string& message)
{
    ++errors;
    std::fprintf(stderr, "vrltool: %s\n", message.c_str());
}

}  // namespace varnel
