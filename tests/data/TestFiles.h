#pragma once
// Helpers shared by the data tests: a temporary folder and little-endian byte building.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "data/ContentPacking.h"

namespace varnel::datatest {

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "varnel-data-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        path_ = made ? std::filesystem::path(made) : std::filesystem::path();
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    void write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::filesystem::create_directories((path_ / name).parent_path());
        writeWholeFile(path_ / name, bytes);
    }
    void write(const std::string& name, const std::string& text) const
    {
        write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }

private:
    std::filesystem::path path_;
};

// Appends little-endian fields and fixed-width names.
struct Bytes {
    std::vector<uint8_t> v;

    Bytes& u32(uint32_t x)
    {
        for (int i = 0; i < 4; ++i)
            v.push_back(static_cast<uint8_t>(x >> (8 * i)));
        return *this;
    }
    // `name` padded with NULs to `width` bytes (not ended by a NUL if it fills the field).
    Bytes& name(const std::string& s, size_t width)
    {
        for (size_t i = 0; i < width; ++i)
            v.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
        return *this;
    }
    Bytes& raw(const std::string& s)
    {
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
};

}  // namespace varnel::datatest
