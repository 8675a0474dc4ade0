// The content tool as a program: build-game, list and extract. Skipped when the tool
// was not built alongside the tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>

#include <png.h>

#include <cstdio>
#include <cstring>
#include <sys/wait.h>

#include "common/TestFixtures.h"
#include "common/TestGame.h"
#include "data/Archive.h"
#include "data/ArchiveWriter.h"
#include "data/GameDefinition.h"
#include "graphics/PngFile.h"
#include "TestFiles.h"

namespace varnel {
namespace {

using datatest::TempDir;

struct ToolRun {
    int exitCode = -1;
    std::string out;
};

std::string quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

ToolRun vrltool(const std::vector<std::string>& args)
{
    std::string command = quote(std::string(VARNEL_BINARY_DIR) + "/vrltool");
    for (const std::string& a : args)
        command += " " + quote(a);
    command += " 2>&1";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append(buffer, got);
    int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class Vrltool : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(std::string(VARNEL_BINARY_DIR) + "/vrltool"))
            GTEST_SKIP() << "vrltool not built";
    }
};

TEST_F(Vrltool, BuildGameListAndExtract)
{
    TempDir dir;
    dir.write("src/scripts/_config.txt", std::string("TITLE:\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\r\nEND\r\n"));
    dir.write("src/scripts/main.txt", std::string("*call sub\n\xE3\x81\x82\n"));
    dir.write("src/scripts/sub.txt", std::string("*end\n"));
    dir.write("src/scripts/notes.md", std::string("not a script"));
    const std::string out = (dir / "out/nested").string();

    ToolRun build = vrltool({"build-game", (dir / "src").string(), out});
    ASSERT_EQ(build.exitCode, 0) << build.out;

    ArchiveSet set;
    set.openDataArchives(out);
    ASSERT_EQ(set.archive(ArchiveId::Data).entries.size(), 3u);
    GameDefinition def;
    ASSERT_FALSE(def.read(set));
    EXPECT_EQ(def.title, "\x83\x65\x83\x58\x83\x67");

    ToolRun list = vrltool({"list", out + "/vn_data.vrl"});
    EXPECT_EQ(list.exitCode, 0);
    // Sorted by file name; data after the 4 + 3 * 64 directory bytes. "_config": 12 bytes
    // of title line + NUL, "END" + NUL; "main": 9 + 1, 2 + 1; "sub": 4 + 1.
    EXPECT_EQ(list.out, "_CONFIG\t196\t17\nMAIN\t213\t13\nSUB\t226\t5\n");

    ToolRun extract = vrltool({"extract", out + "/vn_data.vrl", "main", "-"});
    EXPECT_EQ(extract.exitCode, 0);
    EXPECT_EQ(extract.out, "*call sub\n\xE3\x81\x82\n");
}

TEST_F(Vrltool, FailuresAndUsage)
{
    TempDir dir;
    dir.write("src/scripts/main.txt", std::string("ok\n\xF0\x9F\x98\x80\n"));
    ToolRun build = vrltool({"build-game", (dir / "src").string(), (dir / "out").string()});
    EXPECT_EQ(build.exitCode, 1);
    EXPECT_NE(build.out.find("main.txt:2:"), std::string::npos) << build.out;

    EXPECT_EQ(vrltool({}).exitCode, 2);
    EXPECT_EQ(vrltool({"no-such-command"}).exitCode, 2);
    EXPECT_EQ(vrltool({"pack"}).exitCode, 2);
    ToolRun help = vrltool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* command : {"pack-data", "pack ", "list", "extract", "build-game", "check "})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;

    dir.write("a.bin", std::string("abc"));
    EXPECT_EQ(vrltool({"pack", (dir / "t.vrl").string(), "--name-length", "8", (dir / "a.bin").string()}).exitCode, 0);
    ToolRun list = vrltool({"list", (dir / "t.vrl").string()});
    EXPECT_EQ(list.out, "A\t24\t3\n");
    EXPECT_EQ(vrltool({"extract", (dir / "t.vrl").string(), "missing"}).exitCode, 1);
    dir.write("broken.vrl", std::vector<uint8_t>{9, 0, 0, 0, 4, 0, 0, 0});
    EXPECT_EQ(vrltool({"list", (dir / "broken.vrl").string()}).exitCode, 1);
}

// ---------------------------------------------------------------------------------
// The game check and what build-game says about its input.

// A definition with a small window: two text rows (rows 1 and 2; row 0 is the name's)
// of ten half-width columns.
const char kSmallWindowConfig[] = "TITLE:t\nMOJI_MAX_X:10\nMOJI_MAX_Y:3\nEND\n";

