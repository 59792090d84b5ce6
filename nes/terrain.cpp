// Auto-tile terrain: slot look-up, piece lookup, the picking rule and painting one cell.
#include "nes/terrain.h"

#include <cstring>

#include "nes/document.h"

namespace nes {

namespace {

// Slot `slot` of the set, or null outside 0-32; const and writable sets alike.
template <class Set>
auto slotPtr(Set& set, int slot) -> decltype(&set.interior) {
    // Each range is shifted to start at 0 in its own array, so slot 27 is slopes[2]. These ranges
    // must match the numbering that terrainPick and terrainSlotName use.
    if (slot >= 0 && slot < 16) return &set.slots[slot];
    if (slot >= 16 && slot < 20) return &set.thin[slot - 16];
    if (slot == 20) return &set.interior;
    if (slot >= 21 && slot < 25) return &set.innerCorners[slot - 21];
    if (slot >= 25 && slot < 29) return &set.slopes[slot - 25];
    if (slot >= 29 && slot < 33) return &set.slopeFills[slot - 29];
    return nullptr;
}

}  // namespace

// An empty slot and a slot number out of range both come out negative, so callers need the single
// test for >= 0.
int terrainSlot(const TerrainSet& set, int slot) {
    const int16_t* v = slotPtr(set, slot);
    return v ? *v : -1;
}

int16_t& terrainSlotRef(TerrainSet& set, int slot) {
    // One object shared by all calls with a bad slot, so references from two such calls name the
    // same value.
    static int16_t scratch = -1;
    if (int16_t* v = slotPtr(set, slot)) return *v;
    scratch = -1;
    return scratch;
}

const char* terrainSlotName(int slot) {
    // Indexed by the joined sides: up and right give 1 + 2 = 3, the bottom-left corner of a shape.
    static const char* const kMask[16] = {
        "Single",           "End (joins up)",     "End (joins right)", "Corner: bottom-left",
        "End (joins down)", "Straight: vertical", "Corner: top-left",  "T: open left",
        "End (joins left)", "Corner: bottom-right", "Straight: horizontal", "T: open down",
        "Corner: top-right", "T: open right",     "T: open up",        "Cross"};
    static const char* const kOther[17] = {"Thin: top straight",
                                           "Thin: bottom straight",
                                           "Thin: left side",
                                           "Thin: right side",
                                           "Interior",
                                           "Inner corner: top-left",
                                           "Inner corner: top-right",
                                           "Inner corner: bottom-left",
                                           "Inner corner: bottom-right",
                                           "Slope: rising, solid below",
                                           "Slope: rising, solid above",
                                           "Slope: falling, solid below",
                                           "Slope: falling, solid above",
                                           "Slope fill: rising, solid below",
                                           "Slope fill: rising, solid above",
                                           "Slope fill: falling, solid below",
                                           "Slope fill: falling, solid above"};
    if (slot >= 0 && slot < 16) return kMask[slot];
    if (slot >= 16 && slot <= 32) return kOther[slot - 16];
    return "";
}

int terrainCellTiles(const DocState& s, const TerrainSet& set) {
    if (set.pieceKind == 1) return 2;
    if (set.pieceKind == 2) return s.metatileSize == 4 ? 4 : 2;
    return 1;
}

// Fills the first n * n entries row by row and leaves the rest of both arrays as they were. On
// false nothing in them is set.
bool terrainPiece(const DocState& s, const TerrainSet& set, int slot, int, uint8_t tiles[16], int8_t palettes[16]) {
    const int v = terrainSlot(set, slot);
    if (v < 0) return false;
    if (set.pieceKind == 1) {
        // The block is read from the 16-wide Tileset grid: its right half wraps within the row.
        const int t = v & 0xFF, right = (t & 0xF0) | ((t + 1) & 0x0F);
        // Tile $2F gives $2F, $20, $3F, $30: the right half wraps within its row. From the last
        // row the lower half wraps to the first, so $F5 gives $F5, $F6, $05, $06.
        const int block[4] = {t, right, (t + 16) & 0xFF, (right + 16) & 0xFF};
        for (int i = 0; i < 4; ++i) {
            tiles[i] = (uint8_t)block[i];
            palettes[i] = -1;
        }
        return true;
    }
    if (set.pieceKind == 2) {
        // A slot may name a metatile that is not in the document; it then counts as empty.
        if (v >= (int)s.metatiles.size()) return false;
        const Metatile& m = s.metatiles[(size_t)v];
        if (s.metatileSize == 4) {
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) {
                    tiles[r * 4 + c] = m.tiles[r * 4 + c];
                    // A 4x4 metatile has one palette per 2x2 quarter: row 3, column 1 takes
                    // palettes[2].
                    palettes[r * 4 + c] = (int8_t)(m.palettes[(r / 2) * 2 + c / 2] & 3);
                }
        } else {
            for (int i = 0; i < 4; ++i) {
                tiles[i] = m.tiles[i];
                palettes[i] = (int8_t)(m.palettes[0] & 3);
            }
        }
        return true;
    }
    tiles[0] = (uint8_t)(v & 0xFF);
    palettes[0] = -1;
    return true;
}

