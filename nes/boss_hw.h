// What a boss frame costs the console and how it looks there: its hardware sprites, sprites per
// scanline, the order the flicker scheme writes them in, the picture of its background parts and
// how many background tiles change from frame to frame; the whole-boss mirror; and the render of
// a frame over an optional nametable with the 8-per-scanline limit and the priority bit.
#pragma once
#include <cstdint>
#include <vector>

#include "nes/boss.h"
#include "nes/sprite.h"

namespace nes {

struct DocState;
struct Nametable;

struct BossHw {
    int x = 0, y = 0;  // screen position of the top-left pixel
    int part = 0;
    int piece = 0;     // index in the part's frame cut
    int palette = 0;
    uint8_t behind = 0;
    uint8_t flipH = 0, flipV = 0;
    uint8_t pixels[128] = {};  // as shown on screen, 8 per row; 16 rows in 8x16 mode
};

struct BossStats {
    int sprites = 0;
    int worstRow = 0;
    int rowsOver8 = 0;
    int bgTiles = 0;
    int palettes = 0;
};

struct BossBgReport {
    std::vector<int> changes;  // per boss frame: cells that differ from the frame before
    int cells = 0;             // cells any frame covers
    int maxChanges = 0;
    bool sameShape = false;    // every frame covers the cells frame 0 covers
};

// Parts that contribute: visible, with a sprite that has frames.
bool bossDrawnAsSprites(const BossPart& part, const std::vector<Sprite>& sprites);
bool bossDrawnAsBackground(const BossPart& part, const std::vector<Sprite>& sprites);
// The background sub-palette (0-3) a background part is drawn with.
int bossBgPalette(const BossPart& part);

std::vector<BossHw> bossHardware(const BossSetup& boss, const std::vector<Sprite>& sprites, bool tall, int frame);
std::vector<int> bossScanlines(const std::vector<BossHw>& hw, bool tall);
std::vector<int> bossOamOrder(const BossSetup& boss, int n, int tick);
void bossFlipAll(BossSetup& boss);
// 256 x 240 bytes: 0 or colour + 1.
std::vector<uint8_t> bossBackgroundPixels(const BossSetup& boss, const std::vector<Sprite>& sprites, int frame);
BossBgReport bossBgChanges(const BossSetup& boss, const std::vector<Sprite>& sprites, bool loop);
BossStats bossStats(const BossSetup& boss, const std::vector<Sprite>& sprites, bool tall, int frame);

// colour: 0 nothing, else colour index + 1; palette: 0-3 background, 4-7 sprite sub-palettes.
void renderBoss(const DocState& doc, const BossSetup& boss, int frame, int tick, bool limit8, const Nametable* nt,
                int bank, std::vector<uint8_t>& colour, std::vector<uint8_t>& palette);

}  // namespace nes