// An RGBA PNG of w x h whose pixel colour and alpha `at` gives.
std::vector<uint8_t> rgbaPng(int w, int h, const std::function<std::array<uint8_t, 4>(int, int)>& at)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto p = at(x, y);
            std::memcpy(&pixels[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4], p.data(), 4);
        }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<uint8_t> bytes(size);
    png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr);
    bytes.resize(size);
    return bytes;
}

std::vector<uint8_t> rgbPng(int w, int h, uint8_t blue, uint8_t green, uint8_t red)
{
    Surface s(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = s.row(y) + x * 3;
            p[0] = blue;
            p[1] = green;
            p[2] = red;
        }
    return encodePng(s);
}

// A mono 16-bit WAV of four samples.
std::vector<uint8_t> tinyWav()
{
    std::vector<uint8_t> b;
    auto text = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    text("RIFF");
    le(36 + 8, 4);
    text("WAVE");
    text("fmt ");
    le(16, 4);
    le(1, 2);          // PCM
    le(1, 2);          // mono
    le(22050, 4);      // samples per second
    le(22050 * 2, 4);  // bytes per second
    le(2, 2);          // block
    le(16, 2);         // bits
    text("data");
    le(8, 4);
    for (int i = 0; i < 8; ++i)
        b.push_back(0);
    return b;
}

std::vector<std::string> outputLines(const std::string& out)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl = out.find('\n'); nl != std::string::npos; start = nl + 1, nl = out.find('\n', start))
        lines.push_back(out.substr(start, nl - start));
    return lines;
}

