// Auto-tile terrain sets: one piece per way a cell can join its same-terrain neighbours, plus
// thin lines, interior, inner corners and slopes, 33 slots in all. A negative slot is empty.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace nes {

// A slot holds a tile (pieceKind 0), the top-left tile of a 2x2 Tileset block (1) or a
// metatile index (2). Defaults are those of a new set.
struct TerrainSet {
    std::string name;
    int16_t slots[16];        // slots 0-15 by neighbour mask: up 1, right 2, down 4, left 8
    int16_t eraseTile = 0;    // tile written where the terrain is erased
    uint8_t edgeConnects = 1; // cells past the screen edge count as this terrain
    int16_t thin[4];          // slots 16-19
    uint8_t pieceKind = 0;    // 0 8x8 tiles, 1 16x16 blocks, 2 metatiles
    int16_t interior = -1;    // slot 20
    int16_t innerCorners[4];  // slots 21-24
    int16_t slopes[4];        // slots 25-28
    int16_t slopeFills[4];    // slots 29-32

    TerrainSet() {
        for (int16_t& s : slots) s = -1;
        for (int i = 0; i < 4; ++i) thin[i] = innerCorners[i] = slopes[i] = slopeFills[i] = -1;
    }
};

// The 3x3 neighbourhood a cell picks its piece from, row by row (4 is the cell itself).
struct TerrainHood {
    uint8_t terrain[9] = {};  // 1 where that cell is this terrain
    uint8_t solid[9] = {};    // 1 where it lies on a path's solid side: counts for the shape, not painted
    int forced = -1;          // slot to use when it is filled (slopes), -1 none
};

struct DocState;
struct Nametable;

// Slot numbers run 0-32: 0-15 by neighbour mask, 16-19 thin, 20 interior, 21-24 inner corners,
// 25-28 slopes, 29-32 slope fills.
int terrainSlot(const TerrainSet& set, int slot);
// Slots outside 0-32 give a scratch value, reset to -1 on every call, whose writes are lost.
int16_t& terrainSlotRef(TerrainSet& set, int slot);
const char* terrainSlotName(int slot);
// Edge of a terrain cell in tiles: 1, 2 or 4.
int terrainCellTiles(const DocState& s, const TerrainSet& set);
// The n x n tiles and palettes (-1 keeps the screen's) of a slot, n the cell size; false when the
// slot is empty or names no metatile. `bank` is the screen's; pieces are background-bank bytes.
bool terrainPiece(const DocState& s, const TerrainSet& set, int slot, int bank, uint8_t tiles[16], int8_t palettes[16]);
// Whether terrain cell (cellX, cellY) holds one of the set's pieces; tileAt gives -1 off the screen.
bool terrainCellIs(const DocState& s, const TerrainSet& set, int bank, const std::function<int(int, int)>& tileAt,
                   int cellX, int cellY);
// The slot that fits a neighbourhood, or -1.
int terrainPick(const TerrainSet& set, const TerrainHood& hood);
// Paints or erases the terrain cell holding tile (column, row) and re-picks it and its
// neighbours; true when the nametable changed.
bool paintTerrain(const DocState& s, Nametable& nt, const TerrainSet& set, int bank, int column, int row, bool erase);

}  // namespace nes
