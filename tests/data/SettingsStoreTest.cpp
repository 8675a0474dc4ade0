#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

#include "data/GameDefinition.h"
#include "data/MemorySettingsBackend.h"
#include "data/SettingsStore.h"
#include "data/ShiftJis.h"
#include "common/Trace.h"
#include "platform/common/QtSettingsBackend.h"
#include "TestFiles.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#define VARNEL_TEST_MALLOC_HOOKS 1
#endif
#endif

namespace varnel {
namespace {

GameDefinition sampleDefinition()
{
    GameDefinition def;
    def.makerReg = "Software\\Maker\\Game";
    def.gameId = "game01";
    def.fontName = "Font";
    def.defaultName = "\x8D\xB2\x93\xA1";  // 佐藤
    def.defaultName2 = "\x91\xBE\x98\x59";  // 太郎
    def.volume1 = -100;
    def.volume2 = -200;
    def.volume3 = -300;
    def.volume4 = -400;
    def.txwColorR = 10;
    def.txwColorG = 20;
    def.txwColorB = 30;
    def.txwAlpha = 128;
    def.txwAlpha2 = 64;
    return def;
}

TEST(SettingsStore, FreshUserGetsEveryDefault)
{
    MemorySettingsBackend backend;
    SettingsStore s;
    ASSERT_FALSE(s.readAll(backend, sampleDefinition(), 1920, 1080, 806, 629));
    EXPECT_TRUE(backend.values.empty());  // reading created nothing
    EXPECT_EQ(s.keyPath, "Software\\Maker\\Game");
    EXPECT_EQ(s.section, "game01");
    EXPECT_EQ(s.cdDir, "NULL");
    EXPECT_EQ(s.left, (1920 - 806) / 2);
    EXPECT_EQ(s.top, (1080 - 629) / 2);
    // Window mode, music, effects and voices on, text typed, skipping stops at unread
    // text and at choices.
    EXPECT_EQ(s.sMode, 0);
    EXPECT_EQ(s.bgmEna, 1);
    EXPECT_EQ(s.seEna, 1);
    EXPECT_EQ(s.cv1, 1);
    EXPECT_EQ(s.cv2, 1);
    EXPECT_EQ(s.delay, 0);
    EXPECT_EQ(s.gMode, 0);
    EXPECT_EQ(s.seen, 1);
    EXPECT_EQ(s.breakOnSelect, 1);
    EXPECT_EQ(s.efxCut, 1);
    EXPECT_EQ(s.datePanel, 1);
    EXPECT_EQ(s.txwStyle, 1);
    EXPECT_EQ(s.fontSize, 19);
    EXPECT_EQ(s.fontName, "Font");
    EXPECT_EQ(s.playerName, "\x8D\xB2\x93\xA1");
    EXPECT_EQ(s.playerName2, "\x91\xBE\x98\x59");
    EXPECT_EQ(s.vol, (std::array<int32_t, 4>{-100, -200, -300, -400}));
    EXPECT_EQ(s.se, (std::array<int32_t, 5>{1, 1, 1, 1, 1}));
    EXPECT_EQ(s.seLvl, (std::array<int32_t, 5>{}));
    EXPECT_EQ(s.gv, (std::array<int32_t, 10>{}));
    EXPECT_EQ(s.txbgR, 10);
    EXPECT_EQ(s.txbgG, 20);
    EXPECT_EQ(s.txbgB, 30);
    EXPECT_EQ(s.txbgA, 128);
    EXPECT_EQ(s.txbgA2, 64);
    EXPECT_EQ(s.clear, 0);
    EXPECT_EQ(s.lastSaveSlot, 0);
    // A settings file from before self-voicing existed has no SELF_VOICE: it is off.
    EXPECT_EQ(s.selfVoice, 0);
}

TEST(SettingsStore, StoredValuesUseTheirNames)
{
    struct Case { const char* name; int32_t SettingsStore::*field; };
    const Case ints[] = {
        {"Left", &SettingsStore::left}, {"Top", &SettingsStore::top}, {"BGM_ENA", &SettingsStore::bgmEna},
        {"SE_ENA", &SettingsStore::seEna}, {"Delay", &SettingsStore::delay}, {"GMode", &SettingsStore::gMode},
        {"SMode", &SettingsStore::sMode}, {"Clear", &SettingsStore::clear}, {"Seen", &SettingsStore::seen},
        {"SkipMode", &SettingsStore::skipMode}, {"BreakonSelect", &SettingsStore::breakOnSelect},
        {"MemorySaveMode", &SettingsStore::memorySaveMode}, {"DirectSoundGlobal", &SettingsStore::directSoundGlobal},
        {"AnimQuality", &SettingsStore::animQuality}, {"RC_MODE", &SettingsStore::rcMode},
        {"WHEEL_MODE", &SettingsStore::wheelMode}, {"CS_SWAP", &SettingsStore::csSwap},
        {"EFX_CUT", &SettingsStore::efxCut}, {"CONFIG_MODE", &SettingsStore::configMode},
        {"DatePanel", &SettingsStore::datePanel}, {"TXWStyle", &SettingsStore::txwStyle},
        {"CV_THROUGH", &SettingsStore::cvThrough}, {"CV1", &SettingsStore::cv1}, {"CV2", &SettingsStore::cv2},
        {"FONTAA", &SettingsStore::fontAa}, {"FONTSIZE", &SettingsStore::fontSize},
        {"FONTBold", &SettingsStore::fontBold}, {"LastSaveSlot", &SettingsStore::lastSaveSlot},
        {"TXBG_R", &SettingsStore::txbgR}, {"TXBG_G", &SettingsStore::txbgG}, {"TXBG_B", &SettingsStore::txbgB},
        {"TXBG_A", &SettingsStore::txbgA}, {"TXBG_A2", &SettingsStore::txbgA2},
        {"SELF_VOICE", &SettingsStore::selfVoice},
    };
    const GameDefinition def = sampleDefinition();
    // Distinct values, each within its key's range (the ranged keys get small ones).
    const std::map<std::string, int32_t> ranged = {{"SMode", 2},      {"RC_MODE", 3}, {"FONTSIZE", 200},
                                                   {"LastSaveSlot", 42}, {"TXBG_R", 11}, {"TXBG_G", 12},
                                                   {"TXBG_B", 13},   {"TXBG_A", 14}, {"TXBG_A2", 15},
                                                   // The switches, each away from its default.
                                                   {"BGM_ENA", 0}, {"SE_ENA", 0}, {"Delay", 1}, {"GMode", 1},
                                                   {"Seen", 0}, {"BreakonSelect", 0}, {"MemorySaveMode", 1},
                                                   {"DirectSoundGlobal", 1}, {"AnimQuality", 1}, {"WHEEL_MODE", 1},
                                                   {"CS_SWAP", 1}, {"EFX_CUT", 0}, {"CONFIG_MODE", 1},
                                                   {"CV_THROUGH", 1}, {"CV1", 0}, {"CV2", 0}, {"FONTAA", 1},
                                                   {"FONTBold", 1}, {"SELF_VOICE", 1}};
    auto valueFor = [&](const char* name, int32_t counter) {
        auto it = ranged.find(name);
        return it == ranged.end() ? counter : it->second;
    };
    MemorySettingsBackend backend;
    int32_t value = 1000;
    for (const Case& c : ints)
        backend.setValue(def.makerReg, def.gameId, c.name, std::to_string(valueFor(c.name, value++)));
    for (int i = 0; i < 5; ++i) {
        backend.setValue(def.makerReg, def.gameId, "SE" + std::to_string(i), std::to_string(i % 2));
        backend.setValue(def.makerReg, def.gameId, "SE_LVL" + std::to_string(i), std::to_string(3000 + i));
    }
    for (int i = 0; i < 4; ++i)
        backend.setValue(def.makerReg, def.gameId, "Vol" + std::to_string(i + 1), std::to_string(-4000 - i));
    for (int i = 0; i < 10; ++i)
        backend.setValue(def.makerReg, def.gameId, "GV0" + std::to_string(i), std::to_string(-i));
    backend.setValue(def.makerReg, def.gameId, "CDDir", "D:\\");
    backend.setValue(def.makerReg, def.gameId, "FontName", "Other");
    backend.setValue(def.makerReg, def.gameId, "PlayerName", "\x82\x60");   // Ａ
    backend.setValue(def.makerReg, def.gameId, "PlayerName2", "\x82\x61");  // Ｂ
    // Values of another section or key path are not this game's.
    backend.setValue(def.makerReg, "other", "Delay", "77");
    backend.setValue("Software\\Else", def.gameId, "Delay", "77");

    SettingsStore s;
    ASSERT_FALSE(s.readAll(backend, def, 800, 600, 800, 600));
    value = 1000;
    for (const Case& c : ints)
        EXPECT_EQ(s.*c.field, valueFor(c.name, value++)) << c.name;
    EXPECT_TRUE(s.rejectedValues.empty());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s.se[static_cast<size_t>(i)], i % 2);
        EXPECT_EQ(s.seLvl[static_cast<size_t>(i)], 3000 + i);
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.vol[static_cast<size_t>(i)], -4000 - i);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(s.gv[static_cast<size_t>(i)], -i);
    EXPECT_EQ(s.cdDir, "D:\\");
    EXPECT_EQ(s.fontName, "Other");
    EXPECT_EQ(s.playerName, "\x82\x60");
    EXPECT_EQ(s.playerName2, "\x82\x61");
}