bool hasLine(const std::string& out, const std::string& line)
{
    const auto lines = outputLines(out);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(Vrltool, CheckNamesEachFaultOnTheScriptLine)
{
    struct Row {
        const char* main;   // scripts/main.txt
        std::map<std::string, std::string> more;  // other source files
        int exitCode;
        const char* line;   // expected, after "SRC/"
    };
    const Row rows[] = {
        {"ok\n*frob 1\n", {}, 1, "scripts/main.txt:2: unknown command '*frob 1'"},
        {"\xE3\x81\x82\n\n*go away\n", {}, 1, "scripts/main.txt:3: go: label 'away' not found"},
        {"*call sub:there\n", {{"scripts/sub.txt", ":here\n"}}, 1,
         "scripts/main.txt:1: call: label 'there' not found in script 'sub'"},
        {"*chain nosuch\n", {}, 1, "scripts/main.txt:1: chain: script 'nosuch' not found"},
        {"*if (V001=1) done\n", {}, 1, "scripts/main.txt:1: if: label 'done' not found"},
        {"*if (V001=1) *frob\n", {}, 1, "scripts/main.txt:1: unknown command '*frob'"},
        {"*gra A_NOPE\n", {}, 1, "scripts/main.txt:1: picture 'A_NOPE' is in no picture archive"},
        {"*spr BONE\n", {{"pictures/BONE.png", ""}}, 1,
         "scripts/main.txt:1: sprite 'BONE' has no mask picture 'MONE'"},
        {"*bg A_GONE 3\n", {}, 1, "scripts/main.txt:1: picture 'A_GONE' is in no picture archive"},
        {"*se NOSE\n", {}, 1, "scripts/main.txt:1: sound 'NOSE' is in no sound archive"},
        {"*cv V_001\n", {}, 1, "scripts/main.txt:1: voice 'V_001' is in no sound archive"},
        {"[cv V_002]\xE3\x81\x82\n", {}, 1, "scripts/main.txt:1: voice 'V_002' is in no sound archive"},
        {"*music 2\n", {}, 1, "scripts/main.txt:1: music 2: track 'M02' is in no music archive"},
        {"*sleep 1O\n", {}, 1, "scripts/main.txt:1: sleep: malformed number '1O'"},
        {"!V001=V0x1\n", {}, 1, "scripts/main.txt:1: malformed number '0X1'"},
        {"!V001=1+a\n", {}, 1, "scripts/main.txt:1: malformed expression (a character no expression may hold)"},
        {"x\n{\n\xE3\x81\x82\n", {}, 1, "scripts/main.txt:2: block without its closing '}' line"},
        {"{:opt\n}:other\n", {}, 1, "scripts/main.txt:1: block 'opt' has no closing line '}:opt'"},
        // Two rows of text fit; the third line of the page does not.
        {"\xE3\x81\x82\n\xE3\x81\x84\n\\\n\xE3\x81\x82\n\xE3\x81\x84\n\xE3\x81\x86\n", {}, 0,
         "scripts/main.txt:6: warning: text runs past the message window: the page needs more than its 3 rows "
         "(MOJI_MAX_Y); end the page with a \\ line"},
        {"*go x\n", {{"scripts/_config.txt", "TITLE:t\nTXW_OFS_X:abc\nEND\n"}}, 1, "scripts/_config.txt:2: "},
        // A bare operand compares nothing: the engine takes it as false.
        {"*if (F001) done\n:done\n", {}, 0,
         "scripts/main.txt:1: warning: if: 'F001' in the condition compares nothing (no =, !, < or >): it is never "
         "true; write 'F001=1'"},
        {"*if (V001=1 | F002) done\n:done\n", {}, 0,
         "scripts/main.txt:1: warning: if: 'F002' in the condition compares nothing (no =, !, < or >): it is never "
         "true; write 'F002=1'"},
        // A bracket pair that starts with a character of its own meaning but holds more
        // than that character is a tag the engine drops, not the character.
        {"a[%%]b\n", {}, 0,
         "scripts/main.txt:1: warning: '[%%]' is dropped as a tag: a character shown as itself is written alone "
         "in its brackets, like '[%]'"},
        {"a[*b\n", {}, 0,
         "scripts/main.txt:1: warning: '[*b' is dropped as a tag: a character shown as itself is written alone "
         "in its brackets, like '[*]'"},
        // A gallery picture the game lacks can never be unlocked.
        {"x\n", {{"scripts/view.txt", ":VIEW_1\n{\nTYPE:0\nSET:1\nEXIT:0,0,10,10\n}\n{\n1:A_CG\n}\n"}}, 1,
         "scripts/view.txt:8: picture 'A_CG' is in no picture archive: the view can never be complete"},
        // Jump targets of the extras naming a label their script lacks.
        {"x\n", {{"scripts/seltree.txt", "T\nOne,1,main:nowhere\nEND\n"}}, 1,
         "scripts/seltree.txt:2: label 'nowhere' not found in script 'MAIN'"},
        {"x\n", {{"scripts/view.txt", ":VIEW_2\n{\nTYPE:1\nSET:1\nEXIT:0,0,10,10\n}\n{\n1:12,main:gone\n}\n"}}, 1,
         "scripts/view.txt:8: label 'GONE' not found in script 'MAIN'"},
    };
    for (const Row& row : rows) {
        TempDir dir;
        dir.write("src/scripts/_config.txt", std::string(kSmallWindowConfig));
        dir.write("src/scripts/main.txt", std::string(row.main));
        for (const auto& [file, text] : row.more) {
            if (file.find(".png") != std::string::npos)
                dir.write("src/" + file, rgbPng(4, 4, 0, 0, 255));
            else
                dir.write("src/" + file, text);
        }
        const std::string src = (dir / "src").string();
        ToolRun run = vrltool({"check", src});
        EXPECT_EQ(run.exitCode, row.exitCode) << row.main << run.out;
        const std::string want = src + "/" + row.line;
        // The last row only knows where the bad value is; its wording is the reader's.
        const bool prefixOnly = want.back() == ' ';
        bool found = false;
        for (const std::string& l : outputLines(run.out))
            found = found || (prefixOnly ? l.rfind(want, 0) == 0 : l == want);
        EXPECT_TRUE(found) << "want: " << want << "\ngot:\n" << run.out;
    }
}

TEST_F(Vrltool, CheckReadsABuiltGameAndPassesACleanOne)
{
    TempDir dir;
    dir.write("src/scripts/_config.txt", std::string(kSmallWindowConfig));
    dir.write("src/scripts/main.txt", std::string("*call sub:here\n*frob\n"));
    dir.write("src/scripts/sub.txt", std::string(":here\n*gra S000\n*gra A_BG\n*end\n"));
    dir.write("src/pictures/A_BG.png", rgbPng(800, 600, 0, 0, 0));
    const std::string out = (dir / "out").string();
    ToolRun build = vrltool({"build-game", (dir / "src").string(), out});
    ASSERT_EQ(build.exitCode, 0) << build.out;
    // build-game says what the check found, and builds all the same.
    EXPECT_TRUE(hasLine(build.out, (dir / "src/scripts/main.txt").string() + ":2: warning: unknown command '*frob'"))
        << build.out;
    // A built game names its entries.
    ToolRun built = vrltool({"check", out});
    EXPECT_EQ(built.exitCode, 1);
    EXPECT_TRUE(hasLine(built.out, "MAIN:2: unknown command '*frob'")) << built.out;

    // Four characters and 。 fill the first row (。 may hang past its end), か the second.
    dir.write("src/scripts/main.txt",
              std::string("*call sub:here\n!S000=0\n!S028=1\n"
                          "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x80\x82\n\xE3\x81\x8B\n"));
    ToolRun clean = vrltool({"check", (dir / "src").string()});
    EXPECT_EQ(clean.exitCode, 0) << clean.out;
    EXPECT_EQ(clean.out, "check: no problems in 2 scripts, 1 picture, 0 sounds\n");

    // Characters written in brackets take one column each: eight of them fill two rows
    // of eight columns (after the indent) without running past the page.
    dir.write("src/scripts/main.txt",
              std::string("*call sub:here\n!S000=0\n!S028=1\n[*][%][<][>]\n[\\][~][]][=]\n\\\n"));
    ToolRun literals = vrltool({"check", (dir / "src").string()});
    EXPECT_EQ(literals.exitCode, 0) << literals.out;
    EXPECT_EQ(literals.out, "check: no problems in 2 scripts, 1 picture, 0 sounds\n");

    EXPECT_EQ(vrltool({"check", (dir / "nothing").string()}).exitCode, 1);
    EXPECT_EQ(vrltool({"check"}).exitCode, 2);
}

TEST_F(Vrltool, TheDemoGamePassesTheCheck)
{
    // `make test` builds the demo first; a bare test build may not have it.
    const std::filesystem::path game = std::filesystem::path(VARNEL_BINARY_DIR) / "game";
    if (!std::filesystem::exists(game / "vn_data.vrl"))
        GTEST_SKIP() << "the demo game is not built";
    ToolRun run = vrltool({"check", game.string()});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out.rfind("check: no problems in ", 0), 0u) << run.out;
    EXPECT_EQ(outputLines(run.out).size(), 1u) << run.out;
}

