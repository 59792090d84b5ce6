// Metatiles: blocks of 2x2 or 4x4 background tiles with a palette per 16x16 quadrant, read from
// and written to a nametable, looked up in the document's list, and exported as ca65 tables with
// every map screen as metatile indices.
#pragma once
#include <string>
#include <vector>

#include "nes/screens.h"
#include "nes/nametable.h"

namespace nes {

struct DocState;

// The size every reader uses: 4 when the stored size is 4, any other value counts as 2.
int metatileSide(const DocState& s);

// The same block for a size: the first size*size tile entries equal, and the palettes the size
// shows equal (all four for 4x4, entry 0 for 2x2). Unused entries never count.
bool sameMetatile(const Metatile& a, const Metatile& b, int size);

// The block whose top-left cell is (x, y); cells off the screen read as zero tiles and palettes.
// A quadrant's palette is that of the cell at its top-left (the cell's own in MMC5 mode).
Metatile metatileAt(const Nametable& nt, int x, int y, int size);

// Writes the block's tiles with its top-left cell at (x, y), skipping cells off the screen. Its
// palettes go into the attribute grid only, and only for quadrants starting on an even cell:
// an odd position cannot own a 16x16 area. MMC5 per-tile bytes and layers are left alone.
void stampMetatile(Nametable& nt, const Metatile& m, int x, int y, int size);

// Index of the first entry that is the same block as m, or -1.
int findMetatile(const std::vector<Metatile>& list, const Metatile& m, int size);

// Appends the screen's blocks not in the list yet (row by row, aligned to the size) and returns
// how many it appended.
int collectMetatiles(const Nametable& nt, int size, std::vector<Metatile>& list);

// A new metatile whose top-left tile is `tile` (bank x 256 + index; the bank is dropped): columns
// wrap inside the bank's 16-tile row, rows wrap from the bank's bottom to its top. Every quadrant
// gets `subPalette` & 3.
Metatile metatileFromTileset(int tile, int subPalette, int size);

// The ca65 export: tile and attribute tables and every map screen as metatile indices. A screen
// with a block that is not in the list, or only past index 255, is left out and its number added
// to *skipped (", " between numbers) when skipped is given.
std::string metatilesAsm(const DocState& s, const std::string& name, std::string* skipped);

}  // namespace nes
