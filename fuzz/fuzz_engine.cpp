// The whole engine, headless, on a small game made from the input: the game
// definition, the script "main" and a picture entry are built into archives, then the
// engine starts up and runs its idle passes and 55 ms ticks in virtual time, with a
// few clicks, keys and waits, until its input ends and it closes. This reaches what
// the script target cannot: start-up from a hostile definition, the scene, the
// message window and the text flow over time, the timer and picture decoding.
//
// Speed matters more than anything else here: the game folder, the shared pictures
// and their archive entries are made once per process (in memory where the system
// has a memory-backed folder), so are the platform, the engine, its surfaces and its
// font; a run is bounded in engine time and frees what it allocated (libFuzzer runs
// an input that ends with more allocations than frees once more, then a leak check);
// and the process's working folder is never touched, so relative corpus paths keep
// working.
//
// Input: sections separated by the byte 0xFF (which Shift-JIS text never holds):
//   definition text (Shift-JIS, one "KEY:value" a line) 0xFF main script (Shift-JIS)
//   0xFF bytes of the picture entry "B_FUZZ" 0xFF player input, two bytes an event.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "data/ArchiveWriter.h"
#include "data/MemorySettingsBackend.h"
#include "data/ScriptCoding.h"
#include "engine/Engine.h"
#include "fuzz/FuzzGame.h"
#include "graphics/Canvas.h"
#include "graphics/PackedPicture.h"
#include "graphics/PackedPictureEncoder.h"
#include "graphics/Surfaces.h"
#include "platform/headless/HeadlessPlatform.h"

namespace {

using namespace varnel;
using namespace varnel::fuzz;

// Engine time a run may take at most: 150 idle passes.
constexpr uint64_t kRunLimitMs = 3000;

// The bound, or the one VARNEL_FUZZ_ENGINE_MS names (to compare what other bounds
// reach; read once).
uint64_t runLimitMs()
{
    static const uint64_t limit = [] {
        const char* text = std::getenv("VARNEL_FUZZ_ENGINE_MS");
        char* end = nullptr;
        const unsigned long long v = text ? std::strtoull(text, &end, 10) : 0;
        return text && *text && end && *end == 0 && v > 0 ? static_cast<uint64_t>(v) : kRunLimitMs;
    }();
    return limit;
}

// Screen-sized pixel blocks kept for reuse between runs (about 1.4 MB each).
constexpr size_t kKeptPictureBlocks = 32;

// The character every run ends on (hiragana "a").
constexpr uint32_t kSettledGlyph = 0x82A0;

// The game folder (memory-backed where the system has one) and the pictures every
// run shares, made once.
struct Fixture {
    std::filesystem::path dir;
    std::filesystem::path workingFolder;  // where the fuzzer was started: runs leave it alone
    std::vector<PackEntry> pictures;

    Fixture()
    {
        // Every run builds the same screen-sized pictures again: reusing the blocks
        // spares a page fault on every page of each.
        pixel_storage::keepReleased(kKeptPictureBlocks);
        std::error_code ec;
        workingFolder = std::filesystem::current_path(ec);
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        dir = base / ("varnel-fuzz-engine-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        pictures = {
            {"A_BG", solid(800, 600, 0x305070)},     {"A_BG2", solid(800, 600, 0x703050)},
            {"BAOI", solid(80, 300, 0x0000C0)},      {"MAOI", solid(80, 300, 0xFFFFFF)},
            {"BREN", solid(60, 200, 0x00C000)},      {"MREN", solid(60, 200, 0x808080)},
            {"sys_tw", solid(700, 300, 0x202020)},   {"sys_tw1", solid(700, 150, 0x404040)},
            {"sys_clickw", solid(96, 24, 0xFFFFFF)}, {"WIPE1", solid(800, 600, 0x808080)},
        };
    }
};

// The platform, settings store and engine live for the whole process; every input
// restarts them.
struct Runner {
    HeadlessPlatform platform{HeadlessOptions{}};
    MemorySettingsBackend settings;
    Engine engine;

    explicit Runner(const std::filesystem::path& dir) : engine(platform, settings, optionsFor(dir)) {}

