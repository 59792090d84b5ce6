// The document's character-to-tile map for text typed as tiles.
#pragma once
#include <cstdint>

namespace nes {

// With the defaults every code 32-127 is its own tile number ('A' is $41) and small letters
// share the capitals' tiles.
struct TextMap {
    int bank = 0;            // CHR bank holding the font tiles
    uint32_t layout = 0;     // 0 ASCII order, 1 "0-9 then A-Z"
    uint32_t baseTile = 32;  // layout 0: tile of the space; layout 1: tile of '0'
    int spaceTile = 0;       // layout 1 only: tile of the space
    uint8_t foldCase = 1;    // small letters use the capitals' tiles
    int16_t overrides[96];   // codes 32-127: 0-255 a tile, -1 follow the layout, -2 no tile

    TextMap() {
        for (int16_t& o : overrides) o = -1;
    }
};

}  // namespace nes
