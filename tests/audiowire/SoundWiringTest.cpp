// The sound commands running in the real engine on the headless platform: its loopback
// mixer plays in virtual time, so voice waits end when the sound has been mixed, and a
// recording of the mix shows what was heard and when.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <span>
#include <nlohmann/json.hpp>

#include "audio/Pcm.h"
#include "audio/Wav.h"
#include "audio/ZereEncoder.h"
#include "common/TestFixtures.h"
#include "common/TestGame.h"
#include "data/ShiftJis.h"

using namespace varnel;
using namespace varnel::test;

namespace {

const char kKeyPath[] = "Software\\Testers\\Sound";
const char kSection[] = "SOUND";
const char kConfig[] =
    "TITLE:音のテスト\nMAKER_REG:Software\\Testers\\Sound\nGAME_ID:SOUND\nDEFAULT_NAME:山田\nDEFAULT_NAME2:太郎\nEND\n";

// A square wave at 22 050 Hz with a 20-sample period, loud enough to find in the mix.
PcmBuffer squareWave(uint16_t channels, double seconds)
{
    PcmBuffer p;
    p.format = PcmFormat{channels, 22050};
    const size_t frames = static_cast<size_t>(22050 * seconds);
    p.data.resize(frames * channels * 2);
    for (size_t f = 0; f < frames; ++f)
        for (size_t c = 0; c < channels; ++c)
            storeSample(p.data.data() + 2 * (f * channels + c), (f / 10) % 2 ? int16_t{-12000} : int16_t{12000});
    return p;
}

// The sounds every test game carries:
//   BEEP, SEH2BELL  effects of 0.5 s in the first effect archive
//   RAIN            a looped effect (third effect archive)
//   HELLO, HELLOX   an Ogg voice of 0.8 s (0.4 s tone, 0.4 s silence) and its variant
//   M01             ZERE music, one second looped; M02 Ogg music
TestGame& addSounds(TestGame& game)
{
    const auto effect = encodeZereEffect(squareWave(1, 0.5));
    game.entry("vn_se0.vrl", "BEEP", effect).entry("vn_se0.vrl", "SEH2BELL", effect);
    game.entry("vn_se2.vrl", "RAIN", encodeZereEffect(squareWave(1, 0.3)));
    game.entry("vn_ogg1.vrl", "HELLO", fixtureBytes("audio/tone_mono.ogg"))
        .entry("vn_ogg1.vrl", "HELLOX", fixtureBytes("audio/tone_mono.ogg"));
    game.entry("vn_bgm.vrl", "M01", encodeZereMusic(squareWave(2, 1.0), 0));
    game.entry("vn_ogm.vrl", "M02", fixtureBytes("audio/tone_stereo.ogg"));
    return game;
}

struct GameRun {
    std::vector<nlohmann::json> states;
    std::array<int32_t, 200> S{};
};

// Runs `script` as "main" in-process with the settings given, taking a state file at
// each "state" line of the input (their names are filled in here).
GameRun runGame(const std::string& script, const std::string& input,
            const std::map<std::string, std::string>& settings = {})
{
    TestGame game("sound");
    game.script("_config", kConfig).script("main", script);
    addSounds(game).write();
    TempDir out("varnel-sound-state");
    const ObservedInput observed = numberObservations(input, out.path());
    EngineHarness h(game.dir(), observed.text);
    for (const auto& [name, value] : settings)
        h.settings.values[MemorySettingsBackend::Key{kKeyPath, kSection, name}] = value;
    EXPECT_EQ(h.run(), 0);
    GameRun run;
    run.states = readObservedStates(observed);
    run.S = h.engine->state.vars.S;
    return run;
}

// Loudest sample of the stereo mix between two times.
int peak(const PcmBuffer& mix, double from, double to)
{
    const size_t frames = mix.data.size() / 4;
    const size_t a = std::min(frames, static_cast<size_t>(from * 44100));
    const size_t b = std::min(frames, static_cast<size_t>(to * 44100));
    int p = 0;
    for (size_t i = 2 * a; i < 2 * b; ++i) p = std::max(p, std::abs(static_cast<int>(loadSample(mix.data.data() + 2 * i))));
    return p;
}

}  // namespace