bool terrainCellIs(const DocState& s, const TerrainSet& set, int bank, const std::function<int(int, int)>& tileAt,
                   int cellX, int cellY) {
    const int n = terrainCellTiles(s, set);
    if (n == 1) {
        const int t = tileAt(cellX, cellY);
        if (t < 0) return false;
        // Every slot is tried, slopes and fills too, so a cell counts as terrain whichever piece
        // it shows.
        for (int slot = 0; slot <= 32; ++slot) {
            const int v = terrainSlot(set, slot);
            if (v >= 0 && v == t) return true;
        }
        return false;
    }
    int here[16];
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            here[j * n + i] = tileAt(n * cellX + i, n * cellY + j);
            if (here[j * n + i] < 0) return false;
        }
    uint8_t tiles[16];
    int8_t palettes[16];
    for (int slot = 0; slot <= 32; ++slot) {
        if (!terrainPiece(s, set, slot, bank, tiles, palettes)) continue;
        bool same = true;
        // Only tile numbers are compared. A cell whose palette was changed by hand is still
        // recognised.
        for (int k = 0; k < n * n && same; ++k) same = tiles[k] == here[k];
        if (same) return true;
    }
    return false;
}

// Goes from the most specific piece to the least: the forced slot, thin lines, interior and inner
// corners, the plain neighbour mask, then the first filled slot up to 28. Each step is taken only
// if its slot is filled, so a sparse set still gives a piece.
int terrainPick(const TerrainSet& set, const TerrainHood& h) {
    auto usable = [&](int slot) { return terrainSlot(set, slot) >= 0; };
    if (h.forced >= 0 && h.forced <= 32 && usable(h.forced)) return h.forced;

    // Counts this terrain alone, without solid cells, to find straight lines: neighbours left and
    // right give 8 + 2 = 10, up and down 1 + 4 = 5.
    const int m = (h.terrain[1] ? 1 : 0) | (h.terrain[5] ? 2 : 0) | (h.terrain[7] ? 4 : 0) | (h.terrain[3] ? 8 : 0);
    int thin = -1;
    if (m == 10) {
        if (h.solid[7] && !h.solid[1]) thin = 16;
        else if (h.solid[1] && !h.solid[7]) thin = 17;
    } else if (m == 5) {
        if (h.solid[5] && !h.solid[3]) thin = 18;
        else if (h.solid[3] && !h.solid[5]) thin = 19;
    }
    if (thin >= 0 && usable(thin)) return thin;

    // From here solid cells join the shape. A horizontal line with solid below has m = 10 but M =
    // 14, the piece it gets when thin slot 16 is empty.
    auto on = [&](int k) { return h.terrain[k] || h.solid[k]; };
    const int M = (on(1) ? 1 : 0) | (on(5) ? 2 : 0) | (on(7) ? 4 : 0) | (on(3) ? 8 : 0);
    if (M == 15) {
        static const int kDiag[4] = {0, 2, 6, 8};
        int missing = 0, which = -1;
        for (int i = 0; i < 4; ++i)
            if (!on(kDiag[i])) {
                ++missing;
                which = i;
            }
        if (missing == 0 && usable(20)) return 20;
        // The order of kDiag matches slots 21-24: if only the bottom-left cell (6) is missing,
        // which is 2 and the slot 23. With two or more missing, the cell falls through to mask 15.
        if (missing == 1 && usable(21 + which)) return 21 + which;
    }
    if (usable(M)) return M;
    for (int slot = 0; slot <= 28; ++slot)
        if (usable(slot)) return slot;
    return -1;
}

