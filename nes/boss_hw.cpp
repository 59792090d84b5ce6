/*
 * Works out what the console would draw for a boss frame and what that costs. bossHardware cuts
 * the sprite parts into 8-pixel-wide pieces, and the stats and the render both build on that list.
 * Background parts go through one shared pixel walk, forBackgroundPixels, which feeds the picture,
 * the change report and the render. The part's background flag puts it on one path or the other,
 * never both. Positions come from bossPartRect, so no motion is computed here, and bossFlipAll
 * alone modifies the boss.
 */
#include "nes/boss_hw.h"

#include <algorithm>
#include <numeric>
#include <set>

#include "nes/boss_motion.h"
#include "nes/document.h"
#include "nes/hwcut.h"

namespace nes {

namespace {
constexpr int kW = 256, kH = 240;

// The index is checked first, so an unset sprite number never reaches the frame lookup.
bool hasFrames(const BossPart& part, const std::vector<Sprite>& sprites) {
    return bossValidSprite(part, sprites) && !sprites[(size_t)part.sprite].frames.empty();
}

// Visits every opaque pixel of every background part on frame f that lands on the screen, from
// the last part to the first, so the first part's pixels come last and end on top.
template <typename Fn>
void forBackgroundPixels(const BossSetup& boss, const std::vector<Sprite>& sprites, int f, Fn fn) {
    for (int i = (int)boss.parts.size() - 1; i >= 0; --i) {
        const BossPart& p = boss.parts[(size_t)i];
        if (!bossDrawnAsBackground(p, sprites)) continue;
        const Sprite& s = sprites[(size_t)p.sprite];
        // The filter above has ensured at least one frame, so the wrapped number is a valid index
        // into s.frames.
        const int sf = bossPartFrame(p, s, f);
        int x0, y0, x1, y1;
        bossPartRect(boss, sprites, i, f, x0, y0, x1, y1);
        const SpriteFrame& fr = s.frames[(size_t)sf];
        for (int r = 0; r < s.height; ++r) {
            // The walk runs in screen order and a flip only changes which sprite row is read: in a
            // 16-pixel-high sprite, screen row 0 reads row 15.
            const int sy = p.flipV ? s.height - 1 - r : r;
            const int y = y0 + r;
            if (y < 0 || y >= kH) continue;
            for (int c = 0; c < s.width; ++c) {
                const int x = x0 + c;
                if (x < 0 || x >= kW) continue;
                const int sx = p.flipH ? s.width - 1 - c : c;
                const int l = s.topLayerAt(sf, sx, sy);
                if (l < 0) continue;
                const uint8_t v = fr.pixels[(size_t)l][(size_t)sy * (size_t)s.width + (size_t)sx];
                fn(p, x, y, v);
            }
        }
    }
}
}  // namespace

bool bossDrawnAsSprites(const BossPart& part, const std::vector<Sprite>& sprites) {
    return part.visible && !part.background && hasFrames(part, sprites);
}

bool bossDrawnAsBackground(const BossPart& part, const std::vector<Sprite>& sprites) {
    return part.visible && part.background && hasFrames(part, sprites);
}

// The remainder keeps the sign of a negative number in C++, so 4 is added and the remainder taken
// again: -1 gives 3, and 5 gives 1.
int bossBgPalette(const BossPart& part) { return ((part.bgPalette % 4) + 4) % 4; }

// Pieces come out in part order, then in cut order, and a piece's index in this list is the number
// bossOamOrder shuffles. Pieces that fall outside the screen stay in the list; the users of the
// list clip them.
std::vector<BossHw> bossHardware(const BossSetup& boss, const std::vector<Sprite>& sprites, bool tall, int frame) {
    std::vector<BossHw> out;
    const int h = tall ? 16 : 8;
    for (int i = 0; i < (int)boss.parts.size(); ++i) {
        const BossPart& p = boss.parts[(size_t)i];
        if (!bossDrawnAsSprites(p, sprites)) continue;
        const Sprite& s = sprites[(size_t)p.sprite];
        const FrameCut cut = cutFrame(s, bossPartFrame(p, s, frame), tall);
        int x0, y0, x1, y1;
        bossPartRect(boss, sprites, i, frame, x0, y0, x1, y1);
        for (int k = 0; k < (int)cut.pieces.size(); ++k) {
            const HwPiece& pc = cut.pieces[(size_t)k];
            BossHw hw;
            // A flip mirrors the piece's place within the sprite as well as its pixels: in a
            // 16-wide sprite the piece at 0 moves to 16 - 0 - 8 = 8.
            hw.x = p.flipH ? x0 + (s.width - pc.x - 8) : x0 + pc.x;
            hw.y = p.flipV ? y0 + (s.height - pc.y - h) : y0 + pc.y;
            hw.part = i;
            hw.piece = k;
            hw.palette = pc.palette;
            // A piece cut as behind stays behind whatever the part says; otherwise the part's own
            // setting decides.
            hw.behind = pc.behind ? 1 : p.behindBg;
            hw.flipH = p.flipH;
            hw.flipV = p.flipV;
            // The pixels are stored already flipped, so code that draws them must not apply flipH
            // or flipV again.
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < 8; ++c) {
                    const int sr = p.flipV ? h - 1 - r : r;
                    const int sc = p.flipH ? 7 - c : c;
                    hw.pixels[r * 8 + c] = pc.pixels[sr][sc];
                }
            out.push_back(hw);
        }
    }
    return out;
}