// The last line of a check says how it went: counted faults, or what was looked at.
TEST_F(Vrltool, CheckEndsWithASummaryLine)
{
    struct Row {
        const char* main;
        int exitCode;
        const char* summary;
    };
    const Row rows[] = {
        {"*gra A_BG\n*se S01\n", 0, "check: no problems in 2 scripts, 1 picture, 1 sound"},
        {"*gra A_NOPE\n", 1, "check: 1 error, 0 warnings"},
        {"*frob\n*gra Q\n*gra A_NOPE\n", 1, "check: 2 errors, 1 warning"},
    };
    for (const Row& row : rows) {
        TempDir dir;
        dir.write("src/scripts/_config.txt", std::string(kSmallWindowConfig));
        dir.write("src/scripts/main.txt", std::string(row.main));
        dir.write("src/scripts/sub.txt", std::string("!S028=1\n*end\n"));
        dir.write("src/pictures/A_BG.png", rgbPng(800, 600, 0, 0, 0));
        dir.write("src/sounds/S01.wav", tinyWav());
        ToolRun run = vrltool({"check", (dir / "src").string()});
        EXPECT_EQ(run.exitCode, row.exitCode) << row.main << run.out;
        const auto lines = outputLines(run.out);
        ASSERT_FALSE(lines.empty()) << row.main;
        EXPECT_EQ(lines.back(), row.summary) << row.main << "\n" << run.out;
    }
}

// A game whose scripts never set S028 to 1 can never be saved: the check says so once,
// on the script "main". A comparison is no assignment.
TEST_F(Vrltool, CheckWarnsWhenNoScriptLetsThePlayerSave)
{
    struct Row {
        const char* main;
        const char* sub;
        bool warned;
    };
    const Row rows[] = {
        {"x\n", "*end\n", true},
        {"!S000=0\n!S028=1\n", "*end\n", false},
        {"x\n", "!V001=2;S028=1\n", false},
        {"*calc S028=1\n", "*end\n", false},
        {"*if (V001=0) !S028=1\n", "*end\n", false},
        {"*if (S028=1) there\n:there\n", "*end\n", true},
        {"!S028=0\n", "!S028=2\n", true},
    };
    for (const Row& row : rows) {
        TempDir dir;
        dir.write("src/scripts/_config.txt", std::string(kSmallWindowConfig));
        dir.write("src/scripts/main.txt", std::string(row.main));
        dir.write("src/scripts/sub.txt", std::string(row.sub));
        const std::string src = (dir / "src").string();
        ToolRun run = vrltool({"check", src});
        EXPECT_EQ(run.exitCode, 0) << row.main << run.out;
        const std::string warning = src +
                                    "/scripts/main.txt: warning: no script sets S028 to 1, so the player can never save "
                                    "(記録 and セーブ stay greyed); open the game with !S000=0 and !S028=1";
        EXPECT_EQ(hasLine(run.out, warning), row.warned) << row.main << "|" << row.sub << "\n" << run.out;
    }
}

