#pragma once
// Turning source files into archive entries and archives: the content tool's work,
// kept here so it can be tested without running the tool.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/ArchiveWriter.h"

namespace varnel {

// Whole-file I/O. Both return an error message naming the file.
std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& out);
std::optional<std::string> writeWholeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// The entry name of a source file: its file name without the last extension, converted
// to Shift-JIS.
std::optional<std::string> entryNameForFile(const std::filesystem::path& path, std::string& out);

// True for a script source: a ".txt" file (any case).
bool isScriptSource(const std::filesystem::path& path);

// Reads a source file into an entry. For a data archive, a script source (UTF-8 text)
// becomes a stored script entry; every other file is taken byte for byte. Errors name
// the file, and for text that Shift-JIS cannot hold, the line: "a.txt:12: ...". A script
// larger than the engine's 262,144-byte image is an error; each line longer than the
// 2047 bytes the engine keeps adds a warning "a.txt:12: line of N bytes ..." to
// `warnings` when given.
std::optional<std::string> makePackEntry(const std::filesystem::path& path, ArchiveLayout layout, PackEntry& out,
                                         std::vector<std::string>* warnings = nullptr);

// The limits the engine puts on a stored script entry (see makePackEntry).
std::optional<std::string> checkScriptLimits(const std::filesystem::path& path, const std::vector<uint8_t>& stored,
                                             std::vector<std::string>* warnings);

// Builds an archive from entries after checking names: each must fit its field and no
// two may be equal without regard to ASCII case (the second could never be found).
std::optional<std::string> buildArchive(const std::vector<PackEntry>& entries, ArchiveLayout layout,
                                        uint32_t nameLength, std::vector<uint8_t>& out);

// Source files -> archive bytes.
std::optional<std::string> packFiles(const std::vector<std::filesystem::path>& files, ArchiveLayout layout,
                                     uint32_t nameLength, std::vector<uint8_t>& out,
                                     std::vector<std::string>* warnings = nullptr);

}  // namespace varnel
