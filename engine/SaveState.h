#pragma once
// The engine's record of saving and loading: the last saved slot, what the save and
// load dialog remembers between openings, and the blocks of a slot the engine keeps
// but has no other owner for yet.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "data/SaveSlot.h"
#include "data/SystemData.h"

namespace varnel {

struct SaveState {
    int lastSaveSlot = 0;  // "LastSaveSlot": the last of slots 1-60 saved

    // The save and load dialog, remembered for the engine's lifetime.
    bool dialogOpen = false;
    bool interpreterBeforeDialog = false;  // what a save made from the dialog records
    int dialogRow = 0;
    int sortColumn = 0;
    int sortToggle = -1;

    // The backlog's blocks, in the slot's own layout: the 200 lines of text and the 50
    // page records the text flow writes (text/Backlog.cpp), saved and loaded whole.
    std::unique_ptr<SlotBacklog> backlog = std::make_unique<SlotBacklog>();
    int backlogLines = 0;
    int backlogOffset = 0;
    int pageCounter = 0;
    // Bit k: page record k was written in the Latin layout, so the log view shows it
    // in that layout whatever the story uses when it is viewed.
    uint64_t latinPages = 0;

    // The recollection slots (play lists), read from "kaiso.dat" at start-up and
    // written back at every sync of the global data.
    RecollectionSlots recollection;

    // The last write of a save file that failed, for the state file and the tests.
    std::string lastWriteError;
    bool syncFailed = false;  // the last global data sync could not write its files
};

}  // namespace varnel
