#pragma once
// What the installation tests share: running shell commands on installed files.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace varnel::test {

inline std::string shellQuoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

inline bool haveProgram(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace varnel::test
