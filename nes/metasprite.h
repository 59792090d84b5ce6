// The build of every sprite as metasprites sharing one CHR bank. Only what the tile-use analysis
// reads is declared so far; the builder and the per-sprite results join it with the sprite tools.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "nes/chr.h"

namespace nes {

// A default-constructed build has every field zero or empty.
struct MetaBuild {
    uint8_t tall = 0;        // the 8x16 setting the build was made with
    int bank = 0;            // CHR bank the sprite tiles go to
    int firstTile = 0;       // tile number of tiles[0]; even in 8x16 mode
    std::vector<Tile> tiles;  // laid from firstTile on, in tile-number order
    std::vector<std::string> warnings;
    std::string error;       // empty unless the tiles do not fit the bank
};

// The identifier every export makes of a user-given name: ASCII letters and digits in lower case,
// each run of other bytes one "_" (none leading or trailing), "sprite" when nothing is left, and
// "s_" in front of a leading digit. "Hero Walk!" gives hero_walk, "2 Coins" s_2_coins.
std::string cIdentifier(const std::string& name);

}  // namespace nes
