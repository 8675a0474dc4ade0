// The recollection definition reader over arbitrary decoded "sys_flashbak" bytes, then
// scene unlocking and the play-list check against what it read.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "extras/FlashbackDefinition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    varnel::FlashbackDefinition def;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Each problem the reader reports must name a line from 1 up and carry a message.
    for (const varnel::DefinitionProblem& p : varnel::readFlashbackDefinition(bytes, def))
        if (p.line < 1 || p.message.empty()) std::abort();
    // The display, script and line lists must run in step, one element per entry.
    if (def.display.size() != def.script.size() || def.lines.size() != def.script.size()) std::abort();
    // Whatever the bytes, at least one entry and at most kMaxFlashbackEntries must come out, the
    // last shown as ":END".
    if (def.size() < 1 || def.size() > varnel::kMaxFlashbackEntries || def.display.back() != ":END") std::abort();
    if (def.rows.size() > static_cast<size_t>(varnel::kMaxFlashbackRows)) std::abort();
    for (const auto& row : def.rows)
        if (row.size() > static_cast<size_t>(varnel::kMaxFlashbackTabs)) std::abort();
    std::array<uint8_t, 256> flags{};
    // Every script name read, duplicates included, unlocks its scene in 256 flags that start at
    // zero.
    for (const std::string& name : def.script) varnel::unlockScene(def, flags, name);
    varnel::RecollectionSlots slots;
    // Up to 25 input bytes fill the slots: byte k goes to scenes[k % 10][k / 10], so byte 12 lands
    // at scenes[2][1].
    for (size_t k = 0; k < 25 && k < size; ++k) slots.scenes[k % 10][k / 10] = data[k];
    (void)varnel::kaisoProblem(slots, def);
    return 0;
}
