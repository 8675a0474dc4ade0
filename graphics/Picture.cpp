#include "graphics/Picture.h"

#include <cstdio>
#include <string>

#include "data/ShiftJis.h"
#include "graphics/JpegPicture.h"
#include "graphics/PackedPicture.h"
#include "common/Trace.h"

namespace varnel {

namespace {

// PictureSources, in search order.
constexpr std::initializer_list<ArchiveId> kPictureSources = {ArchiveId::Gjp, ArchiveId::Gra3, ArchiveId::Gra2,
                                                              ArchiveId::Gra1};

void reportFailure(const ArchiveSet& archives, const ArchiveLocation& where, std::string_view name,
                   const std::string& why)
{
    std::fprintf(stderr, "varnel: picture \"%.*s\" in %s: %s\n", static_cast<int>(name.size()), name.data(),
                 archives.archive(where.archive).fileName.c_str(), why.c_str());
}

}  // namespace

bool LoadPicture(const ArchiveSet& archives, std::string_view name, Surface& target)
{
    const std::optional<ArchiveLocation> where = archives.find(kPictureSources, name);
    if (!where) {
        // The target keeps its old picture, which would otherwise hide the fault.
        if (!name.empty() && !traceAbsentFile(sjisToUtf8(name)))
            traceHere("picture '" + sjisToUtf8(name) + "' not found");
        return false;
    }
    const std::optional<std::vector<uint8_t>> bytes = archives.read(*where);
    if (!bytes) {
        reportFailure(archives, *where, name, "entry cannot be read");
        return false;
    }
    // A damaged winner does not fall back to an older archive: the picture the game
    // asked for is the newest one, and showing a stale one instead would hide the fault.
    const DecodeStatus status = where->archive == ArchiveId::Gjp ? DecodeJpegPicture(*bytes, target)
                                                                 : DecodePackedPicture(*bytes, target);
    if (!status) {
        reportFailure(archives, *where, name, status.error);
        return false;
    }
    return true;
}

bool PictureExists(const ArchiveSet& archives, std::string_view name)
{
    return archives.find(kPictureSources, name).has_value();
}

}  // namespace varnel
