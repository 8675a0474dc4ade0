#pragma once
// The layers of the scene: background, up to four sprites placed by the layout table,
// the overlay, and the five-slot sprite cache. The pixels live in the long-lived
// surfaces (Surfaces.h); this record holds the names that say what they show, the
// names saved games carry and replay.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/Surfaces.h"

namespace varnel {

constexpr int kSceneNameField = 30;   // background and overlay names, NUL included
constexpr int kSpriteListField = 60;  // the sprite list, NUL included
constexpr int kSpritePositions = 5;

struct SceneState {
    // Saved with the game; fixed widths because the slot layout holds them as they are.
    std::array<char, kSceneNameField> backgroundName{};  // picture name, or "S" + three colour digits
    std::array<char, kSpriteListField> spriteList{};     // the positions in use, joined by ","
    std::array<char, kSceneNameField> overlayName{};     // last "ovr" or "wipeset " name

    int spriteCount = 0;                                        // 0-5 layout positions in use
    std::array<std::string, kSpritePositions> positionNames{};  // upper case; "" = empty
    std::array<int, kSpritePositions> positionSlots{};          // cache slot of each position
    // Names of the cache slots (their pictures are Surfaces::SpriteSlots); "0" = never filled.
    std::array<std::string, kSpriteSlotCount> cacheNames{"0", "0", "0", "0", "0"};
    int nextCacheSlot = 0;  // the slot the next cache miss overwrites

    std::vector<std::string> compositeDefinitions;  // the lines of "_sprset", upper case

    bool deferredUpdate = false;     // set by "grb ", cleared by "gra "
    bool backgroundChanged = false;  // any background command ran; the full-screen layout reads it

    // How often sprites were shown outside skipping; the global data keeps it as its
    // statistics counter.
    uint32_t spriteShowCounter = 0;
};

}  // namespace varnel
