/*
 * Two ByteSource readers, one over an owned byte copy and one over a window of an open archive
 * file. Both clamp each read to their size, so callers read freely past the end and get a short or
 * zero count.
 */
#include "audio/ByteSource.h"

#include <algorithm>
#include <cstring>

namespace varnel {

size_t MemoryByteSource::readAt(uint64_t offset, std::span<uint8_t> out)
{
    if (offset >= bytes_.size())
        return 0;
    // Clamped to the bytes left, so a read near the end returns fewer bytes.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(out.size(), bytes_.size() - offset));
    std::memcpy(out.data(), bytes_.data() + offset, n);
    return n;
}

std::unique_ptr<FileByteSource> FileByteSource::open(const std::string& path, uint64_t base, uint64_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return nullptr;
    // An entry that claims more bytes than the file holds is cut at the file's end.
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long end = std::ftell(file);
        if (end >= 0) {
            const auto fileSize = static_cast<uint64_t>(end);
            // If seeking or ftell fails, the claimed size stands unchecked.
            size = base >= fileSize ? 0 : std::min(size, fileSize - base);
        }
    }
    return std::unique_ptr<FileByteSource>(new FileByteSource(file, base, size));
}

FileByteSource::~FileByteSource()
{
    if (file_)
        std::fclose(file_);
}

size_t FileByteSource::readAt(uint64_t offset, std::span<uint8_t> out)
{
    if (offset >= size_)
        return 0;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(out.size(), size_ - offset));
    // Seeks on every read, so no read depends on where an earlier one left the file.
    if (std::fseek(file_, static_cast<long>(base_ + offset), SEEK_SET) != 0)
        return 0;
    return std::fread(out.data(), 1, n, file_);
}

}  // namespace varnel
