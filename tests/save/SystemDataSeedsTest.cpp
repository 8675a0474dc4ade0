// The seeds of the fuzz target for "save0.dat" and "kaiso.dat". The fuzzer rarely
// grows an input to a whole file by itself, so the readers' whole-file paths are
// reached only from seeds that are whole files as the engine writes them: a global
// data file with its checksum, and play-list files with empty lists, full lists and
// names that fill their fields. (A seed is one control byte, then the file.)

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "data/SystemData.h"

namespace varnel {
namespace {

TEST(SystemDataSeeds, WholeFilesOfBothKindsAreAmongThem)
{
    const std::filesystem::path folder =
        std::filesystem::path(VARNEL_TEST_FIXTURES).parent_path().parent_path() / "fuzz" / "corpus" / "system_data";
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    int saveFiles = 0, emptyLists = 0, fullLists = 0, fieldLongNames = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> seed(std::istreambuf_iterator<char>(in), {});
        if (seed.empty()) continue;
        const std::span<const uint8_t> file = std::span(seed).subspan(1);
        SCOPED_TRACE(entry.path().filename().string());
        SystemData d;
        if (readSystemData(file, d) && file.size() == kSystemDataSize) {
            ++saveFiles;
            EXPECT_EQ(writeSystemData(d), std::vector<uint8_t>(file.begin(), file.end()));
        }
        RecollectionSlots k;
        if (!readKaiso(file, k)) continue;
        EXPECT_EQ(writeKaiso(k), std::vector<uint8_t>(file.begin(), file.end()));
        if (k == RecollectionSlots{}) ++emptyLists;
        bool full = true, longNames = false;
        for (size_t s = 0; s < k.scenes.size(); ++s) {
            full = full && k.scenes[s][24] != 0;
            longNames = longNames || std::strlen(k.names[s].data()) == k.names[s].size() - 1;
        }
        fullLists += full ? 1 : 0;
        fieldLongNames += longNames ? 1 : 0;
    }
    EXPECT_GE(saveFiles, 1);
    EXPECT_GE(emptyLists, 1);
    EXPECT_GE(fullLists, 1);
    EXPECT_GE(fieldLongNames, 1);
}

}  // namespace
}  // namespace varnel
