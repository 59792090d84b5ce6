// What the views draw for CHR animations at a tick of the 60 Hz animation clock: which frame plays,
// which CHR tile a background tile shows, and which cells of a screen show other tiles and palettes;
// what each frame costs the game in vblank writes and the writes themselves; the edits the CHR
// Animation window makes to a record, and the scrolling-tiles generator.
// The lookups are pure over DocState::chrAnims; nothing is cached, every view asks again per tick.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace nes {

struct ChrAnim;
struct DocState;
struct Nametable;

// The shorter of the durations and the pages (bank swap) or the per-frame source lists.
int chrAnimFrameCount(const ChrAnim& anim);

// The frame playing at the tick, -1 when the animation has no frames. Durations below 1 count as
// 1; the cycle repeats for ever, and negative ticks count back from its end.
int chrAnimFrame(const ChrAnim& anim, int tick);

// The CHR tile (bank * 256 + tile) drawn for background tile 0-255 of the bank at the tick: the
// first bank swap or tile copy in list order whose result lies inside the CHR decides; without
// one, bank * 256 + tile, which may lie outside the CHR.
int chrAnimTile(const DocState& state, int bank, int tile, int tick);

// Cell overrides of the nametable-cells animations whose screen is this very nametable object (the
// live one, or a slot of DocState::screens; an equal copy does not match). When one has a frame at
// the tick, both lists become 960 entries, -1 where nothing is overridden, and the result is true;
// otherwise they are left as they were. A palette change reaches the cell's whole 16x16 area
// unless the screen has MMC5 data.
bool chrAnimCells(const DocState& state, const Nametable& nt, int tick, std::vector<int>& tiles,
                  std::vector<int>& palettes);

// The nametable a cells animation changes: its map screen, or the live screen standing in for the
// current one and for any index the map does not hold.
const Nametable& chrAnimScreen(const DocState& state, const ChrAnim& anim);

// The vblank writes going into a frame of a tile copy (tiles to copy) or cells animation (tile
// bytes, plus one per attribute byte, or per cell on an MMC5 screen, whose palette changes). A
// frame is compared with the one before it in the cycle; a one-frame animation writes all of its
// targets but those marked -2. 0 for a bank swap, a frame out of range or no targets. Targets out
// of range (a tile outside 0-255, a cell outside 0-959) cost nothing.
int chrAnimWrites(const DocState& state, const ChrAnim& anim, int frame);

// The same frame's writes as (address, value) pairs, in target order: a tile copy gives (target
// tile, CHR tile to copy from), a cells animation (0x2000 + cell, tile byte) followed by the
// attribute bytes (0x23C0 + index, packed byte) in ascending order, none on an MMC5 screen. A
// cells tile equal to the tile it replaces is left out, so the list can be shorter than the count.
std::vector<std::pair<int, int>> animFrameWrites(const DocState& state, const ChrAnim& anim, int frame);

// --- Edits of a record as the CHR Animation window makes them (no undo step, no revision).

// Appends "Anim <count>": a bank swap of the 64 tiles at $C0 in two frames of 8 ticks, showing the
// last quarter of the background bank, then the same place one bank further (clamped to the CHR).
// Returns its index.
int addChrAnim(DocState& state);

// Changes the kind: a record without durations gets one frame of 8; a tile copy or cells record
// gets one list per duration, each padded or cut to the targets with -1; a cells record without
// cells takes the live screen and a limit of at least 32; a bank swap gets one page per duration,
// new ones repeating the last page (0 without one).
void setChrAnimKind(ChrAnim& anim, int kind, int liveScreen);

// Keeps every frame's place in the CHR at a new region size: pages scale by old / new (rounded
// down) and the region start drops to a multiple of the new size.
void setChrAnimRegionSize(ChrAnim& anim, int size);

// Appends a frame with the last duration (or 8): a bank swap shows the last page one bank further,
// at most lastPage (0 without pages); the other kinds copy the last list (or -1 per target).
void addChrAnimFrame(ChrAnim& anim, int lastPage);

// Deletes a frame (its page or list, and its duration); nothing for the only frame or one out of
// range. Returns true when it deleted.
bool deleteChrAnimFrame(ChrAnim& anim, int frame);

// Adds (when absent) or removes a target; the per-frame lists follow (padded with -1, or the
// element at the target's place dropped). Returns true when something changed.
bool setChrAnimTarget(ChrAnim& anim, int target, bool add);

// A bank-swap animation in which the art of a block of tiles (width x height from `tile` of
// `bank`) slides dx or dy pixels per frame, wrapping inside the block: each frame is a copy of the
// block's 64-, 128- or 256-tile region in new banks at the end of the CHR. Returns the new
// animation's index, or -1 with the reason in `error` and the state untouched.
int makeScrollingTiles(DocState& state, int bank, int tile, int width, int height, int dx, int dy,
                       int framesPerStep, std::string& error);

}  // namespace nes
