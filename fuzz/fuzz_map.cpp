// The click-map definition reader over arbitrary decoded "map" bytes. The first byte
// picks how long the looked-up name is, so names of every length get tried.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/MapDefinition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const size_t nameLength = data[0] % 8;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string_view name = rest.substr(0, std::min(nameLength, rest.size()));
    varnel::MapDefinition def;
    std::string error;
    if (varnel::readMapDefinition(rest, name, def, error)) {
        if (def.areas.size() > static_cast<size_t>(varnel::kMaxMapAreas)) std::abort();
        for (const varnel::MapArea& a : def.areas) {
            if (a.text[varnel::kMapAreaTextSize - 1] != '\0') std::abort();
            if (a.kind != varnel::MapAreaKind::Invalid && (a.rect.x0 > a.rect.x1 || a.rect.y0 > a.rect.y1)) std::abort();
            if (a.kind == varnel::MapAreaKind::ColourKey && (a.keyR > 15 || a.keyG > 15 || a.keyB > 15)) std::abort();
        }
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
