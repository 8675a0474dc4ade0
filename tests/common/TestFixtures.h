#pragma once
// The files kept under tests/fixtures, read whole.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace varnel::test {

// The bytes of a file below the fixtures folder (`relative` like "audio/tone_mono.ogg");
// empty when it is missing, which the test then fails on.
inline std::vector<uint8_t> fixtureBytes(const std::string& relative)
{
    std::ifstream in(std::filesystem::path(VARNEL_TEST_FIXTURES) / relative, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace varnel::test
