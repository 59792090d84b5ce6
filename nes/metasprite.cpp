/*
 * Turns sprites into metasprite lists and the tiles they draw from. Each frame is cut into
 * hardware-sprite pieces by cutFrame, and each piece is packed into a comparable picture and
 * matched, in four flip states, against the slots found so far. The slot table is shared by all
 * frames of all sprites, so a picture repeated anywhere in the build costs no extra tile. Slots
 * are unpacked into tiles only after the last frame, in slot order, which is what makes the tile
 * numbers already written into the entries come out right.
 */
#include "nes/metasprite.h"

#include <array>
#include <cstdio>
#include <unordered_map>

#include "nes/codegen.h"
#include "nes/hwcut.h"

namespace nes {

// Lowercases ASCII letters, keeps digits and turns each run of other bytes into one underscore,
// dropping it at either end: "Big Hero!" gives "big_hero" and "2up" gives "s_2up". Different names
// can give the same result.
std::string cIdentifier(const std::string& name) {
    std::string id;
    for (unsigned char c : name) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alnum) id += (char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        else if (!id.empty() && id.back() != '_') id += '_';
    }
    if (!id.empty() && id.back() == '_') id.pop_back();
    if (id.empty()) return "sprite";
    if (id[0] >= '0' && id[0] <= '9') id = "s_" + id;
    return id;
}

namespace {

// A slot's picture: 8 or 16 rows, each row its 8 pixels two bits apiece (leftmost pixel in the
// low bits), top tile first. Compared whole, so a hit is an exact match of every pixel.
using Picture = std::array<uint16_t, 16>;

// With 8 rows the upper half of the array stays zero, so whole-array comparison and hashing still
// work.
Picture pictureOf(const HwPiece& p, int rows) {
    Picture pic{};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 8; ++c) pic[(size_t)r] |= (uint16_t)((p.pixels[r][c] & 3) << (2 * c));
    return pic;
}

// A row's pixels in the opposite order.
uint16_t mirrorRow(uint16_t v) {
    // Swaps neighbouring pixels, then pairs, then bytes. A lone colour 1 at the left goes 0x0001,
    // 0x0004, 0x0040, 0x4000, ending at the right.
    v = (uint16_t)(((v & 0x3333) << 2) | ((v >> 2) & 0x3333));
    v = (uint16_t)(((v & 0x0F0F) << 4) | ((v >> 4) & 0x0F0F));
    return (uint16_t)((v << 8) | (v >> 8));
}

// The picture as the console shows it with the flips; an 8x16 sprite flips vertically as a whole,
// which also swaps its two tiles.
Picture flipped(const Picture& pic, int rows, bool horizontal, bool vertical) {
    Picture out{};
    for (int r = 0; r < rows; ++r) {
        const uint16_t row = pic[(size_t)(vertical ? rows - 1 - r : r)];
        out[(size_t)r] = horizontal ? mirrorRow(row) : row;
    }
    return out;
}

// A collision only costs time, since the map still compares the full arrays.
struct PictureHash {
    size_t operator()(const Picture& pic) const {
        uint64_t h = 0x9E3779B97F4A7C15ull;
        for (uint16_t row : pic) h = (h ^ row) * 0xBF58476D1CE4E5B9ull, h ^= h >> 29;
        return (size_t)h;
    }
};

std::string frameLabel(const Sprite& s, int frame) { return s.name + " frame " + std::to_string(frame + 1); }

}  // namespace