// Rows are clipped to the screen, so an 8-high piece at y = -4 counts on rows 0 to 3. The x
// position plays no part: a piece off the left or right edge still counts.
std::vector<int> bossScanlines(const std::vector<BossHw>& hw, bool tall) {
    std::vector<int> counts(kH, 0);
    const int h = tall ? 16 : 8;
    for (const BossHw& s : hw)
        for (int y = std::max(s.y, 0); y < std::min(s.y + h, kH); ++y) ++counts[(size_t)y];
    return counts;
}

// Scheme 1 starts the list one sprite later each tick: with 5 sprites, tick 7 gives 2, 3, 4, 0, 1.
// Scheme 2 reverses the list on odd ticks, and other values keep the plain order. The early return
// for n = 0 also keeps the modulo from dividing by zero.
std::vector<int> bossOamOrder(const BossSetup& boss, int n, int tick) {
    if (n <= 0) return {};
    std::vector<int> order((size_t)n);
    std::iota(order.begin(), order.end(), 0);
    if (tick <= 0) return order;
    if (boss.flicker == 1)
        std::rotate(order.begin(), order.begin() + tick % n, order.end());
    else if (boss.flicker == 2 && tick % 2 == 1)
        std::reverse(order.begin(), order.end());
    return order;
}

// Only the horizontal motion changes sign. The sway keeps its period and start, so it swings the
// other way at the same moment.
static void mirrorMotion(std::vector<int>& offX, std::vector<BossKey>& keys, int& wobbleX) {
    for (int& v : offX) v = -v;
    for (BossKey& k : keys) k.x = -k.x;
    wobbleX = -wobbleX;
}

void bossFlipAll(BossSetup& boss) {
    for (BossPart& p : boss.parts) {
        p.flipH = p.flipH ? 0 : 1;
        p.x = -p.x;
        // A root part's x is a screen position, so it is reflected about the origin: with originX
        // 128, x 100 becomes 156. A child's x is relative to its parent and only changes sign.
        if (p.parent < 0) p.x += 2 * boss.originX;
        mirrorMotion(p.offX, p.keys, p.wobbleX);
        // The stored motions are mirrored along with the live ones, or switching to another
        // animation would bring back unmirrored movement.
        for (BossMotion& m : p.motions) mirrorMotion(m.offX, m.keys, m.wobbleX);
    }
}