// A script saved in the Japanese code page is named as such, with the command that
// converts it, and the check goes on with the other scripts.
TEST_F(Vrltool, AShiftJisScriptIsNamedAndTheCheckGoesOn)
{
    TempDir dir;
    dir.write("src/scripts/_config.txt", std::string(kSmallWindowConfig));
    dir.write("src/scripts/main.txt", std::string("*call sub\n\x82\xA0\x82\xA2\n"));  // あい in Shift-JIS
    dir.write("src/scripts/sub.txt", std::string("*gra A_NOPE\n"));
    const std::string src = (dir / "src").string();
    ToolRun run = vrltool({"check", src});
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_TRUE(hasLine(run.out, "vrltool: " + src +
                                     "/scripts/main.txt:2: the file is not UTF-8; it looks like Shift-JIS (CP932). "
                                     "Convert it in its folder with: iconv -f CP932 -t UTF-8 main.txt > "
                                     "main.txt.utf8 && mv main.txt.utf8 main.txt"))
        << run.out;
    EXPECT_TRUE(hasLine(run.out, src + "/scripts/sub.txt:1: picture 'A_NOPE' is in no picture archive")) << run.out;
    // The unreadable script is still there: no "no script 'main'", no step failure.
    EXPECT_EQ(run.out.find("no script 'main'"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("failed"), std::string::npos) << run.out;
    EXPECT_EQ(outputLines(run.out).back(), "check: 2 errors, 0 warnings") << run.out;

    // What is neither UTF-8 nor Shift-JIS, and what Shift-JIS cannot hold, keep their own words.
    struct Row {
        std::string text;
        std::string message;
    };
    const Row rows[] = {
        {"ok\n\xFF\xFE\n", "main.txt:2: not UTF-8 text (column 1)"},
        {"ok\n\xF0\x9F\x98\x80\n", "main.txt:2: text cannot be encoded in Shift-JIS (column 1)"},
    };
    for (const Row& row : rows) {
        dir.write("src/scripts/main.txt", row.text);
        ToolRun other = vrltool({"build-game", src, (dir / "out").string()});
        EXPECT_EQ(other.exitCode, 1);
        EXPECT_TRUE(hasLine(other.out, "vrltool: " + src + "/scripts/" + row.message)) << other.out;
        EXPECT_EQ(other.out.find("iconv"), std::string::npos) << other.out;
    }
}

// A definition value the engine refuses at start-up fails the build and leaves OUT as
// it was; the check and the engine read "_config" with the same reader.
TEST_F(Vrltool, BuildGameRefusesADefinitionValueTheEngineRefuses)
{
    struct Row {
        const char* line;
        const char* message;
    };
    const Row rows[] = {
        {"TXW_OFS_Y:4O0", "TXW_OFS_Y: '4O0' is not a valid integer value"},
        {"NP_SZ_Y:100000", "NP_SZ_Y: '100000' is out of range (0 to 4096)"},
    };
    for (const Row& row : rows) {
        TempDir dir;
        dir.write("src/scripts/_config.txt", std::string("TITLE:t\n") + row.line + "\nEND\n");
        dir.write("src/scripts/main.txt", std::string("x\n"));
        dir.write("out/vn_data.vrl", std::string("previous archive"));
        const std::string src = (dir / "src").string();
        ToolRun run = vrltool({"build-game", src, (dir / "out").string()});
        EXPECT_EQ(run.exitCode, 1) << row.line << run.out;
        EXPECT_TRUE(hasLine(run.out, "vrltool: " + src + "/scripts/_config.txt:2: " + row.message +
                                         " (the engine refuses it and would not start); " + (dir / "out").string() +
                                         " is unchanged"))
            << run.out;
        EXPECT_EQ(run.out.find("warning: " + std::string(row.message)), std::string::npos) << run.out;
        EXPECT_EQ(test::readFile(dir / "out/vn_data.vrl"), "previous archive");
        ToolRun check = vrltool({"check", src});
        EXPECT_EQ(check.exitCode, 1);
        EXPECT_TRUE(hasLine(check.out, src + "/scripts/_config.txt:2: " + row.message)) << check.out;
    }
}

TEST_F(Vrltool, BuildGameWarnsAboutEveryFileItSkipsOrChanges)
{
    TempDir dir;
    dir.write("src/scripts/main.txt", std::string("!S028=1\nx\n"));
    dir.write("src/scripts/notes.md", std::string("-"));
    dir.write("src/music/theme.wav", tinyWav());
    dir.write("src/music/M01.wav", tinyWav());
    dir.write("src/music/M09.loop", std::string("0"));
    dir.write("src/sounds/ding.mp3", std::string("-"));
    dir.write("src/pictures/A_WIDE.png", rgbPng(808, 608, 0, 0, 0));
    // A picture made for "scroll" and an effect animation's frame are used as they are.
    dir.write("src/pictures/A_TALL.png", rgbPng(800, 640, 0, 0, 0));
    dir.write("src/pictures/SPARK_001.png", rgbPng(2, 2, 0, 0, 0));
    dir.write("src/pictures/SCOLOR.png", rgbPng(2, 2, 0, 0, 0));
    dir.write("src/pictures/anim.gif", std::string("GIF89a"));
    dir.write("src/pictures/A_SEE.png", rgbaPng(800, 600, [](int, int) { return std::array<uint8_t, 4>{1, 2, 3, 4}; }));
    dir.write("src/pictures/BHAND.png", rgbaPng(2, 2, [](int, int) { return std::array<uint8_t, 4>{1, 2, 3, 4}; }));
    dir.write("src/pictures/MHAND.png", rgbPng(2, 2, 255, 255, 255));
    dir.write("src/extra/readme.txt", std::string("-"));
    dir.write("src/notes.txt", std::string("-"));
    dir.write("src/.hidden", std::string("-"));
    const std::string src = (dir / "src").string();
    ToolRun run = vrltool({"build-game", src, (dir / "out").string()});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const char* const expected[] = {
        "/extra: warning: not part of a game source: skipped (folders: scripts, pictures, sounds, loops, voices, music, animations)",
        "/notes.txt: warning: not part of a game source: skipped (folders: scripts, pictures, sounds, loops, voices, "
        "music, animations)",
        "/music/M09.loop: warning: no M09.wav beside it: not used",
        "/music/theme.wav: warning: packed as 'theme', but \"music N\" plays only tracks named M01, M02, ...",
        "/sounds/ding.mp3: warning: unsupported file: skipped (sounds/ takes .wav effects)",
        "/scripts/notes.md: warning: unsupported file: skipped (scripts/ takes .txt scripts)",
        "/pictures/A_WIDE.png: warning: background of 808 x 608: the screen shows 800 x 600 of it from its top-left "
        "corner",
        "/pictures/SCOLOR.png: warning: never shown: \"gra\" and \"bg\" read names starting with S as plain colours",
        "/pictures/anim.gif: warning: unsupported picture format: skipped (pictures are .png, .bmp, .jpg or .jpeg)",
        "/pictures/A_SEE.png: warning: alpha channel dropped: only sprites (names starting with B) get a mask from it",
        "/pictures/BHAND.png: warning: alpha channel dropped: the mask picture MHAND is used",
    };
    for (const char* line : expected)
        EXPECT_TRUE(hasLine(run.out, src + line)) << line << "\n" << run.out;
    EXPECT_EQ(run.out.find(".hidden"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("A_TALL"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("SPARK_001"), std::string::npos) << run.out;
    EXPECT_TRUE(hasLine(run.out, "vrltool: build-game: " + std::to_string(std::size(expected)) + " warning(s)"))
        << run.out;
}

TEST_F(Vrltool, AFailedBuildLeavesTheOutputFolderAsItWas)
{
    TempDir dir;
    dir.write("src/scripts/main.txt", std::string("*gra A_BG\n"));
    dir.write("src/pictures/A_BG.png", rgbPng(800, 600, 0, 0, 0));
    dir.write("src/music/M02.ogg", std::string("not ogg"));
    dir.write("out/vn_data.vrl", std::string("previous archive"));
    dir.write("out/vn_gjp.vrl", std::string("previous pictures"));
    dir.write("out/save/save01.dat", std::string("the player's save"));
    auto snapshot = [&] {
        std::map<std::string, std::string> files;
        for (const auto& item : std::filesystem::recursive_directory_iterator(dir / "out"))
            if (item.is_regular_file())
                files[std::filesystem::relative(item.path(), dir / "out").string()] = test::readFile(item.path());
        return files;
    };
    const auto before = snapshot();
    ToolRun failed = vrltool({"build-game", (dir / "src").string(), (dir / "out").string()});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.out.find("is unchanged"), std::string::npos) << failed.out;
    EXPECT_EQ(snapshot(), before);
    // Nothing is left beside OUT either.
    size_t siblings = 0;
    for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(dir.path()))
        ++siblings;
    EXPECT_EQ(siblings, 2u);  // src and out

    // A build that succeeds replaces the archives, drops the one it no longer makes and
    // keeps the rest of the folder.
    std::filesystem::remove(dir / "src/music/M02.ogg");
    ToolRun built = vrltool({"build-game", (dir / "src").string(), (dir / "out").string()});
    ASSERT_EQ(built.exitCode, 0) << built.out;
    const auto after = snapshot();
    EXPECT_EQ(after.count("vn_gjp.vrl"), 0u);
    EXPECT_EQ(after.count("vn_gra.vrl"), 1u);
    EXPECT_NE(after.at("vn_data.vrl"), "previous archive");
    EXPECT_EQ(after.at("save/save01.dat"), "the player's save");
}

TEST_F(Vrltool, BuildGameTakesOggOpusVoicesAndMusic)
{
    TempDir dir;
    dir.write("src/scripts/main.txt", std::string("!S000=0\n!S028=1\n*cv V_OPUS\n*music 1\n"));
    dir.write("src/voices/V_OPUS.opus", test::fixtureBytes("audio/tone_mono.opus"));
    dir.write("src/music/M01.opus", test::fixtureBytes("audio/tone_stereo.opus"));
    dir.write("src/music/M02.ogg", test::fixtureBytes("audio/tone_stereo.opus"));  // Opus by its stream
    const std::string out = (dir / "out").string();
    ToolRun build = vrltool({"build-game", (dir / "src").string(), out});
    ASSERT_EQ(build.exitCode, 0) << build.out;
    EXPECT_EQ(build.out.find("warning"), std::string::npos) << build.out;
    ArchiveSet set;
    set.openTypedArchives("NULL", AlternativeDirCounts{}, out);
    const auto voice = set.find({ArchiveId::Ogg1}, "V_OPUS");
    ASSERT_TRUE(voice);
    const auto stored = set.read(*voice);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(*stored == test::fixtureBytes("audio/tone_mono.opus"));  // stored as it is
    EXPECT_TRUE(set.find({ArchiveId::Ogm}, "M01"));
    EXPECT_TRUE(set.find({ArchiveId::Ogm}, "M02"));

    // The same entry twice, and a file that is not Ogg at all, fail the build.
    dir.write("src/music/M01.ogg", test::fixtureBytes("audio/tone_stereo.ogg"));
    ToolRun twice = vrltool({"build-game", (dir / "src").string(), out});
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_NE(twice.out.find("M01.opus: another file of music/ already makes the entry 'M01'"), std::string::npos)
        << twice.out;
    std::filesystem::remove(dir / "src/music/M01.ogg");
    dir.write("src/voices/BAD.opus", std::string("OggS but not really"));
    ToolRun bad = vrltool({"build-game", (dir / "src").string(), out});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.out.find("BAD.opus: not a playable Ogg Vorbis or Ogg Opus stream"), std::string::npos) << bad.out;
}

