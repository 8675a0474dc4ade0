// The gallery definition reader over arbitrary decoded "view" bytes. Whatever it reads
// must stay inside the limits the gallery screen indexes by.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "extras/ViewDefinition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const varnel::ViewDefinition def =
        varnel::readViewDefinition(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const varnel::DefinitionProblem& p : def.problems)
        if (p.line < 1 || p.message.empty()) std::abort();
    for (const varnel::View& v : def.views) {
        if (v.setCount != static_cast<int>(v.sets.size()) || v.setCount > varnel::kMaxViewSets) std::abort();
        if (static_cast<int>(v.type) < 0 || static_cast<int>(v.type) > 3) std::abort();
        for (const varnel::ViewSet& set : v.sets)
            for (const varnel::ViewItem& item : set.items) {
                if (item.pictures.size() > static_cast<size_t>(varnel::kMaxItemPictures)) std::abort();
                // An item's pictures are its stretch of the view's numbering.
                for (size_t k = 0; k < item.pictures.size(); ++k) {
                    const size_t n = static_cast<size_t>(item.firstPicture) + k;
                    if (n >= v.pictures.size() || v.pictures[n] != item.pictures[k]) std::abort();
                }
                if (v.type == varnel::ViewType::Scenes && item.defined && (item.eFlag < 0 || item.eFlag > 999))
                    std::abort();
            }
    }
    return 0;
}
