// Records of the screens list, palette sets, metatiles, palette animations and CHR animations,
// and the map-size service. Convention shared by all of them: the item being edited lives in
// the document state's own fields and the stored copy of it in its list is stale; readers go
// through the accessors of document.h, which pick the live fields for the current item.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "nes/nametable.h"
#include "nes/ntlayers.h"
#include "nes/palette.h"

namespace nes {

struct DocState;

// One entry of the screens list: a map of up to 16 x 16 screens that share one CHR bank, its
// own layer definitions, a game role and an optional palette set. While the entry is current its
// bank, map, screens and layer definitions live in DocState and these fields are stale; name,
// paletteSetIndex and role are always read and written here.
struct ScreenItem {
    std::string name;
    int bgBank = 0;
    int mapWidth = 1;                 // 1-16
    int mapHeight = 1;                // 1-16
    int curScreen = 0;                // the map screen held in `nametable`
    Nametable nametable;              // the entry's live screen
    std::vector<Nametable> screens;   // row-major; empty for a 1 x 1 map; slot curScreen stale
    std::vector<NtLayerDef> ntLayerDefs;
    int paletteSetIndex = -1;         // -1 none
    int role = 0;                     // index into kScreenRoleNames
};

// A named set of the 32 palette bytes; stale while it is the current set.
struct PaletteSet {
    std::string name;
    Palettes palettes;
};

// A 2x2 or 4x4 block of background tiles with quadrant palettes (20 bytes, no bank: the tiles
// are always those of DocState::bgBank).
struct Metatile {
    uint8_t tiles[16] = {};    // row by row; a 2x2 metatile uses entries 0-3
    uint8_t palettes[4] = {};  // quadrants TL, TR, BL, BR; a 2x2 metatile uses entry 0
};

// A colour cycle of one sub-palette: rotate mode (entries in `mask` rotate) or, when `colors`
// is not empty, list mode (the entry in `listSlot` steps through the colours).
struct ColorCycle {
    std::string name;
    uint8_t palette = 0;     // sub-palette 0-7 (4-7 sprites); above 7 plays as 7
    uint8_t mask = 0x0E;     // bit n: entry n takes part in the rotation
    uint8_t reverse = 0;
    int frames = 8;          // 60 Hz frames per step; below 1 counts as 1
    uint8_t enabled = 1;
    uint8_t listSlot = 1;    // entry 1-3 the list drives, 0 none
    std::vector<uint8_t> colors;
};

// One step of a palette swap: a palette set shown for a number of frames.
struct PalSwapStep {
    int paletteSet = 0;
    int duration = 1;        // 60 Hz frames; below 1 counts as 1
};

// A palette swap: palette sets shown one after another. Only the first enabled swap with steps plays.
struct PalSwapAnim {
    std::string name;
    uint8_t enabled = 1;
    uint8_t loop = 1;        // off: stay on the last step
    std::vector<PalSwapStep> steps;
};

// A CHR animation: a bank swap of a pattern-table region, a tile copy for CHR-RAM games, or
// nametable cells rewritten during vblank. Frame count = the shorter of `durations` and
// `pages` (bank swap) or `sources` (the other kinds).
struct ChrAnim {
    std::string name;
    int kind = 0;            // 0 bank swap, 1 tile copy, 2 nametable cells
    int regionStart = 0;     // bank swap: first tile of the region, a multiple of regionSize
    int regionSize = 64;     // bank swap: 64, 128 or 256 tiles
    std::vector<int> pages;  // bank swap: per frame, the CHR block shown, in units of regionSize
    std::vector<int> durations;  // per frame, 60 Hz ticks; below 1 counts as 1
    std::vector<int> targets;    // tile copy: tiles 0-255; cells: y * 32 + x
    std::vector<std::vector<int>> sources;  // per frame, one value per target; negative: as drawn
    int screen = 0;          // cells: the map screen animated
    int frameLimit = 8;      // writes the game affords in one vblank; only warnings use it
};

// Clamps the map to 1-16 screens each way and sizes DocState::screens to match (a 1 x 1 map
// keeps an empty list); clamps curScreen into the list. The live nametable is not touched.
void ensureMap(DocState& state);

}  // namespace nes
