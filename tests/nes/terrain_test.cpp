/*
 * Checks terrain painting step by step. terrainPick() turns a cell's 3 by 3 neighbourhood into a
 * slot number, terrainPiece() turns the slot's value into tiles and palettes, and paintTerrain()
 * puts the outcome into a nametable and refreshes the cells around it. An unfilled slot is a
 * normal state throughout: a missing special piece falls back to a plainer one, and a wholly empty
 * set paints nothing.
 */
#include "nes/terrain.h"

#include <gtest/gtest.h>

#include <vector>

#include "nes/document.h"

namespace {

// Slots 0-15 hold tiles 100 + mask, so a painted tile names the slot that was picked.
nes::TerrainSet maskSet() {
    nes::TerrainSet t;
    for (int i = 0; i < 16; ++i) t.slots[i] = (int16_t)(100 + i);
    t.eraseTile = 7;
    t.edgeConnects = 0;
    return t;
}

// Indices 0 to 8 run row by row through the 3 by 3 block around the cell: 4 is the cell itself, 1
// is above, 3 left, 5 right and 7 below. A forced value of -1 asks for no particular slot.
nes::TerrainHood hood(std::vector<int> terrain, std::vector<int> solid = {}, int forced = -1) {
    nes::TerrainHood h;
    for (int k : terrain) h.terrain[k] = 1;
    for (int k : solid) h.solid[k] = 1;
    h.forced = forced;
    return h;
}

int tileAt(const nes::Nametable& nt, int c, int r) { return nt.tiles[r * 32 + c]; }

TEST(TerrainPick, RuleTable) {
    nes::TerrainSet none;
    nes::TerrainSet only0;
    only0.slots[0] = 5;
    nes::TerrainSet full = maskSet();
    nes::TerrainSet thin = maskSet();
    thin.thin[0] = 50;
    nes::TerrainSet inner = maskSet();
    inner.interior = 60;
    inner.innerCorners[0] = 61;
    nes::TerrainSet interiorOnly = maskSet();
    interiorOnly.interior = 60;
    nes::TerrainSet slopes = maskSet();
    slopes.slopes[0] = 70;
    nes::TerrainSet only3;
    only3.slots[3] = 9;
    const std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    // The plain slot is the sum of the connected sides: above 1, right 2, below 4, left 8. Cells
    // {4, 3, 5} give 8 + 2 = 10, and solid ground below adds 4, hence 14. A matching thin,
    // interior, inner corner or forced slot wins over the sum if it is filled. If the plain slot
    // is empty too, the first filled one is used, and an empty set gives -1.
    struct Case {
        const char* what;
        const nes::TerrainSet* set;
        nes::TerrainHood hood;
        int slot;
    } cases[] = {
        {"empty set", &none, hood(all), -1},
        {"only slot 0 serves every mask", &only0, hood({4, 1, 5}), 0},
        {"plain mask", &full, hood({4, 1, 7}), 5},
        {"thin top straight", &thin, hood({4, 3, 5}, {7}), 16},
        {"thin slot empty: solid counts for the shape", &full, hood({4, 3, 5}, {7}), 14},
        {"both sides solid is no thin line", &thin, hood({4, 3, 5}, {1, 7}), 15},
        {"interior", &inner, hood(all), 20},
        {"one missing diagonal", &inner, hood({1, 2, 3, 4, 5, 6, 7, 8}), 21},
        {"inner corner empty falls to the cross", &interiorOnly, hood({1, 2, 3, 4, 5, 6, 7, 8}), 15},
        {"two missing diagonals", &inner, hood({1, 3, 4, 5, 6, 7}), 15},
        {"forced and filled", &slopes, hood({4, 3, 5}, {}, 25), 25},
        {"forced but empty", &full, hood({4, 3, 5}, {}, 25), 10},
        {"fallback to the first filled slot", &only3, hood({4}), 3},
    };
    for (const Case& c : cases) EXPECT_EQ(nes::terrainPick(*c.set, c.hood), c.slot) << c.what;
}

TEST(TerrainSlots, NumberingNamesAndScratch) {
    nes::TerrainSet t;
    for (int slot = 0; slot <= 32; ++slot) nes::terrainSlotRef(t, slot) = (int16_t)(200 + slot);
    EXPECT_EQ(t.slots[15], 215);
    EXPECT_EQ(t.thin[0], 216);
    EXPECT_EQ(t.interior, 220);
    EXPECT_EQ(t.innerCorners[3], 224);
    EXPECT_EQ(t.slopes[0], 225);
    EXPECT_EQ(t.slopeFills[3], 232);
    // An out-of-range slot still returns a usable reference, but to a scratch value that is back
    // at -1 on the next call, so the 9 is lost.
    nes::terrainSlotRef(t, 40) = 9;
    EXPECT_EQ(nes::terrainSlotRef(t, 40), -1);
    EXPECT_EQ(nes::terrainSlot(t, 40), -1);
    EXPECT_EQ(nes::terrainSlot(t, -1), -1);
    EXPECT_STREQ(nes::terrainSlotName(0), "Single");
    EXPECT_STREQ(nes::terrainSlotName(14), "T: open up");
    EXPECT_STREQ(nes::terrainSlotName(16), "Thin: top straight");
    EXPECT_STREQ(nes::terrainSlotName(32), "Slope fill: falling, solid above");
    EXPECT_STREQ(nes::terrainSlotName(33), "");
}

TEST(TerrainPiece, BlocksWrapWithinTheirTilesetRow) {
    nes::DocState s;
    nes::TerrainSet t;
    // Kind 1 stores the top left tile of a 2 by 2 block. From $0F the tile to the right wraps to
    // $00 within its row of 16 and does not run on to $10. From $F5 the lower half wraps from the
    // last row to the first, $05.
    t.pieceKind = 1;
    t.slots[0] = 0x0F;
    t.slots[1] = 0xF5;
    uint8_t tiles[16];
    int8_t pals[16];
    ASSERT_TRUE(nes::terrainPiece(s, t, 0, 0, tiles, pals));
    EXPECT_EQ(std::vector<int>(tiles, tiles + 4), (std::vector<int>{0x0F, 0x00, 0x1F, 0x10}));
    EXPECT_EQ(pals[0], -1);
    ASSERT_TRUE(nes::terrainPiece(s, t, 1, 0, tiles, pals));
    EXPECT_EQ(std::vector<int>(tiles, tiles + 4), (std::vector<int>{0xF5, 0xF6, 0x05, 0x06}));
    EXPECT_FALSE(nes::terrainPiece(s, t, 2, 0, tiles, pals));
    EXPECT_EQ(nes::terrainCellTiles(s, t), 2);

    // Kind 2 stores an index into the document's metatiles, so the slot is filled but fails while
    // that list is empty.
    t.pieceKind = 2;
    t.slots[0] = 1;  // no such metatile
    EXPECT_FALSE(nes::terrainPiece(s, t, 0, 0, tiles, pals));
    nes::Metatile m;
    for (int i = 0; i < 16; ++i) m.tiles[i] = (uint8_t)(i + 1);
    m.palettes[0] = 4 + 1;  // masked to 1
    m.palettes[1] = 2;
    m.palettes[2] = 3;
    m.palettes[3] = 0;
    s.metatiles = {m, m};
    ASSERT_TRUE(nes::terrainPiece(s, t, 0, 0, tiles, pals));
    EXPECT_EQ(std::vector<int>(pals, pals + 4), (std::vector<int>{1, 1, 1, 1}));
    // At size 4 each of the four palettes covers a quarter of 2 by 2 tiles, whereas above
    // palettes[0] covered the whole piece.
    s.metatileSize = 4;
    ASSERT_TRUE(nes::terrainPiece(s, t, 0, 0, tiles, pals));
    EXPECT_EQ(tiles[15], 16);
    EXPECT_EQ(std::vector<int>(pals, pals + 16), (std::vector<int>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 0, 0, 3, 3, 0, 0}));
}