// Hand-edited or damaged settings the engine cannot use: each takes its default alone,
// noted so the player is told, and every other value stands.
TEST(SettingsStore, ValuesOutsideTheirRangeTakeTheirDefault)
{
    struct Case { const char* name; const char* stored; int32_t SettingsStore::*field; int32_t expected; const char* range; };
    const Case cases[] = {
        {"Left", "2147483647", &SettingsStore::left, 0, "-100000 to 100000"},
        {"Top", "-2147483648", &SettingsStore::top, 0, "-100000 to 100000"},
        {"SMode", "7", &SettingsStore::sMode, 0, "0 to 2"},
        {"RC_MODE", "-1", &SettingsStore::rcMode, 0, "0 to 4"},
        {"FONTSIZE", "100000", &SettingsStore::fontSize, 19, "1 to 256"},
        {"FONTSIZE", "0", &SettingsStore::fontSize, 19, "1 to 256"},
        {"LastSaveSlot", "-2147483648", &SettingsStore::lastSaveSlot, 0, "0 to 99"},
        {"TXBG_R", "256", &SettingsStore::txbgR, 10, "0 to 255"},
        {"TXBG_A", "-5", &SettingsStore::txbgA, 128, "0 to 255"},
        {"TXBG_A2", "-2147483648", &SettingsStore::txbgA2, 64, "0 to 255"},
        {"BGM_ENA", "2", &SettingsStore::bgmEna, 1, "0 to 1"},
        {"Seen", "-1", &SettingsStore::seen, 1, "0 to 1"},
        {"SELF_VOICE", "2", &SettingsStore::selfVoice, 0, "0 to 1"},
    };
    const GameDefinition def = sampleDefinition();
    for (const Case& c : cases) {
        MemorySettingsBackend backend;
        backend.setValue(def.makerReg, def.gameId, c.name, c.stored);
        backend.setValue(def.makerReg, def.gameId, "Delay", "1");
        SettingsStore s;
        ASSERT_FALSE(s.readAll(backend, def, 800, 600, 800, 600));
        EXPECT_EQ(s.*c.field, c.expected) << c.name << " " << c.stored;
        EXPECT_EQ(s.delay, 1) << c.name;
        ASSERT_EQ(s.rejectedValues.size(), 1u) << c.name;
        EXPECT_EQ(s.rejectedValues[0], std::string(c.name) + " " + c.stored + " is outside " + c.range + "; using " +
                                           std::to_string(c.expected));
    }
    MemorySettingsBackend backend;
    backend.setValue(def.makerReg, def.gameId, "Vol2", "-2147483648");
    SettingsStore s;
    ASSERT_FALSE(s.readAll(backend, def, 800, 600, 800, 600));
    EXPECT_EQ(s.vol[1], -200);
    // Defaults taken from an extreme game definition obey the same ranges, silently.
    GameDefinition extreme = def;
    extreme.txwAlpha2 = INT32_MIN;
    extreme.volume1 = INT32_MAX;
    SettingsStore t;
    MemorySettingsBackend none;
    ASSERT_FALSE(t.readAll(none, extreme, 800, 600, 800, 600));
    EXPECT_EQ(t.txbgA2, 0);
    EXPECT_EQ(t.vol[0], 0);
    EXPECT_TRUE(t.rejectedValues.empty());
}

