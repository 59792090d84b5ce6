// State of the Metatiles window and of the Nametable's click modes (metatile stamping and
// capture, property painting, terrain painting): plain data the Editor holds by value. The
// metatiles themselves live in the document; none of this is saved.
#pragma once

struct MetatilesState {
    bool metatileSizeAsk = false;  // open the size question this frame
    int pendingMetatileSize = 2;   // the size the question switches to
};

// One stroke of a Nametable click mode, from a press until both buttons are up.
struct NtExtrasState {
    bool terrainStrokeEdited = false;  // the terrain stroke has opened its undo step
    bool stampStrokeEdited = false;    // the stamp stroke has opened its undo step
    int stampLast[2] = {-1, -1};       // block (in metatile units) stamped last; -1 none
};