std::vector<uint8_t> bossBackgroundPixels(const BossSetup& boss, const std::vector<Sprite>& sprites, int frame) {
    std::vector<uint8_t> pic((size_t)kW * kH, 0);
    forBackgroundPixels(boss, sprites, frame, [&](const BossPart&, int x, int y, uint8_t v) {
        pic[(size_t)y * kW + (size_t)x] = (uint8_t)(v + 1);
    });
    return pic;
}

// Each frame is reduced to one hash and one palette number per 8x8 cell, so two frames can be
// compared without keeping their pictures.
BossBgReport bossBgChanges(const BossSetup& boss, const std::vector<Sprite>& sprites, bool loop) {
    const int frames = bossFrameCount(boss);
    constexpr int kCells = 32 * 30;
    std::vector<std::vector<uint64_t>> hash((size_t)frames, std::vector<uint64_t>(kCells, 0));
    std::vector<std::vector<uint8_t>> pal((size_t)frames, std::vector<uint8_t>(kCells, 0));
    for (int f = 0; f < frames; ++f) {
        std::vector<uint64_t>& hs = hash[(size_t)f];
        std::vector<uint8_t>& ps = pal[(size_t)f];
        forBackgroundPixels(boss, sprites, f, [&](const BossPart& p, int x, int y, uint8_t v) {
            const int cell = x / 8 + (y / 8) * 32;
            const uint64_t pos = (uint64_t)((y % 8) * 8 + x % 8);
            // The position within the cell goes into the hash, so the same colours in a different
            // arrangement give a different sum: colour 2 at position 3 adds 3 * 7 + 2 + 1 = 24.
            hs[(size_t)cell] = hs[(size_t)cell] * 0x100000001b3ULL + pos * 7 + v + 1;
            // Stored plus one, so that a cell with palette 0 still counts as covered. The first
            // part is visited last, so the palette on top is the one that remains.
            ps[(size_t)cell] = (uint8_t)(bossBgPalette(p) + 1);
        });
    }
    auto covered = [&](int f, int c) { return hash[(size_t)f][(size_t)c] != 0 || pal[(size_t)f][(size_t)c] != 0; };
    auto differ = [&](int a, int b) {
        int n = 0;
        for (int c = 0; c < kCells; ++c)
            if (hash[(size_t)a][(size_t)c] != hash[(size_t)b][(size_t)c] || pal[(size_t)a][(size_t)c] != pal[(size_t)b][(size_t)c]) ++n;
        return n;
    };
    BossBgReport r;
    r.sameShape = true;
    for (int c = 0; c < kCells; ++c) {
        bool any = false;
        for (int f = 0; f < frames; ++f) {
            any = any || covered(f, c);
            if (covered(f, c) != covered(0, c)) r.sameShape = false;
        }
        r.cells += any;
    }
    r.changes.assign((size_t)frames, 0);
    for (int f = 1; f < frames; ++f) r.changes[(size_t)f] = differ(f, f - 1);
    // Frame 0 has a predecessor only when the animation loops; otherwise its count stays 0.
    if (loop && frames > 1) r.changes[0] = differ(0, frames - 1);
    // bossFrameCount is at least 1, so the list is never empty and the iterator can be
    // dereferenced.
    r.maxChanges = *std::max_element(r.changes.begin(), r.changes.end());
    return r;
}

BossStats bossStats(const BossSetup& boss, const std::vector<Sprite>& sprites, bool tall, int frame) {
    BossStats st;
    const std::vector<BossHw> hw = bossHardware(boss, sprites, tall, frame);
    st.sprites = (int)hw.size();
    for (int c : bossScanlines(hw, tall)) {
        st.worstRow = std::max(st.worstRow, c);
        st.rowsOver8 += c > 8;
    }
    std::set<int> pals;
    for (const BossHw& s : hw) pals.insert(s.palette);
    st.palettes = (int)pals.size();
    const std::vector<uint8_t> bg = bossBackgroundPixels(boss, sprites, frame);
    // A set, because up to 64 pixels name the same cell. This counts covered screen cells, not
    // distinct tile patterns.
    std::set<int> cells;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (bg[(size_t)y * kW + (size_t)x]) cells.insert(x / 8 + (y / 8) * 32);
    st.bgTiles = (int)cells.size();
    return st;
}

