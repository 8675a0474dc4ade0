// Arbitrary bytes read as a slot file. Short inputs are read as they are (a clean
// refusal); longer ones are laid over a slot-sized image at the places a loader
// trusts most (the resume snapshot, the names, the header), so the checks see slot-
// sized files without the fuzzer having to grow 220738-byte inputs. A slot that
// passes must lie within the limits and write back to the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/SaveSlot.h"

using namespace varnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    std::vector<uint8_t> file;
    if ((data[0] & 1) == 0) {
        file.assign(data + 1, data + size);
    } else {
        file.assign(kSlotFileSize, 0);
        size_t pos = 1;
        for (const auto& [offset, length] :
             {std::pair{slot_offset::snapshot, size_t{256}}, std::pair{slot_offset::names, size_t{1024}},
              std::pair{slot_offset::header, size_t{128}}, std::pair{slot_offset::lineBuffer, size_t{2048}}}) {
            const size_t n = std::min(length, size - pos);
            std::memcpy(file.data() + offset, data + pos, n);
            pos += n;
        }
    }
    SlotReadResult r = readSaveSlot(file);
    if (!r.slot) {
        if (r.error.empty()) std::abort();
        return 0;
    }
    const auto& n = r.slot->snapshot;
    if (n[snap::callDepth] < 0 || n[snap::callDepth] > 9) std::abort();
    if (n[snap::row] < 0 || n[snap::row] > kMaxCursorRow || n[snap::column] < 0 || n[snap::column] > 99) std::abort();
    if (n[snap::backlogLines] < 0 || n[snap::backlogLines] > 200) std::abort();
    if (n[snap::resumePos] < 0 || n[snap::resumePos] > n[snap::scriptSize]) std::abort();
    if (r.slot->names.spriteList.back() != '\0' || r.slot->lineBuffer.back() != '\0') std::abort();
    const std::vector<uint8_t> again = writeSaveSlot(*r.slot);
    if (again.size() != kSlotFileSize) std::abort();
    // Apart from the name fields' last bytes, which the reader ends with a NUL, the
    // bytes come back as they were.
    if (!std::equal(again.begin(), again.begin() + slot_offset::lineBuffer, file.begin())) std::abort();
    if (!std::equal(again.begin() + slot_offset::pageChars, again.end(), file.begin() + slot_offset::pageChars))
        std::abort();
    return 0;
}
