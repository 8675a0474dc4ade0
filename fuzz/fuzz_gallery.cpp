// The gallery viewer in the engine, headless, on a "view" definition made from the
// input: the view "VIEW_1" is opened and the pointer moves, presses and idle passes
// of the input drive it (hover, highlights and their fades, page turns, menu buttons,
// the picture display, the music room, Escape), as long as it stays open. This
// reaches what the definition reader's own target cannot: the places and sizes a
// definition gives, used by the hit tests, the plates, the digits and the caption.
//
// Speed: the game folder, its pictures, the platform and the engine with its start-up
// are made once per process; a run writes the small data archive with the input's
// definition, reads its index again and opens the view.
//
// Input: the definition text (Shift-JIS, lines ended by newlines or NULs) 0xFF events,
// three bytes each: what, then x and y.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "data/ArchiveWriter.h"
#include "data/MemorySettingsBackend.h"
#include "engine/Engine.h"
#include "extras/Extras.h"
#include "extras/GalleryScreen.h"
#include "fuzz/FuzzGame.h"
#include "platform/headless/HeadlessPlatform.h"
#include "script/VariableBank.h"

namespace {

using namespace varnel;
using namespace varnel::fuzz;

constexpr size_t kMaxEvents = 64;

const char kConfig[] = "TITLE:gallery\nMAKER_REG:Software\\Fuzz\\Gallery\nGAME_ID:GALLERY\nEND\n";

std::vector<uint8_t> dataArchive(const std::vector<uint8_t>& view)
{
    std::vector<uint8_t> bytes;
    if (buildDataArchive({{"_config", storedText(kConfig)}, {"main", storedText("\\\n")}, {"view", view}}, bytes))
        std::abort();
    return bytes;
}

// The game (pages, plates, a digit strip, story pictures; a tall and a wide one that
// scroll), the platform and the started engine, made once.
struct Fixture {
    std::filesystem::path dir;
    HeadlessPlatform platform{HeadlessOptions{}};
    MemorySettingsBackend settings;
    std::unique_ptr<Engine> engine;

    Fixture()
    {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        dir = base / ("varnel-fuzz-gallery-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // Small pictures where the size does not matter (a page smaller than the screen
        // leaves the rest black): decoding full-screen ones would take most of a run.
        const std::vector<PackEntry> pictures = {
            {"PG_N", solid(96, 64, 0x102030)},   {"PG_H", solid(96, 64, 0xC0D0E0)},
            {"PLATE", solid(40, 30, 0x405060)},  {"PLATE2", solid(40, 30, 0x606060)},
            {"DIGITS", solid(16, 100, 0x808080)}, {"AEV1", solid(64, 48, 0x010203)},
            {"AEV2", solid(32, 24, 0x030201)},   {"ATALL", solid(8, 700, 0x112233)},
            {"AWIDE", solid(900, 8, 0x332211)},
        };
        std::vector<uint8_t> bytes;
        if (buildTypedArchive(pictures, kDefaultTypedNameLength, bytes)) std::abort();
        writeFile(dir / "vn_gra.vrl", bytes);
        writeFile(dir / "vn_data.vrl", dataArchive(storedText("")));
        EngineOptions o;
        o.gameDir = dir.string();
        o.saveDir = dir.string();
        engine = std::make_unique<Engine>(platform, settings, o);
        engine->startUp();
        if (engine->startFailed) std::abort();
    }
    ~Fixture()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// The view is left behind whatever the input did to it.
void reset(Engine& e)
{
    EngineState& s = e.state;
    ForgetGallery(e);
    s.extras.gallery = GalleryState{};
    s.runMode = RunMode::Story;
    s.extrasMode = 0;
    s.modalBusy = false;
    s.vars.galleryFlags.fill(0);
    s.vars.E.fill(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture fixture;
    Engine& e = *fixture.engine;
    EngineState& s = e.state;

    size_t split = 0;
    while (split < size && data[split] != 0xFF) ++split;
    const std::string view(reinterpret_cast<const char*>(data), split);
    const uint8_t* events = data + std::min(split + 1, size);
    const size_t eventBytes = size - std::min(split + 1, size);

    writeFile(fixture.dir / "vn_data.vrl", dataArchive(storedText(view)));
    s.archives.openDataArchives(fixture.dir.string());
    StartExtras(e);
    // Some pictures seen and scenes unlocked, so that items are complete or partly so.
    for (size_t i = 0; i < eventBytes && i < 8; ++i) {
        setFlag(s.vars.galleryFlags, events[i] % 16, true, kGalleryFlagCount);
        setFlag(s.vars.E, events[i] % 32, true);
    }

    if (OpenView(e, "VIEW_1")) {
        for (size_t i = 0; i + 2 < eventBytes && i / 3 < kMaxEvents; i += 3) {
            if (s.runMode != RunMode::GalleryViewer || !s.extras.gallery.open) break;
            const uint8_t what = events[i];
            int x = events[i + 1] * 800 / 255, y = events[i + 2] * 600 / 255;
            switch (what % 8) {
                case 0: e.onMouseMove(x, y); break;
                case 1:
                    e.onMouseDown(MouseButton::Left, x, y);
                    e.onMouseUp(MouseButton::Left, x, y);
                    break;
                case 2:
                    e.onMouseDown(MouseButton::Right, x, y);
                    e.onMouseUp(MouseButton::Right, x, y);
                    break;
                case 3:
                case 4: GalleryIdle(e); break;
                case 5:
                    e.onKeyDown(Key::Escape, false);
                    e.onKeyUp(Key::Escape);
                    break;
                case 6: OpenView(e, "VIEW_" + std::to_string(x % 4)); break;
                default:
                    // Far off the screen, both ways, as far as a platform reports a
                    // pointer (the headless driver takes up to a billion).
                    x = (events[i + 1] - 128) * 7812500;
                    y = (events[i + 2] - 128) * 7812500;
                    e.onMouseMove(x, y);
                    e.onMouseDown(MouseButton::Left, x, y);
                    break;
            }
        }
    }
    reset(e);
    return 0;
}
