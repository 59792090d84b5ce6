/*
 * Reads square tile blocks out of a nametable, finds them in a list, writes them back, and turns
 * whole screens into ca65 index tables. collectMetatiles and metatilesAsm both read blocks with
 * metatileAt and look them up with findMetatile. They must use the same size and grid, otherwise
 * blocks collected from a screen would not be found at export.
 */
#include "nes/metatiles.h"

#include <cstring>

#include "nes/codegen.h"
#include "nes/document.h"

namespace nes {

namespace {

// The casts turn a negative coordinate into a huge number, so one comparison rejects both sides:
// -1 becomes 4294967295 and fails the test.
bool onScreen(int x, int y) { return (unsigned)x < 32u && (unsigned)y < 30u; }

}  // namespace

int metatileSide(const DocState& s) { return s.metatileSize == 4 ? 4 : 2; }

bool sameMetatile(const Metatile& a, const Metatile& b, int size) {
    const int side = size == 4 ? 4 : 2;
    if (std::memcmp(a.tiles, b.tiles, (size_t)side * side) != 0) return false;
    return side == 4 ? std::memcmp(a.palettes, b.palettes, 4) == 0 : a.palettes[0] == b.palettes[0];
}

Metatile metatileAt(const Nametable& nt, int x, int y, int size) {
    Metatile m;
    for (int r = 0; r < size; ++r)
        for (int c = 0; c < size; ++c)
            if (onScreen(x + c, y + r)) m.tiles[r * size + c] = nt.tiles[(y + r) * 32 + x + c];
    auto palAt = [&](int cx, int cy, uint8_t& out) {
        if (onScreen(cx, cy)) out = (uint8_t)ntCellPalette(nt, cy * 32 + cx);
    };
    if (size == 4) {
        for (int q = 0; q < 4; ++q) palAt(x + 2 * (q % 2), y + 2 * (q / 2), m.palettes[q]);
    } else {
        palAt(x, y, m.palettes[0]);
    }
    return m;
}

void stampMetatile(Nametable& nt, const Metatile& m, int x, int y, int size) {
    for (int r = 0; r < size; ++r)
        for (int c = 0; c < size; ++c)
            if (onScreen(x + c, y + r)) nt.tiles[(y + r) * 32 + x + c] = m.tiles[r * size + c];
    auto palTo = [&](int cx, int cy, uint8_t pal) {
        // Two cells share one attribute entry in each direction, so cell (6, 4) writes entry 2 *
        // 16 + 3 = 35. From an odd cell the write would recolour cells outside the quadrant.
        if (onScreen(cx, cy) && cx % 2 == 0 && cy % 2 == 0) nt.attributes[(cy / 2) * 16 + cx / 2] = pal & 3;
    };
    if (size == 4) {
        for (int q = 0; q < 4; ++q) palTo(x + 2 * (q % 2), y + 2 * (q / 2), m.palettes[q]);
    } else {
        palTo(x, y, m.palettes[0]);
    }
}

int findMetatile(const std::vector<Metatile>& list, const Metatile& m, int size) {
    for (size_t i = 0; i < list.size(); ++i)
        if (sameMetatile(list[i], m, size)) return (int)i;
    return -1;
}

int collectMetatiles(const Nametable& nt, int size, std::vector<Metatile>& list) {
    int added = 0;
    for (int y = 0; y < 30; y += size)
        for (int x = 0; x < 32; x += size) {
            const Metatile m = metatileAt(nt, x, y, size);
            // The search includes blocks appended earlier in this same pass, so a block repeated
            // on the screen is added once.
            if (findMetatile(list, m, size) >= 0) continue;
            list.push_back(m);
            ++added;
        }
    return added;
}

Metatile metatileFromTileset(int tile, int subPalette, int size) {
    Metatile m;
    // C++ remainders keep the sign, so 256 is added before the second one: tile -1 gives 255.
    const int t = ((tile % 256) + 256) % 256;
    const int c0 = t % 16, base = t - c0;
    // Tile 255 with size 2 has base 240 and c0 15: the top row is 255 and 240, and below it 271
    // and 256 wrap to 15 and 0.
    for (int r = 0; r < size; ++r)
        for (int c = 0; c < size; ++c) m.tiles[r * size + c] = (uint8_t)((base + (c0 + c) % 16 + 16 * r) % 256);
    for (uint8_t& p : m.palettes) p = (uint8_t)(subPalette & 3);
    return m;
}

std::string metatilesAsm(const DocState& s, const std::string& name, std::string* skipped) {
    const int S = metatileSide(s), T = S * S, P = 8 * S;
    // Rounded up so a partly covered row of blocks still counts: size 2 gives 16x15 blocks, size 4
    // gives 8x8, with the last two tile rows off the screen.
    const int C = (32 + S - 1) / S, R = (30 + S - 1) / S;
    const std::string n = std::to_string(S), note = commentText(name);
    std::string head = "; " + note + " - metatiles exported by Pixaroon\n";
    head += "; " + std::to_string(s.metatiles.size()) + " metatiles of " + n + "x" + n + " tiles (bank " +
            std::to_string(s.bgBank) + ").\n";
    head += "; _" + note + "_tiles: " + std::to_string(T) + " tile bytes per metatile (row by row).\n";
    head += "; _" + note + "_attr: one byte per metatile, quadrant palettes packed like the attribute table\n";
    head += ";   (bits 0-1 top-left, 2-3 top-right, 4-5 bottom-left, 6-7 bottom-right; 2x2 metatiles repeat theirs).\n";
    head += "; _" + note + "_screenN: metatile index per " + std::to_string(P) + "x" + std::to_string(P) +
            " block, row by row.\n\n";
    head += ".export _" + name + "_tiles, _" + name + "_attr\n";

    std::string body = "\n.segment \"RODATA\"\n\n_" + name + "_tiles:\n";
    for (const Metatile& m : s.metatiles) byteLines(body, m.tiles, (size_t)T);
    body += "\n_" + name + "_attr:\n";
    std::vector<uint8_t> attr;
    attr.reserve(s.metatiles.size());
    // Palettes 1, 2, 3, 0 of a 4x4 block pack to $39. Multiplying by 0x55 copies a 2x2 block's
    // palette into all four bit pairs, so 2 becomes $AA.
    for (const Metatile& m : s.metatiles)
        attr.push_back(S == 4 ? (uint8_t)((m.palettes[0] & 3) | (m.palettes[1] & 3) << 2 | (m.palettes[2] & 3) << 4 |
                                          (m.palettes[3] & 3) << 6)
                              : (uint8_t)((m.palettes[0] & 3) * 0x55));
    byteLines(body, attr.data(), attr.size());

    std::vector<std::string> labels;
    std::vector<uint8_t> indices((size_t)C * R);
    for (int i = 0; i < screenCount(s); ++i) {
        const Nametable& nt = screenAt(s, i);
        // Clearing whole stops both loops at the first unusable block. indices is then partly
        // filled, which does no harm because the screen is skipped before they are written.
        bool whole = true;
        for (int j = 0; j < R && whole; ++j)
            for (int k = 0; k < C && whole; ++k) {
                const int at = findMetatile(s.metatiles, metatileAt(nt, k * S, j * S, S), S);
                whole = at >= 0 && at <= 255;
                indices[(size_t)j * C + k] = (uint8_t)at;
            }
        if (!whole) {
            if (skipped) *skipped += (skipped->empty() ? "" : ", ") + std::to_string(i);
            continue;
        }
        labels.push_back("_" + name + "_screen" + std::to_string(i));
        body += "\n" + labels.back() + ":\t; " + std::to_string(C) + "x" + std::to_string(R) + "\n";
        byteLines(body, indices.data(), indices.size());
    }
    // Which screens have labels is known after the loop, so head and body grow separately and this
    // line still lands above the data.
    if (!labels.empty()) {
        head += ".export ";
        for (size_t i = 0; i < labels.size(); ++i) head += (i ? ", " : "") + labels[i];
        head += "\n";
    }
    return head + body;
}

}  // namespace nes
