/*
 * Writes a boss as assembly source text, either as one baked sprite list per boss frame or as
 * shared part metasprites with movement tracks. bossAsm covers the current frame list only, while
 * bossAnimsAsm covers the named animations in the layout asked for; both bake through
 * emitBakedFrame. Labels are composed from the boss identifier, the animation identifier and frame
 * or part numbers, so tables and data must build them the same way. The largest offset met is
 * gathered in maxAbs, and passing 127 adds a note to msg without stopping the export.
 */
#include "nes/boss_export.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "nes/boss_motion.h"
#include "nes/codegen.h"

namespace nes {

std::string asmNum(int v) {
    // Numbers from 0 to 255 are written plainly. A negative one such as -3 becomes <-3, whose low
    // byte is 253, its two's complement form.
    char buf[24];
    // Past 255 a plain value would not fit a byte either; "<" keeps its low byte like a negative one.
    std::snprintf(buf, sizeof buf, v < 0 || v > 255 ? "<%d" : "%d", v);
    return buf;
}

std::string byteList(const std::vector<int>& values) {
    std::string out = "  .byte ";
    // A directive needs at least one operand, so an empty list is written as a single 0.
    if (values.empty()) return out + "0\n";
    for (size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + asmNum(values[i]);
    return out + "\n";
}

namespace {

std::string hex2(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "$%02X", v & 0xFF);
    return buf;
}

std::string entryLine(int dx, int dy, int tile, int attr) {
    return "  .byte " + asmNum(dx) + "," + asmNum(dy) + "," + hex2(tile) + "," + hex2(attr) + "\n";
}

int partAttr(const BossPart& p, uint8_t attr) {
    // The flips are toggled and not set, because a tile may already be mirrored inside its sprite.
    // With flipH, an attribute of $41 becomes $01: two mirrorings cancel out.
    int a = attr | (p.behindBg ? 0x20 : 0);
    if (p.flipH) a ^= 0x40;
    if (p.flipV) a ^= 0x80;
    return a;
}

// The built entries of the part's sprite frame sf, or null when the part is not exported as
// sprites there.
const std::vector<MetaEntry>* builtFrame(const BossPart& p, const std::vector<Sprite>& sprites, const MetaBuild& build,
                                         int sf) {
    // The sprite index is checked against the build as well as the sprite list, since the two are
    // separate vectors and may differ in length.
    if (!p.visible || p.background || !bossValidSprite(p, sprites) || p.sprite >= (int)build.sprites.size()) return nullptr;
    const BuiltSprite& bs = build.sprites[(size_t)p.sprite];
    if (sf < 0 || sf >= (int)bs.frames.size()) return nullptr;
    return &bs.frames[(size_t)sf];
}

// Durations as bytes of 1 to 255 ticks; no frames read as one frame of 8.
std::string durationsLine(const std::vector<int>& d) {
    std::vector<int> v;
    // A duration of 0 becomes 1 and one of 300 becomes 255, so each value fits its byte.
    for (int t : d) v.push_back(std::clamp(t, 1, 255));
    return byteList(v.empty() ? std::vector<int>{8} : v);
}

std::string bossId(const BossSetup& boss) { return cIdentifier(boss.name.empty() ? std::string("boss") : boss.name); }

std::string header(const BossSetup& boss) { return "; Boss \"" + commentText(boss.name) + "\" exported by Pixaroon"; }

}  // namespace

void emitBakedFrame(std::string& out, const BossSetup& boss, const std::vector<Sprite>& sprites, const MetaBuild& build,
                    int frame, const std::string& label, int& maxAbs) {
    out += "\n" + label + ":\n";
    const int hh = build.tall ? 16 : 8;
    // Parts are written in list order, which keeps the front part's entries first.
    for (int i = 0; i < (int)boss.parts.size(); ++i) {
        const BossPart& p = boss.parts[(size_t)i];
        if (!bossValidSprite(p, sprites)) continue;
        const Sprite& s = sprites[(size_t)p.sprite];
        const std::vector<MetaEntry>* entries = builtFrame(p, sprites, build, bossPartFrame(p, s, frame));
        // A part that is skipped adds no entries, but the label and the end mark are still
        // written, so the frame tables can point here even when the frame is blank.
        if (!entries) continue;
        int x0, y0, x1, y1;
        bossPartRect(boss, sprites, i, frame, x0, y0, x1, y1);
        for (const MetaEntry& e : *entries) {
            // Entries are stored relative to the sprite's origin. Adding it gives pixels from the
            // sprite's top left corner, which is what the mirroring below needs.
            int cx = e.x + s.originX, cy = e.y + s.originY;
            // Mirroring a tile also has to subtract its own size, as its position is its left or
            // top edge. In a sprite 24 wide, the tile at 0 moves to 24 - 0 - 8 = 16.
            if (p.flipH) cx = s.width - cx - 8;
            if (p.flipV) cy = s.height - cy - hh;
            const int dx = x0 + cx - boss.originX, dy = y0 + cy - boss.originY;
            maxAbs = std::max({maxAbs, std::abs(dx), std::abs(dy)});
            out += entryLine(dx, dy, e.tile, partAttr(p, e.attr));
        }
    }
    // An x of 128 or -128 has this same byte, so real offsets must stay within 127, the limit the
    // callers compare maxAbs with.
    out += "  .byte $80\n";
}

std::string bossAsm(const BossSetup& boss, const std::vector<Sprite>& sprites, const MetaBuild& build, std::string* msg) {
    const std::string id = bossId(boss);
    std::string out = header(boss) + ".\n; Per frame: x, y, tile, attribute (relative to the boss origin), ending in $80.\n";
    const int frames = bossFrameCount(boss);
    int maxAbs = 0;
    for (int f = 0; f < frames; ++f) emitBakedFrame(out, boss, sprites, build, f, id + "_f" + std::to_string(f), maxAbs);
    out += "\n" + id + "_frames:\n";
    for (int f = 0; f < frames; ++f) out += "  .word " + id + "_f" + std::to_string(f) + "\n";
    out += id + "_durations:\n" + durationsLine(boss.durations);
    if (msg && maxAbs > 127) *msg += "Some sprites are more than 127 pixels from the boss origin; move the origin closer.";
    return out;
}

std::vector<std::string> bossAnimIdentifiers(const BossSetup& boss) {
    // "anim" would give <id>_anim_durations, which the table itself defines.
    const std::set<std::string> fixed = {"anim"};
    std::vector<std::string> ids;
    for (int i = 0; i < bossAnimCount(boss); ++i) {
        const std::string name = bossAnimName(boss, i);
        // An unnamed animation is called anim plus its index. A taken name gets the index appended
        // until it is unique: if animations 0 and 1 both yield walk, they become walk and walk_1.
        // Each pass lengthens the name, so the loop ends.
        std::string an = cIdentifier(name.empty() ? "anim" + std::to_string(i) : name);
        while (fixed.count(an) || std::find(ids.begin(), ids.end(), an) != ids.end()) an += "_" + std::to_string(i);
        ids.push_back(an);
    }
    return ids;
}

std::string bossAnimsAsm(const BossSetup& source, const std::vector<Sprite>& sprites, const MetaBuild& build, int layout,
                         std::string* msg) {
    // bossStoreAnim works on a copy because the caller's boss is const. It has to run before anims
    // is counted or the views are made, as both read what it leaves.
    BossSetup boss = source;
    bossStoreAnim(boss);
    const int n = (int)boss.anims.size(), parts = (int)boss.parts.size();
    const std::string id = bossId(boss), ID = upperAscii(id);
    const std::vector<std::string> an = bossAnimIdentifiers(boss);
    const bool byParts = layout == 1;
    const int hh = build.tall ? 16 : 8;
    int maxAbs = 0;

    std::string out = header(boss) + ": " + std::to_string(n) + " animation" + (n == 1 ? "" : "s") +
                      (byParts ? ", by parts.\n" : ", baked (a sprite list per frame).\n");
    // These constants are the indices into the animation tables at the end of the output.
    for (int i = 0; i < n; ++i) out += "ANIM_" + ID + "_" + upperAscii(an[(size_t)i]) + " = " + std::to_string(i) + "\n";

    std::vector<BossSetup> views;
    // views[i] belongs to boss.anims[i], so one index serves for frames, names and tables.
    for (int i = 0; i < n; ++i) views.push_back(bossAnimView(boss, i));

    if (!byParts) {
        out += "; Frames: x, y, tile, attribute (relative to the boss origin), ending in $80.\n";
        for (int i = 0; i < n; ++i) {
            const std::string pre = id + "_" + an[(size_t)i];
            const int frames = bossFrameCount(views[(size_t)i]);
            for (int f = 0; f < frames; ++f) emitBakedFrame(out, views[(size_t)i], sprites, build, f, pre + "_f" + std::to_string(f), maxAbs);
            out += "\n" + pre + "_frames:\n";
            for (int f = 0; f < frames; ++f) out += "  .word " + pre + "_f" + std::to_string(f) + "\n";
        }
    } else {
        out += "; Part metasprites: x, y, tile, attribute (relative to the part's pivot), ending in $80.\n";
        // For each part, this collects the sprite frames it shows in the animations. The set makes
        // a frame used many times come out as one metasprite, in ascending order.
        std::vector<std::set<int>> used((size_t)parts);
        for (const BossSetup& v : views)
            for (int p = 0; p < parts; ++p) {
                const BossPart& part = v.parts[(size_t)p];
                if (!bossValidSprite(part, sprites)) continue;
                for (int f = 0; f < bossFrameCount(v); ++f) used[(size_t)p].insert(bossPartFrame(part, sprites[(size_t)part.sprite], f));
            }
        for (int p = 0; p < parts; ++p) {
            const BossPart& part = boss.parts[(size_t)p];
            if (!part.visible || part.background) continue;
            for (int s : used[(size_t)p]) {
                out += "\n" + id + "_p" + std::to_string(p) + "_s" + std::to_string(s) + ":\n";
                // A frame with no built entries still gets its label and end mark, because the
                // tracks name a label for each boss frame.
                if (const std::vector<MetaEntry>* entries = builtFrame(part, sprites, build, s)) {
                    const Sprite& spr = sprites[(size_t)part.sprite];
                    int px, py;
                    bossPivot(part, sprites, px, py);
                    for (const MetaEntry& e : *entries) {
                        const int cx = e.x + spr.originX, cy = e.y + spr.originY;
                        // Here the mirroring is around the pivot and not across the sprite's
                        // width. With the pivot at 12, a tile at 4 lies at -8 unflipped, covering
                        // -8 to -1, and at 12 - 4 - 8 = 0 flipped, covering 0 to 7.
                        const int dx = part.flipH ? px - cx - 8 : cx - px;
                        const int dy = part.flipV ? py - cy - hh : cy - py;
                        maxAbs = std::max({maxAbs, std::abs(dx), std::abs(dy)});
                        out += entryLine(dx, dy, e.tile, partAttr(part, e.attr));
                    }
                }
                out += "  .byte $80\n";
            }
        }
        out += "\n; Parent of each part ($FF = none: its offsets are from the boss origin).\n";
        out += id + "_parts = " + std::to_string(parts) + "\n" + id + "_parents:\n  .byte ";
        if (parts == 0) out += "$FF";
        for (int p = 0; p < parts; ++p) {
            const int par = boss.parts[(size_t)p].parent;
            // A parent index outside the part list is written as no parent, matching the root test
            // used for the tracks below.
            out += (p ? "," : "") + (par < 0 || par >= parts ? std::string("$FF") : std::to_string(par));
        }
        out += "\n; Per animation, per part: x and y of its pivot per frame (from the parent's pivot or the boss\n"
               "; origin) and the metasprite per frame. Background parts are left out (they are tiles).\n";
        for (int i = 0; i < n; ++i) {
            const BossSetup& v = views[(size_t)i];
            const std::string pre = id + "_" + an[(size_t)i];
            const int frames = bossFrameCount(v);
            std::vector<bool> tracked((size_t)parts, false);
            for (int p = 0; p < parts; ++p) {
                const BossPart& part = v.parts[(size_t)p];
                if (!part.visible || part.background || !bossValidSprite(part, sprites)) continue;
                tracked[(size_t)p] = true;
                const bool root = part.parent < 0 || part.parent >= parts;
                std::vector<int> xs, ys;
                std::string spr;
                const std::string pp = "_p" + std::to_string(p);
                for (int f = 0; f < frames; ++f) {
                    int ox, oy;
                    bossPartOffset(part, f, ox, oy);
                    // Only a root part has the boss origin subtracted; a child's position is
                    // already measured from its parent's pivot. A root at x 140 with an offset of
                    // 3 and the origin at 128 gives 15.
                    xs.push_back(part.x + ox - (root ? v.originX : 0));
                    ys.push_back(part.y + oy - (root ? v.originY : 0));
                    maxAbs = std::max({maxAbs, std::abs(xs.back()), std::abs(ys.back())});
                    // The label is built from the same bossPartFrame result that filled the used
                    // sets, so the two must stay in step.
                    spr += "  .word " + id + pp + "_s" + std::to_string(bossPartFrame(part, sprites[(size_t)part.sprite], f)) + "\n";
                }
                out += "\n" + pre + pp + "_x:\n" + byteList(xs) + pre + pp + "_y:\n" + byteList(ys) + pre + pp + "_spr:\n" + spr;
            }
            out += pre + "_tracks:\n";
            for (int p = 0; p < parts; ++p) {
                const std::string pp = pre + "_p" + std::to_string(p);
                // A part without tracks still takes three words, so the entry of part p starts at
                // byte 6 * p; part 2 is at byte 12.
                out += tracked[(size_t)p] ? "  .word " + pp + "_x," + pp + "_y," + pp + "_spr\n" : std::string("  .word 0,0,0\n");
            }
        }
    }

    out += std::string("\n; Animations: ") + (byParts ? "track tables" : "frame lists") +
           ", frame counts, durations, loop flags (1 = loops).\n";
    out += id + "_anims:\n";
    for (int i = 0; i < n; ++i) out += "  .word " + id + "_" + an[(size_t)i] + (byParts ? "_tracks\n" : "_frames\n");
    std::vector<int> counts, loops;
    for (int i = 0; i < n; ++i) {
        // An empty duration list counts as one frame, in agreement with the single 8 that
        // durationsLine writes for it.
        counts.push_back(std::max((int)boss.anims[(size_t)i].durations.size(), 1));
        loops.push_back(boss.anims[(size_t)i].loop ? 1 : 0);
    }
    out += id + "_anim_counts:\n" + byteList(counts);
    out += id + "_anim_loops:\n" + byteList(loops);
    out += id + "_anim_durations:\n";
    // The pointer table comes first and the byte lists follow, since their lengths differ between
    // animations.
    for (int i = 0; i < n; ++i) out += "  .word " + id + "_" + an[(size_t)i] + "_durations\n";
    for (int i = 0; i < n; ++i) out += id + "_" + an[(size_t)i] + "_durations:\n" + durationsLine(boss.anims[(size_t)i].durations);
    if (msg && maxAbs > 127) *msg += "Some offsets are more than 127 pixels; move the boss origin (or the pivots) closer.";
    return out;
}

}  // namespace nes