// Warnings and the error don't stop the build; the result is filled in either way. Positions and
// marks come out relative to the sprite's origin.
MetaBuild buildMetasprites(const std::vector<Sprite>& sprites, const SpriteHwSettings& hw) {
    MetaBuild build;
    build.tall = hw.tall ? 1 : 0;
    build.bank = hw.bank;
    // An 8x16 sprite starts on an even tile, so an odd start is rounded down: 5 becomes 4.
    build.firstTile = build.tall ? (hw.firstTile & ~1) : hw.firstTile;
    const int rows = build.tall ? 16 : 8;
    std::unordered_map<Picture, int, PictureHash> slotOf;
    std::vector<Picture> slots;
    std::vector<std::string> bases;
    // Sprites whose names reduce to the same identifier still need distinct ids; the list is read
    // back by sprite index.
    for (const Sprite& s : sprites) bases.push_back(cIdentifier(s.name));
    const std::vector<std::string> ids = uniqueLabels(bases);

    for (size_t si = 0; si < sprites.size(); ++si) {
        const Sprite& s = sprites[si];
        BuiltSprite b;
        b.id = ids[si];
        for (int f = 0; f < (int)s.frames.size(); ++f) {
            const FrameCut cut = cutFrame(s, f, build.tall);
            std::vector<MetaEntry> entries;
            std::vector<int> entrySlots;
            bool endMark = false;
            for (const HwPiece& p : cut.pieces) {
                const Picture pic = pictureOf(p, rows);
                int slot = -1;
                uint8_t flips = 0;
                static const struct { bool h, v; uint8_t bits; } kVariants[] = {
                    {false, false, 0}, {true, false, 0x40}, {false, true, 0x80}, {true, true, 0xC0}};
                // Only the first-seen orientation is stored, so the lookup flips the new piece
                // instead. A flip undoes itself, so the bits that turn this piece into the stored
                // picture also turn the stored picture back into this piece. Unflipped is tried
                // first.
                for (const auto& v : kVariants) {
                    const auto hit = slotOf.find(flipped(pic, rows, v.h, v.v));
                    if (hit != slotOf.end()) {
                        slot = hit->second;
                        flips = v.bits;
                        break;
                    }
                }
                if (slot < 0) {
                    slot = (int)slots.size();
                    slots.push_back(pic);
                    slotOf.emplace(pic, slot);
                }
                int tile = build.firstTile + slot;
                // In 8x16 mode bit 0 of the tile byte picks the pattern table and the rest names
                // the top tile. First tile 4, slot 3 and bank 1 give 10 | 1 = 11.
                if (build.tall) tile = ((build.firstTile + 2 * (slot % 256)) & ~1) | (build.bank & 1);
                MetaEntry e;
                e.x = p.x - s.originX;
                e.y = p.y - s.originY;
                e.tile = (uint8_t)(tile & 0xFF);
                // Laid out as the hardware's attribute byte: palette in bits 0-1,
                // behind-background in bit 5, flips in bits 6-7.
                e.attr = (uint8_t)((p.palette & 3) | (p.behind ? 0x20 : 0) | flips);
                if (e.x < -128 || e.x > 127 || e.y < -128 || e.y > 127)
                    build.warnings.push_back(frameLabel(s, f) +
                                             ": a sprite is more than 127 px from the origin and won't fit the metasprite format.");
                // neslib reads an x byte of $80 as the end of the list, so such a piece cuts the
                // frame short in the game.
                if (e.x == -128) endMark = true;
                // Pushed in step with the slot list, so the same index in both means the same
                // piece.
                entries.push_back(e);
                entrySlots.push_back(slot);
            }
            if (endMark)
                build.warnings.push_back(frameLabel(s, f) +
                                         ": a sprite at x = -128 reads as the end of the metasprite, so the rest won't show.");
            if (cut.uncovered > 0)
                build.warnings.push_back(frameLabel(s, f) + ": " + std::to_string(cut.uncovered) +
                                         " pixels aren't covered by a hand-placed sprite and won't show.");
            if (cut.pieces.size() > 64)
                build.warnings.push_back(frameLabel(s, f) + " uses " + std::to_string(cut.pieces.size()) +
                                         " hardware sprites (the NES has 64).");
            if (cut.maxPerLine > 8)
                build.warnings.push_back(frameLabel(s, f) + " has " + std::to_string(cut.maxPerLine) +
                                         " sprites on one scanline (the NES shows 8; the rest flicker or vanish).");
            b.frames.push_back(std::move(entries));
            b.tileSlots.push_back(std::move(entrySlots));
            b.durations.push_back(s.frames[(size_t)f].duration);
            b.spriteCounts.push_back((int)cut.pieces.size());
            b.maxPerLine.push_back(cut.maxPerLine);
        }
        b.playOrder = s.playOrder();
        b.markers = s.markers;
        for (int f = 0; f < (int)s.frames.size(); ++f) {
            std::vector<Mark> marks;
            for (int m = 0; m < (int)s.markers.size(); ++m) {
                Mark mk = s.mark(f, m);
                mk.x -= s.originX;
                mk.y -= s.originY;
                marks.push_back(mk);
            }
            b.marks.push_back(std::move(marks));
        }
        build.sprites.push_back(std::move(b));
    }

    // Reverses pictureOf: pixel 10 is row 1, column 2, read at shift 4. A tall slot n yields tiles
    // 2n and 2n + 1, matching the numbering used for the entries.
    for (const Picture& pic : slots) {
        for (int half = 0; half < rows / 8; ++half) {
            Tile t;
            for (int i = 0; i < 64; ++i) t.pixels[i] = (uint8_t)((pic[(size_t)(half * 8 + i / 8)] >> (2 * (i % 8))) & 3);
            build.tiles.push_back(t);
        }
    }
    // Ending exactly at 256 fits: from tile 250, six tiles pass and seven don't. Past that, the
    // entries' tile bytes have wrapped round.
    if (build.firstTile + (int)build.tiles.size() > 256) {
        char first[8];
        std::snprintf(first, sizeof first, "$%02X", build.firstTile & 0xFF);
        build.error = "The sprites need " + std::to_string(build.tiles.size()) + " tiles but only " +
                      std::to_string(256 - build.firstTile) + " fit in the bank from tile " + first + ".";
    }
    return build;
}

}  // namespace nes
