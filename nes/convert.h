// A picture of up to 256 x 240 turned into one NES background screen: a shared background
// colour, four fitted palettes, a palette per attribute cell, a colour index per pixel and the
// distinct tiles merged towards a budget; then placed into a CHR bank and written into the
// document. The conversion is pure (it may run on a worker thread on copies of its inputs) and
// gives identical results for identical inputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nes/chr.h"
#include "nes/image.h"

namespace nes {

struct DocState;

struct ScreenOptions {
    int bgColor = -1;               // shared background colour, -1 to pick it from the picture
    uint8_t keepPalette[4] = {};    // keep this palette as it is; the picture adapts to it
    uint8_t currentPalettes[4][4] = {};  // the document's background palettes; entry 0 ignored
    int dither = 0;                 // 0 None, 1 Ordered, 2 Diffusion
    float strength = 1.0f;
    int mergePixels = 0;            // tiles differing in at most this many pixels become one
    int tileBudget = 256;
    uint8_t fitBudget = 1;          // merge the most similar tiles until tileBudget remain
    std::vector<int> keepCells;     // cells (row * tilesW + column) whose tiles stay exact
    std::vector<Tile> bankTiles;    // the destination bank, to find tiles that exist already
    uint8_t exram = 0;              // MMC5: one palette per tile
    int paletteCount = 4;           // palettes the picture may use, 1..4
    uint8_t colorOff[4][4] = {};    // [p][c]: colour c (1-3) of palette p never used
    uint8_t noBackground = 0;       // no pixel may take the background colour
};

// Palettes reused as they are: no fitting runs.
struct ScreenPalettes {
    int bgColor = -1;  // negative: pick as the options say
    uint8_t colors[4][4] = {};
};

struct ScreenResult {
    int width = 0, height = 0;    // pixels used: at most 256 x 240
    int tilesW = 0, tilesH = 0;
    int attrW = 0, attrH = 0;
    int attrCell = 2;             // attribute cell size in tiles; 1 with MMC5 extended attributes
    int bgColor = 0x0F;
    uint8_t palettes[4][4] = {};  // entry 0 of each is bgColor
    std::vector<uint8_t> attrs;   // palette of each attribute cell, row by row
    std::vector<uint8_t> pixels;  // colour index of every pixel of the tilesW*8 x tilesH*8 area
    std::vector<int> cells;       // final tile of each nametable cell
    std::vector<Tile> tiles;      // final distinct tiles in order of first use
    std::vector<int> useCount;    // cells showing each final tile
    std::vector<int> mergedCount; // other distinct tiles merged into each final tile
    std::vector<int> bankMatch;   // identical tile in bankTiles (0-255) or -1
    std::vector<uint8_t> merged;  // per cell: shows a tile merged in place of its own
    int distinctTiles = 0;        // before merging
    uint8_t overBudget = 0;
};

ScreenResult convertScreen(const Image& picture, const ScreenOptions& options, const ScreenPalettes* reuse);

// Where a converted screen goes.
struct ScreenPlacement {
    int bank = 0;
    int firstTile = 0;  // lowest tile number new tiles may take, 0..256
    int x = 0;          // nametable column of the screen's top-left tile
    int y = 0;          // nametable row
};

// The tile number (0-255 in the bank) of every final tile: bank matches keep theirs, new tiles
// fill free numbers upwards from firstTile. replaced counts bank tiles whose art would change.
// False with a message when the bank does not exist or tiles do not fit (the numbers found stay).
bool placeScreenTiles(const ScreenResult& result, const ScreenPlacement& place, const Chr& chr,
                      std::vector<int>& numbers, int& replaced, std::string& error);

// Writes tiles, cells, attributes (or MMC5 per-tile bytes), palettes and the shown bank. Records
// no undo step: the caller begins one edit of the tiles first.
void applyScreen(DocState& state, const ScreenResult& result, const ScreenPlacement& place,
                 const std::vector<int>& numbers);

}  // namespace nes
