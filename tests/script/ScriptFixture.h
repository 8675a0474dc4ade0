#pragma once
// An engine on a do-nothing platform with data archives built in a temporary folder:
// scripts are given as lists of lines and run by calling the interpreter directly.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "data/ArchiveWriter.h"
#include "data/MemorySettingsBackend.h"
#include "data/ScriptCoding.h"
#include "engine/Engine.h"
#include "script/Script.h"
#include "script/ScriptText.h"

namespace varnel::test {

class FakePlatform : public Platform {
public:
    void setCaption(const std::string&) override {}
    void moveWindow(int left, int top) override { moves.push_back({left, top}); }
    void screenSize(int& w, int& h) override { w = 1920; h = 1080; }
    void windowSize(int& w, int& h) override { w = 808; h = 651; }
    void setFullScreen(bool) override {}
    bool isActiveWindow() override { return true; }
    void present(const Surface&, const Rect&) override { ++presents; }
    uint32_t tickCount() override { return 0; }
    void sleep(int) override {}
    void pumpEvents() override {}
    int64_t currentTime() override { return 0; }
    void pointerPosition(int& x, int& y) override { x = y = 0; }
    void setPointerPosition(int, int) override {}
    void setCursorShape(int) override {}
    bool messageBox(const std::string& text, const std::string&, MessageIcon, bool) override
    {
        messages.push_back(text);
        return true;
    }
    bool runDialog(DialogSpec&) override { return false; }
    void setMenuItem(const MenuItem&) override { ++menuUpdates; }
    int popupMenu(const std::vector<MenuItem>&, int, int) override { return -1; }
    SoundDevice* soundDevice() override { return nullptr; }
    int run(PlatformClient&) override { return 0; }
    void requestClose() override { ++closeRequests; }

    std::vector<std::string> messages;
    int menuUpdates = 0;
    int closeRequests = 0;
    int presents = 0;
    std::vector<std::pair<int, int>> moves;
};

// The stored bytes of a script made of `lines`: each line NUL-ended, every byte negated.
inline std::vector<uint8_t> storedScript(const std::vector<std::string>& lines)
{
    std::vector<uint8_t> plain;
    for (const auto& line : lines) {
        plain.insert(plain.end(), line.begin(), line.end());
        plain.push_back(0);
    }
    return encodeScriptEntry(plain);
}

class ScriptFixture : public ::testing::Test {
protected:
    using Scripts = std::vector<std::pair<std::string, std::vector<std::string>>>;

    void SetUp() override
    {
        static std::atomic<int> counter{0};
        dir = std::filesystem::temp_directory_path() /
              ("varnel-script-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(dir);
        // Global data and play lists go to the test's own folder, never the folder the
        // test program was started from.
        EngineOptions options;
        options.saveDir = dir.string();
        engine = std::make_unique<Engine>(platform, settings, options);
        // Text lines are shown whole ("Delay" 1), so one pass finishes one text line.
        engine->state.settings.delay = 1;
    }

    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    static void writeArchive(const std::filesystem::path& path, const std::vector<PackEntry>& entries)
    {
        std::vector<uint8_t> bytes;
        ASSERT_FALSE(buildDataArchive(entries, bytes).has_value());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Writes "vn_data.vrl" (and "vn_data2.vrl" when `second` is not empty) and opens them.
    void install(const Scripts& scripts, const Scripts& second = {})
    {
        std::vector<PackEntry> entries;
        for (const auto& [name, lines] : scripts) entries.push_back({name, storedScript(lines)});
        writeArchive(dir / "vn_data.vrl", entries);
        if (!second.empty()) {
            std::vector<PackEntry> entries2;
            for (const auto& [name, lines] : second) entries2.push_back({name, storedScript(lines)});
            writeArchive(dir / "vn_data2.vrl", entries2);
        }
        state().archives.openDataArchives(dir.string());
    }

    // Installs the scripts and starts the first one as the engine boots "main".
    void start(const Scripts& scripts, const Scripts& second = {})
    {
        install(scripts, second);
        copyToField(state().script.currentScript, scripts.front().first);
        ASSERT_TRUE(loadScript(*engine, scripts.front().first, ScriptTarget::Main));
    }

    // One call of the interpreter, as an idle pass makes when nothing blocks it.
    void pass() { runScript(*engine); }

    EngineState& state() { return engine->state; }
    VariableBank& vars() { return engine->state.vars; }
    ScriptState& script() { return engine->state.script; }
    std::string current() { return std::string(fieldText(script().currentScript)); }
    std::string line() { return std::string(script().lineBuffer.data()); }

    FakePlatform platform;
    MemorySettingsBackend settings;
    std::unique_ptr<Engine> engine;
    std::filesystem::path dir;
};

}  // namespace varnel::test
