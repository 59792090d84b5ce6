// Auto-tile terrain sets: one piece per way a cell can join its same-terrain neighbours, plus
// thin lines, interior, inner corners and slopes, 33 slots in all. A negative slot is empty.
#pragma once
#include <cstdint>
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

}  // namespace nes
