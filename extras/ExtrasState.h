#pragma once
// The engine's record of the extras: what the gallery and recollection definitions
// give the story at start-up, and the state of "kaiso.dat".

#include <string>
#include <unordered_map>
#include <vector>

#include "extras/FlashbackDefinition.h"
#include "extras/GalleryScreen.h"
#include "extras/RecollectionState.h"
#include "extras/FlowchartState.h"

namespace varnel {

struct ExtrasState {
    // The gallery's picture list: the pictures of "VIEW_1", then those of "2_VIEW_1"
    // numbered on after them. A picture's gallery flag is its position here.
    std::vector<std::string> pictures;
    // Upper-cased picture name -> every position it holds in the list.
    std::unordered_map<std::string, std::vector<int>> pictureNumbers;
    // The scene scripts of "VIEW_2" with the E flag each sets when loaded (also handed
    // to the script loader's registry).
    int mappedScenes = 0;

    // The recollection definition ("sys_flashbak"); `present` false without one.
    FlashbackDefinition recollection;

    // "kaiso.dat" was there but could not be used: the play lists started empty and the
    // file is left as it is until the player changes a list.
    bool kaisoHeld = false;

    // The gallery viewer's open view.
    GalleryState gallery;
    // The recollection screen and the scenes it plays.
    RecollectionScreenState recollectionScreen;
    // The choice flowchart ("seltree").
    FlowchartState flowchart;
};

}  // namespace varnel