// A value that is not a number no longer stops the reading (the game would refuse to
// start over one typo): it takes its default and the values after it are still read.
TEST(SettingsStore, MalformedIntegerTakesItsDefaultAlone)
{
    const GameDefinition def = sampleDefinition();
    MemorySettingsBackend backend;
    backend.setValue(def.makerReg, def.gameId, "Delay", "1");
    backend.setValue(def.makerReg, def.gameId, "SMode", "x2");
    backend.setValue(def.makerReg, def.gameId, "Seen", "0");
    backend.setValue(def.makerReg, def.gameId, "FONTSIZE", "");
    SettingsStore s;
    EXPECT_FALSE(s.readAll(backend, def, 800, 600, 800, 600));
    EXPECT_EQ(s.delay, 1);
    EXPECT_EQ(s.sMode, 0);
    EXPECT_EQ(s.seen, 0);  // read after the fault: kept
    EXPECT_EQ(s.fontSize, 19);
    ASSERT_EQ(s.rejectedValues.size(), 2u);
    EXPECT_EQ(s.rejectedValues[0], "SMode 'x2' is not a number; using 0");
    EXPECT_EQ(s.rejectedValues[1], "FONTSIZE '' is not a number; using 19");
}

TEST(SettingsStore, SingleValues)
{
    const GameDefinition def = sampleDefinition();
    MemorySettingsBackend backend;
    SettingsStore s;
    ASSERT_FALSE(s.readAll(backend, def, 800, 600, 800, 600));
    EXPECT_EQ(s.readInt(backend, "LastSaveSlot", 5), 5);
    s.writeInt(backend, "LastSaveSlot", 12);
    EXPECT_EQ(backend.values.at({def.makerReg, def.gameId, "LastSaveSlot"}), "12");
    EXPECT_EQ(s.readInt(backend, "LastSaveSlot", 5), 12);
    s.writeInt(backend, "GV03", -7);
    EXPECT_EQ(backend.values.at({def.makerReg, def.gameId, "GV03"}), "-7");
    s.writeText(backend, "PlayerName", "\x91\xBE");
    EXPECT_EQ(s.readText(backend, "PlayerName", ""), "\x91\xBE");
    EXPECT_EQ(s.readText(backend, "Missing", "dflt"), "dflt");

    backend.setValue(def.makerReg, def.gameId, "Bad", "1 2");
    std::optional<std::string> error;
    EXPECT_EQ(s.readInt(backend, "Bad", 9, &error), 9);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "'1 2' is not a valid integer value");

    // The clear counter has its own fixed key.
    EXPECT_EQ(readSettingInt(backend, kClearCounterKeyPath, kClearCounterSection, kClearCounterName, 0), 0);
    writeSettingInt(backend, kClearCounterKeyPath, kClearCounterSection, kClearCounterName, 3);
    EXPECT_EQ(backend.values.at({"Software\\Corvenda", "vosk", "Clear"}), "3");
}

