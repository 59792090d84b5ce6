// Background parts made real: the boss's background picture of one frame drawn into the live
// nametable as tiles of the background bank (identical tiles reused, new ones in free slots),
// with the parts' palettes under them, as one undo step.
#pragma once
#include <string>

namespace nes {

struct Document;
struct MetaBuild;

struct BossPlaceResult {
    enum Outcome { Placed, NoBoss, NoBackground, NoRoom } outcome = NoBoss;
    std::string message;  // the status line (Placed, NoBackground) or the error (NoRoom)
    int cells = 0, newTiles = 0, reused = 0;
};

// `build` is the sprite build whose tiles count as used in the bank (may be null).
BossPlaceResult bossPlaceBackground(Document& doc, int boss, int frame, const MetaBuild* build);

}  // namespace nes
