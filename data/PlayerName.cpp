#include "data/PlayerName.h"

#include <cstdint>

#include "data/ShiftJis.h"

namespace varnel {

bool isFullWidthName(std::string_view sjis)
{
    if (sjis.empty() || sjis.size() > static_cast<size_t>(kMaxPlayerNameBytes) || sjis.size() % 2 != 0) return false;
    for (size_t i = 0; i < sjis.size(); i += 2) {
        const uint8_t lead = static_cast<uint8_t>(sjis[i]);
        const uint8_t trail = static_cast<uint8_t>(sjis[i + 1]);
        if (!isSjisLead(lead)) return false;
        if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return false;
    }
    return true;
}

}  // namespace varnel
