#pragma once
// Random-access bytes of one archive entry. The music stream reads its coded data
// a second at a time, so it takes a source rather than a whole copy of the entry.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace varnel {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Copies up to out.size() bytes starting at `offset`; returns how many were copied
    // (fewer at the end of the source, 0 past it or on a read error).
    virtual size_t readAt(uint64_t offset, std::span<uint8_t> out) = 0;
    virtual uint64_t size() const = 0;
};

class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    size_t readAt(uint64_t offset, std::span<uint8_t> out) override;
    uint64_t size() const override { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
};

// One entry of an archive file: `size` bytes at `base`. The file stays open while
// the source lives (the stream reads from it every second).
class FileByteSource final : public ByteSource {
public:
    static std::unique_ptr<FileByteSource> open(const std::string& path, uint64_t base, uint64_t size);
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;
    size_t readAt(uint64_t offset, std::span<uint8_t> out) override;
    uint64_t size() const override { return size_; }

private:
    FileByteSource(std::FILE* file, uint64_t base, uint64_t size) : file_(file), base_(base), size_(size) {}
    std::FILE* file_ = nullptr;
    uint64_t base_ = 0;
    uint64_t size_ = 0;
};

}  // namespace varnel
