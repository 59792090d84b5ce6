// Art for layer baking tests: tiles that no half-covered cell can match and that differ from one
// another, with a chosen number of free slots, tile-block stamps, and a sprite and terrain set to draw.
#pragma once
#include <cstring>

#include "nes/document.h"

namespace layerart {

// Bank 0: tile 0 blank, tiles 1 .. lastArt art, the rest blank and free; every other bank full.
// Row 0 spells the tile's low four bits in both halves, the rest is full-width art. The live
// screen becomes all tile 0 in palette 0.
inline void fill(nes::DocState& s, int lastArt) {
    for (int t = 1; t < s.chr.banks * 256; ++t) {
        if (t / 256 == 0 && t > lastArt) continue;
        uint8_t* px = s.chr.layers[0].tiles[(size_t)t].pixels;
        for (int i = 0; i < 64; ++i) px[i] = (uint8_t)((i + t) % 4);
        for (int c = 0; c < 8; ++c) px[c] = (uint8_t)(((t >> (c % 4)) & 1) + 1);
        s.chr.recomposite(t);
    }
    std::memset(s.nametable.tiles, 0, sizeof s.nametable.tiles);
    std::memset(s.nametable.attributes, 0, sizeof s.nametable.attributes);
}

// Pixel `pixel` of `tile` in the first CHR layer flipped by the colour bits `bits`, and the
// composite drawn again.
inline void drawOn(nes::DocState& s, int tile, int pixel, int bits) {
    s.chr.layers[0].tiles[(size_t)tile].pixels[pixel] ^= (uint8_t)bits;
    s.chr.recomposite(tile);
}

// `tile` cleared in the first CHR layer, and the composite drawn again.
inline void makeBlank(nes::DocState& s, int tile) {
    for (uint8_t& v : s.chr.layers[0].tiles[(size_t)tile].pixels) v = 0;
    s.chr.recomposite(tile);
}

// A block of `w` x `h` tiles from `tile` at screen pixel (x, y).
inline nes::NtStamp tileStamp(int x, int y, int tile, uint8_t palette = 4, int w = 1, int h = 1) {
    nes::NtStamp st;
    st.kind = 2;
    st.x = x;
    st.y = y;
    st.tile = tile;
    st.width = w;
    st.height = h;
    st.palette = palette;
    return st;
}

// A 16x24 sprite "walker" of striped pixels, and a terrain set on tiles 100-115 with 120 inside:
// what the Sprite-brush and terrain paths of the layer tests draw from.
inline void addWalkerAndTerrain(nes::DocState& s) {
    nes::Sprite sp = nes::Sprite::make("walker", 16, 24);
    for (size_t i = 0; i < sp.frames[0].pixels[0].size(); ++i) sp.frames[0].pixels[0][i] = (uint8_t)(i % 5 % 4);
    s.sprites.push_back(sp);
    nes::TerrainSet set;
    for (int i = 0; i < 16; ++i) set.slots[i] = (int16_t)(100 + i);
    set.interior = 120;
    s.terrainSets = {set};
}

}  // namespace layerart