TEST(PaintTerrain, RowThenBranchThenErase) {
    nes::DocState s;
    nes::Nametable& nt = s.nametable;
    const nes::TerrainSet t = maskSet();
    // A new cell also changes its neighbours: column 5 is first painted alone as 100 and becomes
    // 102 once column 6 connects on its right.
    for (int c = 5; c <= 7; ++c) EXPECT_TRUE(nes::paintTerrain(s, nt, t, 0, c, 10, false));
    EXPECT_EQ(tileAt(nt, 5, 10), 100 + 2);
    EXPECT_EQ(tileAt(nt, 6, 10), 100 + 10);
    EXPECT_EQ(tileAt(nt, 7, 10), 100 + 8);
    EXPECT_FALSE(nes::paintTerrain(s, nt, t, 0, 6, 10, false)) << "already terrain";

    nes::Nametable branched = nt;
    EXPECT_TRUE(nes::paintTerrain(s, branched, t, 0, 6, 11, false));
    EXPECT_EQ(tileAt(branched, 6, 10), 100 + 14);
    EXPECT_EQ(tileAt(branched, 6, 11), 100 + 1);

    EXPECT_TRUE(nes::paintTerrain(s, nt, t, 0, 6, 10, true));
    EXPECT_EQ(tileAt(nt, 6, 10), 7);
    EXPECT_EQ(tileAt(nt, 5, 10), 100);
    EXPECT_EQ(tileAt(nt, 7, 10), 100);
    EXPECT_FALSE(nes::paintTerrain(s, nt, t, 0, 6, 10, true)) << "erasing a cell that is not terrain";
    EXPECT_FALSE(nes::paintTerrain(s, nt, t, 0, 32, 10, false));
    EXPECT_FALSE(nes::paintTerrain(s, nt, nes::TerrainSet(), 0, 3, 3, false)) << "an empty set paints nothing";
}

