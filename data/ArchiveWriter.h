#pragma once
// Building archive files (the content tool's side of the archive format).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/Archive.h"

namespace varnel {

struct PackEntry {
    std::string name;  // Shift-JIS, stored as given (lookups ignore ASCII case)
    std::vector<uint8_t> bytes;
};

// Name field length of the typed archives the tool writes by default.
constexpr uint32_t kDefaultTypedNameLength = 32;

// Lays out a data archive: count, 64-byte records, then the entries' bytes in order.
// Returns an error message when a name is empty, holds a NUL or is longer than 55
// bytes, or the archive would exceed 4 GiB.
std::optional<std::string> buildDataArchive(const std::vector<PackEntry>& entries, std::vector<uint8_t>& out);
// Lays out a typed archive with name fields of `nameLength` bytes; names must fit in
// nameLength - 1 bytes.
std::optional<std::string> buildTypedArchive(const std::vector<PackEntry>& entries, uint32_t nameLength,
                                              std::vector<uint8_t>& out);

enum class ArchiveLayout { Data, Typed };

// Layout of an archive held whole in `bytes`: the one that parses without fault, the
// layout suggested by the file name (names beginning "vn_data" are data archives) when
// both or neither do. Empty `fileName` suggests the typed layout.
ArchiveLayout detectArchiveLayout(std::span<const uint8_t> bytes, const std::string& fileName);

// Parses a whole archive held in memory. Returns the fault of a damaged directory.
std::optional<std::string> parseArchive(std::span<const uint8_t> bytes, ArchiveLayout layout,
                                        std::vector<ArchiveEntry>& out);

}  // namespace varnel