TEST_F(Vrltool, AnRgbaSpriteShowsThroughTheMaskItsAlphaMade)
{
    TempDir dir;
    dir.write("src/scripts/main.txt", std::string("*gra A_BG\n*gra BSPRITE\n"));
    dir.write("src/pictures/A_BG.png", rgbPng(800, 600, 255, 0, 0));  // blue
    // Left half opaque red, right half fully transparent green.
    dir.write("src/pictures/BSPRITE.png", rgbaPng(100, 600, [](int x, int) {
                  return x < 50 ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{0, 255, 0, 0};
              }));
    const std::filesystem::path game = dir / "game";
    ToolRun build = vrltool({"build-game", (dir / "src").string(), game.string()});
    ASSERT_EQ(build.exitCode, 0) << build.out;
    ToolRun list = vrltool({"list", (game / "vn_gra.vrl").string()});
    EXPECT_NE(list.out.find("MSPRITE\t"), std::string::npos) << list.out;

    const std::filesystem::path shot = dir / "shot.png";
    // The sprite's transition is still running when the script has nothing more to do.
    test::EngineHarness h(game, "settle\nwait 3000\nshot " + shot.string() + "\n");
    h.run();
    Surface frame;
    ASSERT_TRUE(readPng(shot.string(), frame).ok());
    // One sprite stands centred at x = 400: its opaque half covers 350-399.
    auto pixel = [&](int x, int y) {
        const uint8_t* p = frame.row(y) + x * 3;
        return std::array<uint8_t, 3>{p[0], p[1], p[2]};
    };
    // Masked drawing gives (scene * (255 - m) + sprite * m) >> 8: full red 255 under mask 255 is 254.
    EXPECT_EQ(pixel(370, 300), (std::array<uint8_t, 3>{0, 0, 254})) << "the sprite's opaque half shows";
    EXPECT_EQ(pixel(420, 300), (std::array<uint8_t, 3>{255, 0, 0})) << "its transparent half shows the background";
}

