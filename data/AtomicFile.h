#pragma once
// Writing a file so that a crash, a full disk or a power cut never leaves it half
// written: the bytes go to a temporary file in the same folder, are flushed to the
// disk, and the temporary file is renamed over the old one. Until the rename the old
// file stays as it was.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace varnel {

// Nullopt on success; otherwise what failed, and the old file is untouched.
std::optional<std::string> writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes);

// The same, except that a file already holding exactly `bytes` is left as it is: files
// the game writes at every sync of its global data mostly come out unchanged, and each
// write waits for the disk.
std::optional<std::string> writeFileIfChanged(const std::string& path, std::span<const uint8_t> bytes);

// The whole file, or nullopt when it cannot be opened. At most `limit` bytes are read.
// Anything that is not a regular file (a FIFO, a device, a folder) is not opened and
// reads as empty.
std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path, size_t limit = 1u << 20);

// Whether writes wait for the disk (fsync). Benchmarks turn it off to measure the
// engine's own work; the engine never does.
void setDurableWrites(bool on);

// For tests: the next writes fail after `bytes` bytes as a full disk would (ENOSPC);
// nullopt ends the simulation.
void simulateFullDiskAfter(std::optional<size_t> bytes);

// For tests: a disk with `bytes` free that the next writes share (temporary files
// included); a write that needs more fails as on a full disk. Nullopt ends it.
void simulateFreeSpace(std::optional<size_t> bytes);

}  // namespace varnel
