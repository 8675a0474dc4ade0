#pragma once
// Parsing of archive directories from bytes. Shared by ArchiveSet (which reads the
// directory from a file) and the content tool and fuzzer (which hold whole files).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/Archive.h"

namespace varnel {

constexpr uint32_t kDataNameField = 56;     // name bytes of a data-archive record
constexpr uint32_t kDataRecordSize = 64;    // name, offset, size
constexpr uint32_t kDataHeaderSize = 4;     // entry count
constexpr uint32_t kTypedHeaderSize = 8;    // entry count, name field length

// `bytes` holds the start of an archive file of `fileSize` bytes: at least its header and
// directory (a whole file is fine). On success fills `out` in directory order with
// upper-cased names and returns nothing; on a damaged directory returns a one-line
// description of the fault and leaves `out` empty. Never reads outside `bytes`.
//
// A directory is damaged when it does not fit in the file, when `bytes` stops before the
// directory does, when a name has no NUL inside its field, or when an entry's bytes lie
// outside the file.
std::optional<std::string> parseDataDirectory(std::span<const uint8_t> bytes, uint64_t fileSize,
                                              std::vector<ArchiveEntry>& out);
std::optional<std::string> parseTypedDirectory(std::span<const uint8_t> bytes, uint64_t fileSize,
                                               std::vector<ArchiveEntry>& out);

// Size of the header plus directory that the header at the start of `bytes` declares,
// or nothing when `bytes` is shorter than the header or the size overflows 64 bits.
std::optional<uint64_t> dataDirectorySize(std::span<const uint8_t> bytes);
std::optional<uint64_t> typedDirectorySize(std::span<const uint8_t> bytes);

inline uint32_t readLE32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace varnel
