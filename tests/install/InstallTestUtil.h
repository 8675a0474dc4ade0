#pragma once
// What the installation and packaging tests share: running shell commands on installed files.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/TestGame.h"

namespace varnel::test {

inline std::string shellQuoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

inline bool haveProgram(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The exit code of a shell command, -1 when it did not exit.
inline int shell(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Output of a command (stdout), or "" when it fails; `scratch` is a folder to keep it in.
inline std::string capture(const std::string& command, const std::filesystem::path& scratch)
{
    const std::filesystem::path out = scratch / "captured";
    if (shell(command + " > " + shellQuoted(out)) != 0) return {};
    return readFile(out);
}

}  // namespace varnel::test
