// The settings store's INI files as a player or a broken disk may leave them: every
// value reads back as text or as missing, and the start-up reading either succeeds
// (values clamped into their ranges) or names the malformed integer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "data/GameDefinition.h"
#include "data/SettingsStore.h"
#include "platform/common/QtSettingsBackend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace varnel;
    static const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("varnel-fuzz-settings-" + std::to_string(::getpid()));
    // A backend of its own each run, as each start of the game has: what it keeps of
    // one run is freed with it.
    QtSettingsBackend backend(root.string());
    static unsigned run = 0;
    // A file of its own each run, 64 in turn: the backend keeps what it read and reads a
    // file again only once its size, times or inode show it changed.
    const std::string keyPath = "Software\\Fuzz\\G" + std::to_string(run++ % 64);
    const std::filesystem::path file = backend.filePath(keyPath);
    // The folder stays from one run to the next, as a player's settings folder does.
    static const bool folderMade = std::filesystem::create_directories(file.parent_path());
    (void)folderMade;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    GameDefinition def;
    def.makerReg = keyPath;
    def.gameId = "GAME";
    SettingsStore store;
    std::optional<std::string> error = store.readAll(backend, def, 1920, 1080, 808, 651);
    if (!error) {
        if (store.sMode < 0 || store.sMode > 2 || store.fontSize < 1 || store.fontSize > 256 || store.txbgA2 < 0 ||
            store.txbgA2 > 255 || store.vol[0] > 0 || store.vol[0] < -10000)
            std::abort();
    }
    (void)backend.value(keyPath, "General", "x");
    (void)backend.value(keyPath, "GAME", "PlayerName");
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return 0;
}