TEST(QtSettingsBackend, KeyPathMapping)
{
    QtSettingsBackend backend("/settings-root");
    struct Case { std::string keyPath, file; };
    const Case cases[] = {
        {"Software\\Maker\\Game", "/settings-root/Software/Maker/Game.ini"},
        {"Software\\\\Maker\\", "/settings-root/Software/Maker.ini"},
        {"a/b\\c", "/settings-root/a/b/c.ini"},
        {"..\\..\\etc\\x", "/settings-root/etc/x.ini"},
        {".\\.", "/settings-root/unnamed.ini"},
        {"", "/settings-root/unnamed.ini"},
        {"Soft\\\x83\x5C\x83\x74\x83\x67", "/settings-root/Soft/\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88.ini"},  // ソフト
    };
    for (const Case& c : cases)
        EXPECT_EQ(backend.filePath(c.keyPath), c.file) << c.keyPath;
}

TEST(QtSettingsBackend, RoundTripStoresUtf8OnDiskAndShiftJisInTheEngine)
{
    datatest::TempDir dir;
    const std::string root = (dir / "config").string();
    QtSettingsBackend backend(root);
    const std::string keyPath = "Software\\Maker\\Game";

    // Reads of a missing store create nothing.
    EXPECT_FALSE(backend.value(keyPath, "game01", "PlayerName"));
    EXPECT_FALSE(std::filesystem::exists(root));

    const std::string taro = "\x91\xBE\x98\x59";  // 太郎 in Shift-JIS
    backend.setValue(keyPath, "game01", "PlayerName", taro);
    backend.setValue(keyPath, "game01", "Vol1", "-1500");
    backend.setValue(keyPath, "game01", "CDDir", "D:\\GAME\\");
    backend.setValue(keyPath, "game01", "Comma", "a,b");
    const std::filesystem::path file = dir / "config/Software/Maker/Game.ini";
    ASSERT_TRUE(std::filesystem::exists(file));
    std::vector<uint8_t> onDisk;
    ASSERT_FALSE(readWholeFile(file, onDisk));
    const std::string content(onDisk.begin(), onDisk.end());
    EXPECT_NE(content.find("[game01]"), std::string::npos) << content;
    EXPECT_NE(content.find("\xE5\xA4\xAA\xE9\x83\x8E"), std::string::npos) << content;  // 太郎 in UTF-8
    EXPECT_EQ(content.find(taro), std::string::npos);

    // A second backend object reads it back (nothing cached).
    QtSettingsBackend again(root);
    EXPECT_EQ(again.value(keyPath, "game01", "PlayerName"), taro);
    EXPECT_EQ(again.value(keyPath, "game01", "Vol1"), "-1500");
    EXPECT_EQ(again.value(keyPath, "game01", "CDDir"), "D:\\GAME\\");
    EXPECT_EQ(again.value(keyPath, "game01", "Comma"), "a,b");
    EXPECT_FALSE(again.value(keyPath, "game02", "Vol1"));
    EXPECT_FALSE(again.value(keyPath, "game01", "Vol2"));
    EXPECT_FALSE(again.value("Software\\Maker\\Other", "game01", "Vol1"));
    EXPECT_FALSE(std::filesystem::exists(dir / "config/Software/Maker/Other.ini"));

    // The whole store through SettingsStore, including the clear counter.
    GameDefinition def = sampleDefinition();
    SettingsStore s;
    ASSERT_FALSE(s.readAll(again, def, 800, 600, 800, 600));
    EXPECT_EQ(s.playerName, taro);
    EXPECT_EQ(s.vol[0], -1500);
    EXPECT_EQ(s.vol[1], -200);
    writeSettingInt(again, kClearCounterKeyPath, kClearCounterSection, kClearCounterName, 2);
    EXPECT_TRUE(std::filesystem::exists(dir / "config/Software/Corvenda.ini"));
    EXPECT_EQ(readSettingInt(backend, kClearCounterKeyPath, kClearCounterSection, kClearCounterName, 0), 2);
}

