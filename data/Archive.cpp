/*
 * Finds the game's .vrl archives by fixed file names, reads each one's directory of named entries,
 * and reads an entry's bytes on request. The data archives use a fixed name field and record size;
 * the typed ones store the name field length after the entry count. openDataArchives and
 * openTypedArchives fill each Archive's path and entries. find then matches upper-cased names
 * across archives in a caller-given order, and read reopens the file to fetch one entry. An
 * archive that fails to open has no path, and a damaged one keeps its path but no entries, so find
 * never returns it.
 */
#include "data/Archive.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <filesystem>
#include <system_error>

#include "data/ArchiveDirectory.h"
#include "data/FilePtr.h"
#include "data/ShiftJis.h"

namespace varnel {

// Upper-cases ASCII letters only and skips the byte after each Shift-JIS lead byte. Directory
// names and searched names both pass through here, so "bg01.png" matches "BG01.PNG". A lead byte
// at the very end just ends the loop.
std::string upperSjis(std::string_view name)
{
    std::string out(name);
    for (size_t i = 0; i < out.size(); ++i) {
        uint8_t c = static_cast<uint8_t>(out[i]);
        if (isSjisLead(c)) {
            ++i;  // the trail byte may look like an ASCII letter; leave it alone
            continue;
        }
        if (c >= 'a' && c <= 'z')
            out[i] = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

const char* archiveFileName(ArchiveId id)
{
    // Indexed by ArchiveId, so this order must match the enum; the static_assert catches a count
    // mismatch but not a reordering.
    static constexpr const char* names[] = {
        "vn_data.vrl", "vn_data2.vrl",
        "vn_gra.vrl",  "vn_gra2.vrl",  "vn_gra3.vrl",
        "vn_gjp.vrl",
        "vn_wav1.vrl", "vn_wav2.vrl",  "vn_wav3.vrl", "vn_wav4.vrl", "vn_wav5.vrl",
        "vn_se0.vrl",  "vn_se1.vrl",   "vn_se2.vrl",
        "vn_ogg1.vrl", "vn_ogg2.vrl",  "vn_ogg3.vrl",
        "vn_bgm.vrl",  "vn_ogm.vrl",
        "vn_anim.vrl", "vn_anim2.vrl",
    };
    static_assert(std::size(names) == static_cast<size_t>(ArchiveId::Count));
    int i = static_cast<int>(id);
    // Ids outside the table give an empty name instead of indexing past it.
    if (i < 0 || i >= static_cast<int>(ArchiveId::Count))
        return "";
    return names[i];
}

// Each Archive starts with only its file name; the open calls fill in path and entries.
std::array<Archive, static_cast<int>(ArchiveId::Count)> makeArchiveTable()
{
    std::array<Archive, static_cast<int>(ArchiveId::Count)> table;
    for (int i = 0; i < static_cast<int>(ArchiveId::Count); ++i)
        table[static_cast<size_t>(i)].fileName = archiveFileName(static_cast<ArchiveId>(i));
    return table;
}

// ---------------------------------------------------------------------------------------
// Directory parsing over bytes

namespace {

// Header plus `count` records, or nothing when that overflows 64 bits: a name field
// length near 2^32 makes records of over 2^32 bytes, and 2^32 of them wrap around.
std::optional<uint64_t> directoryEndOf(uint64_t headerSize, uint64_t count, uint64_t recordSize)
{
    // __builtin_mul_overflow and __builtin_add_overflow (GCC and Clang) return true when the exact
    // result does not fit, so a wrap is refused instead of giving a small, wrong end.
    uint64_t records = 0;
    uint64_t end = 0;
    if (__builtin_mul_overflow(count, recordSize, &records) || __builtin_add_overflow(headerSize, records, &end))
        return std::nullopt;
    return end;
}

// Reads `count` records of `recordSize` bytes starting at `first`; the name field is the
// first `nameField` bytes, offset and size follow it.
std::optional<std::string> parseRecords(std::span<const uint8_t> bytes, uint64_t fileSize, uint64_t headerSize,
                                        uint32_t count, uint64_t nameField, std::vector<ArchiveEntry>& out)
{
    // out is cleared here and replaced with the full list only at the end, so every error return
    // leaves it empty.
    out.clear();
    const uint64_t recordSize = nameField + 8;
    std::optional<uint64_t> end = directoryEndOf(headerSize, count, recordSize);
    // The file size is checked before the buffer size, so a directory the file could never hold is
    // reported as not fitting rather than as cut short. With a header of h bytes, 3 records with a
    // 12-byte name field end at h + 60.
    if (!end || *end > fileSize)
        return "directory of " + std::to_string(count) + " entries of " + std::to_string(recordSize) +
               " bytes does not fit in the file (" + std::to_string(fileSize) + " bytes)";
    const uint64_t directoryEnd = *end;
    if (directoryEnd > bytes.size())
        return "directory cut short: " + std::to_string(bytes.size()) + " of " + std::to_string(directoryEnd) +
               " bytes present";
    std::vector<ArchiveEntry> entries;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = bytes.data() + headerSize + uint64_t{i} * recordSize;
        const uint8_t* nameEnd = nullptr;
        // A name must end with a NUL inside its field; a field with no NUL rejects the whole
        // archive.
        for (uint64_t k = 0; k < nameField; ++k) {
            if (record[k] == 0) {
                nameEnd = record + k;
                break;
            }
        }
        if (!nameEnd)
            return "entry " + std::to_string(i) + ": name has no NUL inside its " + std::to_string(nameField) +
                   "-byte field";
        ArchiveEntry entry;
        entry.name = upperSjis(std::string_view(reinterpret_cast<const char*>(record),
                                                static_cast<size_t>(nameEnd - record)));
        // Offset and size are little-endian 32-bit values right after the name field.
        entry.offset = readLE32(record + nameField);
        entry.size = readLE32(record + nameField + 4);
        // The sum is taken in 64 bits so that offset + size cannot wrap and slip under fileSize.
        if (uint64_t{entry.offset} + entry.size > fileSize)
            return "entry " + std::to_string(i) + " (" + sjisToUtf8(entry.name) + ") lies outside the file: offset " +
                   std::to_string(entry.offset) + ", size " + std::to_string(entry.size) + ", file " +
                   std::to_string(fileSize) + " bytes";
        entries.push_back(std::move(entry));
    }
    out = std::move(entries);
    return std::nullopt;
}

}  // namespace

// Works out from the header alone how many bytes the whole directory takes, so that readDirectory
// knows how much to read. Nothing is returned when the header is incomplete or the size overflows.
std::optional<uint64_t> dataDirectorySize(std::span<const uint8_t> bytes)
{
    if (bytes.size() < kDataHeaderSize)
        return std::nullopt;
    return directoryEndOf(kDataHeaderSize, readLE32(bytes.data()), kDataRecordSize);
}

std::optional<uint64_t> typedDirectorySize(std::span<const uint8_t> bytes)
{
    if (bytes.size() < kTypedHeaderSize)
        return std::nullopt;
    // A typed record is the header's name field length plus 8 bytes for offset and size.
    return directoryEndOf(kTypedHeaderSize, readLE32(bytes.data()), uint64_t{readLE32(bytes.data() + 4)} + 8);
}

std::optional<std::string> parseDataDirectory(std::span<const uint8_t> bytes, uint64_t fileSize,
                                              std::vector<ArchiveEntry>& out)
{
    out.clear();
    if (fileSize < kDataHeaderSize || bytes.size() < kDataHeaderSize)
        return "file too short for the entry count";
    return parseRecords(bytes, fileSize, kDataHeaderSize, readLE32(bytes.data()), kDataNameField, out);
}

std::optional<std::string> parseTypedDirectory(std::span<const uint8_t> bytes, uint64_t fileSize,
                                               std::vector<ArchiveEntry>& out)
{
    out.clear();
    if (fileSize < kTypedHeaderSize || bytes.size() < kTypedHeaderSize)
        return "file too short for the entry count and name length";
    uint32_t count = readLE32(bytes.data());
    uint32_t nameLength = readLE32(bytes.data() + 4);
    // A count of 0 with a name field of 0 passes and gives an empty directory.
    if (count > 0 && nameLength == 0)
        return "name field length 0 leaves no room for a name";
    return parseRecords(bytes, fileSize, kTypedHeaderSize, count, nameLength, out);
}

// ---------------------------------------------------------------------------------------
// Files

namespace {

std::optional<uint64_t> fileSizeOf(std::FILE* f)
{
    // The position is left back at the start, which readDirectory relies on when it reads the
    // header next.
    if (fseeko(f, 0, SEEK_END) != 0)
        return std::nullopt;
    off_t size = ftello(f);
    if (size < 0 || fseeko(f, 0, SEEK_SET) != 0)
        return std::nullopt;
    return static_cast<uint64_t>(size);
}

bool readExact(std::FILE* f, uint8_t* dst, size_t size)
{
    // A zero size returns true without calling fread, since an empty vector's data() may be null.
    return size == 0 || std::fread(dst, 1, size, f) == size;
}

enum class Layout { Data, Typed };

// Reads the directory of the archive at `path` into `out`. A damaged archive is reported
// once on stderr and leaves `out` empty. Returns false when the file cannot be opened.
bool readDirectory(const std::string& path, Layout layout, std::vector<ArchiveEntry>& out, bool* damaged = nullptr)
{
    out.clear();
    if (damaged)
        *damaged = false;
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return false;
    std::optional<std::string> fault;
    std::optional<uint64_t> fileSize = fileSizeOf(file.get());
    if (!fileSize) {
        fault = "cannot determine the file size";
    } else {
        // At most the header is read first. A file shorter than the header gives a short buffer,
        // which the size helpers refuse and the parsers report as too short.
        const size_t headerSize = layout == Layout::Data ? kDataHeaderSize : kTypedHeaderSize;
        std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(headerSize, *fileSize)));
        if (!readExact(file.get(), bytes.data(), bytes.size())) {
            fault = "read error";
        } else {
            std::optional<uint64_t> wanted = layout == Layout::Data ? dataDirectorySize(bytes) : typedDirectorySize(bytes);
            // Only grow the buffer to a directory the file can actually hold; the parser
            // then names the fault of anything larger.
            if (wanted && *wanted <= *fileSize) {
                // The rest lands just past the header bytes already held, read on from where the
                // file position stands.
                bytes.resize(static_cast<size_t>(*wanted));
                if (!readExact(file.get(), bytes.data() + headerSize, bytes.size() - headerSize))
                    fault = "read error";
            }
            if (!fault)
                fault = layout == Layout::Data ? parseDataDirectory(bytes, *fileSize, out)
                                               : parseTypedDirectory(bytes, *fileSize, out);
        }
    }
    // Any fault empties out, sets damaged and is printed once; the result is still true because
    // the file opened.
    if (fault) {
        out.clear();
        if (damaged)
            *damaged = true;
        std::fprintf(stderr, "%s: damaged archive: %s\n", path.c_str(), fault->c_str());
    }
    return true;
}

std::string joinPath(const std::string& dir, const std::string& fileName)
{
    // An empty dir leaves the bare file name, taken relative to the working directory.
    if (dir.empty())
        return fileName;
    return (std::filesystem::path(dir) / fileName).string();
}

bool isFile(const std::string& path)
{
    // The error_code overload keeps a failed check from throwing; an error counts as not a file.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// Whether the typed archive `id` may come from the alternative directory.
bool alternativeAllowed(ArchiveId id, const AlternativeDirCounts& counts)
{
    // indexIn gives an id's place within its group, and a group count of n allows that group's
    // first n archives: counts.gra of 2 allows Gra1 and Gra2 but not Gra3.
    auto indexIn = [id](ArchiveId first) { return static_cast<int>(id) - static_cast<int>(first); };
    switch (id) {
    case ArchiveId::Gra1: case ArchiveId::Gra2: case ArchiveId::Gra3:
        return indexIn(ArchiveId::Gra1) < counts.gra;
    case ArchiveId::Gjp:
        return counts.gjp != 0;
    case ArchiveId::Wav1: case ArchiveId::Wav2: case ArchiveId::Wav3: case ArchiveId::Wav4: case ArchiveId::Wav5:
        return indexIn(ArchiveId::Wav1) < counts.wav;
    case ArchiveId::Se1: case ArchiveId::Se2: case ArchiveId::Se3:
        return indexIn(ArchiveId::Se1) < counts.se;
    case ArchiveId::Ogg1: case ArchiveId::Ogg2: case ArchiveId::Ogg3:
        return indexIn(ArchiveId::Ogg1) < counts.ogg;
    // Bgm and Ogm may always come from the alternative directory; ids not listed, such as the data
    // archives, never may.
    case ArchiveId::Bgm: case ArchiveId::Ogm:
        return true;
    case ArchiveId::Anim1:
        return counts.anim > 0;
    case ArchiveId::Anim2:
        return counts.anim > 1;
    default:
        return false;
    }
}

}  // namespace

void ArchiveSet::openDataArchives(const std::string& dir)
{
    // The data archives are looked for only in dir. A damaged one keeps its path with no entries
    // and its damaged flag set; one that does not open loses its path.
    for (ArchiveId id : {ArchiveId::Data, ArchiveId::Data2}) {
        Archive& a = archive(id);
        a.fileName = archiveFileName(id);
        a.entries.clear();
        a.path = joinPath(dir, a.fileName);
        if (!readDirectory(a.path, Layout::Data, a.entries, &a.damaged))
            a.path.clear();
    }
}

void ArchiveSet::openTypedArchives(const std::string& alternativeDir, const AlternativeDirCounts& counts,
                                   const std::string& dir)
{
    // Walks every id from Gra1 to the end of the enum, which by the name table's order is every
    // archive but the two data ones. A file in dir always wins over the alternative directory.
    for (int i = static_cast<int>(ArchiveId::Gra1); i < static_cast<int>(ArchiveId::Count); ++i) {
        ArchiveId id = static_cast<ArchiveId>(i);
        Archive& a = archive(id);
        a.fileName = archiveFileName(id);
        a.entries.clear();
        a.path = joinPath(dir, a.fileName);
        if (!isFile(a.path)) {
            a.path.clear();
            // The setting carries its own trailing separator, so the two are joined as
            // they are; the default "NULL" then names a file that does not exist.
            if (alternativeAllowed(id, counts) && isFile(alternativeDir + a.fileName))
                a.path = alternativeDir + a.fileName;
        }
        if (a.path.empty())
            continue;
        // A file that exists but does not open loses its path; a damaged one keeps it with an
        // empty directory.
        if (!readDirectory(a.path, Layout::Typed, a.entries))
            a.path.clear();
    }
}

std::optional<ArchiveLocation> ArchiveSet::find(std::initializer_list<ArchiveId> order, std::string_view name) const
{
    // The name is upper-cased just as directory names were, so a plain comparison works. The first
    // archive in order that holds the name wins, and within it the first matching entry.
    const std::string wanted = upperSjis(name);
    for (ArchiveId id : order) {
        if (static_cast<int>(id) < 0 || static_cast<int>(id) >= static_cast<int>(ArchiveId::Count))
            continue;
        const std::vector<ArchiveEntry>& entries = archive(id).entries;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].name == wanted)
                return ArchiveLocation{id, static_cast<int>(i)};
        }
    }
    return std::nullopt;
}

