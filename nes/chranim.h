// What the views draw for CHR animations at a tick of the 60 Hz animation clock: which frame plays,
// which CHR tile a background tile shows, and which cells of a screen show other tiles and palettes.
// Pure lookups over DocState::chrAnims; nothing is cached, every view asks again per tick.
#pragma once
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

}  // namespace nes
