#pragma once
// The records of the script-driven picture effects: the running effect and the window
// shake, the emotion mark, the animation player's outcome, the object table with its
// back buffer, and the looping background animation. They live in EngineState.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/Surface.h"

namespace varnel {

// The emotion mark of "manpu ": it stays until the next screen update.
struct EmotionMark {
    bool shown = false;
    int mode = 0;
    Surface picture;   // image in the left half, mask in the right half
    Surface under;     // the scene under the mark
    Surface withMark;  // the scene with the mark blended in
    Surface underCopy; // a second copy of the scene under the mark (blinking)
};

struct EffectState {
    // The window's offset from its resting place while a shake runs; 0, 0 otherwise.
    int shakeX = 0;
    int shakeY = 0;
    std::string active;  // the running effect's name ("effect" NAME, "shake", ...); "" when none
    // Every window offset of the last effect that moved the window, in order (the
    // state file shows them, so scripted runs can check a shake).
    std::vector<std::array<int, 2>> lastOffsets;
    EmotionMark mark;
};

struct AnimationState {
    bool playing = false;
    int frame = 0;             // frame position of the running (or last) playback
    bool interrupted = false;  // the last playback was ended by the player (S036)
};

constexpr int kObjectCount = 32;

struct ObjectEntry {
    bool loaded = false;
    std::string name;  // the picture last asked for
    Surface picture;   // image over mask (top half, bottom half)
    Surface save;      // width x height/2: the object blended over what it covers
};

struct ObjectTable {
    std::array<ObjectEntry, kObjectCount> entries;
    bool backBufferExists = false;
    Surface backBuffer;
    uint32_t pacerMark = 0;  // the pacer start shared by the subcommands
    Surface screenScratch;   // carries a drawn object to its place on the screen
};

constexpr int kBackgroundFrames = 32;
constexpr int kBackgroundSequence = 128;

struct BackgroundFrame {
    Surface picture;           // 800 x 600
    Surface windowBackground;  // the picture's area under the message window
    std::string name;          // picture name, or "" for a synthesised frame
};

struct BackgroundAnimation {
    std::array<BackgroundFrame, kBackgroundFrames> frames;
    int allocated = 0;
    int runningFrameCount = 0;  // 0 = no animation running
    std::array<int, kBackgroundSequence> sequence{};
    int sequenceLength = 0;
    int position = 0;
    int currentFrame = 0;
    int period = 1;
    std::string mode;  // "loop", "once", "offset" or "" (for the state file)
    Surface composed;  // the frame with the message window over it, as shown
};

}  // namespace varnel