TEST(SoundWiring, MusicCommandsSetRequestedAndPlayingTrack)
{
    struct Row {
        const char* script;
        std::map<std::string, std::string> settings;
        int requested, track;
    } rows[] = {
        {"*music 1\n", {}, 1, 1},
        {"*music 1\n*music 1\n", {}, 1, 1},
        {"*music 1\n*music 0\n", {}, 0, 0},
        {"*music 1\n*music -100\n", {}, 0, 0},
        {"*music 2\n", {}, 2, 2},             // the Ogg track
        {"*music 9\n", {}, 9, 9},             // no such track: nothing plays, the number stands
        {"*music 5\n", {{"BGM_ENA", "0"}}, 5, 0},
        {"*music -2147483648\n", {}, 0, 0},   // the widest fade step is still a fade
    };
    for (const Row& row : rows) {
        const GameRun run = runGame(row.script, "settle\nstate\n", row.settings);
        ASSERT_EQ(run.states.size(), 1u);
        const auto& audio = run.states[0]["audio"];
        EXPECT_TRUE(audio["available"].get<bool>()) << row.script;
        EXPECT_EQ(audio["requested"], row.requested) << row.script;
        EXPECT_EQ(audio["track"], row.track) << row.script;
        EXPECT_EQ(run.S[3], row.requested) << row.script;
        EXPECT_EQ(run.S[5], row.track) << row.script;
        for (const char* key : {"voice", "loop", "voicePlaying", "musicVolume"})
            EXPECT_TRUE(audio.contains(key)) << key;
    }
}

TEST(SoundWiring, SoundNamesDecideTheChannel)
{
    struct Row {
        const char* script;
        std::map<std::string, std::string> settings;
        bool playing;       // the voice or the effect channel plays
        const char* voice;  // the last voice
        const char* loop;   // the looped effect
    } rows[] = {
        {"*se BEEP\n", {}, true, "", ""},
        {"*se beep\n", {}, true, "", ""},
        {"*se NOPE\n", {}, false, "", ""},
        {"*se SEH2BELL\n", {{"SE2", "0"}}, false, "", ""},
        {"*se SEH2BELL\n", {{"SE3", "0"}}, true, "", ""},
        {"*cv HELLO\n", {}, true, "HELLO", ""},
        // changed names pick the variant ("花子" in Shift-JIS: a name must be full-width)
        {"*cv HELLO\n", {{"PlayerName", "\x89\xD4\x8E\x71"}}, true, "HELLOX", ""},
        {"*cv BEEP\n", {}, true, "BEEP", ""},   // found among the effects: plays as an effect
        {"*cv HELLO\n", {{"CV1", "0"}}, false, "HELLO", ""},
        {"*cv NOPE\n", {}, false, "NOPE", ""},
        {"*seloop RAIN\n", {}, false, "", "RAIN"},
        {"*se RAIN\n", {}, false, "", "RAIN"},  // the third effect archive always loops
        {"*seloop RAIN\n*seoff\n", {}, false, "", ""},
        {"*seoff\n", {}, false, "", ""},
    };
    for (const Row& row : rows) {
        const GameRun run = runGame(row.script, "settle\nstate\n", row.settings);
        ASSERT_EQ(run.states.size(), 1u);
        const auto& audio = run.states[0]["audio"];
        EXPECT_EQ(audio["voicePlaying"].get<bool>(), row.playing) << row.script;
        EXPECT_EQ(audio["voice"], row.voice) << row.script;
        EXPECT_EQ(audio["loop"], row.loop) << row.script;
    }
}

TEST(SoundWiring, WaitForVoiceEndHoldsTheScriptInVirtualTime)
{
    struct Row {
        const char* voice;
        const char* input;  // two states: during the wait, then when the script waits for a click
        int minMs, maxMs;   // when the line after the wait has run
    } rows[] = {
        // 0.8 s of voice, its end seen at the next tick or so.
        {"HELLO", "wait 300\nstate\nsettle\nstate\n", 800, 800 + 2 * 55 + 20},
        // Nothing plays: the first tick ends the wait.
        {"NOPE", "state\nsettle\nstate\n", 0, 2 * 55 + 20},
    };
    for (const Row& row : rows) {
        const std::string script = std::string("*cv ") + row.voice + "\n*wait_v_end\n!V001=1\n\\\n";
        const GameRun run = runGame(script, row.input);
        ASSERT_EQ(run.states.size(), 2u);
        const auto& during = run.states[0];
        const auto& after = run.states[1];
        if (row.minMs > 0) {
            EXPECT_TRUE(during["script"]["voiceWait"].get<bool>()) << row.voice;
            EXPECT_TRUE(during["audio"]["voicePlaying"].get<bool>()) << row.voice;
            EXPECT_FALSE(during["V"].contains("1")) << row.voice;
        }
        // The interpreter went on after the wait and stopped at the click wait.
        EXPECT_FALSE(after["script"]["voiceWait"].get<bool>()) << row.voice;
        EXPECT_FALSE(after["audio"]["voicePlaying"].get<bool>()) << row.voice;
        EXPECT_EQ(after["V"]["1"], 1) << row.voice;
        EXPECT_EQ(after["textFlow"]["clickWait"], 1) << row.voice;
        const int at = after["timeMs"];
        EXPECT_GE(at, row.minMs) << row.voice;
        EXPECT_LE(at, row.maxMs) << row.voice;
    }
}

