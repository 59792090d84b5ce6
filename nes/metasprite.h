// The build of every sprite as metasprites sharing one CHR bank: each frame cut into hardware
// sprites, each distinct 8x8 (or 8x16) picture one tile slot, reused also when a piece shows it
// mirrored, and each piece written as an entry (offset from the origin, tile byte, attribute).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "nes/chr.h"
#include "nes/sprite.h"

namespace nes {

struct BuiltSprite {
    std::string id;  // unique within the build
    std::vector<std::vector<MetaEntry>> frames;  // every frame, disabled ones too
    // Per frame, each entry's tile slot: its picture's index in the build's tiles, counted in
    // 8x8 or 8x16 units. The tile byte wraps when the tiles overflow the bank; the slot does not.
    std::vector<std::vector<int>> tileSlots;
    std::vector<int> durations;
    std::vector<int> playOrder;
    std::vector<MarkerDef> markers;
    std::vector<std::vector<Mark>> marks;  // per frame, one per marker, relative to the origin
    std::vector<int> spriteCounts;         // hardware sprites per frame
    std::vector<int> maxPerLine;           // most hardware sprites on one scanline per frame
};

// A default-constructed build has every field zero or empty.
struct MetaBuild {
    uint8_t tall = 0;        // the 8x16 setting the build was made with
    int bank = 0;            // CHR bank the sprite tiles go to
    int firstTile = 0;       // tile number of tiles[0]; even in 8x16 mode
    std::vector<Tile> tiles;  // laid from firstTile on, in tile-number order
    std::vector<BuiltSprite> sprites;
    std::vector<std::string> warnings;
    std::string error;       // empty unless the tiles do not fit the bank
};

// The identifier every export makes of a user-given name: ASCII letters and digits in lower case,
// each run of other bytes one "_" (none leading or trailing), "sprite" when nothing is left, and
// "s_" in front of a leading digit. "Hero Walk!" gives hero_walk, "2 Coins" s_2_coins.
std::string cIdentifier(const std::string& name);

// Builds every sprite. Never fails outright: limits of the console are warnings, tiles that do not
// fit the bank the error, and everything else is still built.
MetaBuild buildMetasprites(const std::vector<Sprite>& sprites, const SpriteHwSettings& hw);

}  // namespace nes