// Paints back to front: the nametable, then the background parts, then the sprites one scanline at
// a time. Both output planes are reset first, so their earlier contents don't matter.
void renderBoss(const DocState& doc, const BossSetup& boss, int frame, int tick, bool limit8, const Nametable* nt,
                int bank, std::vector<uint8_t>& colour, std::vector<uint8_t>& palette) {
    colour.assign((size_t)kW * kH, 0);
    palette.assign((size_t)kW * kH, 0);
    const std::vector<Tile>& tiles = doc.chr.composite;
    if (nt && !tiles.empty()) {
        bank = std::clamp(bank, 0, std::max(doc.chr.banks - 1, 0));
        // A cell at a time: its tile and sub-palette are looked up once for its 64 pixels.
        for (int cell = 0; cell < (kW / 8) * (kH / 8); ++cell) {
            // A bank holds 256 tiles, so tile 5 of bank 2 is 517. With mmc5 set, each cell names
            // its own bank and the argument is ignored.
            int t = nt->tiles[cell] + (nt->mmc5 ? nt->exBank[cell] : bank) * 256;
            t = std::min(t, (int)tiles.size() - 1);
            const uint8_t* pixels = tiles[(size_t)t].pixels;
            const uint8_t cellPalette = (uint8_t)ntCellPalette(*nt, cell);
            const size_t corner = (size_t)(cell / 32) * 8 * kW + (size_t)(cell % 32) * 8;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    const uint8_t v = pixels[y * 8 + x];
                    // Colour 0 of the nametable is left as nothing, whereas a background part's
                    // opaque colour 0 is written as 1.
                    if (!v) continue;
                    const size_t at = corner + (size_t)y * kW + (size_t)x;
                    colour[at] = (uint8_t)(v + 1);
                    palette[at] = cellPalette;
                }
        }
    }
    forBackgroundPixels(boss, doc.sprites, frame, [&](const BossPart& p, int x, int y, uint8_t v) {
        const size_t at = (size_t)y * kW + (size_t)x;
        colour[at] = (uint8_t)(v + 1);
        palette[at] = (uint8_t)bossBgPalette(p);
    });
    const bool tall = doc.spriteHw.tall;
    const int h = tall ? 16 : 8;
    const std::vector<BossHw> hw = bossHardware(boss, doc.sprites, tall, frame);
    const std::vector<int> order = bossOamOrder(boss, (int)hw.size(), tick);
    std::vector<int> line;
    for (int y = 0; y < kH; ++y) {
        line.clear();
        for (int i : order) {
            const BossHw& s = hw[(size_t)i];
            if (s.y <= y && y < s.y + h) {
                line.push_back(i);
                // The limit keeps the first eight in OAM order, so the flicker order decides which
                // sprites drop out on a given tick. Sprites beyond the side edges use up places
                // too.
                if (limit8 && line.size() == 8) break;
            }
        }
        // Drawn from last to first, so the sprite earliest in OAM order ends on top.
        for (auto it = line.rbegin(); it != line.rend(); ++it) {
            const BossHw& s = hw[(size_t)*it];
            for (int j = 0; j < 8; ++j) {
                const int x = s.x + j;
                if (x < 0 || x >= kW) continue;
                const uint8_t v = s.pixels[(y - s.y) * 8 + j];
                if (!v) continue;
                const size_t at = (size_t)y * kW + (size_t)x;
                // A behind sprite gives way only to a background pixel with a colour other than 0:
                // a value of 2 or more rules out nothing and colour 0, and a palette of 3 or less
                // rules out sprites already drawn.
                if (s.behind && colour[at] >= 2 && palette[at] <= 3) continue;
                colour[at] = (uint8_t)(v + 1);
                palette[at] = (uint8_t)((s.palette % 4) + 4);
            }
        }
    }
}

}  // namespace nes