    static EngineOptions optionsFor(const std::filesystem::path& dir)
    {
        EngineOptions o;
        o.gameDir = dir.string();
        o.saveDir = dir.string();
        return o;
    }
    // A fresh engine state for the next input, keeping only what start-up sets up the
    // same way every time: the screen-sized surfaces (start-up clears them) and the
    // glyph renderer with its font and the characters it rendered for it. Done right
    // after a run, so that what the run allocated is freed within it: libFuzzer runs
    // every input that ends with more allocations than frees a second time, and then a
    // leak check, which would double the cost of most inputs. The old state is
    // destroyed, not assigned over: a moved-in empty string keeps the old one's buffer.
    void freshState()
    {
        Surfaces surfaces = std::move(engine.state.surfaces);
        GlyphRenderer glyphs = std::move(engine.state.glyphs);
        std::destroy_at(&engine.state);
        std::construct_at(&engine.state);
        // Back to their start-up sizes now, so that pictures the run loaded into them
        // (sprites, the parts sheet) are given back within the run. Clearing the
        // others is left to the next start-up, which does it anyway.
        RestoreSurfaceSizes(surfaces);
        engine.state.surfaces = std::move(surfaces);
        engine.state.glyphs = std::move(glyphs);
        // The font engine holds the bitmap of the character it drew last until it draws
        // the next, and the renderer its copy: end every run on the same character, so
        // that those buffers stand the same at the end of every run, whatever it drew.
        GlyphRenderer& kept = engine.state.glyphs;
        if (kept.source) kept.source->glyph(kSettledGlyph, kept.scratch);
        ReleasePackedPictureBuffers();
        settings.values.clear();
        platform.releaseRun();
    }
    static Runner& instance(const std::filesystem::path& dir)
    {
        static Runner runner(dir);
        return runner;
    }
};

// Splits at 0xFF into at most `count` parts; the last part keeps the rest.
std::vector<std::vector<uint8_t>> split(const uint8_t* data, size_t size, size_t count)
{
    std::vector<std::vector<uint8_t>> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && parts.size() < count) {
            parts.emplace_back();
            continue;
        }
        parts.back().push_back(data[i]);
    }
    parts.resize(count);
    return parts;
}

std::vector<InputCommand> inputFrom(const std::vector<uint8_t>& bytes)
{
    static const Key keys[] = {Key::Enter, Key::Escape, Key::Space, Key::Ctrl, Key::PageUp, Key::PageDown,
                               Key::Up,    Key::Down,   Key::Home,  Key::End,  Key::Tab,    Key::F1};
    std::vector<InputCommand> out;
    for (size_t i = 0; i + 1 < bytes.size() && out.size() < 24; i += 2) {
        const uint8_t kind = bytes[i] % 8, v = bytes[i + 1];
        InputCommand c;
        switch (kind) {
            case 0:
                c.kind = InputCommand::Kind::Wait;
                c.a = v * 4;
                break;
            case 1:
            case 2:
            case 3:
                c.kind = InputCommand::Kind::Click;
                c.a = (v * 37) % 800;
                c.b = (v * 53) % 600;
                c.button = kind == 1 ? MouseButton::Left : kind == 2 ? MouseButton::Right : MouseButton::Middle;
                break;
            case 4:
                if (v >= 0xC0) {
                    // The game controller, garbage included: button and axis numbers run
                    // one past the last, values over the whole range, and its loss.
                    c.kind = InputCommand::Kind::Pad;
                    c.c = v % 5;  // PadPress, PadDown, PadUp, PadAxisMove or PadLost
                    c.a = (v >> 2) % 16;
                    c.b = (v * 1031) % 65536 - 32768;
                    break;
                }
                c.kind = InputCommand::Kind::Key;
                c.key = keys[v % std::size(keys)];
                break;
            case 5:
                c.kind = InputCommand::Kind::Wheel;
                c.a = (v & 1) ? 120 : -120;
                break;
            case 6:
                c.kind = InputCommand::Kind::Move;
                c.a = (v * 71) % 800;
                c.b = (v * 29) % 600;
                break;
            default:
                c.kind = InputCommand::Kind::Settle;
                c.a = 50 + v * 4;
                break;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture fixture;
    const auto parts = split(data, size, 4);
    if (parts[1].size() > 16384) return 0;  // bounded work per run

    std::vector<uint8_t> bytes;
    if (buildDataArchive({{"_config", storedText(parts[0])}, {"main", storedText(parts[1])}}, bytes)) return 0;
    writeFile(fixture.dir / "vn_data.vrl", bytes);
    std::vector<PackEntry> pictures = fixture.pictures;
    pictures.push_back({"B_FUZZ", parts[2]});
    if (buildTypedArchive(pictures, kDefaultTypedNameLength, bytes)) return 0;
    writeFile(fixture.dir / "vn_gra.vrl", bytes);

    // What an earlier run saved must not steer this one: every input starts from a
    // game nobody has played.
    std::error_code ec;
    std::filesystem::remove_all(fixture.dir / "save", ec);
    for (const char* name : {"save0.dat", "kaiso.dat"}) std::filesystem::remove(fixture.dir / name, ec);

    HeadlessOptions options;
    options.input = inputFrom(parts[3]);
    options.haveInput = true;
    // Enough engine time for the input's clicks and waits and a few seconds of the
    // script's own effects; a script that waits longer is cut there.
    options.stopAfterMs = runLimitMs();
    Runner& runner = Runner::instance(fixture.dir);
    runner.platform.restart(std::move(options));
    runner.engine.startFailed = false;
    runner.engine.run();
    runner.freshState();
    // Relative corpus and artifact paths depend on it.
    if (std::filesystem::current_path(ec) != fixture.workingFolder) std::abort();
    return 0;
}