bool paintTerrain(const DocState& s, Nametable& nt, const TerrainSet& set, int bank, int column, int row, bool erase) {
    if (column < 0 || column > 31 || row < 0 || row > 29) return false;
    const int n = terrainCellTiles(s, set);
    const int cx = column / n, cy = row / n;
    // A full copy, since nt is overwritten below while recognition and the final comparison need
    // the old tiles.
    const Nametable before = nt;
    auto tileAt = [&](int c, int r) -> int {
        if (c < 0 || c > 31 || r < 0 || r > 29) return -1;
        return before.tiles[r * 32 + c];
    };
    auto isTerrain = [&](int x, int y) { return terrainCellIs(s, set, bank, tileAt, x, y); };
    // Painting a cell that is already terrain, or erasing one that isn't, stops here without
    // picking its neighbours' pieces again.
    if (isTerrain(cx, cy) != erase) return false;

    // Tests a cell's top-left tile only, so a cell cut by the bottom edge counts as on the screen.
    auto onScreen = [&](int x, int y) { return x >= 0 && y >= 0 && n * x <= 31 && n * y <= 29; };
    // The plan reads the screen as it was, so the order cells are written in doesn't matter.
    struct Pick {
        int x, y, slot;
    };
    std::vector<Pick> picks;
    for (int y = cy - 1; y <= cy + 1; ++y)
        for (int x = cx - 1; x <= cx + 1; ++x) {
            if (!onScreen(x, y)) continue;
            const bool painted = x == cx && y == cy;
            // The target is planned when painting, though the screen doesn't show it as terrain
            // yet, and left out when erasing. Neighbours that aren't this terrain stay untouched.
            if (painted ? erase : !isTerrain(x, y)) continue;
            TerrainHood hood;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    const int hx = x + i, hy = y + j;
                    bool t;
                    // The target is taken as it will be after the stroke, so its neighbours join
                    // up with it or close off.
                    if (hx == cx && hy == cy) t = !erase;
                    else if (!onScreen(hx, hy)) t = set.edgeConnects != 0;
                    else t = isTerrain(hx, hy);
                    // solid and forced keep their defaults here, so the choice rests on terrain
                    // neighbours and the screen edge.
                    hood.terrain[(j + 1) * 3 + i + 1] = t ? 1 : 0;
                }
            const int slot = terrainPick(set, hood);
            if (slot >= 0) picks.push_back({x, y, slot});
        }

    if (erase)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int c = n * cx + i, r = n * cy + j;
                // Only tiles are written; the palette of the erased cell stays.
                if (c <= 31 && r <= 29) nt.tiles[r * 32 + c] = (uint8_t)set.eraseTile;
            }
    for (const Pick& p : picks) {
        uint8_t tiles[16];
        int8_t palettes[16];
        if (!terrainPiece(s, set, p.slot, bank, tiles, palettes)) continue;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int c = n * p.x + i, r = n * p.y + j;
                // Cells are written in part where the screen ends, as 30 rows don't divide evenly
                // by 4.
                if (c > 31 || r > 29) continue;
                nt.tiles[r * 32 + c] = tiles[j * n + i];
                const int8_t pal = palettes[j * n + i];
                if (pal < 0) continue;
                // exPalette has an entry for each tile, attributes one for each 2x2 tiles, 16 to a
                // row: column 5, row 3 is entry 1 * 16 + 2 = 18.
                if (nt.mmc5) nt.exPalette[r * 32 + c] = (uint8_t)(pal & 3);
                else nt.attributes[(r / 2) * 16 + c / 2] = (uint8_t)(pal & 3);
            }
    }
    return nt != before;
}

}  // namespace nes
