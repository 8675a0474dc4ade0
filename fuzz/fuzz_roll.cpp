// The credit-roll readers over arbitrary decoded bytes: a staff-roll script, "sroll" and
// "endroll". Whatever they read must stay inside what the rolls draw with.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "extras/RollScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<varnel::RollLine> lines = varnel::readRollScript(bytes);
    // Each line read must carry its position as its number, counting from 1: the third line read
    // is number 3.
    int expected = 1;
    for (const varnel::RollLine& l : lines) {
        if (l.number != expected++) std::abort();
        // A line's word must never exceed 10 bytes.
        if (l.word.size() > 10) std::abort();
        if (!l.command) continue;
        if (l.keyword == varnel::RollKeyword::Win) {
            bool clamped = false;
            // A window argument, clamped or not, must give a non-empty area inside the 800 by 600
            // screen.
            const varnel::RollArea a = varnel::rollAreaArgument(l.text, clamped);
            if (a.left < 0 || a.top < 0 || a.right > 800 || a.bottom > 600 || a.width() <= 0 || a.height() <= 0)
                std::abort();
        }
        // Alignment and picture arguments are read from every command line, whatever its keyword;
        // the horizontal alignment must be 0, 1 or 2.
        const varnel::RollAlignment al = varnel::rollAlignmentArgument(l.text);
        if (al.horizontal < 0 || al.horizontal > 2) std::abort();
        varnel::rollPictureArgument(l.text);
    }
    for (const varnel::DefinitionProblem& p : varnel::checkRollScript(lines))
        if (p.line < 1 || p.message.empty()) std::abort();
    varnel::readScrollingCredits(bytes);
    // The same bytes are also read as the scrolling credits and the ending roll; an ending roll
    // that never started must hold no credits or entries.
    const varnel::EndingRollText ending = varnel::readEndingRoll(bytes);
    if (!ending.started && (!ending.credits.empty() || !ending.entries.empty())) std::abort();
    for (const varnel::DefinitionProblem& p : varnel::checkScrollingCredits(bytes))
        if (p.line < 1 || p.message.empty()) std::abort();
    for (const varnel::DefinitionProblem& p : varnel::checkEndingRoll(bytes))
        if (p.line < 1 || p.message.empty()) std::abort();
    return 0;
}