// Entry names that would climb out of the current folder, or name a root or a drive,
// never become output paths: the entry goes to a plain name in the folder and the
// tool says so. An OUT given on the command line is still used as given.
TEST_F(Vrltool, ExtractKeepsDefaultOutputInTheCurrentFolder)
{
    TempDir dir;
    struct Case { std::string entry, written; };
    const Case cases[] = {
        {"../../X", ".._.._X"},
        {"/tmp/ABS", "_tmp_ABS"},
        {"C:EVIL", "C_EVIL"},
        {"..", "_.."},
        {"a\\..\\..\\B", "a_.._.._B"},
    };
    std::vector<PackEntry> entries;
    for (const Case& c : cases)
        entries.push_back({c.entry, {1, 2, 3}});
    std::vector<uint8_t> archive;
    ASSERT_FALSE(buildTypedArchive(entries, kDefaultTypedNameLength, archive));
    dir.write("t.vrl", archive);
    const std::filesystem::path work = dir / "a/b";
    std::filesystem::create_directories(work);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(work);
    for (const Case& c : cases) {
        ToolRun run = vrltool({"extract", (dir / "t.vrl").string(), c.entry});
        EXPECT_EQ(run.exitCode, 0) << c.entry << run.out;
        EXPECT_NE(run.out.find("is not a plain file name; writing it to " + c.written), std::string::npos)
            << c.entry << run.out;
        EXPECT_TRUE(std::filesystem::is_regular_file(work / c.written)) << c.entry;
    }
    std::filesystem::current_path(previous);
    // Nothing landed above the folder the tool ran in.
    EXPECT_FALSE(std::filesystem::exists(dir / "X"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a/X"));
    EXPECT_FALSE(std::filesystem::exists(dir / "B"));
    // A plain entry name keeps its name and says nothing.
    ASSERT_FALSE(buildTypedArchive({{"PLAIN", {7}}}, kDefaultTypedNameLength, archive));
    dir.write("p.vrl", archive);
    ToolRun explicitOut = vrltool({"extract", (dir / "p.vrl").string(), "PLAIN", (dir / "given.bin").string()});
    EXPECT_EQ(explicitOut.exitCode, 0);
    EXPECT_EQ(explicitOut.out, "");
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "given.bin"));
}

