// Moving blocks of tiles inside a CHR bank with every reference following: the tiles of a
// Tileset block, the swap or copy of two blocks, and the renumbering of swapped background tiles
// in every place that names one (screens, Bake layers, terrain sets, metatiles, CHR animations).
#pragma once
#include <array>
#include <string>
#include <vector>

namespace nes {

struct DocState;

// The tiles of a w x h block (each clamped to 1..16) whose top-left tile is `start`, row by row.
// The block wraps around the right and bottom edges of its bank's 16 x 16 page, inside the bank.
std::vector<int> tileBlock(int start, int w, int h);

// True when a tile of one block also lies in the other (a move between them would trample itself).
bool blocksOverlap(const std::vector<int>& a, const std::vector<int>& b);

// Swaps (or, with copy, copies) tile S[i] with T[i] in every layer, the composite and the
// property bytes. A swap then renumbers every reference with remapBgTiles. Records no undo step
// and raises no revision. Returns the status text of the move.
std::string moveTiles(DocState& state, const std::vector<int>& from, const std::vector<int>& to, bool copy);

// For every pair {a, b} of full tile numbers (bank * 256 + index; a == b ignored, a later pair
// overriding an earlier one) exchanges the two tiles everywhere they are referenced. The tiles'
// pixels and properties are not moved here.
void remapBgTiles(DocState& state, const std::vector<std::array<int, 2>>& pairs);

}  // namespace nes