// Each write replaces the file and waits for the disk, so values already stored as they
// are must not cause one, and several values go in one replacement.
// Moved to a copy of its folder, the store reads and writes the copy only: what it
// read from the old folder is not taken for the new one's, and the old one stays as it was.
TEST(QtSettingsBackend, MovedToACopyItWritesTheCopyOnly)
{
    datatest::TempDir dir;
    const std::string before = (dir / "before").string(), after = (dir / "after").string();
    const std::string keyPath = "Software\\Maker\\Game";
    QtSettingsBackend backend(before);
    backend.setValue(keyPath, "game01", "Vol1", "-100");
    std::filesystem::copy(before, after, std::filesystem::copy_options::recursive);
    // The copy is changed behind the store's back before it moves: the move reads it anew.
    QtSettingsBackend(after).setValue(keyPath, "game01", "Vol2", "-200");
    backend.setRoot(after);
    EXPECT_EQ(backend.value(keyPath, "game01", "Vol2"), std::optional<std::string>("-200"));
    backend.setValue(keyPath, "game01", "Vol1", "-300");
    EXPECT_EQ(QtSettingsBackend(after).value(keyPath, "game01", "Vol1"), std::optional<std::string>("-300"));
    EXPECT_EQ(QtSettingsBackend(before).value(keyPath, "game01", "Vol1"), std::optional<std::string>("-100"));
    EXPECT_FALSE(QtSettingsBackend(before).value(keyPath, "game01", "Vol2"));
}

