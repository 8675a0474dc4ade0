#pragma once
// Packed archives (".vrl"): a directory of named entries followed by their bytes.
// The engine reads every directory once at start-up into an index and afterwards
// reads entries straight from the file at their recorded offset.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

struct ArchiveEntry {
    std::string name;  // stored name upper-cased (ASCII letters only; Shift-JIS pairs untouched)
    uint32_t offset = 0;
    uint32_t size = 0;
};

// Every archive file the engine knows, in the order of the families below.
enum class ArchiveId : int {
    Data = 0, Data2,
    Gra1, Gra2, Gra3,
    Gjp,
    Wav1, Wav2, Wav3, Wav4, Wav5,
    Se1, Se2, Se3,
    Ogg1, Ogg2, Ogg3,
    Bgm, Ogm,
    Anim1, Anim2,
    Count
};

struct ArchiveLocation {
    ArchiveId archive = ArchiveId::Data;
    int index = -1;  // entry index within the archive's index
};

struct Archive {
    std::string fileName;  // "vn_data.vrl" ...
    std::string path;      // path it was opened from; empty when not found
    bool damaged = false;  // the file is there but its directory could not be read
    std::vector<ArchiveEntry> entries;
};

// Which archives may come from the alternative directory ("CDDir").
struct AlternativeDirCounts {
    int gra = 0, gjp = 0, wav = 0, se = 0, ogg = 0, anim = 0;
};

// The archive file name of `id`, e.g. "vn_se0.vrl" for ArchiveId::Se1.
const char* archiveFileName(ArchiveId id);
// One Archive per id with its file name filled in and nothing opened.
std::array<Archive, static_cast<int>(ArchiveId::Count)> makeArchiveTable();

struct ArchiveSet {
    std::array<Archive, static_cast<int>(ArchiveId::Count)> archives = makeArchiveTable();

    // Reads the directories of "vn_data.vrl" and "vn_data2.vrl" from `dir` ("" = current directory).
    void openDataArchives(const std::string& dir = {});
    // Reads every typed archive directory; `alternativeDir` is the "CDDir" setting, used
    // verbatim as a prefix (a value of "NULL" names nothing that exists).
    void openTypedArchives(const std::string& alternativeDir, const AlternativeDirCounts& counts,
                           const std::string& dir = {});

    // Searches the given archives in order; within one index the first entry whose
    // upper-cased name equals the upper-cased `name` wins.
    std::optional<ArchiveLocation> find(std::initializer_list<ArchiveId> order, std::string_view name) const;
    // "vn_data2.vrl" first, then "vn_data.vrl".
    std::optional<ArchiveLocation> findScript(std::string_view name) const;
    // Reads an entry's bytes by opening the archive file anew. Empty optional when the
    // file cannot be read or the entry lies outside it.
    std::optional<std::vector<uint8_t>> read(const ArchiveLocation& where) const;
    // find, then read: the bytes of the first match in `order`.
    std::optional<std::vector<uint8_t>> findAndRead(std::initializer_list<ArchiveId> order,
                                                    std::string_view name) const;

    const Archive& archive(ArchiveId id) const { return archives[static_cast<size_t>(id)]; }
    Archive& archive(ArchiveId id) { return archives[static_cast<size_t>(id)]; }
    const ArchiveEntry& entry(const ArchiveLocation& where) const
    {
        return archive(where.archive).entries[static_cast<size_t>(where.index)];
    }
};

// Upper-cases ASCII letters, leaving both bytes of a Shift-JIS pair untouched.
std::string upperSjis(std::string_view name);

}  // namespace varnel