std::optional<ArchiveLocation> ArchiveSet::findScript(std::string_view name) const
{
    // Data2 is searched first, so a script there shadows one of the same name in Data.
    return find({ArchiveId::Data2, ArchiveId::Data}, name);
}

std::optional<std::vector<uint8_t>> ArchiveSet::read(const ArchiveLocation& where) const
{
    // The location is checked again here, since a caller may pass any location.
    int id = static_cast<int>(where.archive);
    if (id < 0 || id >= static_cast<int>(ArchiveId::Count))
        return std::nullopt;
    const Archive& a = archives[static_cast<size_t>(id)];
    if (a.path.empty() || where.index < 0 || static_cast<size_t>(where.index) >= a.entries.size())
        return std::nullopt;
    const ArchiveEntry& e = a.entries[static_cast<size_t>(where.index)];
    // The archive is reopened on each read; no file handle is kept between calls.
    FilePtr file(std::fopen(a.path.c_str(), "rb"));
    if (!file)
        return std::nullopt;
    // The file may have changed since its directory was read; check again.
    std::optional<uint64_t> fileSize = fileSizeOf(file.get());
    if (!fileSize || uint64_t{e.offset} + e.size > *fileSize)
        return std::nullopt;
    if (fseeko(file.get(), static_cast<off_t>(e.offset), SEEK_SET) != 0)
        return std::nullopt;
    std::vector<uint8_t> bytes(e.size);
    if (!readExact(file.get(), bytes.data(), bytes.size()))
        return std::nullopt;
    return bytes;
}

std::optional<std::vector<uint8_t>> ArchiveSet::findAndRead(std::initializer_list<ArchiveId> order,
                                                            std::string_view name) const
{
    // Any failure, from a missing name to a short read, comes back as nullopt with no reason
    // given.
    std::optional<ArchiveLocation> where = find(order, name);
    if (!where)
        return std::nullopt;
    return read(*where);
}

}  // namespace varnel
