/*
 * Checks and cuts Shift-JIS names: isFullWidthName walks the bytes in pairs, testing each lead
 * byte with isSjisLead and each trail byte against its ranges, and fittedName walks whole
 * characters until the next would pass kNameFieldBytes.
 */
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

std::string_view fittedName(std::string_view sjis)
{
    size_t kept = 0;
    while (kept < sjis.size()) {
        // A lead byte that is the last byte counts as a one-byte character; with 62 bytes kept, a
        // following two-byte character would reach 64 and is dropped.
        const size_t width = isSjisLead(static_cast<uint8_t>(sjis[kept])) && kept + 1 < sjis.size() ? 2 : 1;
        if (kept + width > kNameFieldBytes) break;
        kept += width;
    }
    return sjis.substr(0, kept);
}

}  // namespace varnel
