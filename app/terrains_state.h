// State of the Auto-tile Terrains window beyond the Editor's shared terrain fields (the current set,
// the selected slot, painting on): the tile and metatile it last saw picked in the other panels, so
// that each new pick fills the selected slot. Nothing here is saved.
#pragma once

namespace nes {
struct DocState;
struct TerrainSet;
}  // namespace nes

struct TerrainsState {
    int terrainSeenTile = -1;      // Editor::curTile as last seen
    int terrainSeenMetatile = -2;  // Editor::curMetatile as last seen; -2 not seen yet
};

// The window's rules, free of drawing so they can be run without a window (editor/panels_terrains.cpp).
namespace terrains {

// The slots in the order the window shows them.
extern const int kWindowOrder[33];

// Slot n (0-15) from the picked tile t (8x8 and 16x16 sets, t relative to the background bank) or
// metatile (metatile sets); true when any slot changed.
bool fill16(nes::TerrainSet& set, int picked, int metatileCount);
// The picked tile relative to the background bank, -1 when it lies in another bank.
int bankTile(int curTile, int bgBank);
// A pick made in another panel, run every frame: when `current` (Editor::curTile or curMetatile)
// differs from `seen`, the selected slot takes `picked` (the tile relative to the background bank,
// or the metatile) and the selection moves on in window order; `seen` becomes `current`. True when
// the set changed.
bool takePick(nes::TerrainSet& set, int& slot, int current, int& seen, int picked, bool metatileSet, bool windowFocused);
// Appends "Terrain n" and returns its index.
int addSet(nes::DocState& s);
// Deletes set `index`; every path's terrain and fill-terrain indices follow, those of the deleted
// set become -1.
void deleteSet(nes::DocState& s, int index);
// The erase tile as typed, clamped into a tile byte.
int clampEraseTile(int typed);

}  // namespace terrains
