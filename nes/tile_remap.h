// Reorganising the tiles of a CHR bank with every reference following, so every screen keeps
// its picture: the tiles of a Tileset block, the swap or copy of two blocks, and the clean-ups of
// a bank (merging duplicates, clearing unused tiles, compacting, merging similar tiles).
//
// "Every reference" is the walk of tile_refs.h: screen cells (each by its own MMC5 bank where the
// screen has them), Bake-layer stamps, paths and bake records, metatiles, terrain sets and CHR
// animations; the clean-ups also keep the text map pointing at the same pictures.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace nes {

struct DocState;
struct Document;
struct BankUsage;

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

// --- Bank clean-up. None of these records an undo step or raises the revision.

// Per old tile of a bank its new number 0-255, or -1 to clear it (references to it become 0).
using RemapTable = std::array<int, 256>;

// Every duplicate to its first copy; nothing cleared.
RemapTable remapMergeDuplicates(const BankUsage& usage);
// Tiles with art and no use cleared; blank and used tiles keep their numbers.
RemapTable remapClearUnused(const BankUsage& usage);
// Packs the kept tiles to the front in their old order. Used blank tiles share one number;
// unused blank ones are dropped unless a hidden layer holds art there. With drop, unused tiles
// with art go; with merge, duplicates share their first copy's number (and a first copy only its
// duplicates use is kept for them); keepZero pins tile 0.
RemapTable remapCompact(const BankUsage& usage, bool dropUnused, bool mergeDuplicates, bool keepZero);
// Moves the bank's pixels (every layer) and property bytes by the table, then renumbers every
// reference to the bank and the text map. Where several tiles meet, the lowest old one wins.
void remapBank(DocState& state, int bank, const RemapTable& table);

// Tiles that differ from a group's first tile in at most `maxDiff` pixels.
struct SimilarGroup {
    std::vector<int> tiles;      // the first tile, then the others in ascending order
    std::vector<int> diffs;      // differing pixels from the first (as flipped by `flips`)
    std::vector<uint8_t> flips;  // 0 none, 1 mirrored left-right, 2 top-bottom, 3 both
};
std::vector<SimilarGroup> findSimilarTiles(const DocState& state, int bank, int maxDiff, bool flips);

// Every reference to one of `others` now names `keep`; the others are cleared (pixels,
// properties). Returns the number of references changed (stored copies of the live screen not
// counted). A bank outside the CHR or a kept tile outside 0-255 changes nothing.
int mergeTiles(DocState& state, int bank, int keep, const std::vector<int>& others);

// --- The clean-up edits of the Tile Cleanup panel, each one undo step (target Tiles, under the
// document's edit context) that also marks the nametables changed and raises the revision. Each
// returns its status line.

// "<message> in bank <bank>. Undo with Ctrl+Z."
std::string applyRemapEdit(Document& doc, int bank, const RemapTable& table, const std::string& message);
// Merges the members whose orientation equals the kept member's into it (edit context "Merge
// similar tiles"). An empty string when the bank or the kept index is out of range.
std::string mergeSimilarEdit(Document& doc, int bank, const SimilarGroup& group, int keepIndex);
// All groups in one undo step; keepIndex holds the kept member per group (missing entries 0).
std::string mergeAllSimilarEdit(Document& doc, int bank, const std::vector<SimilarGroup>& groups,
                                const std::vector<int>& keepIndex);

}  // namespace nes