TEST(QtSettingsBackend, UnchangedValuesLeaveTheFileAlone)
{
    datatest::TempDir dir;
    QtSettingsBackend backend(dir.path().string());
    const std::string keyPath = "Software\\Maker\\Game";
    const std::string path = backend.filePath(keyPath);
    const auto inode = [&] {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    backend.setValues(keyPath, "game01", {{"GV00", "0"}, {"GV01", "7"}, {"Name", "\x91\xBE\x98\x59"}});
    const ino_t first = inode();
    ASSERT_NE(first, 0u);
    backend.setValues(keyPath, "game01", {{"GV00", "0"}, {"GV01", "7"}, {"Name", "\x91\xBE\x98\x59"}});
    backend.setValue(keyPath, "game01", "GV01", "7");
    EXPECT_EQ(inode(), first);
    // The same name in another section, or a changed value, is a change.
    backend.setValue(keyPath, "game02", "GV01", "7");
    const ino_t second = inode();
    EXPECT_NE(second, first);
    backend.setValues(keyPath, "game01", {{"GV00", "0"}, {"GV01", "8"}});
    EXPECT_NE(inode(), second);
    QtSettingsBackend again(dir.path().string());
    EXPECT_EQ(again.value(keyPath, "game01", "GV00"), "0");
    EXPECT_EQ(again.value(keyPath, "game01", "GV01"), "8");
    EXPECT_EQ(again.value(keyPath, "game01", "Name"), "\x91\xBE\x98\x59");
    EXPECT_EQ(again.value(keyPath, "game02", "GV01"), "7");
    // A hand-edited list value equal to the text written is unchanged too.
    dir.write("Software/Maker/Game.ini", std::string("[game01]\nComma=a,b\n"));
    const ino_t edited = inode();
    backend.setValue(keyPath, "game01", "Comma", "a,b");
    EXPECT_EQ(inode(), edited);
}

TEST(QtSettingsBackend, ValueWithoutShiftJisFormReadsAsMissing)
{
    datatest::TempDir dir;
    dir.write("Software/Game.ini", std::string("[g]\nName=\xF0\x9F\x98\x80\nPlain=ok\n"));
    QtSettingsBackend backend(dir.path().string());
    EXPECT_FALSE(backend.value("Software\\Game", "g", "Name"));
    EXPECT_EQ(backend.value("Software\\Game", "g", "Plain"), "ok");
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

// A settings folder that cannot be written (here: a file stands where a folder must
// be made, which holds even for the superuser) loses the change: one stderr line for
// the first failure, and a trace line naming every lost value.
TEST(QtSettingsBackend, FailedWritesAreReported)
{
    datatest::TempDir dir;
    dir.write("blocked", std::string("a file, not a folder"));
    QtSettingsBackend backend((dir / "blocked").string());
    g_traceEnabled = true;
    testing::internal::CaptureStderr();
    backend.setValue("Software\\Maker\\Game", "game01", "Vol1", "-500");
    backend.setValue("Software\\Maker\\Game", "game01", "FONTSIZE", "20");
    const std::string err = testing::internal::GetCapturedStderr();
    g_traceEnabled = false;
    EXPECT_TRUE(backend.writeFailed());
    const std::string file = backend.filePath("Software\\Maker\\Game");
    EXPECT_NE(err.find("varnel: cannot save settings to " + file + "\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("cannot save settings"), err.rfind("cannot save settings")) << "only once: " << err;
    EXPECT_NE(err.find("settings: cannot save Vol1 to " + file), std::string::npos) << err;
    EXPECT_NE(err.find("settings: cannot save FONTSIZE to " + file), std::string::npos) << err;

    // A writable folder says nothing.
    QtSettingsBackend fine((dir / "config").string());
    testing::internal::CaptureStderr();
    fine.setValue("Software\\Maker\\Game", "game01", "Vol1", "-500");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(fine.writeFailed());
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

std::string fileText(const std::filesystem::path& path)
{
    std::vector<uint8_t> bytes;
    if (readWholeFile(path, bytes)) return "";
    return std::string(bytes.begin(), bytes.end());
}

// A hand-damaged line costs its own value only: the values after it and another game's
// section read back, the damage is named on stderr with the file and key, the first
// write keeps the damaged file beside it, and that write is not reported as failed.
TEST(QtSettingsBackend, ADamagedLineLosesOnlyItsOwnValue)
{
    struct Case {
        const char* name;
        std::string damagedLine;  // stands between Vol1 and Vol2 of game01
        const char* told;         // what the stderr line says after the file's name
    };
    const Case cases[] = {
        {"stray quote", "FontName=\"MS Gothic", "line 3 (FontName) is damaged; its default is used"},
        {"quote in the middle", "PlayerName=ab\"c", "line 3 (PlayerName) is damaged; its default is used"},
        {"backslash at the end", "CDDir=D:\\GAME\\", "line 3 (CDDir) is damaged; its default is used"},
        {"no equals sign", "this line is no setting", "line 3 is no setting"},
        {"no key", "=5", "line 3 is no setting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        datatest::TempDir dir;
        const std::string original = "[game01]\nVol1=-100\n" + c.damagedLine +
                                     "\nVol2=-200\nVol3=\"-300\"\n\n[game02]\nVol1=-5\nFONTSIZE=20\n";
        dir.write("Software/Maker/Game.ini", original);
        QtSettingsBackend backend(dir.path().string());
        const std::string keyPath = "Software\\Maker\\Game";
        const std::string file = backend.filePath(keyPath);
        testing::internal::CaptureStderr();
        SettingsStore s;
        ASSERT_FALSE(s.readAll(backend, sampleDefinition(), 800, 600, 800, 600));
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "varnel: settings: " + file + ": " + c.told + "\n");
        EXPECT_EQ(s.vol[0], -100);
        EXPECT_EQ(s.vol[1], -200);
        EXPECT_EQ(s.vol[2], -300);
        EXPECT_EQ(s.fontName, "Font");
        EXPECT_EQ(s.cdDir, "NULL");
        EXPECT_EQ(backend.value(keyPath, "game02", "FONTSIZE"), "20");

        // Reading changed nothing on the disk.
        EXPECT_EQ(fileText(file), original);
        EXPECT_FALSE(std::filesystem::exists(file + ".damaged"));

        testing::internal::CaptureStderr();
        backend.setValue(keyPath, "game01", "Vol4", "-400");
        err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "");
        EXPECT_FALSE(backend.writeFailed());
        EXPECT_EQ(fileText(file + ".damaged"), original);

        // A fresh reader finds every sound value, this game's and the other's, and no
        // damage left to tell.
        QtSettingsBackend again(dir.path().string());
        testing::internal::CaptureStderr();
        EXPECT_EQ(again.value(keyPath, "game01", "Vol2"), "-200");
        EXPECT_EQ(again.value(keyPath, "game01", "Vol3"), "-300");
        EXPECT_EQ(again.value(keyPath, "game01", "Vol4"), "-400");
        EXPECT_EQ(again.value(keyPath, "game02", "Vol1"), "-5");
        EXPECT_EQ(again.value(keyPath, "game02", "FONTSIZE"), "20");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

// A broken section heading cannot say whose the lines under it are: they are left out
// up to the next sound heading.
TEST(QtSettingsBackend, LinesUnderABrokenSectionHeadingAreLeftOut)
{
    datatest::TempDir dir;
    dir.write("S/G.ini", std::string("[game01]\nVol1=-1\n[broken\nVol2=-2\n[game02]\nVol3=-3\n"));
    QtSettingsBackend backend(dir.path().string());
    testing::internal::CaptureStderr();
    EXPECT_EQ(backend.value("S\\G", "game01", "Vol1"), "-1");
    EXPECT_FALSE(backend.value("S\\G", "game01", "Vol2"));
    EXPECT_FALSE(backend.value("S\\G", "broken", "Vol2"));
    EXPECT_EQ(backend.value("S\\G", "game02", "Vol3"), "-3");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(": line 3 is a broken section heading\n"), std::string::npos) << err;
    EXPECT_NE(err.find(": line 4 (Vol2) is damaged (under a broken section heading)"), std::string::npos) << err;
}

// Start-up reads some eighty values: the file is read once for all of them, however
// large, and again only after it changed on the disk.
TEST(QtSettingsBackend, TheFileIsReadOnceUntilItChanges)
{
    datatest::TempDir dir;
    std::string big = "[game01]\nVol1=-700\n";
    for (int s = 0; s < 20; ++s) {
        big += "[other" + std::to_string(s) + "]\n";
        for (int k = 0; k < 100; ++k) big += "Key" + std::to_string(k) + "=" + std::to_string(k) + "\n";
    }
    dir.write("Software/Maker/Game.ini", big);
    QtSettingsBackend backend(dir.path().string());
    SettingsStore s;
    ASSERT_FALSE(s.readAll(backend, sampleDefinition(), 800, 600, 800, 600));
    EXPECT_EQ(s.vol[0], -700);
    s.writeInt(backend, "Vol2", -800);
    EXPECT_EQ(s.readInt(backend, "Vol2", 0), -800);
    EXPECT_EQ(backend.value("Software\\Maker\\Game", "other19", "Key99"), "99");
    EXPECT_EQ(backend.fileReads(), 1);
    dir.write("Software/Maker/Game.ini", std::string("[game01]\nVol1=-1\n"));
    EXPECT_EQ(s.readInt(backend, "Vol1", 0), -1);
    EXPECT_EQ(backend.fileReads(), 2);
}

#ifdef VARNEL_TEST_MALLOC_HOOKS
// Heap blocks taken and given back while counting is on.
struct HeapCount {
    bool on = false;
    long taken = 0, given = 0;
};
HeapCount g_heapCount;

void countTaken(const volatile void*, size_t)
{
    if (g_heapCount.on) ++g_heapCount.taken;
}

void countGiven(const volatile void*)
{
    if (g_heapCount.on) ++g_heapCount.given;
}
#endif

// What a backend read goes with the backend: nothing of a settings file stays in the
// process once its reader is gone (a library cache kept a copy of each file read, so
// a process that reads many files, or the same file changed, grew with each).
TEST(QtSettingsBackend, AReadKeepsNothingOnceTheBackendIsGone)
{
#ifndef VARNEL_TEST_MALLOC_HOOKS
    GTEST_SKIP() << "counting heap blocks needs the address sanitizer's hooks";
#else
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(countTaken, countGiven) != 0;
    ASSERT_TRUE(hooked);
    datatest::TempDir dir;
    const auto readOnce = [&](int n, const std::string& text) {
        const std::string keyPath = "Software\\Maker\\Game" + std::to_string(n);
        dir.write("Software/Maker/Game" + std::to_string(n) + ".ini", text);
        QtSettingsBackend backend(dir.path().string());
        return backend.value(keyPath, "game01", "Vol1");
    };
    std::string large = "[game01]\nVol1=-7\n";
    for (int k = 0; k < 200; ++k) large += "Key" + std::to_string(k) + "=" + std::to_string(k) + "\n";
    const struct { const char* name; std::string first, second; } cases[] = {
        {"sound files", "[game01]\nVol1=-1\n", large},
        {"damaged files", "[game01]\nVol1=-1\nName=\"open\n", large + "[broken\nKey=1\n"},
    };
    testing::internal::CaptureStderr();
    // The first read sets up what any process sets up once (time zone, library state).
    EXPECT_EQ(readOnce(0, "[game01]\nVol1=-1\n"), "-1");
    int n = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readOnce(n++, c.first), "-1");
        g_heapCount = HeapCount{true};
        const std::optional<std::string> read = readOnce(n++, c.second);
        g_heapCount.on = false;
        EXPECT_EQ(read, "-7");
        EXPECT_EQ(g_heapCount.taken, g_heapCount.given);
    }
    testing::internal::GetCapturedStderr();
#endif
}

}  // namespace
}  // namespace varnel
