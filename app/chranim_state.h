// State of the CHR Animation window and of the picking it starts in the Tileset and on the
// Nametable; kept while the editor runs, never saved. Editor::chrAnimPick (the picking mode),
// chrAnimPlay and chrAnimTime sit with the shell, which reads them.
#pragma once

#include <vector>

#include "app/textures.h"

struct ChrAnimState {
    int curChrAnim = 0;        // selected animation, clamped to the list wherever it is used
    int chrAnimPickFrame = 0;  // the frame picking fills
    int chrAnimPickSlot = 0;   // the target slot the next pick fills
    int chrAnimDrag = 0;       // one press on the Nametable in mode 5: 0 undecided, 1 adding, -1 removing
    int scrollTilesDir = 0;    // 0 Left, 1 Right, 2 Up, 3 Down
    int scrollTilesStep = 0;   // 0-3: 1, 2, 4 or 8 pixels
    int scrollTilesFrames = 4; // frames per step, 1-30
    std::vector<TileStrip> frameTiles;  // the tiles shown on each frame's row
};