// What the engine would refuse or cut is refused or warned about when packing, with
// the file and the line.
TEST_F(Vrltool, OversizeScriptsRefusedAndLongLinesWarned)
{
    TempDir dir;
    // 262,144 bytes of stored script (each line plus its NUL) is the most the engine
    // takes: 4096 lines of 63 characters land exactly on the limit.
    std::string fits;
    while (fits.size() < 262144) fits += std::string(63, 'a') + "\n";
    ASSERT_EQ(fits.size(), 262144u);
    dir.write("fits/scripts/main.txt", fits);
    dir.write("big/scripts/main.txt", fits + "c\n");
    // 1200 two-byte characters (あ is three bytes of UTF-8, two of Shift-JIS) = 2400 bytes.
    std::string longLines = "short\n" + std::string(2047, 'x') + "\n" + std::string(2048, 'y') + "\nok\n";
    for (int i = 0; i < 1200; ++i) longLines += "\xE3\x81\x82";
    longLines += "\n";
    dir.write("long/scripts/main.txt", longLines);

    ToolRun fitsRun = vrltool({"build-game", (dir / "fits").string(), (dir / "fits-out").string()});
    EXPECT_EQ(fitsRun.exitCode, 0) << fitsRun.out;
    EXPECT_EQ(fitsRun.out.find("262144"), std::string::npos) << fitsRun.out;

    const std::string bigFile = (dir / "big/scripts/main.txt").string();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"build-game", (dir / "big").string(), (dir / "big-out").string()},
          std::vector<std::string>{"pack-data", (dir / "big.vrl").string(), bigFile}}) {
        ToolRun run = vrltool(args);
        EXPECT_EQ(run.exitCode, 1) << args[0];
        EXPECT_NE(run.out.find(bigFile + ": script of 262146 bytes in Shift-JIS is larger than the engine's limit of "
                               "262144 bytes"),
                  std::string::npos)
            << args[0] << run.out;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "big.vrl"));

    const std::string longFile = (dir / "long/scripts/main.txt").string();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"build-game", (dir / "long").string(), (dir / "long-out").string()},
          std::vector<std::string>{"pack-data", (dir / "long.vrl").string(), longFile}}) {
        ToolRun run = vrltool(args);
        EXPECT_EQ(run.exitCode, 0) << args[0] << run.out;
        EXPECT_EQ(run.out.find(":2: line of"), std::string::npos) << run.out;  // 2047 bytes fit
        EXPECT_NE(run.out.find("vrltool: warning: " + longFile +
                               ":3: line of 2048 bytes in Shift-JIS is cut to 2047 bytes when it runs"),
                  std::string::npos)
            << args[0] << run.out;
        EXPECT_NE(run.out.find(longFile + ":5: line of 2400 bytes"), std::string::npos) << args[0] << run.out;
    }
}

}  // namespace
}  // namespace varnel
