// zere and zere-decode: single sound entries to and from WAV files.

#include <cstdio>
#include <string>
#include <vector>

#include "audio/SoundPacking.h"
#include "data/ContentPacking.h"
#include "tools/vrltool/Tool.h"

namespace varnel {
namespace {

// Options may come anywhere among the arguments, and every other argument counts as a file;
// exactly two files are needed, the input WAV and the output entry.
int runZere(const std::vector<std::string>& args)
{
    std::vector<std::string> files;
    bool music = false;
    std::optional<uint32_t> loopStart;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--music") {
            music = true;
        } else if (args[i] == "--loop-start") {
            if (i + 1 >= args.size())
                return usageError("zere");
            // The pre-increment consumes the sample number so it is not taken as a file, e.g.
            // "--loop-start 44100" sets loopStart to 44100.
            loopStart = parseLoopStart(args[++i]);
            if (!loopStart)
                return fail("--loop-start needs a sample number, not '" + args[i] + "'");
        } else {
            files.push_back(args[i]);
        }
    }
    // A loop start without --music is rejected, so an effect is always packed with loop start 0.
    if (files.size() != 2 || (loopStart && !music))
        return usageError("zere");
    std::vector<uint8_t> wav;
    if (auto error = readWholeFile(files[0], wav))
        return fail(*error);
    std::vector<uint8_t> entry;
    // Music given no --loop-start loops from sample 0.
    if (auto error = wavToZere(wav, music ? ZereCoding::Music : ZereCoding::Effect, loopStart.value_or(0), entry))
        return fail(files[0] + ": " + *error);
    if (auto error = writeWholeFile(files[1], entry))
        return fail(*error);
    return 0;
}

// Each flag overwrites coding, so the last of --music or --effect wins.
int runZereDecode(const std::vector<std::string>& args)
{
    std::vector<std::string> files;
    std::optional<ZereCoding> coding;
    for (const std::string& a : args) {
        if (a == "--music")
            coding = ZereCoding::Music;
        else if (a == "--effect")
            coding = ZereCoding::Effect;
        else
            files.push_back(a);
    }
    if (files.size() != 2)
        return usageError("zere-decode");
    std::vector<uint8_t> entry;
    if (auto error = readWholeFile(files[0], entry))
        return fail(*error);
    std::vector<uint8_t> wav;
    // With neither flag given, guessZereCoding chooses the coding from the entry's own bytes.
    if (auto error = zereToWav(entry, coding.value_or(guessZereCoding(entry)), wav))
        return fail(files[0] + ": " + *error);
    if (auto error = writeWholeFile(files[1], wav))
        return fail(*error);
    return 0;
}

// main prints this usage string both for "vrltool zere --help" and in the command list.
const CommandRegistrar zere({"zere", "zere IN.wav OUT.entry [--music [--loop-start SAMPLE]]", runZere});
const CommandRegistrar zereDecode({"zere-decode", "zere-decode IN.entry OUT.wav [--music|--effect]", runZereDecode});

}  // namespace
}  // namespace varnel
