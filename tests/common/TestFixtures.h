#pragma once
// The files kept under tests/fixtures, read whole.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace varnel::test {

// The bytes of any file; empty when it is missing.
inline std::vector<uint8_t> fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The bytes of a file below the fixtures folder (`relative` like "audio/tone_mono.ogg");
// empty when it is missing, which the test then fails on.
inline std::vector<uint8_t> fixtureBytes(const std::string& relative)
{
    return fileBytes(std::filesystem::path(VARNEL_TEST_FIXTURES) / relative);
}

}  // namespace varnel::test
