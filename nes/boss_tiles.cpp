/*
 * Turns the background parts of a boss frame into tiles on the document's nametable. The parts are
 * drawn into one 256 x 240 picture, a plan fits it into the current background bank, and the
 * commit comes only once the plan has room; palettes are set last, part by part. A bad index, an
 * empty picture or a full bank returns before the commit.
 */
#include "nes/boss_tiles.h"

#include <algorithm>

#include "nes/boss_hw.h"
#include "nes/boss_motion.h"
#include "nes/document.h"
#include "nes/tileplan.h"

namespace nes {

BossPlaceResult bossPlaceBackground(Document& doc, int bossIndex, int frame, const MetaBuild* build) {
    BossPlaceResult r;
    DocState& s = doc.state;
    if (bossIndex < 0 || bossIndex >= (int)s.bossSetups.size()) return r;
    // A copy, so the parts used after the commit don't depend on what it does to the document.
    const BossSetup boss = s.bossSetups[(size_t)bossIndex];
    const std::vector<uint8_t> pic = bossBackgroundPixels(boss, s.sprites, frame);
    if (std::all_of(pic.begin(), pic.end(), [](uint8_t v) { return v == 0; })) {
        r.outcome = BossPlaceResult::NoBackground;
        r.message = "No background parts: tick BG on the parts that should be drawn as tiles.";
        return r;
    }
    const int bank = s.bgBank;
    const BankUsage usage = analyzeBank(s, bank, UsageSources(), build);
    const TextTilePlan plan = planTextTiles(s, s.nametable, bank, pic, 256, 240, 0, 0, usage);
    if (!plan.ok) {
        r.outcome = BossPlaceResult::NoRoom;
        r.message = "Not enough free tiles in bank " + std::to_string(bank) + ": the background parts need " +
                    std::to_string(plan.newTiles) + " new tiles and " + std::to_string(plan.freeSlots) + " are free.";
        return r;
    }
    // Also marks the CHR changed when new tiles went in, so Save All writes the .chr the .nam needs.
    commitTextTiles(doc, plan, bank, "Boss to nametable");
    Nametable& nt = s.nametable;
    // Last part to first, as in the picture, so where parts overlap the first one's palette wins.
    for (int i = (int)boss.parts.size() - 1; i >= 0; --i) {
        const BossPart& p = boss.parts[(size_t)i];
        if (!p.visible || !p.background || !bossValidSprite(p, s.sprites)) continue;
        int x0, y0, x1, y1;
        bossPartRect(boss, s.sprites, i, frame, x0, y0, x1, y1);
        const uint8_t pal = (uint8_t)bossBgPalette(p);
        for (int y = std::max(y0, 0); y < std::min(y1, 240); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, 256); ++x) {
                // Only covered pixels set a palette, so empty areas of a part's rectangle leave
                // the nametable's palettes alone.
                if (!pic[(size_t)y * 256 + (size_t)x]) continue;
                // With mmc5 each 8x8 cell has its own palette; otherwise a 16x16 block shares one.
                // Pixel (20, 20) sets exPalette[66] or attributes[17].
                if (nt.mmc5)
                    nt.exPalette[(x / 8) + (y / 8) * 32] = pal;
                else
                    nt.attributes[(x / 16) + (y / 16) * 16] = pal;
            }
    }
    ++doc.revision;
    r.outcome = BossPlaceResult::Placed;
    r.cells = (int)plan.cells.size();
    r.newTiles = plan.newTiles;
    r.reused = plan.reused;
    r.message = std::to_string(r.cells) + " tiles placed: " + std::to_string(r.newTiles) + " new, " + std::to_string(r.reused) +
                " reused. Check the BG palettes match the sprite colors.";
    return r;
}

}  // namespace nes