TEST(SoundWiring, AudioOutRecordsTheMixOfTheWholeRun)
{
    struct Window {
        double from, to;
        int atLeast, atMost;  // bounds of the peak sample
    };
    // The mixer's output is not exactly zero when nothing plays: allow its last bit.
    constexpr int kSilent = 2;
    struct Row {
        const char* script;
        const char* input;
        std::vector<Window> windows;
    } rows[] = {
        // A 0.5 s effect at the start of the run, then nothing.
        {"*se BEEP\n", "wait 1500\n", {{0.1, 0.4, 6000, 32767}, {0.7, 1.5, 0, kSilent}}},
        // Music fading by 1 dB a tick: quieter and quieter, stopped once below -30 dB (about 1.7 s).
        {"*music 1\n*music -100\n", "wait 2500\n", {{0.1, 0.3, 5000, 32767}, {1.2, 1.4, 200, 2500}, {1.9, 2.5, 0, kSilent}}},
    };
    for (const Row& row : rows) {
        TestGame game("sound-out");
        game.script("_config", kConfig).script("main", row.script);
        addSounds(game).write();
        TempDir rt("varnel-rt"), cfg("varnel-cfg"), work("varnel-work");
        const auto input = work.path() / "in.txt";
        const auto wav = work.path() / "mix.wav";
        const auto state = work.path() / "end.json";
        std::ofstream(input) << row.input << "state " << state.string() << "\n";
        const auto r = runVarnel({"--headless", "--input", input.string(), "--audio-out", wav.string(),
                                  game.dir().string()},
                                 rt.path(), cfg.path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string bytes = readFile(wav);
        const auto parsed = parseWav(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        ASSERT_TRUE(parsed.pcm) << parsed.error;
        const PcmBuffer& mix = *parsed.pcm;
        EXPECT_EQ(mix.format.channels, 2);
        EXPECT_EQ(mix.format.rate, 44100u);
        EXPECT_EQ(bytes.size(), 44 + mix.data.size());
        // The run ends right after its last command: the recording covers its virtual time exactly.
        const uint64_t endMs = nlohmann::json::parse(readFile(state))["timeMs"];
        EXPECT_EQ(mix.data.size() / 4, endMs * 44100 / 1000) << row.script;
        for (const Window& w : row.windows) {
            const int p = peak(mix, w.from, w.to);
            EXPECT_GE(p, w.atLeast) << row.script << " " << w.from << "-" << w.to;
            EXPECT_LE(p, w.atMost) << row.script << " " << w.from << "-" << w.to;
        }
    }
}

TEST(SoundWiring, AudioOutNeedsHeadlessAndAWritableFile)
{
    TestGame game("sound-bad");
    game.script("main", "").write();
    TempDir rt("varnel-rt"), cfg("varnel-cfg"), work("varnel-work");
    const auto wav = (work.path() / "mix.wav").string();
    const auto unwritable = (work.path() / "missing" / "mix.wav").string();
    struct Row {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } rows[] = {
        {{"--audio-out", wav, game.dir().string()}, 2, "--audio-out needs --headless"},
        {{"--headless", "--audio-out"}, 2, "--audio-out needs a file"},
        {{"--headless", "--audio-out", unwritable, game.dir().string()}, 2, "cannot record the sound to"},
    };
    for (const Row& row : rows) {
        const auto r = runVarnel(row.args, rt.path(), cfg.path());
        EXPECT_EQ(r.exitCode, row.exitCode) << row.message;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(wav));
}

TEST(SoundWiring, ARecordingThatCannotBeWrittenFailsTheRun)
{
    // A device that accepts the file but not its bytes, as a full disk would.
    const std::filesystem::path full = "/dev/full";
    if (!std::filesystem::exists(full)) GTEST_SKIP() << "no device that is always full";
    TestGame game("sound-full");
    game.script("main", "");
    addSounds(game).write();
    TempDir rt("varnel-rt"), cfg("varnel-cfg"), work("varnel-work");
    const auto input = work.path() / "in.txt";
    std::ofstream(input) << "wait 500\n";
    const auto r = runVarnel({"--headless", "--input", input.string(), "--audio-out", full.string(),
                              game.dir().string()},
                             rt.path(), cfg.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot write the sound recording"), std::string::npos) << r.err;
}

TEST(SoundWiring, AClickStopsTheVoiceUnlessThePageKeepsIt)
{
    struct Row {
        const char* pageEnd;
        std::map<std::string, std::string> settings;
        bool playing;  // after the click answered the page end
    } rows[] = {
        {"\\", {}, false},
        {"~", {}, true},                       // this page end lets the voice run on
        {"\\", {{"CV_THROUGH", "1"}}, true},  // the player lets every voice run on
    };
    for (const Row& row : rows) {
        const std::string script = std::string("*cv HELLO\n") + row.pageEnd + "\n";
        const GameRun run = runGame(script, "settle\nwait 100\nclick 400 300\nwait 60\nstate\n", row.settings);
        ASSERT_EQ(run.states.size(), 1u);
        EXPECT_EQ(run.states[0]["audio"]["voicePlaying"].get<bool>(), row.playing) << row.pageEnd;
        EXPECT_EQ(run.states[0]["audio"]["voice"], "HELLO");
    }
}

TEST(SoundWiring, DemoSoundSceneReadsToItsEnd)
{
    // The demo's scene with stand-ins for the sounds the demo build makes.
    const auto demo = [](const std::string& name) {
        return readFile(std::string(VARNEL_SOURCE_DIR) + "/demo/scripts/" + name);
    };
    TestGame game("sound-demo");
    game.script("_config", demo("_config.txt")).script("main", demo("sound_demo.txt"));
    const auto effect = encodeZereEffect(squareWave(1, 0.3));
    game.entry("vn_se0.vrl", "SE_CHIME", effect).entry("vn_se0.vrl", "SE_KNOCK", effect);
    game.entry("vn_se2.vrl", "SE_RAIN", effect);
    for (const char* voice : {"V_AOI01", "V_REN01", "V_AOI02", "V_AOI02X", "V_NAR01"})
        game.entry("vn_ogg1.vrl", voice, fixtureBytes("audio/tone_mono.ogg"));
    game.entry("vn_bgm.vrl", "M01", encodeZereMusic(squareWave(2, 1.0), 0));
    game.entry("vn_ogm.vrl", "M02", fixtureBytes("audio/tone_stereo.ogg"));
    game.write();
    TempDir out("varnel-sound-demo");
    std::string input;
    // Eight page ends; a state after each page is shown.
    for (int page = 0; page < 8; ++page)
        input += "settle\nstate " + (out.path() / ("p" + std::to_string(page) + ".json")).string() +
                 "\nclick 400 300\nwait 100\n";
    input += "settle\nstate " + (out.path() / "end.json").string() + "\n";
    EngineHarness h(game.dir(), input);
    ASSERT_EQ(h.run(), 0);
    const auto at = [&](const std::string& name) { return nlohmann::json::parse(readFile(out.path() / name)); };
    struct Row {
        const char* file;
        int track;
        const char* loop;
        const char* voice;
    } rows[] = {
        {"p0.json", 1, "", ""},
        {"p2.json", 1, "SE_RAIN", "V_AOI01"},
        {"p4.json", 1, "SE_RAIN", "V_AOI02"},
        {"p5.json", 1, "", "V_AOI02"},
        {"p6.json", 0, "", "V_AOI02"},
        {"p7.json", 2, "", "V_NAR01"},
        {"end.json", 2, "", "V_NAR01"},
    };
    for (const Row& row : rows) {
        const auto j = at(row.file);
        EXPECT_EQ(j["audio"]["track"], row.track) << row.file;
        EXPECT_EQ(j["audio"]["loop"], row.loop) << row.file;
        EXPECT_EQ(j["audio"]["voice"], row.voice) << row.file;
        // Every voiced page waited for its voice before its click wait.
        EXPECT_FALSE(j["script"]["voiceWait"].get<bool>()) << row.file;
    }
    EXPECT_EQ(at("end.json")["script"]["callDepth"], 0);
}