TEST(PaintTerrain, EdgeConnects) {
    nes::DocState s;
    nes::TerrainSet t = maskSet();
    t.edgeConnects = 1;
    nes::Nametable a;
    EXPECT_TRUE(nes::paintTerrain(s, a, t, 0, 0, 10, false));
    // With edgeConnects set, the area left of column 0 counts as terrain and adds 8.
    EXPECT_EQ(tileAt(a, 0, 10), 100 + 8);
    t.edgeConnects = 0;
    nes::Nametable b;
    EXPECT_TRUE(nes::paintTerrain(s, b, t, 0, 0, 10, false));
    EXPECT_EQ(tileAt(b, 0, 10), 100);
}

TEST(PaintTerrain, InteriorAndInnerCorner) {
    nes::DocState s;
    nes::TerrainSet t = maskSet();
    t.interior = 60;
    t.innerCorners[0] = 61;
    nes::Nametable nt;
    for (int r = 4; r <= 6; ++r)
        for (int c = 4; c <= 6; ++c) nes::paintTerrain(s, nt, t, 0, c, r, false);
    EXPECT_EQ(tileAt(nt, 5, 5), 60);
    // Erasing a cell must refresh its diagonal neighbours as well. The centre keeps its four sides
    // but lacks the upper left cell, so it changes from the interior tile to innerCorners[0].
    EXPECT_TRUE(nes::paintTerrain(s, nt, t, 0, 4, 4, true));
    EXPECT_EQ(tileAt(nt, 5, 5), 61);
}

TEST(PaintTerrain, MetatilePiecesWriteTheirPalettesAndOnlyTheVisibleRows) {
    nes::DocState s;
    s.metatileSize = 4;
    nes::Metatile m;
    for (int i = 0; i < 16; ++i) m.tiles[i] = (uint8_t)(40 + i);
    m.palettes[0] = 1;
    m.palettes[1] = 2;
    m.palettes[2] = 3;
    m.palettes[3] = 1;
    s.metatiles = {m};
    nes::TerrainSet t;
    t.pieceKind = 2;
    t.slots[0] = 0;
    nes::Nametable nt;
    // The last cell row covers tile rows 28-31: half of it is off the screen.
    EXPECT_TRUE(nes::paintTerrain(s, nt, t, 0, 9, 29, false));
    // Cells are 4 tiles wide, so tile (9, 29) lies in the cell covering columns 8 to 11. Tile (11,
    // 29) is its second row, fourth column: index 7, value 47.
    EXPECT_EQ(tileAt(nt, 8, 28), 40);
    EXPECT_EQ(tileAt(nt, 11, 29), 47);
    // There is one attribute entry per 2 by 2 tiles, 16 to a row, so tile (8, 28) belongs to entry
    // 14 * 16 + 4.
    EXPECT_EQ(nt.attributes[14 * 16 + 4], 1);
    EXPECT_EQ(nt.attributes[14 * 16 + 5], 2);
    const nes::Nametable once = nt;
    EXPECT_FALSE(nes::paintTerrain(s, nt, t, 0, 9, 29, false)) << "repainted, but nothing changes";
    EXPECT_EQ(nt, once);
    auto at = [&](int c, int r) { return c < 0 || c > 31 || r < 0 || r > 29 ? -1 : tileAt(nt, c, r); };
    EXPECT_FALSE(nes::terrainCellIs(s, t, 0, at, 2, 7));

    // MMC5 screens take the palette per tile.
    nes::Nametable five;
    five.mmc5 = 1;
    EXPECT_TRUE(nes::paintTerrain(s, five, t, 0, 0, 0, false));
    // exPalette has 32 entries to a row, one per tile, and the attributes stay at 0.
    EXPECT_EQ(five.exPalette[0], 1);
    EXPECT_EQ(five.exPalette[3 * 32 + 3], 1);
    EXPECT_EQ(five.exPalette[0 * 32 + 2], 2);
    EXPECT_EQ(five.attributes[0], 0);
}

}  // namespace
