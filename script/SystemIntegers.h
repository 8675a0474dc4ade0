#pragma once
// The system integers S000-S199 the engine itself reads or writes; all others are free
// for scripts. Indices into VariableBank::S.

#include "data/Saturating.h"

namespace varnel {

enum SystemInteger : int {
    kSMenuPermission = 0,      // 0 save and load, 1 no saving, 2 and 3 neither (starts 3)
    kSMusicAsked = 3,          // music number last asked for by "music " (negative: fade out)
    kSStatusMeter = 4,         // the status meter is shown
    kSMusicPlaying = 5,        // music number now playing, 0 none
    kSNamesChanged = 6,        // a player name differs from its default; "cjmp" default
    kSStartUpEight = 8,        // set to 8 at start-up
    kSScenePresentation = 9,   // full-screen text layout: 1 after a background change, 2 always
    kSBacktrack = 10,          // offset recorded by "backto"; cleared by every script load
    kSColourFilter = 11,
    kSFilterDarkening = 13,
    kSSecondPartsSheet = 15,
    kSTransitionSpeed = 16,    // speed index of the next transition, reset after it
    kSClickInterrupted = 19,   // a click ended a "sleep" or cut a transition short
    kSOverlayOrder = 20,       // 0 under the sprites, 1 over them, other values not drawn
    kSOverlayX = 21,
    kSOverlayY = 22,
    kSOverlayWeight = 23,
    kSSpriteOrder = 24,
    kSReadMarkTested = 25,     // read mark a loaded game tests
    kSAutoSpeed = 26,          // automatic advance 0-10, 0 off
    kSLastAutoSpeed = 27,      // starts 5
    kSSavingPossible = 28,
    kSEffectMarkX = 32,
    kSEffectMarkY = 33,
    kSOverlayOn = 35,
    kSAnimationInterrupted = 36,
    kSTextColour = 37,         // starts 0xFFFFFF
    kSLineWrap = 38,
    kSPageLog = 39,
    kSDatePanel = 50,
    kSWindowStyle = 51,
    kSHiddenMenuToggle = 53,
    kSClickAction = 56,        // 56 back to the title, 57 jump to string 8, 66 clicks ignored
    kSMusicOnce = 57,
    kSQuickButtonFirst = 60,   // S060-S071: quick buttons 1-12
    kSLayoutX = 80,            // S080-S089: sprite layout x centres
    kSLayoutY = 90,            // S090-S099: sprite layout tops
    kSClearCount = 100,        // setting "Clear"
    kSTextLayout = 150,        // 0 window, 1 full screen
    kSRecording = 151,         // 0 off, 1 recording, 2 replaying
    kSRecordedPicks = 152,
    kSReplayIndex = 153,
    kSLineEnded = 154,         // cleared at every end of a text line
    kSLatinLayout = 155,       // 1: the Latin layout, in a game whose definition does not ask for it
};

// What a script may store in a system integer the engine uses as a position or a
// speed: values outside are clamped (with a trace line) when the script assigns them,
// so the scene layout and the pass timing never work with numbers they cannot draw
// or wait out. Every other integer takes any 32-bit value.
constexpr IntRange kAutoSpeedRange{0, 1000};  // a pass of at most 4 s

constexpr IntRange systemIntegerRange(int index)
{
    switch (index) {
    case kSOverlayX:
    case kSOverlayY:
    case kSEffectMarkX:
    case kSEffectMarkY:
        return kPositionRange;
    case kSAutoSpeed:
    case kSLastAutoSpeed:
        return kAutoSpeedRange;
    default:
        break;
    }
    if (index >= kSLayoutX && index < kSLayoutY + 10) return kPositionRange;
    return IntRange{INT32_MIN, INT32_MAX};
}

}  // namespace varnel
