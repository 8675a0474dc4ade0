#pragma once
// The 66 command keywords of "*" and "@" lines, in table order, and what a command
// tells the interpreter when it is done.

#include <array>
#include <string_view>

namespace varnel {

class Engine;
struct VariableBank;

enum class CommandResult {
    Stop,   // end the interpreter's call for this idle pass
    GoOn,   // read the next line in the same call
    Again,  // the command rewrote the line buffer: dispatch it at once
};

struct CommandCall {
    int index = 0;          // CommandTable index
    std::string_view line;  // the whole line, the prefix at byte 0
};

using CommandFunction = CommandResult (*)(Engine& engine, const CommandCall& call);

struct CommandRow {
    std::string_view keyword;  // a trailing blank is part of it
    CommandFunction run = nullptr;
};

constexpr int kCommandCount = 66;

extern const std::array<CommandRow, kCommandCount> kCommandTable;

// The index of the first keyword (in table order) that matches the bytes after the
// prefix, compared case-insensitively over the keyword's own length; -1 when none.
// `line` starts with the prefix.
int matchCommand(std::string_view line);

// Runs command `index` on `line` (the whole line, prefix at byte 0).
CommandResult executeCommand(Engine& engine, int index, std::string_view line);

// "special 6": set E flags among the 228 story flags (E001-E038, E101-E131, E201-E250,
// E301-E337, E401-E444, E501-E521, E601-E607), as a whole percentage.
int completionPercent(const VariableBank& vars);

// The argument at byte `offset` of the line, or "" when the line ends before it.
std::string_view commandArgument(std::string_view line, size_t offset);

}  // namespace varnel
