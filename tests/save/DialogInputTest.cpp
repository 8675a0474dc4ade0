// The input-script lines that drive the save and load dialog in headless runs.

#include <gtest/gtest.h>

#include "platform/headless/HeadlessPlatform.h"

namespace varnel {
namespace {

// Each case feeds one line plus its newline to parseInputScript with an empty game folder. The
// parsed cases must give exactly one Dialog command, and the refused ones must give no commands at
// all.
TEST(DialogInput, ParsesTheActionsAndRefusesBadLines)
{
    // Per the rows, slots 3 and 99 are accepted and 0 and 100 refused. Close and list take no
    // number. A comment's text keeps everything after its slot, a "#" included.
    const struct {
        const char* line;
        bool ok;
        const char* action;
        int slot;
        const char* text;
    } cases[] = {
        {"dialog save 3", true, "save", 3, ""},
        {"dialog load 99", true, "load", 99, ""},
        {"dialog delete 1", true, "delete", 1, ""},
        {"dialog close", true, "close", 0, ""},
        {"dialog list", true, "list", 0, ""},
        {"dialog comment 4 雨の日 # 二回目", true, "comment", 4, "雨の日 # 二回目"},
        {"dialog comment 4", true, "comment", 4, ""},
        {"dialog", false, "", 0, ""},
        {"dialog save", false, "", 0, ""},
        {"dialog save 0", false, "", 0, ""},
        {"dialog load 100", false, "", 0, ""},
        {"dialog save 3 4", false, "", 0, ""},
        {"dialog close 3", false, "", 0, ""},
        {"dialog open 3", false, "", 0, ""},
    };
    for (const auto& c : cases) {
        std::string error;
        auto commands = parseInputScript(std::string(c.line) + "\n", "", error);
        ASSERT_EQ(commands.has_value(), c.ok) << c.line << ": " << error;
        if (!c.ok) {
            // A refused line's error starts with "1: ", the number of the only line fed in.
            // Calling rfind at position 0 is a starts-with test.
            EXPECT_EQ(error.rfind("1: ", 0), 0u) << error;
            continue;
        }
        ASSERT_EQ(commands->size(), 1u);
        const InputCommand& cmd = (*commands)[0];
        EXPECT_EQ(cmd.kind, InputCommand::Kind::Dialog);
        EXPECT_EQ(cmd.action, c.action) << c.line;
        // A slot of 0 in the table means the command carries none, so a is left unchecked.
        if (c.slot) EXPECT_EQ(cmd.a, c.slot) << c.line;
        EXPECT_EQ(cmd.text, c.text) << c.line;
    }
}

}  // namespace
}  // namespace varnel
