/*
 * Builds data and typed archive images in memory and tells which of the two layouts a held file
 * uses. Both builders go through layOut, which checks every name, sizes the whole image, writes
 * the header, then one record of name, offset and size per entry, with the entries' bytes after
 * the directory in input order. detectArchiveLayout parses with both directory parsers and turns
 * to the file name only when they do not decide.
 */
#include "data/ArchiveWriter.h"

#include <algorithm>

#include "data/ArchiveDirectory.h"
#include "data/ShiftJis.h"

namespace varnel {
namespace {

// Overwrites four bytes already in out, lowest byte first; out must be at least at + 4 bytes long.
void putLE32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
    out[at + 2] = static_cast<uint8_t>(value >> 16);
    out[at + 3] = static_cast<uint8_t>(value >> 24);
}

std::optional<std::string> checkName(const std::string& name, uint32_t nameField)
{
    if (name.empty())
        return std::string("empty entry name");
    if (name.find('\0') != std::string::npos)
        return "entry name '" + sjisToUtf8(name) + "' holds a NUL byte";
    // One byte of the field is kept for the terminating NUL, so a 56-byte field takes names of at
    // most 55 bytes.
    if (name.size() + 1 > nameField)
        return "entry name '" + sjisToUtf8(name) + "' is " + std::to_string(name.size()) +
               " bytes long; at most " + std::to_string(nameField == 0 ? 0 : nameField - 1) + " fit";
    return std::nullopt;
}

std::optional<std::string> layOut(const std::vector<PackEntry>& entries, uint64_t headerSize, uint32_t nameField,
                                  std::vector<uint8_t>& out, uint32_t typedNameLength, bool typed)
{
    out.clear();
    const uint64_t recordSize = uint64_t{nameField} + 8;
    // All names are checked before anything is sized, so a bad name returns with out left empty.
    for (const PackEntry& e : entries) {
        if (std::optional<std::string> error = checkName(e.name, nameField))
            return error;
    }
    if (entries.size() > UINT32_MAX)
        return std::string("too many entries");
    uint64_t total = headerSize + entries.size() * recordSize;
    for (const PackEntry& e : entries)
        total += e.bytes.size();
    // Offsets and sizes are stored in 32 bits, so the whole image must stay within that range, not
    // only each entry.
    if (total > UINT32_MAX)
        return "archive of " + std::to_string(total) + " bytes exceeds the 4 GiB the format can address";
    // Zero filling pads each name field after its name, which supplies the NUL the parsers
    // require.
    out.assign(static_cast<size_t>(total), 0);
    putLE32(out, 0, static_cast<uint32_t>(entries.size()));
    if (typed)
        putLE32(out, 4, typedNameLength);
    // Example: a data archive with entries of 10 and 20 bytes has its directory end at 4 + 2 * 64
    // = 132, so the entries land at 132 and 142 and total is 162.
    size_t dataPos = static_cast<size_t>(headerSize + entries.size() * recordSize);
    for (size_t i = 0; i < entries.size(); ++i) {
        const PackEntry& e = entries[i];
        size_t record = static_cast<size_t>(headerSize + i * recordSize);
        std::copy(e.name.begin(), e.name.end(), out.begin() + static_cast<std::ptrdiff_t>(record));
        putLE32(out, record + nameField, static_cast<uint32_t>(dataPos));
        putLE32(out, record + nameField + 4, static_cast<uint32_t>(e.bytes.size()));
        std::copy(e.bytes.begin(), e.bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(dataPos));
        dataPos += e.bytes.size();
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> buildDataArchive(const std::vector<PackEntry>& entries, std::vector<uint8_t>& out)
{
    return layOut(entries, kDataHeaderSize, kDataNameField, out, 0, false);
}

std::optional<std::string> buildTypedArchive(const std::vector<PackEntry>& entries, uint32_t nameLength,
                                              std::vector<uint8_t>& out)
{
    // Two bytes are the least that hold one name byte plus its NUL.
    if (nameLength < 2)
        return "name field length " + std::to_string(nameLength) + " leaves no room for a name";
    return layOut(entries, kTypedHeaderSize, nameLength, out, nameLength, true);
}

std::optional<std::string> parseArchive(std::span<const uint8_t> bytes, ArchiveLayout layout,
                                        std::vector<ArchiveEntry>& out)
{
    return layout == ArchiveLayout::Data ? parseDataDirectory(bytes, bytes.size(), out)
                                         : parseTypedDirectory(bytes, bytes.size(), out);
}

ArchiveLayout detectArchiveLayout(std::span<const uint8_t> bytes, const std::string& fileName)
{
    std::string base = fileName;
    if (size_t slash = base.find_last_of("/\\"); slash != std::string::npos)
        base = base.substr(slash + 1);
    // Only the part after the last slash or backslash is compared, ignoring case, so
    // "dir\Vn_Data2.vrl" suggests the data layout.
    const ArchiveLayout suggested = upperSjis(base).rfind("VN_DATA", 0) == 0 ? ArchiveLayout::Data : ArchiveLayout::Typed;
    std::vector<ArchiveEntry> scratch;
    const bool dataOk = !parseDataDirectory(bytes, bytes.size(), scratch);
    const bool typedOk = !parseTypedDirectory(bytes, bytes.size(), scratch);
    // When exactly one parse succeeds it decides; when both or neither do, the name's suggestion
    // is used.
    if (dataOk != typedOk)
        return dataOk ? ArchiveLayout::Data : ArchiveLayout::Typed;
    return suggested;
}

}  // namespace varnel
